// The plugin value: a loaded WebAssembly module shared by every value and cache entry that
// holds it, its constructor `plugin(path)`, and calls of its functions. Loading and calls are
// memoised process-wide on the module's (and the arguments') content hashes.

#include <algorithm>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "data_rules.h"
#include "frame.h"
#include "plugin_runtime.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/record.h"
#include "zarvo/foundations/args.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/eval/plugin_hook.h"
#include "zarvo/loading/loading.h"

namespace zarvo {

namespace {

using namespace loading;

struct PluginRecord final : Record {
  PluginRecord(Bytes module, std::shared_ptr<PluginRuntime> runtime)
      : Record(&kOps), module(std::move(module)), runtime(std::move(runtime)) {}
  Bytes module;
  std::shared_ptr<PluginRuntime> runtime;
  static const RecordOps kOps;
};

const RecordOps PluginRecord::kOps{
    .kind = "plugin",
    .destroy = &destroy_record<PluginRecord>,
    .hash =
        [](const Record& r, HashSink& sink) {
          const Hash128 h = static_cast<const PluginRecord&>(r).module.digest();
          sink.write_u64(h.hi);
          sink.write_u64(h.lo);
        },
    .repr = [](const Record&) { return Str("plugin(..)"); },
    .equals =
        [](const Record& a, const Record& b) {
          const Bytes& x = static_cast<const PluginRecord&>(a).module;
          const Bytes& y = static_cast<const PluginRecord&>(b).module;
          return x.same_buffer(y) || x.view() == y.view();
        },
};

// A process-wide table of outcomes with bounds on its entries and on the bytes they hold; the
// oldest go first.
template <class Key, class Outcome>
class OutcomeCache {
 public:
  OutcomeCache(std::size_t capacity, std::size_t byte_budget) : capacity_(capacity), budget_(byte_budget) {}
  std::optional<Outcome> get(const Key& key) {
    const std::lock_guard guard(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second.outcome;
  }
  void put(const Key& key, Outcome outcome, std::size_t bytes) {
    const std::lock_guard guard(mutex_);
    if (bytes > budget_) return;  // too large to keep at all
    if (!entries_.emplace(key, Entry{std::move(outcome), bytes}).second) return;
    order_.push_back(key);
    used_ += bytes;
    while (order_.size() > capacity_ || used_ > budget_) {
      auto it = entries_.find(order_.front());
      used_ -= it->second.bytes;
      entries_.erase(it);
      order_.pop_front();
    }
  }

 private:
  struct Entry {
    Outcome outcome;
    std::size_t bytes;
  };
  std::mutex mutex_;
  std::size_t capacity_;
  std::size_t budget_;
  std::size_t used_ = 0;
  std::map<Key, Entry> entries_;
  std::list<Key> order_;
};

using HashKey = std::pair<std::uint64_t, std::uint64_t>;
HashKey key_of(Hash128 h) { return {h.hi, h.lo}; }

OutcomeCache<HashKey, StrResult<Value>>& load_cache() {
  // The plugins' own memory is not counted here; the entry count bounds them.
  static OutcomeCache<HashKey, StrResult<Value>> cache(64, SIZE_MAX);
  return cache;
}
OutcomeCache<std::vector<std::uint64_t>, StrResult<Bytes>>& call_cache() {
  static OutcomeCache<std::vector<std::uint64_t>, StrResult<Bytes>> cache(4096, std::size_t{64} << 20);
  return cache;
}

// A plugin runs inside the compile that calls it: its memory counts toward the compile's
// budget (it is allocated on the compile's threads), and its calls stop when the compile's
// time or memory is spent.
std::optional<std::string> compile_limits_met() {
  if (!deadline_passed(Engine{})) return std::nullopt;
  if (compile_memory_spent()) return std::string(compile_memory_error(Span::detached())[0].message.view());
  return std::string(eval_deadline_error(Span::detached())[0].message.view());
}

PluginLimits within_compile(PluginLimits limits) {
  limits.interrupted = &compile_limits_met;
  if (const CompileBudget* budget = current_compile_budget()) {
    const WorkAccount& memory = budget->memory();
    const std::int64_t held = std::max<std::int64_t>(memory.held(), 0);
    limits.room = static_cast<std::uint64_t>(held) < memory.limit() ? memory.limit() - static_cast<std::uint64_t>(held) : 0;
    limits.no_room = std::string(compile_memory_error(Span::detached())[0].message.view());
  }
  return limits;
}

// The outcome, and whether it depends on the compile it was made in (never kept then).
std::pair<StrResult<Value>, bool> load_uncached(Bytes module, const PluginLimits& limits) {
  PluginLoad load = plugin_runtime_load(module.view(), within_compile(limits));
  if (!load.runtime) return {std::unexpected(Str(load.error)), load.by_host};
  return {Value::plugin(Rc<PluginRecord>::make(std::move(module), std::move(load.runtime))), false};
}

SourceResult<Value> construct_call(Engine* engine, Context*, Arguments& args) {
  ZARVO_TRY(path, args_expect_spanned(args, "path", &str_or_symbol_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  ZARVO_TRY(bytes, load_file(engine, path));
  auto plugin = plugin_load(std::move(bytes));
  if (!plugin) return error_at(path.span, plugin.error().view());
  return std::move(*plugin);
}

ParamList construct_params() {
  return param_list({param_positional("path", "Path to a WebAssembly file.", InputSpec::of(kStrType))});
}
InputSpec returns_plugin() { return InputSpec::of(kPluginType); }

const FuncDescriptor kConstruct{.call = &construct_call,
                                .name = "plugin",
                                .qualified_name = "plugin",
                                .title = "Construct",
                                .docs = "Creates a new plugin from a WebAssembly file.",
                                .scope = Lazy(&scope_new),
                                .params = Lazy(&construct_params),
                                .returns = Lazy(&returns_plugin)};

const FuncDescriptor* plugin_constructor() { return &kConstruct; }

// `plugin.name(..)`: every positional argument must be bytes (all mismatches reported
// together), no named argument is allowed; the call's own messages go to the whole call.
SourceResult<Value> call_from_code(const Value& plugin, std::string_view name, Arguments& args, Span call_span) {
  ZARVO_TRY(buffers, args_all(args, &bytes_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  std::vector<Bytes> bytes;
  bytes.reserve(buffers.size());
  for (auto& b : buffers) bytes.push_back(std::move(b.v));
  auto result = plugin_call(plugin, name, bytes);
  if (!result) return error_at(call_span, result.error().view());
  return Value::bytes(std::move(*result));
}

}  // namespace

// As plugin_load, with other limits (tests use small ones).
StrResult<Value> plugin_load_limited(Bytes module, const PluginLimits& limits);

StrResult<Value> plugin_load_limited(Bytes module, const PluginLimits& limits) {
  const HashKey key = key_of(module.digest());
  if (auto hit = load_cache().get(key)) return std::move(*hit);
  auto [outcome, by_host] = load_uncached(std::move(module), limits);
  if (!by_host) load_cache().put(key, outcome, 0);
  return outcome;
}

StrResult<Value> plugin_load(Bytes module) { return plugin_load_limited(std::move(module), PluginLimits{}); }

StrResult<Bytes> plugin_call(const Value& plugin, std::string_view name, std::span<const Bytes> args) {
  if (!plugin.is(Tag::Plugin) || plugin.record()->ops != &PluginRecord::kOps) {
    return std::unexpected(Str("expected plugin"));
  }
  const auto& record = static_cast<const PluginRecord&>(*plugin.record());
  // The key: the module, the name, then every argument's content hash.
  std::vector<std::uint64_t> key;
  const Hash128 m = record.module.digest();
  key.insert(key.end(), {m.hi, m.lo, name.size()});
  for (char c : name) key.push_back(static_cast<unsigned char>(c));
  key.push_back(args.size());
  for (const Bytes& b : args) {
    const Hash128 h = b.digest();
    key.insert(key.end(), {h.hi, h.lo});
  }
  if (auto hit = call_cache().get(key)) return std::move(*hit);
  std::vector<std::string_view> views;
  for (const Bytes& b : args) views.push_back(b.view());
  PluginCallOutcome call = plugin_runtime_call(*record.runtime, name, views);
  StrResult<Bytes> outcome = std::unexpected(Str(""));
  switch (call.kind) {
    case PluginCallOutcome::Kind::Ok: outcome = Bytes::adopt(std::move(call.data)); break;
    case PluginCallOutcome::Kind::Errored:
      outcome = std::unexpected(Str(valid_utf8(call.data) ? "plugin errored with: " + call.data
                                                          : "plugin errored, but did not return a valid error message"));
      break;
    case PluginCallOutcome::Kind::Failed: outcome = std::unexpected(Str(call.data)); break;
  }
  // A call the compile's limits stopped says nothing about the plugin.
  if (call.by_host) return outcome;
  call_cache().put(key, outcome, key.size() * 8 + (outcome ? outcome->size() : outcome.error().view().size()));
  return outcome;
}

void install_plugin_type() noexcept {
  kPluginType.constructor.install(&plugin_constructor);
  install_plugin_call(&call_from_code);
}

}  // namespace zarvo
