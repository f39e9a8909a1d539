/*
 * Checks three lookups of the math class code against tables: a character's class, where a
 * character's limits go, and the space between two neighbouring items. The first two take a bare
 * code point and need not agree, since a class can be overridden while the limits still follow
 * Unicode. The third names a kind of space, which one more function turns into a fraction.
 */
#include <gtest/gtest.h>

#include "zarvo/math/math_class.h"

namespace zarvo::math {
namespace {

TEST(MathClass, CharactersTakeTheirClassWithTheMathOverrides) {
  const std::pair<char32_t, MathClass> cases[] = {
      {U':', MathClass::Relation},   {U'.', MathClass::Normal},    {U'/', MathClass::Normal},
      {U'\u22EF', MathClass::Normal}, {U'\u22EE', MathClass::Normal}, {U'+', MathClass::Vary},
      {U'=', MathClass::Relation},   {U'(', MathClass::Opening},   {U'\u2211', MathClass::Large},
      {U'|', MathClass::Fence},      {U'x', MathClass::Alphabetic}, {U'\uE000', MathClass::Normal},
  };
  // Cast because C++20 does not let a char32_t go into a narrow stream; the hex code point tells
  // which row failed.
  for (auto [c, cls] : cases) EXPECT_EQ(char_math_class(c), cls) << std::hex << unsigned(c);
}

TEST(MathClass, LimitsFollowTheUnicodeClass) {
  // A large operator can have either setting: the integral signs get Never, while the sum and the
  // product get Display.
  const std::pair<char32_t, Limits> cases[] = {
      {U'\u222B', Limits::Never},  {U'\u2233', Limits::Never},   {U'\u2A0B', Limits::Never},
      {U'\u2211', Limits::Display}, {U'\u220F', Limits::Display}, {U'=', Limits::Always},
      {U':', Limits::Never},  // Unicode calls the colon punctuation; only its class is overridden
      {U'x', Limits::Never},
  };
  for (auto [c, limits] : cases) EXPECT_EQ(char_limits(c), limits) << std::hex << unsigned(c);
}

TEST(MathClass, SpacingBetweenClasses) {
  using enum MathClass;
  // The second flag tells text from script: with it off, the medium space around a plus is gone,
  // but the thin space beside a large operator stays.
  auto text = [](MathClass c) { return SpacingItem{c, true, false}; };
  auto script = [](MathClass c) { return SpacingItem{c, false, false}; };
  struct Case {
    const char* what;
    SpacingItem left, right;
    // The side names the item that brings the space: in "a +" the plus stands on the right, so the
    // result is MediumOfRight.
    ClassSpacing result;
  } cases[] = {
      {"a + in text", text(Alphabetic), text(Binary), ClassSpacing::MediumOfRight},
      {"+ b in text", text(Binary), text(Alphabetic), ClassSpacing::MediumOfLeft},
      {"a + in script", script(Alphabetic), script(Binary), ClassSpacing::Nothing},
      {"a = in display", text(Alphabetic), text(Relation), ClassSpacing::ThickOfRight},
      {"= b", text(Relation), text(Alphabetic), ClassSpacing::ThickOfLeft},
      {"two relations", text(Relation), text(Relation), ClassSpacing::Nothing},
      {"nothing before a comma", text(Alphabetic), text(Punctuation), ClassSpacing::Nothing},
      {"thin after a comma", text(Punctuation), text(Alphabetic), ClassSpacing::ThinOfLeft},
      {"a comma before a closing", text(Punctuation), text(Closing), ClassSpacing::ThinOfLeft},
      {"a comma in script", script(Punctuation), script(Alphabetic), ClassSpacing::Nothing},
      {"a large operator, then a letter", script(Large), script(Alphabetic), ClassSpacing::ThinOfLeft},
      {"a large operator, then an opening", text(Large), text(Opening), ClassSpacing::Nothing},
      {"a large operator, then a fence", text(Large), text(Fence), ClassSpacing::Nothing},
      {"a letter, then a large operator", script(Alphabetic), script(Large), ClassSpacing::ThinOfRight},
      {"an opening, then a binary", text(Opening), text(Binary), ClassSpacing::Nothing},
      {"two letters", text(Alphabetic), text(Alphabetic), ClassSpacing::Nothing},
      {"beside a fence", text(Alphabetic), text(Fence), ClassSpacing::SourceSpace},
      {"beside a spaced frame", text(Normal), SpacingItem{Normal, true, true}, ClassSpacing::SourceSpace},
      {"a spaced frame of another class", text(Normal), SpacingItem{Unary, true, true}, ClassSpacing::Nothing},
  };
  for (const auto& c : cases) EXPECT_EQ(class_spacing(c.left, c.right), c.result) << c.what;
  // In eighteenths the widths are 3, 4 and 5; SourceSpace has no fraction of its own and gives 0.
  EXPECT_DOUBLE_EQ(class_spacing_fraction(ClassSpacing::ThinOfLeft), 1.0 / 6);
  EXPECT_DOUBLE_EQ(class_spacing_fraction(ClassSpacing::MediumOfRight), 2.0 / 9);
  EXPECT_DOUBLE_EQ(class_spacing_fraction(ClassSpacing::ThickOfLeft), 5.0 / 18);
  EXPECT_DOUBLE_EQ(class_spacing_fraction(ClassSpacing::SourceSpace), 0);
}

}  // namespace
}  // namespace zarvo::math
