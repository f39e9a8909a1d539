/*
 * These tests read language, region and script codes from values, compare the codes or error
 * messages that come back, and check the writing direction a language gets. One table drives the
 * three readers through a shared text form, so a success and a failure are compared in the same
 * way.
 */
#include "zarvo/text/lang.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

constexpr const char* kLangError = "expected two or three letter language code (ISO 639-1/2/3)";
constexpr const char* kRegionError = "expected two letter region code (ISO 3166-1 alpha-2)";
constexpr const char* kScriptError = "expected three or four letter script code (ISO 15924 or 'math')";

TEST(Lang, CodesFromValues) {
  struct Case {
    const char* kind;
    const char* input;
    const char* expected;  // the code, or the error
  };
  // "e1" passes, so digits count as letters here. The input "\xC3\xA9" is two bytes but a single
  // letter, and it must still be refused.
  const Case cases[] = {
      {"lang", "EN", "en"},       {"lang", "Deu", "deu"},       {"lang", "e1", "e1"},
      {"lang", "e", kLangError},  {"lang", "engl", kLangError}, {"lang", "\xC3\xA9", kLangError},
      {"region", "us", "US"},     {"region", "USA", kRegionError}, {"region", "u", kRegionError},
      {"script", "Latn", "latn"}, {"script", "math", "math"},  {"script", "ab", kScriptError},
      {"script", "latin", kScriptError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.input);
    const Value v = Value::str(Str(c.input));
    auto text = [](const auto& r) -> std::string { return r ? std::string(r->as_str()) : r.error().str(); };
    const std::string_view kind = c.kind;
    const std::string got = kind == "lang"     ? text(lang_from_value(v))
                            : kind == "region" ? text(region_from_value(v))
                                               : text(script_from_value(v));
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_FALSE(lang_from_value(Value::integer(3)));
  EXPECT_EQ(lang_into_value(*Lang::parse("EN")).as_str().view(), "en");
  // The tag packs four ASCII bytes with the first one highest, 0x4C 0x61 0x74 0x6E, so its first
  // letter is upper case although "latn" was parsed.
  EXPECT_EQ(WritingScript::parse("latn")->tag(), 0x4C61746Eu);  // "Latn"
}

TEST(Lang, Direction) {
  EXPECT_EQ(lang_dir(*Lang::parse("he")), Direction::Rtl);
  EXPECT_EQ(lang_dir(*Lang::parse("HE")), Direction::Rtl);
  // Direction goes by the code as written: "heb" is not mapped to "he".
  EXPECT_EQ(lang_dir(*Lang::parse("heb")), Direction::Ltr);
  EXPECT_EQ(lang_dir(kLangEnglish), Direction::Ltr);
  EXPECT_EQ(lang_dir(*Lang::parse("ar")), Direction::Rtl);
}

}  // namespace
}  // namespace zarvo
