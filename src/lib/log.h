#pragma once

#include <functional>
#include <string_view>

namespace folivra {

// Non-fatal failures are logged, never returned. Records go to standard error unless a
// sink is installed (tests install one to check what was logged).
enum class LogLevel { Warning, Error };

void log_message(LogLevel level, std::string_view target, std::string_view message);

using LogSink = std::function<void(LogLevel, std::string_view target, std::string_view message)>;
// Replaces the destination of log records; an empty sink restores standard error.
void set_log_sink(LogSink sink);

}  // namespace folivra
