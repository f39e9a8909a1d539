/*
 * Hands each record to the installed sink, or to standard error when there is none, with one mutex
 * guarding both the sink and its use.
 */
#include "lib/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace folivra {
namespace {

std::mutex& sink_mutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink& current_sink() {
  static LogSink sink;
  return sink;
}

}  // namespace

void log_message(LogLevel level, std::string_view target, std::string_view message) {
  // Held while the sink runs, so a sink must not call log_message or set_log_sink: the mutex is
  // not recursive.
  std::lock_guard lock(sink_mutex());
  if (const LogSink& sink = current_sink()) {
    sink(level, target, message);
    return;
  }
  const std::string line = std::string(level == LogLevel::Warning ? "[warn " : "[error ") + std::string(target) +
                           "] " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void set_log_sink(LogSink sink) {
  std::lock_guard lock(sink_mutex());
  current_sink() = std::move(sink);
}

}  // namespace folivra
