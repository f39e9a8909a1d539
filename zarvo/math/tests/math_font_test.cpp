#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "zarvo/math/math_font.h"

namespace zarvo::math {
namespace {

std::optional<Font> load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string data(std::istreambuf_iterator<char>(in), {});
  if (data.empty()) return std::nullopt;
  return font_new(Bytes::adopt(std::move(data)), 0);
}

std::filesystem::path engine_font(const char* name) {
  return std::filesystem::path(FOLIVRA_TEST_SOURCE_DIR) / "resources" / "engine-fonts" / name;
}

TEST(MathFont, ReadsTheMathFontsTablesAndMeasures) {
  auto font = load(engine_font("NewCMMath-Regular.otf"));
  if (!font) GTEST_SKIP() << "engine fonts not laid out (scripts/install-deps)";
  auto math = MathFont::make(*font);
  ASSERT_TRUE(math);
  ASSERT_TRUE(math->script_alternates());
  EXPECT_TRUE(math->substitutions().empty());

  const auto space = font->glyph_of(U' ');
  ASSERT_TRUE(space);
  EXPECT_DOUBLE_EQ(math->space_width().v.get(), font->x_advance_units(*space) / font->units_per_em());

  const Abs size = Abs::points(10);
  EXPECT_DOUBLE_EQ(math->size_factor(MathSize::Display), 1);
  EXPECT_DOUBLE_EQ(math->size_factor(MathSize::Script), math->table().constant(MathConstant::ScriptPercentScaleDown) / 100.0);
  EXPECT_GT(math->size_factor(MathSize::Script), math->size_factor(MathSize::ScriptScript));

  // An italic f leans over its advance: the italics correction widens it, the accent sits on
  // the MATH table's attachment point.
  const auto f = math->glyph(U'\U0001D453');
  ASSERT_TRUE(f);
  const GlyphMetrics m = math->metrics(*f, size);
  EXPECT_GT(m.italics_correction.pt.get(), 0);
  EXPECT_DOUBLE_EQ(m.width.pt.get(), m.advance.pt.get() + m.italics_correction.pt.get());
  EXPECT_DOUBLE_EQ(m.accent_attachment.pt.get(),
                   math->scaled(*math->table().top_accent_attachment(*f), size).pt.get());
  EXPECT_GT(m.ascent.pt.get(), 0);
  EXPECT_GT(m.descent.pt.get(), 0) << "the italic f descends";

  // Script forms: a glyph with alternates changes in script sizes only.
  const auto x = math->glyph(U'\U0001D465');
  ASSERT_TRUE(x);
  ASSERT_GT(math->script_alternates()->alternate_count(*x), 0u);
  EXPECT_EQ(math->script_form(*x, MathSize::Text), *x);
  EXPECT_EQ(math->script_form(*x, MathSize::Script), math->script_alternates()->alternate(*x, 0));
  EXPECT_NE(math->script_form(*x, MathSize::ScriptScript), *x);
  // The forms are kept per thread once found: asked again, in either order and from another
  // math font of the same font, each size keeps its own.
  const auto y = math->glyph(U'\U0001D466');
  ASSERT_TRUE(y);
  ASSERT_GT(math->script_alternates()->alternate_count(*y), 1u);
  const std::uint16_t y_script = *math->script_alternates()->alternate(*y, 0);
  const std::uint16_t y_script_script = *math->script_alternates()->alternate(*y, 1);
  ASSERT_NE(y_script, y_script_script);
  auto again = MathFont::make(*font, {FeatureSetting{font_tag("kern"), 1}});
  ASSERT_TRUE(again);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(math->script_form(*y, MathSize::ScriptScript), y_script_script);
    EXPECT_EQ(again->script_form(*y, MathSize::Script), y_script);
    EXPECT_EQ(math->script_form(*y, MathSize::Text), *y);
    EXPECT_EQ(math->glyph(U'\U0001D466'), y);
  }

  // The glyph of a feature's substitution replaces the character map's.
  auto styled = MathFont::make(*font, {FeatureSetting{font_tag("ssty"), 1}});
  ASSERT_TRUE(styled);
  ASSERT_EQ(styled->substitutions().size(), 1u);
  EXPECT_EQ(styled->glyph(U'\U0001D465'), math->script_alternates()->alternate(*x, 1)) << "value 1 picks the second";
}

TEST(MathFont, ATextFontIsNoMathFont) {
  auto font = load(engine_font("DejaVuSansMono.ttf"));
  if (!font) GTEST_SKIP() << "engine fonts not laid out (scripts/install-deps)";
  EXPECT_FALSE(MathFont::make(*font));
}

}  // namespace
}  // namespace zarvo::math
