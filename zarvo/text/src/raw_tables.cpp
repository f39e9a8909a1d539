// The fixed tables of raw text: the word for a listing in each language, and the built-in
// highlighting theme, whose scopes match those of the engine's own markup highlighting.

#include <cstdio>
#include <cstdlib>

#include "zarvo/text/raw.h"

namespace zarvo {

namespace {

struct LocalName {
  std::string_view lang;
  std::string_view name;
};
// Greek and Ukrainian answer to their standard codes (el, uk) as well as to gr and ua, as in
// every local-name table of the engine.
constexpr LocalName kRawLocalNames[] = {
    {"ar", "قائمة"},  {"ca", "Llistat"},  {"cs", "Seznam"},   {"da", "Liste"},   {"el", "Παράθεση"},
    {"es", "Listado"}, {"et", "List"},    {"fi", "Listaus"},  {"fr", "Liste"},    {"gr", "Παράθεση"}, {"it", "Codice"},
    {"ja", "リスト"}, {"nb", "Utskrift"}, {"nn", "Utskrift"}, {"pl", "Program"}, {"ro", "Listă"},
    {"ru", "Листинг"}, {"sl", "Program"}, {"sq", "List"},     {"sr", "Програм"}, {"tl", "Listahan"},
    {"tr", "Liste"},  {"ua", "Лістинг"}, {"uk", "Лістинг"}, {"vi", "Chương trình"},
};

// One rule of the built-in theme. `scope` may list several selectors separated by commas. Colour
// and font style each have their own mark for "not set", so a rule can give one, both or neither.
struct ThemeRow {
  std::string_view scope;
  std::string_view foreground;  // empty: none
  std::uint8_t font_style;      // 0xFF: none
};
// Kept apart from 0, which would set a style without any flags instead of leaving the style unset.
constexpr std::uint8_t kNoStyle = 0xFF;
constexpr ThemeRow kBuiltinTheme[] = {
    {"comment", "#8a8a8a", kNoStyle},
    {"constant.character.escape", "#1d6c76", kNoStyle},
    {"markup.bold", "", highlight::kBold},
    {"markup.italic", "", highlight::kItalic},
    {"markup.underline", "", highlight::kUnderline},
    {"markup.raw", "#818181", kNoStyle},
    {"string.other.math.zarvo", "", kNoStyle},
    {"punctuation.definition.math", "#298e0d", kNoStyle},
    {"keyword.operator.math", "#1d6c76", kNoStyle},
    {"markup.heading, entity.name.section", "", highlight::kBold},
    {"markup.heading.zarvo", "", highlight::kBold | highlight::kUnderline},
    {"punctuation.definition.list", "#8b41b1", kNoStyle},
    {"markup.list.term", "", highlight::kBold},
    {"entity.name.label, markup.other.reference", "#1d6c76", kNoStyle},
    {"keyword, constant.language, variable.language", "#d73a49", kNoStyle},
    {"storage.type, storage.modifier", "#d73a49", kNoStyle},
    {"constant", "#b60157", kNoStyle},
    {"string", "#298e0d", kNoStyle},
    {"entity.name, variable.function, support", "#4b69c6", kNoStyle},
    {"support.macro", "#16718d", kNoStyle},
    {"meta.annotation", "#301414", kNoStyle},
    {"entity.other, meta.interpolation", "#8b41b1", kNoStyle},
    {"meta.diff.range", "#8b41b1", kNoStyle},
    {"markup.inserted, meta.diff.header.to-file", "#298e0d", kNoStyle},
    {"markup.deleted, meta.diff.header.from-file", "#d73a49", kNoStyle},
};

[[noreturn]] void broken_table(std::string_view what) {
  // The length is passed along because a string_view need not end in a zero byte.
  std::fprintf(stderr, "zarvo: built-in raw theme: bad entry %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace

// Picks the word by language, and looks at the region only for Chinese: "zh" with TW gives "程式",
// while any other region or none gives "代码". A language without a row, such as "en", gets
// "Listing". The result points to static text, so it stays valid after the call.
std::string_view raw_local_name(Lang lang, std::optional<Region> region) noexcept {
  const std::string_view code = lang.as_str();
  // The table holds two-letter codes only, so longer ones need no search.
  if (code.size() != 2) return "Listing";
  if (code == "zh") return region && region->as_str() == "TW" ? "程式" : "代码";
  for (const LocalName& row : kRawLocalNames)
    if (row.lang == code) return row.name;
  return "Listing";
}

// Builds the theme from the table on the first call and returns the same object afterwards; the
// language makes this initialisation happen once even with several threads. A row that does not
// parse is a mistake in the program's own table, so it aborts instead of being skipped.
const highlight::Theme& builtin_raw_theme() {
  static const highlight::Theme theme = [] {
    highlight::Theme t;
    t.name = "Zarvo Light";
    t.author = "The Folivra authors";
    for (const ThemeRow& row : kBuiltinTheme) {
      auto selectors = highlight::ScopeSelectors::parse(row.scope);
      if (!selectors) broken_table(row.scope);
      highlight::ThemeItem item{std::move(*selectors), {}};
      // An unset colour or font style leaves that part of the item untouched.
      if (!row.foreground.empty()) {
        auto colour = highlight::parse_hex_color(row.foreground);
        if (!colour) broken_table(row.foreground);
        item.style.foreground = *colour;
      }
      if (row.font_style != kNoStyle) item.style.font_style = row.font_style;
      t.items.push_back(std::move(item));
    }
    return t;
  }();
  return theme;
}

}  // namespace zarvo
