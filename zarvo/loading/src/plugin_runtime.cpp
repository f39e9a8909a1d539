// Plugins on wabt's interpreter. The interpreter runs a call to its end in one go; to bound
// the work of a call this file steps its thread in slices, through the thread's call entry,
// which the interpreter's header keeps private (hence the access override, confined to this
// file and applied after every other header is in).

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugin_runtime.h"

#include <wabt/binary-reader.h>
#include <wabt/error-formatter.h>
#include <wabt/feature.h>
// Any header first read between this define and the undef has its private members opened too, so
// new includes belong above this line, where their include guards keep them out of its reach.
#define private public
#include <wabt/interp/binary-reader-interp.h>
#include <wabt/interp/interp.h>
#undef private

namespace zarvo::loading {

namespace interp = wabt::interp;

namespace {

constexpr std::string_view kHostModule = "zarvo_env";
constexpr std::string_view kWriteArgs = "wasm_minimal_protocol_write_args_to_buffer";
constexpr std::string_view kSendResult = "wasm_minimal_protocol_send_result_to_host";
// Instructions per slice. The step and host limits are looked at just between slices, so this is
// also how far a run can go past either of them.
constexpr int kSlice = 100'000;
// 1 << 20 is 1,048,576, the number spelled out in the load error for tables; change both together.
constexpr std::uint64_t kMaxTableElements = 1 << 20;

// An out-of-range access asked for through a host function. It is recorded rather than raised as a
// trap: the plugin runs on, and plugin_runtime_call turns it into an error afterwards.
struct MemoryFault {
  std::uint64_t offset;
  std::uint64_t length;
  bool write;
};

// What the host functions share with the call in progress.
struct CallState {
  // Views into the caller's argument buffers, not copies, so they are valid just for the call that
  // set them.
  std::vector<std::string_view> pending;
  std::string result;
  std::optional<MemoryFault> fault;
};

// Takes the lowest four bits first and puts each digit in front: 26 gives "a", then "1a", so
// "0x1a". The do-while makes 0 come out as "0x0" instead of a bare prefix.
std::string hex(std::uint64_t v) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), kHex[v & 0xF]);
    v >>= 4;
  } while (v);
  return "0x" + s;
}

}  // namespace

// One instantiated module with all it needs to be called. The methods take no lock themselves:
// plugin_runtime_call holds it around a run, while loading needs none because nobody else has the
// object yet.
class PluginRuntime {
 public:
  std::mutex lock;
  PluginLimits limits;
  // Declared before the instance and memory pointers so that it is destroyed after them; they are
  // roots registered in this store.
  interp::Store store;
  interp::Instance::Ptr instance;
  std::optional<interp::Memory::Ptr> memory;
  std::vector<std::pair<std::string, interp::Ref>> funcs;
  CallState state;

  bool interrupted = false;  // the last run was stopped by the host

  // Runs a function with a bound on its instructions; the error text on failure.
  std::optional<std::string> run(interp::Ref func_ref, const interp::Values& params, interp::Values& results) {
    interrupted = false;
    interp::Func::Ptr func(store, func_ref);
    interp::Trap::Ptr trap;
    // An export can be a host function passed straight through from the imports. It has no
    // bytecode to step, so it is called directly.
    if (!store.Is<interp::DefinedFunc>(func_ref)) {
      if (func->Call(store, params, results, &trap) != wabt::Result::Ok) return trap ? trap->message() : "trap";
      return std::nullopt;
    }
    interp::DefinedFunc::Ptr defined(store, func_ref);
    interp::Thread thread(store);
    thread.PushValues(defined->type().params, params);
    // This only sets up the frame; Ok means there is code left to run, which is what keeps the
    // loop going.
    interp::RunResult r = thread.PushCall(*defined, &trap);
    std::uint64_t steps = 0;
    while (r == interp::RunResult::Ok) {
      // Checked before a slice, so the bound rounds up to whole slices: with a limit of 250,000,
      // slices start at 0, 100,000 and 200,000, and the run stops at 300,000.
      if (steps >= limits.steps) {
        return "plugin ran for too long (more than " + std::to_string(limits.steps) + " instructions)";
      }
      // Asked before the first slice too, so a compile whose limits are already spent runs none of
      // the plugin's code.
      if (limits.interrupted) {
        if (auto stop = limits.interrupted()) {
          interrupted = true;
          return stop;
        }
      }
      r = thread.Run(kSlice, &trap);
      steps += kSlice;
    }
    if (r != interp::RunResult::Return) return trap ? trap->message() : std::string("uncaught exception");
    thread.PopValues(defined->type().results, &results);
    return std::nullopt;
  }

