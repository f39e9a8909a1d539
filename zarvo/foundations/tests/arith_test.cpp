// Addition, multiplication and joining of values.

#include <cmath>
#include <limits>

#include "tests/test_util.h"
#include "zarvo/foundations/array.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/str.h"
#include "zarvo/foundations/ops.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

using Op = StrResult<Value> (*)(Value, Value);

// Puts success and failure into one string so a table row can expect either: 3 * 4 gives "12", and
// a refused pair gives "error: " followed by the message. The operands come in by value and are
// moved on, so a caller can pass the same value twice.
std::string apply(Op op, Value a, Value b) {
  auto r = op(std::move(a), std::move(b));
  return r ? value_repr(*r).str() : "error: " + r.error().str();
}

Value Ratio_(double r) { return Value::ratio(Ratio::of(r)); }
// The first number is the ratio as a fraction, the second the length in points: 10% plus Rel_(0.2,
// 1) prints as "30% + 1pt".
Value Rel_(double r, double pt) { return Value::relative(Rel{Ratio::of(r), Length::points(pt)}); }
Value Sym(char32_t c) { return Value::symbol(Symbol::single(c)); }

// None is neutral for addition on either side. Integers refuse to overflow, but one float operand
// turns the whole sum into a float, so kMax + 1 fails while kMax + 1.0 gives 9.223372036854776e18.
TEST(Arith, Table) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The two dicts share the key b, so their sum shows which side wins: b takes the right operand's
  // 3 but keeps its place from the left one.
  Dict ab, bc;
  ab.insert(Str("a"), I(1));
  ab.insert(Str("b"), I(2));
  bc.insert(Str("b"), I(3));
  bc.insert(Str("c"), I(4));
  const struct {
    Op op;
    Value a, b;
    std::string expected;
  } cases[] = {
      {op_add, Value::none(), I(5), "5"},
      {op_add, I(5), Value::none(), "5"},
      {op_add, Value::none(), Value::none(), "none"},
      {op_add, Value::dict(ab), Value::none(), "(a: 1, b: 2)"},
      {op_add, I(kMax), I(1), "error: value is too large"},
      {op_add, I(kMax), F(1.0), "9.223372036854776e18"},
      {op_add, Pt(1), Ratio_(0.1), "10% + 1pt"},
      {op_add, Ratio_(0.1), Rel_(0.2, 1), "30% + 1pt"},
      {op_add, Value::angle(Angle::degrees(10)), Value::angle(Angle::degrees(20)), "30deg"},
      {op_add, S("x"), Value::type(kIntType), "\"xinteger\""},
      {op_add, Value::type(kIntType), S("x"), "\"integerx\""},
      {op_add, Sym(U'a'), Sym(U'b'), "\"ab\""},
      {op_add, Sym(U'a'), S("b"), "\"ab\""},
      {op_add, Value::dict(ab), Value::dict(bc), "(a: 1, b: 3, c: 4)"},
      {op_add, Value::bytes(Bytes::copy_of("ab")), Value::bytes(Bytes::copy_of("c")), "bytes(3)"},
      {op_add, Arr({I(1)}), Arr({I(2)}), "(1, 2)"},
      {op_add, I(1), S("a"), "error: cannot add integer and string"},
      {op_add, Value::version(Version{1}), Value::version(Version{1}), "error: cannot add version and version"},
      {op_mul, I(3), I(4), "12"},
      {op_mul, I(kMax), I(2), "error: value is too large"},
      {op_mul, Ratio_(0.1), Pt(2), "0.2pt"},
      {op_mul, Pt(2), F(NAN), "infpt"},
      {op_mul, I(2), Value::fraction(Fr::of(1.5)), "3fr"},
      {op_mul, Ratio_(0.5), Ratio_(0.5), "25%"},
      {op_mul, Pt(2), Pt(2), "error: cannot multiply length with length"},
      {op_mul, Arr({I(1), I(2)}), I(0), "()"},
      {op_mul, S("ab"), I(3), "\"ababab\""},
      {op_mul, I(2), S("ab"), "\"abab\""},
      {op_mul, S("ab"), I(-1), "error: number must be at least zero"},
      {op_join, Value::none(), I(1), "1"},
      {op_join, I(1), I(2), "error: cannot join integer with integer"},
      {op_join, S("a"), S("b"), "\"ab\""},
      {op_join, Pt(1), Pt(1), "error: cannot join length with length"},
  };
  // Every row fails on this same line, so the printed operands are what tells the rows apart.
  for (const auto& c : cases) EXPECT_EQ(apply(c.op, c.a, c.b), c.expected) << value_repr(c.a).str() << " " << value_repr(c.b).str();
  // A string joined with content gives content.
  const auto joined = op_join(S("a"), Value::content(pack_text(Str("b"))));
  // Has to be an ASSERT, because the next line dereferences the result.
  ASSERT_TRUE(joined);
  EXPECT_TRUE(joined->is(Tag::Content));
}

