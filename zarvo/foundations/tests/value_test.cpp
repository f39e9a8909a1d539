/*
 * Checks how values print, compare, copy and give up their fields, and how the dictionaries,
 * symbols and scopes beneath them behave. Expected results are mostly written as repr text, so a
 * case fails when either the computed value or its printed form changes. Field lookups go through
 * a local helper that folds success and failure into one string, while the builders for short
 * values come from the shared test header. The cases share no mutable state, so their order does
 * not matter. The dictionary cases go furthest, running long sequences of insertions and removals
 * against a plain list.
 */
#include <algorithm>
#include <cmath>

#include "tests/test_util.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/library.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Success gives the repr, so a string field comes back with its quotes ("\"x\""), and failure
// gives the message after "error: ". One string comparison thus covers both outcomes.
std::string field(const Value& v, std::string_view name) {
  auto r = value_field(v, name);
  return r ? value_repr(*r).str() : "error: " + r.error().str();
}

const SymbolVariant kArrow[] = {{"r", U'\u2192'}, {"r.long", U'\u27F6'}, {"l", U'\u2190'}, {"l.long", U'\u27F5'}};

TEST(Value, IsSmallAndPlainKindsCopyBits) {
  EXPECT_EQ(sizeof(Value), 32u);
  EXPECT_TRUE(I(1).is_plain());
  EXPECT_TRUE(S("short").is_plain());
  // Being plain depends on the content as well as the kind: a short string is plain, 40 characters
  // are not.
  EXPECT_FALSE(S(std::string(40, 'x')).is_plain());
  EXPECT_TRUE(Value::symbol(Symbol::from_static(kArrow, 4)).is_plain());
  EXPECT_FALSE(Arr({I(1)}).is_plain());
}

TEST(Value, TypesAndNames) {
  EXPECT_EQ(value_type(I(1)).name, "int");
  EXPECT_EQ(value_type(I(1)).long_name, "integer");
  EXPECT_EQ(value_type(Value::relative(Rel{})).long_name, "relative length");
  EXPECT_EQ(value_type(Value::dict({})).name, "dictionary");
  EXPECT_EQ(value_type(Value::type(kStrType)).name, "type");
  EXPECT_EQ(type_of_tag(Tag::Plugin).name, "plugin");
  EXPECT_EQ(kPluginType.long_name, "plugin");
  EXPECT_EQ(importable_name(Value::type(kIntType)), Str("int"));
  EXPECT_EQ(importable_name(Value::module(sys_module(std::nullopt))), Str("sys"));
  EXPECT_EQ(importable_name(I(1)), std::nullopt);
}

TEST(Value, FieldAccess) {
  Dict d;
  d.insert(Str("a"), I(1));
  EXPECT_EQ(field(Value::dict(d), "a"), "1");
  EXPECT_EQ(field(Value::dict(d), "b"), "error: dictionary does not contain key \"b\"");
  EXPECT_EQ(field(Value::version(Version{1, 2}), "minor"), "2");
  // A two-component version has no patch to read, so the lookup fails instead of giving 0,
  // although equality treats 1.0 and 1.0.0 as the same.
  EXPECT_EQ(field(Value::version(Version{1, 2}), "patch"), "error: unknown version component");
  const Value mixed = Value::length(Length{Abs::points(1), Em::of(2)});
  EXPECT_EQ(field(mixed, "em"), "2.0");
  EXPECT_EQ(field(mixed, "abs"), "1pt");
  EXPECT_EQ(field(mixed, "foo"), "error: length does not contain field \"foo\"");
  EXPECT_EQ(field(Value::relative(Rel{Ratio::of(0.5), Length::points(1)}), "ratio"), "50%");
  // The message uses the type's long name, "integer", where importing uses "int".
  EXPECT_EQ(field(Value::type(kIntType), "foo"), "error: type integer does not contain field `foo`");
  EXPECT_EQ(field(Value::type(kNoneType), "foo"), "error: type none does not contain field `foo`");
  EXPECT_EQ(field(I(5), "foo"), "error: cannot access fields on type integer");
  EXPECT_EQ(field(Value::content(pack_text(Str("x"))), "body"), "error: content does not contain field \"body\"");
  EXPECT_EQ(field(Value::content(pack_text(Str("x"))), "text"), "\"x\"");
  const Value calc = Value::module(calc_module());
  EXPECT_EQ(field(calc, "nope"), "error: module `calc` does not contain `nope`");
  EXPECT_EQ(field(member(calc, "abs"), "x"), "error: function `abs` does not contain field `x`");
  // A partial application, here with no arguments bound, still goes by the name of the function it
  // wraps, both in errors and in its repr.
  const Value partial = Value::func(Function::partial(member(calc, "abs").as_func(), make_args({})));
  EXPECT_EQ(field(partial, "x"), "error: function `abs` does not contain field `x`");
  EXPECT_EQ(value_repr(partial), "abs");
}