  // Lays the pending arguments end to end from ptr: lengths 3 and 5 at 100 fill 100 to 102 and 103
  // to 107. Moving the list out first means a second request in the same call writes nothing.
  void write_args(std::uint32_t ptr) {
    std::vector<std::string_view> args = std::move(state.pending);
    state.pending.clear();
    // Kept in 64 bits so that adding lengths to a high 32-bit pointer cannot wrap round to the
    // start of memory.
    std::uint64_t offset = ptr;
    for (std::string_view b : args) {
      const std::uint64_t len = b.size();
      // Checked per argument, so those before a failing one stay written. An empty argument needs
      // a pointer within bounds as well.
      if (!memory || !(*memory)->IsValidAccess(offset, 0, len)) {
        state.fault = MemoryFault{offset, len, true};
        return;
      }
      if (len) std::memcpy((*memory)->UnsafeData() + offset, b.data(), len);
      offset += len;
    }
  }

  // Copies the bytes out, since the plugin may reuse its memory before it returns. A later send
  // replaces an earlier one, but a recorded fault stays even if a later send succeeds.
  void send_result(std::uint32_t ptr, std::uint32_t len) {
    if (!memory || !(*memory)->IsValidAccess(ptr, 0, len)) {
      state.fault = MemoryFault{ptr, len, false};
      state.result.clear();
      return;
    }
    state.result.assign(reinterpret_cast<const char*>((*memory)->UnsafeData()) + ptr, len);
  }
};

PluginLoad plugin_runtime_load(std::string_view bytes, const PluginLimits& limits) {
  const auto fail = [](std::string text) { return PluginLoad{nullptr, std::move(text)}; };
  auto rt = std::make_shared<PluginRuntime>();
  rt->limits = limits;
  interp::Store& store = rt->store;

  // Read and validate.
  wabt::Errors errors;
  interp::ModuleDesc desc;
  wabt::Features features;
  const wabt::ReadBinaryOptions options(features, nullptr, false, true, true);
  if (wabt::Failed(interp::ReadBinaryInterp("plugin", bytes.data(), bytes.size(), options, &errors, &desc))) {
    std::string text = errors.empty() ? "invalid module" : errors.front().message;
    return fail("failed to load WebAssembly module (" + text + ")");
  }
  // Memory is capped: a maximum beyond the cap (or none) becomes the cap.
  for (interp::MemoryDesc& m : desc.memories) {
    wabt::Limits& l = m.type.limits;
    if (l.is_64) return fail("failed to load WebAssembly module (64-bit memories are not supported)");
    if (l.initial > limits.pages) {
      // A page is 64 KiB, so 16 pages make one MiB: a cap of 1024 pages reads as 64 MiB.
      return fail("plugin memory is too large (at most " + std::to_string(limits.pages / 16) + " MiB)");
    }
    if (!l.has_max || l.max > limits.pages) {
      l.has_max = true;
      l.max = limits.pages;
    }
  }
  // What instantiation allocates at once must fit in the host's room.
  std::uint64_t initial = 0;
  for (const interp::MemoryDesc& m : desc.memories) initial += m.type.limits.initial * 65536;
  for (const interp::TableDesc& t : desc.tables) initial += t.type.limits.initial * sizeof(interp::Ref);
  // The last field marks the failure as the host's, so plugin_load_limited does not cache it and
  // the same module can load later with more room.
  if (initial > limits.room) return PluginLoad{nullptr, limits.no_room, true};
  // Tables are capped like memory: their elements are allocated when the module starts.
  for (interp::TableDesc& t : desc.tables) {
    wabt::Limits& l = t.type.limits;
    if (l.initial > kMaxTableElements) return fail("plugin table is too large (at most 1048576 elements)");
    if (!l.has_max || l.max > kMaxTableElements) {
      l.has_max = true;
      l.max = kMaxTableElements;
    }
  }
  // The start function runs below, bounded like a call, rather than inside instantiation.
  std::optional<wabt::Index> start;
  if (!desc.starts.empty()) start = desc.starts.front().func_index;
  // Must happen before the description is moved into the module; otherwise instantiation would run
  // the start function itself, with no step bound.
  desc.starts.clear();

  interp::Module::Ptr module = interp::Module::New(store, std::move(desc));
  interp::RefVec imports;
  // A raw pointer, because the host functions live in the store that this object owns; a shared
  // pointer captured there would keep the runtime alive for ever.
  PluginRuntime* self = rt.get();
  // Instantiation matches imports by position, so exactly one reference is pushed per declared
  // import, in order.
  for (const interp::ImportDesc& import : module->desc().imports) {
    const interp::ImportType& t = import.type;
    if (t.module == kHostModule && t.name == kWriteArgs) {
      auto f = interp::HostFunc::New(
          store, interp::FuncType({wabt::Type::I32}, {}),
          [self](interp::Thread&, const interp::Values& params, interp::Values&, interp::Trap::Ptr*) {
            self->write_args(params[0].Get<std::uint32_t>());
            return wabt::Result::Ok;
          });
      imports.push_back(f.ref());
    } else if (t.module == kHostModule && t.name == kSendResult) {
      auto f = interp::HostFunc::New(
          store, interp::FuncType({wabt::Type::I32, wabt::Type::I32}, {}),
          [self](interp::Thread&, const interp::Values& params, interp::Values&, interp::Trap::Ptr*) {
            self->send_result(params[0].Get<std::uint32_t>(), params[1].Get<std::uint32_t>());
            return wabt::Result::Ok;
          });
      imports.push_back(f.ref());
    } else {
      return fail("unknown import `" + t.module + "::" + t.name + "`");
    }
  }
  interp::Trap::Ptr trap;
  rt->instance = interp::Instance::Instantiate(store, module.ref(), imports, &trap);
  if (!rt->instance) return fail(trap ? trap->message() : "failed to instantiate the module");

  const auto& exports = module->desc().exports;
  const auto& refs = rt->instance->exports();
  for (std::size_t i = 0; i < exports.size() && i < refs.size(); ++i) {
    const auto kind = exports[i].type.type->kind;
    if (kind == interp::ExternKind::Func) rt->funcs.emplace_back(exports[i].type.name, refs[i]);
    if (kind == interp::ExternKind::Memory && exports[i].type.name == "memory") {
      rt->memory = interp::Memory::Ptr(store, refs[i]);
    }
  }
  // Runs after the exports are gathered, so host functions called from the start function already
  // find the memory. No arguments are pending at this point.
  if (start) {
    interp::Values results;
    if (auto error = rt->run(rt->instance->funcs()[*start], {}, results)) {
      return PluginLoad{nullptr, *error, rt->interrupted};
    }
  }
  if (!rt->memory) return fail("plugin does not export its memory");
  return PluginLoad{std::move(rt), ""};
}

