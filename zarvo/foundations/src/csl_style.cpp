// The `csl-style` value and the hooks through which the bibliography module loads styles.

#include "zarvo/foundations/csl_style.h"

#include <atomic>

#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {

namespace {

// Carries a CslStyle inside a dynamic Value. The address of its `kOps` table doubles as the type
// tag: `csl_style_of` compares against it before it casts, so records of this type must be built
// with exactly this table.
struct CslStyleRecord : Record {
  static const RecordOps kOps;
  explicit CslStyleRecord(CslStyle s) : Record(&kOps), style(std::move(s)) {}
  CslStyle style;
};

constexpr std::uint64_t kCslStyleTypeWord = record_type_id("csl-style");

// Feeds the type word ahead of the content, so that a record of another type with the same name
// and data does not produce the same hash input.
void record_hash(const Record& r, HashSink& sink) {
  sink.write_u64(kCslStyleTypeWord);
  static_cast<const CslStyleRecord&>(r).style.hash_into(sink);
}
// Both casts are unchecked, so the two records must already be known to be csl-style records.
bool record_equals(const Record& a, const Record& b) {
  return CslStyle::csl_style_eq(static_cast<const CslStyleRecord&>(a).style,
                                static_cast<const CslStyleRecord&>(b).style);
}
Str record_repr(const Record& r) { return csl_style_repr(static_cast<const CslStyleRecord&>(r).style); }
const TypeDescriptor* record_type(const Record&) { return &kCslStyleType; }

const FuncDescriptor* no_constructor() { return nullptr; }

// Both hooks are null until `install_csl_style_hooks` runs, and the two hooked functions below
// each have a fallback for that state.
std::atomic<StrResult<CslStyle> (*)(Engine*, std::string_view, Span)> g_load{nullptr};
std::atomic<InputSpec (*)()> g_input{nullptr};

}  // namespace

const RecordOps CslStyleRecord::kOps{.kind = "csl-style",
                                     .destroy = &destroy_record<CslStyleRecord>,
                                     .hash = &record_hash,
                                     .repr = &record_repr,
                                     .equals = &record_equals,
                                     .type = &record_type};

const TypeDescriptor kCslStyleType{.name = "csl-style",
                                   .long_name = "csl style",
                                   .title = "Csl Style",
                                   .docs = "A loaded CSL style.",
                                   .constructor = Lazy(&no_constructor),
                                   .scope = Lazy(&scope_new)};

Value CslStyle::into_value() const { return Value::dynamic(Rc<CslStyleRecord>::make(*this)); }

// The leading byte tells a style without a name from one whose name is empty. The data enters only
// through its stored hash, which keeps this in step with `csl_style_eq`: equal styles feed equal
// input.
void CslStyle::hash_into(HashSink& sink) const {
  sink.write_u8(name ? 1 : 0);
  if (name) sink.write_str(name->view());
  const Hash128 h = data ? data->hash : Hash128{};
  sink.write_u64(h.lo);
  sink.write_u64(h.hi);
}

bool CslStyle::csl_style_eq(const CslStyle& a, const CslStyle& b) noexcept {
  if (a.name.has_value() != b.name.has_value()) return false;
  if (a.name && a.name->view() != b.name->view()) return false;
  // Settles shared data and the case where both are null; after it, a null on one side only means
  // unequal.
  if (a.data == b.data) return true;
  return a.data && b.data && a.data->hash == b.data->hash;
}

Str csl_style_repr(const CslStyle& style) { return style.name ? str_repr(style.name->view()) : Str(".."); }

// Returns null for anything but a csl-style record. The pointer leads into the record and so lives
// only as long as that record does.
const CslStyle* csl_style_of(const Value& value) noexcept {
  if (!value.is(Tag::Dyn) || !value.record() || value.record()->ops != &CslStyleRecord::kOps) return nullptr;
  return &static_cast<const CslStyleRecord*>(value.record())->style;
}

void install_csl_style_hooks(CslStyleHooks hooks) noexcept {
  g_load.store(hooks.load);
  g_input.store(hooks.input);
}

StrResult<CslStyle> load_csl_style_hooked(Engine* engine, std::string_view text, Span span) {
  // Loaded once into a local, so the pointer that is tested is also the one that is called.
  auto load = g_load.load();
  if (!load) return fail("citation styles are not available in this build");
  return load(engine, text, span);
}

// Without a hook the parameter is described as taking a plain string.
InputSpec csl_style_input_spec_hooked() {
  auto input = g_input.load();
  return input ? input() : InputSpec::of(kStrType);
}

}  // namespace zarvo
