// The outline's localized title and the casts of its settings.

#include <gtest/gtest.h>

#include "zarvo/model/outline.h"

namespace zarvo {
namespace {

// Region matters for "pt" and "zh" here: "pt" without one reads as in Brazil. Both "gr" and "el"
// give Greek, and both "ua" and "uk" Ukrainian. A code without a title, such as "deu", falls back
// to English.
TEST(Outline, TitlesByLanguageAndRegion) {
  struct Case {
    const char* lang;
    std::optional<std::string_view> region;
    const char* title;
  } cases[] = {
      {"en", std::nullopt, "Contents"},    {"de", std::nullopt, "Inhaltsverzeichnis"},
      {"gr", std::nullopt, "Περιεχόμενα"}, {"el", std::nullopt, "Περιεχόμενα"},
      {"ua", std::nullopt, "Зміст"},       {"uk", std::nullopt, "Зміст"},
      {"pt", "PT", "Índice"},              {"pt", std::nullopt, "Sumário"},
      {"pt", "BR", "Sumário"},             {"zh", "TW", "目錄"},
      {"zh", std::nullopt, "目录"},        {"deu", std::nullopt, "Contents"},
  };
  for (const Case& c : cases) EXPECT_EQ(outline_local_name(c.lang, c.region), c.title) << c.lang;
}

TEST(Outline, IndentSettingsKeepTheirForm) {
  const auto cast = [](Value v) { return CastTraits<OutlineIndent>::convert(std::move(v)); };
  EXPECT_TRUE(cast(Value::boolean(true))->into_value().is(Tag::Bool));
  EXPECT_TRUE(cast(Value::auto_())->into_value().is(Tag::Auto));
  EXPECT_TRUE(cast(Value::none())->into_value().is(Tag::None));
  // A plain length comes back as a relative length, the one setting here whose tag is not that of
  // its input.
  EXPECT_TRUE(cast(Value::length(Length::ems(2.0)))->into_value().is(Tag::Relative));
  auto bad = cast(Value::str(Str("x")));
  // The test must stop if the cast succeeded, since the next line reads the error.
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().view(), "expected boolean, relative length, function, auto, or none, found string");
}

}  // namespace
}  // namespace zarvo