TEST(Value, SymbolModifiers) {
  const Value arrow = Value::symbol(Symbol::from_static(kArrow, 4));
  EXPECT_EQ(value_repr(arrow), "\"\u2192\"");
  EXPECT_EQ(field(arrow, "long"), "\"\u27F6\"");
  EXPECT_EQ(field(arrow, "l"), "\"\u2190\"");
  EXPECT_EQ(field(arrow, "up"), "error: unknown symbol modifier");
  EXPECT_EQ(field(Value::symbol(Symbol::single(U'x')), "a"), "error: unknown symbol modifier");
  // Modifiers are text: the same character, different forms, not equal.
  const Value rl = *value_field(*value_field(arrow, "r"), "long");
  // The same two modifiers in the opposite order: r.long and long.r both resolve to U+27F6, yet
  // the values differ because the modifier text does.
  const Value lr = *value_field(*value_field(arrow, "long"), "r");
  EXPECT_EQ(rl.as_symbol().get(), lr.as_symbol().get());
  EXPECT_FALSE(value_equal(rl, lr));
  EXPECT_FALSE(value_equal(arrow, *value_field(arrow, "r")));
  // A copy keeps its character when another copy is modified further.
  const Value left = *value_field(arrow, "l");
  const Value left_long = *value_field(left, "long");
  EXPECT_EQ(value_repr(left), "\"\u2190\"");
  EXPECT_EQ(value_repr(left_long), "\"\u27F5\"");
  EXPECT_NE(value_hash128(left), value_hash128(left_long));
}

TEST(Value, CopyOnWriteLeavesOtherCopies) {
  Value a = Arr({I(1), I(2)});
  Value b = a;
  // Mutable access has to separate b from the array it shares with a before the push, or a would
  // print three items too.
  b.as_array_mut().push_back(I(3));
  EXPECT_EQ(value_repr(a), "(1, 2)");
  EXPECT_EQ(value_repr(b), "(1, 2, 3)");
  Dict d1;
  d1.insert(Str("k"), I(1));
  Dict d2 = d1;
  d2.insert(Str("k"), I(2));
  EXPECT_EQ(value_repr(*d1.get("k")), "1");
  EXPECT_EQ(value_repr(*d2.get("k")), "2");
  Value moved = std::move(b);
  EXPECT_TRUE(b.is_none());  // NOLINT: a moved-from value is none
  EXPECT_EQ(value_repr(moved), "(1, 2, 3)");
}

// A value given one of its own items or entries keeps it whole, however it is given (the old
// value, and the storage the source lived in, go only after it is taken).
TEST(Value, TakesAnItemOfWhatItReleases) {
  // The string is too long for inline storage, so the item being taken holds separately stored
  // data and not just plain bits.
  const Value inner = Arr({I(1), Value::str(Str("a text too long to be kept inline"))});
  for (const bool by_move : {false, true}) {
    Value v = Arr({inner, I(2)});
    if (by_move) {
      // The outer array belongs to v alone, so this assignment releases the very storage in which
      // its source sits.
      v = std::move(v.as_array_mut()[0]);
    } else {
      v = v.as_array()[0];
    }
    EXPECT_EQ(value_repr(v), value_repr(inner)) << by_move;
    Dict d;
    d.insert(Str("k"), inner);
    Value w = Value::dict(std::move(d));
    if (by_move) {
      w = std::move(*w.as_dict_mut().get_mut("k"));
    } else {
      w = *w.as_dict().get("k");
    }
    EXPECT_EQ(value_repr(w), value_repr(inner)) << by_move;
  }
}

