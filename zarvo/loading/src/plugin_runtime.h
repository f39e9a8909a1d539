#pragma once

// The WebAssembly interpreter behind plugins, reduced to what plugins need: instantiate a
// module against the two host functions of "zarvo_env", list its functions, call one with the
// byte protocol. Every call is bounded in executed instructions, memory is bounded in pages,
// and calls on one instance run one at a time. The interpreter's headers want C++17, so this
// interface uses the standard library only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::loading {

struct PluginLimits {
  // Instructions one call (or the start function) may execute.
  std::uint64_t steps = 1'000'000'000ull;
  // Pages of 64 KiB the memory may grow to: 1 GiB.
  std::uint64_t pages = 16384;
  // Bytes of memory the host has room for when the module is loaded (its initial memory and
  // tables must fit), and the message when they do not.
  std::uint64_t room = UINT64_MAX;
  std::string no_room{};
  // Asked between slices of every call: a message when the host's work must stop (its time or
  // memory is spent). The runtime outlives the compile that loaded it, so this asks the host's
  // state of the moment.
  std::optional<std::string> (*interrupted)() = nullptr;
};

class PluginRuntime;

struct PluginLoad {
  std::shared_ptr<PluginRuntime> runtime;  // null on failure
  std::string error;
  bool by_host = false;  // refused for the host's room or stopped by `interrupted`
};
PluginLoad plugin_runtime_load(std::string_view module, const PluginLimits& limits);

struct PluginCallOutcome {
  enum class Kind : std::uint8_t { Ok, Errored, Failed };
  Kind kind = Kind::Failed;
  // The result (Ok), the bytes sent with status 1 (Errored), or the message (Failed).
  std::string data;
  bool by_host = false;  // stopped by `interrupted` (Failed)
};
PluginCallOutcome plugin_runtime_call(PluginRuntime& runtime, std::string_view name,
                                      const std::vector<std::string_view>& args);

}  // namespace zarvo::loading
