// The direction type: its record and its methods.

#include "zarvo/foundations/direction.h"

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/scope_define.h"

namespace zarvo {

InputSpec returns_alignment();  // alignment.cpp

namespace {

// The cast is unchecked. It is called from the functions in `DirectionRecord::kOps`, which are
// reached through a record's own table and so get the right type.
Direction dir_of(const Record& r) noexcept { return static_cast<const DirectionRecord&>(r).direction; }

// The identity word, then the direction's number as a signed machine word.
void hash_direction(const Record& r, HashSink& sink) {
  sink.write_u64(kDirectionTypeId);
  sink.write_i64(static_cast<std::int64_t>(dir_of(r)));
}

}  // namespace

// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// the table. Two records are equal when their directions are, even if they are separate
// allocations.
const RecordOps DirectionRecord::kOps{
    .kind = "direction",
    .destroy = &destroy_record<DirectionRecord>,
    .hash = &hash_direction,
    .repr = [](const Record& r) { return Str(direction_name(dir_of(r))); },
    .equals = [](const Record& a, const Record& b) { return dir_of(a) == dir_of(b); },
    .type = [](const Record&) -> const TypeDescriptor* { return &kDirectionType; },
};

// Makes a new record on each call, so compare directions by value and not by record address.
Value direction_into_value(Direction d) { return Value::dynamic(Rc<DirectionRecord>::make(d)); }

// Gives nothing, and no error, for a value that holds no direction; the caller decides what that
// means.
std::optional<Direction> direction_of(const Value& v) noexcept {
  if (const DirectionRecord* r = dynamic_as<DirectionRecord>(v)) return r->direction;
  return std::nullopt;
}

namespace {

// Holds all facts about one direction, so that the accessors below are lookups without branches
// and a direction cannot be handled in one of them and forgotten in another.
struct DirectionRow {
  std::string_view name;
  bool horizontal;
  Alignment start, end;
  Direction inv;
};
// Indexed by the direction's number.
constexpr DirectionRow kRows[] = {
    {"ltr", true, align_h(HAlign::Left), align_h(HAlign::Right), Direction::Rtl},
    {"rtl", true, align_h(HAlign::Right), align_h(HAlign::Left), Direction::Ltr},
    {"ttb", false, align_v(VAlign::Top), align_v(VAlign::Bottom), Direction::Btt},
    {"btt", false, align_v(VAlign::Bottom), align_v(VAlign::Top), Direction::Ttb},
};
// The index is not checked. The order of the rows must follow the numbers of the enumerators, and
// a new direction needs its row at the matching place.
const DirectionRow& row(Direction d) noexcept { return kRows[static_cast<int>(d)]; }

}  // namespace

std::string_view direction_name(Direction d) noexcept { return row(d).name; }
bool direction_is_horizontal(Direction d) noexcept { return row(d).horizontal; }
// Start and end are physical sides: `rtl` starts at the right and ends at the left, `btt` starts
// at the bottom and ends at the top.
Alignment direction_start(Direction d) noexcept { return row(d).start; }
Alignment direction_end(Direction d) noexcept { return row(d).end; }
// Applying it twice gives the direction back: `ltr` goes to `rtl` and then to `ltr` again. The
// start of the inverse is the end of the original, a rule the rows of the table have to keep.
Direction direction_inv(Direction d) noexcept { return row(d).inv; }

namespace {

// Shared body of the four methods, which take nothing but the receiver. `kImpl` returns a plain
// Value, so once the arguments are accepted the call cannot report an error.
template <Value (*kImpl)(Direction)>
SourceResult<Value> method_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect<Direction>(args, "self"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return kImpl(self);
}

// These two strings are also listed in `returns_axis`; change them together.
Value axis_of(Direction d) { return Value::str(Str(direction_is_horizontal(d) ? "horizontal" : "vertical")); }
Value start_of(Direction d) { return alignment_into_value(direction_start(d)); }
Value end_of(Direction d) { return alignment_into_value(direction_end(d)); }
Value inv_of(Direction d) { return direction_into_value(direction_inv(d)); }

ParamList params_self_direction() { return param_list({param_self(kDirectionType)}); }
// Lists the two exact strings instead of the string type, so the described result is as narrow as
// the real one.
InputSpec returns_axis() {
  return InputSpec::value(Value::str(Str("horizontal")), "") | InputSpec::value(Value::str(Str("vertical")), "");
}
// Used by `inv` alone; `start` and `end` return alignments and `axis` a string.
InputSpec returns_direction() { return InputSpec::of(kDirectionType); }

// The four records differ in body, texts and return description but share one parameter list,
// since each method takes only `self`.
const FuncDescriptor kAxis{.call = &method_call<&axis_of>,
                           .name = "axis",
                           .qualified_name = "direction.axis",
                           .title = "Axis",
                           .docs = "The axis this direction belongs to, either `{\"horizontal\"}` or "
                                   "`{\"vertical\"}`.\n\n```example\n#ltr.axis() \\\n#ttb.axis()\n```",
                           .scope = Lazy(&scope_new),
                           .params = Lazy(&params_self_direction),
                           .returns = Lazy(&returns_axis)};
const FuncDescriptor kStart{.call = &method_call<&start_of>,
                            .name = "start",
                            .qualified_name = "direction.start",
                            .title = "Start",
                            .docs = "The start point of this direction, as an alignment.\n\n"
                                    "```example\n#ltr.start() \\\n#rtl.start() \\\n#ttb.start() \\\n"
                                    "#btt.start()\n```",
                            .scope = Lazy(&scope_new),
                            .params = Lazy(&params_self_direction),
                            .returns = Lazy(&returns_alignment)};
const FuncDescriptor kEnd{.call = &method_call<&end_of>,
                          .name = "end",
                          .qualified_name = "direction.end",
                          .title = "End",
                          .docs = "The end point of this direction, as an alignment.\n\n"
                                  "```example\n#ltr.end() \\\n#rtl.end() \\\n#ttb.end() \\\n#btt.end()\n```",
                          .scope = Lazy(&scope_new),
                          .params = Lazy(&params_self_direction),
                          .returns = Lazy(&returns_alignment)};
// The result is again a direction, so the methods can be chained: `ltr.inv().start()` gives right.
const FuncDescriptor kInv{.call = &method_call<&inv_of>,
                          .name = "inv",
                          .qualified_name = "direction.inv",
                          .title = "Inverse",
                          .docs = "The inverse direction.\n\n"
                                  "```example\n#ltr.inv() \\\n#rtl.inv() \\\n#ttb.inv() \\\n#btt.inv()\n```",
                          .scope = Lazy(&scope_new),
                          .params = Lazy(&params_self_direction),
                          .returns = Lazy(&returns_direction)};

}  // namespace

// Holds the direction constants as well as the methods. A method record becomes reachable only
// through the list in the loop, as the records are private to this source file.
Scope direction_scope_init() {
  Scope scope = scope_new_marked();
  scope_define_direction_constants(scope);
  for (const FuncDescriptor* f : {&kAxis, &kStart, &kEnd, &kInv}) scope_define_func(scope, *f);
  return scope;
}

// The constructor function returns null, so the type offers no constructor and directions come
// from the constants. The unary plus turns the lambda into a plain function pointer before it is
// handed to `Lazy`.
const TypeDescriptor kDirectionType{
    .name = "direction",
    .long_name = "direction",
    .title = "Direction",
    .docs = "The four directions into which content can be laid out.\n\n"
            "Possible values are:\n- `{ltr}`: Left to right.\n- `{rtl}`: Right to left.\n"
            "- `{ttb}`: Top to bottom.\n- `{btt}`: Bottom to top.",
    .constructor = Lazy(+[]() -> const FuncDescriptor* { return nullptr; }),
    .scope = Lazy(&direction_scope_init)};

}  // namespace zarvo
