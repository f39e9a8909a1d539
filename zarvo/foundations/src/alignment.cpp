// The alignment type: its record, text form, addition, folding and methods.

#include "zarvo/foundations/alignment.h"

#include <string>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/field.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {

namespace {

// Holds an alignment as two optional components, `x` and `y`, in a shared record, and gives that
// record its behaviour as a dynamic value. `alignment_into_value` wraps the components,
// `alignment_of` reads them back, and the callbacks in `kOps` reach them through `parts_of`.
// Adding, folding and inverting work on plain `Alignment` copies, so they change no existing
// record. The method wrappers near the end expose two of these operations to the language, and the
// type's scope gathers them with the alignment constants.
constexpr std::uint64_t kAlignmentTypeId = record_type_id("alignment");

// Both tables are indexed by the enumerator's numeric value, so their order has to follow `HAlign`
// and `VAlign`; a reordered enum would silently print wrong names.
constexpr std::string_view kHNames[] = {"start", "left", "center", "right", "end"};
constexpr std::string_view kVNames[] = {"top", "horizon", "bottom"};

std::string_view h_name(HAlign h) noexcept { return kHNames[static_cast<int>(h)]; }
std::string_view v_name(VAlign v) noexcept { return kVNames[static_cast<int>(v)]; }

// The cast is unchecked: it is valid only for a record that really is an `AlignmentRecord`, so
// each callback relies on being reached through `kOps`.
const Alignment& parts_of(const Record& r) noexcept { return static_cast<const AlignmentRecord&>(r).alignment; }

void hash_alignment(const Record& r, HashSink& sink) {
  const Alignment& a = parts_of(r);
  sink.write_u64(kAlignmentTypeId);
  // Zero stands for an absent component and a present one is shifted up by one, which keeps
  // `start` (index 0) apart from no component. `left + top` feeds the type id, then 2, then 1.
  sink.write_u8(a.x ? 1 + static_cast<std::uint8_t>(*a.x) : 0);
  sink.write_u8(a.y ? 1 + static_cast<std::uint8_t>(*a.y) : 0);
}

// `x` and `y`: the horizontal and the vertical component, none where there is none.
std::expected<Value, Str> alignment_field(const Record& r, std::string_view name) {
  const Alignment& a = parts_of(r);
  // The result is again an alignment, not a string: `x` of `left + top` is the alignment `left`,
  // while `y` of plain `left` is none.
  if (name == "x") return a.x ? alignment_into_value(Alignment{a.x, std::nullopt}) : Value::none();
  if (name == "y") return a.y ? alignment_into_value(Alignment{std::nullopt, a.y}) : Value::none();
  return std::unexpected(field_not_found_error(kAlignmentType, name));
}

}  // namespace

const RecordOps AlignmentRecord::kOps{
    .kind = "alignment",
    .destroy = &destroy_record<AlignmentRecord>,
    .hash = &hash_alignment,
    .repr = [](const Record& r) { return alignment_repr(parts_of(r)); },
    .equals = [](const Record& a, const Record& b) { return parts_of(a) == parts_of(b); },
    .type = [](const Record&) -> const TypeDescriptor* { return &kAlignmentType; },
    .field = &alignment_field,
};

// Each call makes a new record, so two equal alignments need not share one; equality therefore
// compares the components.
Value alignment_into_value(Alignment a) { return Value::dynamic(Rc<AlignmentRecord>::make(a)); }

std::optional<Alignment> alignment_of(const Value& v) noexcept {
  if (const AlignmentRecord* r = dynamic_as<AlignmentRecord>(v)) return r->alignment;
  return std::nullopt;
}

// The horizontal part comes first whatever the order of addition, so `top + left` reads `left +
// top`. With neither component the text is `start`.
Str alignment_repr(Alignment a) {
  if (a.x && a.y) return Str(std::string(h_name(*a.x)) + " + " + std::string(v_name(*a.y)));
  if (a.x) return Str(h_name(*a.x));
  if (a.y) return Str(v_name(*a.y));
  return Str("start");
}

StrResult<Alignment> alignment_add(Alignment a, Alignment b) {
  // The 2D cases are settled first, so the later checks see at most one component per operand.
  // `(left + top) + right` thus reports a horizontal and a 2D alignment, not two horizontal ones.
  const bool a2d = a.x && a.y, b2d = b.x && b.y;
  if (a2d && b2d) return fail("cannot add two 2D alignments");
  if (a2d || b2d) {
    const Alignment& one = a2d ? b : a;
    return fail(one.x ? "cannot add a horizontal and a 2D alignment" : "cannot add a vertical and a 2D alignment");
  }
  if (a.x && b.x) return fail("cannot add two horizontal alignments");
  if (a.y && b.y) return fail("cannot add two vertical alignments");
  // No axis is set on both sides by now, so choosing one side per axis drops nothing.
  return Alignment{a.x ? a.x : b.x, a.y ? a.y : b.y};
}