PluginCallOutcome plugin_runtime_call(PluginRuntime& rt, std::string_view name,
                                      const std::vector<std::string_view>& args) {
  using Kind = PluginCallOutcome::Kind;
  const auto fail = [](std::string text) { return PluginCallOutcome{Kind::Failed, std::move(text)}; };
  const std::string quoted = "`" + std::string(name) + "`";
  interp::Ref func_ref = interp::Ref::Null;
  // Searched without the lock: the list is filled during loading and not changed afterwards.
  for (const auto& [fname, ref] : rt.funcs) {
    if (fname == name) {
      func_ref = ref;
      break;
    }
  }
  if (func_ref == interp::Ref::Null) return fail("plugin does not contain a function called " + std::string(name));
  for (std::string_view b : args) {
    if (b.size() > 0xFFFFFFFFull) return fail("plugin argument is too large (at most 4 GiB)");
  }

  // Held until return, since the store, the thread's memory and the call state are shared by every
  // holder of this plugin.
  const std::lock_guard guard(rt.lock);
  interp::Func::Ptr func(rt.store, func_ref);
  const interp::FuncType& type = func->type();
  for (const auto& p : type.params) {
    if (p != wabt::Type::I32) return fail("plugin function " + quoted + " has a parameter that is not a 32-bit integer");
  }
  if (type.results.size() != 1 || type.results[0] != wabt::Type::I32) {
    return fail("plugin function " + quoted + " does not return exactly one 32-bit integer");
  }
  const std::size_t n = type.params.size(), m = args.size();
  if (n != m) {
    return fail("plugin function takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s") + ", but " +
                std::to_string(m) + (m == 1 ? " was" : " were") + " given");
  }
  // Nothing of an earlier call survives into this one.
  rt.state = CallState{};
  interp::Values params;
  // The plugin receives lengths, not contents: "ab" and "xyz" become the parameters 2 and 3, and
  // it then asks for the bytes through write_args.
  for (std::string_view b : args) params.push_back(interp::Value::Make(static_cast<std::uint32_t>(b.size())));
  rt.state.pending.assign(args.begin(), args.end());
  interp::Values results;
  auto error = rt.run(func_ref, params, results);
  rt.state.pending.clear();
  if (error) {
    rt.state = CallState{};
    // A stop by the host is passed on without the "panicked" prefix and flagged, which keeps
    // plugin_call from caching it.
    if (rt.interrupted) return PluginCallOutcome{Kind::Failed, std::move(*error), true};
    return fail("plugin panicked: " + *error);
  }
  // Looked at before the status, so a plugin that returns 0 after a bad access still fails.
  // Sending 10 bytes from 65530 in a one-page memory reports pointer 0xfffa and length 10.
  if (rt.state.fault) {
    const MemoryFault f = *rt.state.fault;
    rt.state = CallState{};
    const std::string kind = f.write ? "write" : "read";
    return fail("plugin tried to " + kind + " out of bounds: pointer " + hex(f.offset) + " is out of bounds for " + kind +
                " of length " + std::to_string(f.length));
  }
  std::string result = std::move(rt.state.result);
  rt.state = CallState{};
  // 0 means the sent bytes are the result, 1 that they are an error message; any other value, or
  // the 2 used when there is no result, falls through to the protocol error.
  const auto status = results.empty() ? 2 : results[0].Get<std::int32_t>();
  if (status == 0) return PluginCallOutcome{Kind::Ok, std::move(result)};
  if (status == 1) return PluginCallOutcome{Kind::Errored, std::move(result)};
  return fail("plugin did not respect the protocol");
}

}  // namespace zarvo::loading