TEST(Value, DictionaryOrderAndIndex) {
  Dict d;
  for (int i = 0; i < 100; ++i) d.insert(Str("k" + std::to_string(i)), I(i));
  // Inserting an existing key replaces the value in place: k5 stays at position 5.
  d.insert(Str("k5"), I(-5));
  EXPECT_EQ(d.key_at(5), "k5");
  EXPECT_EQ(value_repr(*d.get("k5")), "-5");
  // Taking k0 moves later entries down by one, so k1 is then at 0. Inserting k0 again appends it
  // at the end, not at its old place.
  EXPECT_EQ(value_repr(*d.take("k0")), "0");
  EXPECT_EQ(d.get("k0"), nullptr);
  EXPECT_EQ(d.key_at(0), "k1");
  EXPECT_EQ(value_repr(*d.get("k99")), "99");
  d.insert(Str("k0"), I(0));
  EXPECT_EQ(d.key_at(d.size() - 1), "k0");
}

// Removals from anywhere in maps that grow past the scanned size and shrink back under it, checked
// after every step against a plain list: each key is found at its place in insertion order, and
// a removed one is gone. Keys run in long probe runs of the index, so a removal closes up runs
// that wrap round its end, and the index is rebuilt smaller as the map empties.
TEST(Value, DictionaryRemovalKeepsOrderAndIndex) {
  Dict d;
  // Keys alone are enough for the model, since each key carries its value: "k42" maps to 42, which
  // is what substr(1) yields.
  std::vector<std::string> model;
  std::uint32_t seed = 7;
  // The fixed seed and the wrapping 32-bit arithmetic give the same sequence on each run, so a
  // failure can be repeated.
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // Takes the map and the list as parameters so that it can also check the copy taken later. It
  // must return void, as the ASSERT macros need.
  const auto same = [](const Dict& d, const std::vector<std::string>& model) {
    ASSERT_EQ(d.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(d.key_at(i).view(), model[i]);
      ASSERT_EQ(value_repr(d.value_at(i)).view(), model[i].substr(1));
      const Value* v = d.get(model[i]);
      ASSERT_NE(v, nullptr) << model[i];
      ASSERT_EQ(value_repr(*v).view(), model[i].substr(1));
    }
  };
  const auto check = [&] { same(d, model); };
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 300; ++i) {
      const std::string key = "k" + std::to_string(next() % 1000);
      // With 1000 possible keys, repeats turn up. A repeat keeps its place in the map, so the
      // model must not list it twice.
      if (std::find(model.begin(), model.end(), key) == model.end()) model.push_back(key);
      d.insert(Str(key), I(std::stoi(key.substr(1))));
      if (next() % 3 == 0 && !model.empty()) {
        const std::size_t at = next() % model.size();
        // Copied, not referenced, because the erase below would leave a reference pointing at
        // another key or past the end.
        const std::string gone = model[at];
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        ASSERT_EQ(value_repr(*d.take(gone)).view(), gone.substr(1));
        ASSERT_EQ(d.get(gone), nullptr);
        ASSERT_FALSE(d.take(gone).has_value());
      }
      check();
    }
    // A copy taken now keeps what it holds while the original empties.
    const Dict kept = d;
    const std::vector<std::string> kept_model = model;
    while (!model.empty()) {
      // Round 0 empties from the front, round 1 from the back and round 2 at random places.
      const std::size_t at = round == 0 ? 0 : round == 1 ? model.size() - 1 : next() % model.size();
      // The map goes first because the key is read from the model, which the next line erases.
      ASSERT_TRUE(d.take(model[at]).has_value());
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      check();
    }
    same(kept, kept_model);
  }
}