// Each axis is resolved separately and the inner value wins: inner `right` over outer `left + top`
// gives `right + top`. Unlike addition, a clash is no error.
Alignment alignment_fold(Alignment inner, Alignment outer) noexcept {
  return Alignment{inner.x ? inner.x : outer.x, inner.y ? inner.y : outer.y};
}

Alignment alignment_inv(Alignment a) noexcept {
  // Each table is its enum in reverse, indexed by the old value, so `center` and `horizon` map to
  // themselves. An absent axis stays absent: `left + bottom` becomes `right + top`.
  static constexpr HAlign kHInv[] = {HAlign::End, HAlign::Right, HAlign::Center, HAlign::Left, HAlign::Start};
  static constexpr VAlign kVInv[] = {VAlign::Bottom, VAlign::Horizon, VAlign::Top};
  Alignment out;
  if (a.x) out.x = kHInv[static_cast<int>(*a.x)];
  if (a.y) out.y = kVInv[static_cast<int>(*a.y)];
  return out;
}

Value alignment_axis(Alignment a) {
  if (a.x && a.y) return Value::none();
  return Value::str(Str(a.x ? "horizontal" : "vertical"));
}

// Accepts a horizontal component only when it stands alone; `left + top` fails instead of losing
// its vertical part, and the message quotes the whole alignment.
StrResult<HAlign> halign_from_alignment(Alignment a) {
  if (a.x && !a.y) return *a.x;
  return fail("expected `start`, `left`, `center`, `right`, or `end`, found " + alignment_repr(a).str());
}

StrResult<VAlign> valign_from_alignment(Alignment a) {
  if (a.y && !a.x) return *a.y;
  return fail("expected `top`, `horizon`, or `bottom`, found " + alignment_repr(a).str());
}

namespace {

// The receiver arrives as an ordinary argument named `self`, so it is taken out before the
// argument list is finished.
SourceResult<Value> axis_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect<Alignment>(args, "self"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return alignment_axis(self);
}

SourceResult<Value> inv_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect<Alignment>(args, "self"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return alignment_into_value(alignment_inv(self));
}

// One list for both methods.
ParamList params_self_alignment() { return param_list({param_self(kAlignmentType)}); }

// Mirrors the results of `alignment_axis`: the two literal strings, or none for a 2D alignment. A
// new result there needs an entry here.
InputSpec returns_axis() {
  return InputSpec::value(Value::str(Str("horizontal")), "") | InputSpec::value(Value::str(Str("vertical")), "") |
         InputSpec::of(kNoneType);
}

}  // namespace

// Shared with the `start` and `end` methods of `direction`.
InputSpec returns_alignment() { return InputSpec::of(kAlignmentType); }

namespace {

const FuncDescriptor kAxis{.call = &axis_call,
                           .name = "axis",
                           .qualified_name = "alignment.axis",
                           .title = "Axis",
                           .docs = "The axis this alignment belongs to.\n\n"
                                   "- `{\"horizontal\"}` for `start`, `left`, `center`, `right`, and `end`\n"
                                   "- `{\"vertical\"}` for `top`, `horizon`, and `bottom`\n"
                                   "- `{none}` for 2-dimensional alignments",
                           .scope = Lazy(&scope_new),
                           .params = Lazy(&params_self_alignment),
                           .returns = Lazy(&returns_axis)};

const FuncDescriptor kInv{.call = &inv_call,
                          .name = "inv",
                          .qualified_name = "alignment.inv",
                          .title = "Inverse",
                          .docs = "The inverse alignment.\n\n"
                                  "```example\n#top.inv() \\\n#left.inv() \\\n#center.inv() \\\n"
                                  "#(left + bottom).inv()\n```",
                          .scope = Lazy(&scope_new),
                          .params = Lazy(&params_self_alignment),
                          .returns = Lazy(&returns_alignment)};

}  // namespace

// Passed to `kAlignmentType` as a function pointer through `Lazy`, so the scope is not built where
// the descriptor is defined.
Scope alignment_scope_init() {
  Scope scope = scope_new_marked();
  scope_define_alignment_constants(scope);
  scope_define_func(scope, kAxis);
  scope_define_func(scope, kInv);
  return scope;
}

// The constructor function yields null, as alignments come from the scope's constants and from
// addition. The unary plus turns the lambda into a plain function pointer for `Lazy`.
const TypeDescriptor kAlignmentType{
    .name = "alignment",
    .long_name = "alignment",
    .title = "Alignment",
    .docs = "Where to align something along an axis.\n\n"
            "Possible values are `start`, `left`, `center`, `right` and `end` on the horizontal axis and `top`, "
            "`horizon` and `bottom` on the vertical axis. Two alignments of different axes can be added to form "
            "a 2D alignment: `left + top`.",
    .constructor = Lazy(+[]() -> const FuncDescriptor* { return nullptr; }),
    .scope = Lazy(&alignment_scope_init)};

}  // namespace zarvo