// A value joined with itself doubles; the result is refused once it would pass the bound of
// its kind, by addition and by joining alike.
// A length and a paint add up to a stroke once the module that holds strokes has installed its
// routine, with the length handed over first in either order.
TEST(Arith, LengthAndPaintMakeAStrokeOnceInstalled) {
  // Static, because the color value is given this table by address. The repr ignores the color it
  // gets, which fixes the text "red" expected below.
  static const ColorOps kOps{
      .repr = [](const Color&) { return Str("red"); },
      .hash = [](const Color&, HashSink&) {},
      .equals = [](const Color& a, const Color& b) { return a == b; },
  };
  const Value red = Value::color(Color{}, &kOps);
  const Value thick = Value::length(Length::points(2));
  // Has to run before the install below: without a routine the pair has no sum and fails like any
  // other mismatch.
  EXPECT_EQ(apply(op_add, thick, red), "error: cannot add length and color");
  // Returns its two arguments as text in the order received, so the expected strings show which
  // one came first.
  install_stroke_from_pair([](Value length, Value paint) -> StrResult<Value> {
    return Value::str(Str("stroke " + value_repr(length).str() + " " + value_repr(paint).str()));
  });
  EXPECT_EQ(apply(op_add, thick, red), "\"stroke 2pt red\"");
  EXPECT_EQ(apply(op_add, red, thick), "\"stroke 2pt red\"");
  EXPECT_EQ(apply(op_add, red, I(1)), "error: cannot add color and integer");
  // The routine is shared by the whole process. Left installed, it would make the first check of
  // this test fail on a repeated run.
  install_stroke_from_pair(nullptr);
}

// Each value fits its own bound, and only the doubling goes over it. Half plus one works for odd
// and even bounds: a bound of 10 gives 6 + 6 = 12, a bound of 11 gives 6 + 6 = 12 as well.
TEST(Arith, JoiningADoubledValueStaysBounded) {
  const Value text = S(std::string(kMaxStrBytes / 2 + 1, 'x'));
  const Value bytes = Value::bytes(Bytes::adopt(std::string(kMaxStrBytes / 2 + 1, 'x')));
  CowVec<Content> pieces;
  pieces.reserve(kMaxArrayLen / 2 + 1);
  // One empty piece is repeated, so the number of pieces reaches the bound without any text being
  // stored.
  const Content piece = content_empty();
  for (std::size_t i = 0; i < kMaxArrayLen / 2 + 1; ++i) pieces.push_back(piece);
  const Value content = Value::content(content_sequence(std::move(pieces)));
  const struct {
    Value value;
    const char* error;
  } cases[] = {
      {text, "error: the resulting string is too large"},
      {bytes, "error: the resulting bytes are too large"},
      {content, "error: the resulting content is too large"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply(op_add, c.value, c.value), c.error);
    EXPECT_EQ(apply(op_join, c.value, c.value), c.error);
  }
}

}  // namespace
}  // namespace zarvo