TEST(Value, NumericLiterals) {
  EXPECT_EQ(value_repr(numeric_value(1, NumericUnit::In)), "72pt");
  // Compared exactly, so the conversion must use the factor 2.83465 itself: 10mm is 28.3465pt, and
  // only the repr rounds it to 28.35pt.
  EXPECT_EQ(numeric_value(10, NumericUnit::Mm).as_length().abs.pt.get(), 10 * 2.83465);
  EXPECT_EQ(value_repr(numeric_value(10, NumericUnit::Mm)), "28.35pt");
  EXPECT_EQ(value_repr(numeric_value(45, NumericUnit::Deg)), "45deg");
  EXPECT_EQ(value_repr(numeric_value(50, NumericUnit::Percent)), "50%");
  // NaN becomes zero when the length is made, so it never reaches the repr.
  EXPECT_EQ(value_repr(numeric_value(NAN, NumericUnit::Pt)), "0pt");
  EXPECT_EQ(value_repr(numeric_value(2, NumericUnit::Fr)), "2fr");
}

TEST(Value, EqualityAndOrdering) {
  EXPECT_TRUE(value_equal(I(1), F(1.0)));
  EXPECT_FALSE(value_equal(F(NAN), F(NAN)));
  EXPECT_TRUE(value_equal(F(0.0), F(-0.0)));
  EXPECT_TRUE(value_equal(Value::version(Version{1, 0}), Value::version(Version{1, 0, 0})));
  // A string equals a type by its long name, "integer", not by "int".
  EXPECT_TRUE(value_equal(S("integer"), Value::type(kIntType)));
  EXPECT_TRUE(value_equal(Pt(1), Value::relative(Rel{Ratio::of(0), Length::points(1)})));
  EXPECT_FALSE(value_equal(Value::styles({}), Value::styles({})));
  EXPECT_EQ(*value_compare(I(1), F(1.5)), std::strong_ordering::less);
  // The integer is shown as 1.0 because it is compared as a float.
  EXPECT_EQ(value_compare(F(NAN), I(1)).error(), "cannot compare NaN with 1.0");
  EXPECT_EQ(value_compare(Pt(1), Value::length(Length::ems(1))).error(), "cannot compare 1pt with 1em");
  EXPECT_EQ(value_compare(S("a"), I(1)).error(), "cannot compare string and integer");
  // Where one array is a prefix of the other, the shorter is less: (1) comes before (1, 0).
  EXPECT_EQ(*value_compare(Arr({I(1)}), Arr({I(1), I(0)})), std::strong_ordering::less);
}

TEST(Sys, Module) {
  const Value sys = Value::module(sys_module(std::nullopt));
  EXPECT_EQ(field(sys, "version"), "version(0, 11, 1)");
  EXPECT_EQ(field(member(sys, "version"), "minor"), "11");
  // Passing no inputs gives an empty dictionary, not none, so looking up a key in it reports a
  // missing key.
  EXPECT_EQ(field(sys, "inputs"), "(:)");
  EXPECT_EQ(field(member(sys, "inputs"), "x"), "error: dictionary does not contain key \"x\"");
  EXPECT_TRUE(module_scope(sys.as_module()).marked());
  EXPECT_EQ(module_scope(sys.as_module()).bindings()[0].name, "version");
  EXPECT_EQ(module_scope(sys.as_module()).bindings()[1].name, "inputs");
}

TEST(Scope, RedefinitionKeepsPosition) {
  Scope s;
  s.define(Str("a"), I(1), BindingKind::CapturedByFunction);
  s.define(Str("b"), I(2));
  // Redefining replaces the value and the kind but not the position: a stays ahead of b, and its
  // captured kind gives way to Normal, the kind used when none is passed.
  s.define(Str("a"), I(3));
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s.bindings()[0].name, "a");
  EXPECT_EQ(value_repr(s.bindings()[0].value), "3");
  EXPECT_EQ(s.bindings()[0].kind, BindingKind::Normal);
  EXPECT_EQ(s.get("c"), nullptr);
}

}  // namespace
}  // namespace zarvo
