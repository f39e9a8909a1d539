// Kinds owned by later modules reach values through records with their own operation tables.

#include "tests/test_util.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// The type entry of the table below returns the address of this descriptor, so it has to be a
// namespace-scope object that outlives the values.
const TypeDescriptor kWidgetType{.name = "widget", .long_name = "widget", .title = "Widget"};

// A minimal record with one integer of state. Its constructor hands the base the address of the
// static table, which ties the object to the operations that know its real type.
struct Widget : Record {
  static const RecordOps kOps;
  explicit Widget(int n) : Record(&kOps), n(n) {}
  int n;
};
// The entries receive a plain Record and cast it to Widget without a check, so this table may only
// be attached to a Widget; equals expects that of both operands.
const RecordOps Widget::kOps{
    .kind = "widget",
    .destroy = &destroy_record<Widget>,
    .hash = [](const Record& r, HashSink& sink) { sink.write_i64(static_cast<const Widget&>(r).n); },
    .repr = [](const Record& r) { return Str("widget(" + std::to_string(static_cast<const Widget&>(r).n) + ")"); },
    .equals = [](const Record& a, const Record& b) {
      return static_cast<const Widget&>(a).n == static_cast<const Widget&>(b).n;
    },
    .type = [](const Record&) { return &kWidgetType; },
    .field = [](const Record& r, std::string_view name) -> StrResult<Value> {
      // An unknown name is reported as an error value carrying the full message, not as an empty
      // result.
      if (name == "n") return Value::integer(static_cast<const Widget&>(r).n);
      return fail("widget does not contain field \"" + std::string(name) + "\"");
    },
};

// A record without state, used as the body of a function value.
struct Closure : Record {
  static const RecordOps kOps;
  Closure() : Record(&kOps) {}
};
// Since a Closure has no state, its hash entry feeds the same constant for each instance. Entries
// not named here keep their defaults.
const RecordOps Closure::kOps{
    .kind = "closure",
    .destroy = &destroy_record<Closure>,
    .hash = [](const Record&, HashSink& sink) { sink.write_u128(Hash128{1, 2}); },
    .name = [](const Record&) -> std::optional<Str> { return Str("f"); },
};

TEST(Records, DynamicValuesAnswerThroughTheirTable) {
  const Value w = Value::dynamic(Rc<Widget>::make(3));
  EXPECT_EQ(value_type(w).name, "widget");
  EXPECT_EQ(value_repr(w), "widget(3)");
  EXPECT_EQ(value_repr(*value_field(w, "n")), "3");
  EXPECT_EQ(value_field(w, "m").error(), "widget does not contain field \"m\"");
  EXPECT_TRUE(value_equal(w, Value::dynamic(Rc<Widget>::make(3))));
  EXPECT_FALSE(value_equal(w, Value::dynamic(Rc<Widget>::make(4))));
  // Two separately made records with the same number must hash alike, because they also compare
  // equal above.
  EXPECT_EQ(value_hash128(w), value_hash128(Value::dynamic(Rc<Widget>::make(3))));
  // Copies share the record; the last one frees it.
  Value copy = w;
  EXPECT_EQ(copy.record(), w.record());
  // Only w and copy hold this record; the temporaries above each made a record of their own, so
  // the count is exactly 2.
  EXPECT_EQ(w.record()->rc.count.load(), 2u);
}

// Wrapping a closure in a partial application must not hide it: the field error and the importable
// name are the same for the wrapper as for the bare function.
TEST(Records, ClosuresAndPartialApplication) {
  const Value f = Value::func(Function::closure(Rc<Closure>::make()));
  EXPECT_EQ(value_field(f, "x").error(), "cannot access fields on user-defined functions");
  EXPECT_EQ(importable_name(f), Str("f"));
  EXPECT_EQ(value_repr(f), "(..) => ..");
  const Value partial = Value::func(Function::partial(f.as_func(), make_args({I(1)})));
  EXPECT_EQ(value_field(partial, "x").error(), "cannot access fields on user-defined functions");
  EXPECT_EQ(importable_name(partial), Str("f"));
  // A partially applied function feeds the inner function, then the captured arguments.
  const Value other = Value::func(Function::partial(f.as_func(), make_args({I(2)})));
  // Both partials wrap the same f, so a difference in hash and equality can only come from the
  // captured arguments 1 and 2.
  EXPECT_NE(value_hash128(partial), value_hash128(other));
  EXPECT_FALSE(value_equal(partial, other));
}

}  // namespace
}  // namespace zarvo
