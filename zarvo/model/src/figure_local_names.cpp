// The words that name a figure's kind before its number, by two-letter language code. Greek
// and Ukrainian answer to their standard codes (el, uk) as well as to gr and ua.

#include <utility>

#include "zarvo/foundations/elements/text.h"
#include "zarvo/model/figure.h"
#include "zarvo/model/heading.h"
#include "zarvo/model/table.h"
#include "zarvo/text/raw.h"
#include "zarvo/visualize/elements/image_elem.h"

namespace zarvo {

namespace {

using NameRow = std::pair<std::string_view, std::string_view>;

// Chinese has no row because its word depends on the region; figure_kind_local_name answers it
// before the table is searched.
constexpr NameRow kImageNames[] = {
    {"ar", "شكل"},    {"ca", "Figura"},  {"cs", "Obrázek"}, {"da", "Figur"},   {"de", "Abbildung"},
    {"el", "Σχήμα"},  {"es", "Figura"},  {"et", "Joonis"},  {"fi", "Kuva"},    {"fr", "Fig."},
    {"gr", "Σχήμα"},  {"hu", "Ábra"},    {"it", "Figura"},  {"ja", "図"},      {"nb", "Figur"},
    {"nl", "Figuur"}, {"nn", "Figur"},   {"pl", "Rysunek"}, {"pt", "Figura"},  {"ro", "Figura"},
    {"ru", "Рис."},   {"sl", "Slika"},   {"sq", "Figurë"},  {"sr", "Слика"},   {"sv", "Figur"},
    {"tl", "Pigura"}, {"tr", "Şekil"},   {"ua", "Рисунок"}, {"uk", "Рисунок"}, {"vi", "Hình"},
};

// Compares codes exactly, in row order. English has no row and so gets the fallback "Figure".
std::string_view lookup(std::span<const NameRow> rows, std::string_view code, std::string_view fallback) {
  // Every row has a two-letter code, so a code of another length cannot match and skips the
  // search.
  if (code.size() != 2) return fallback;
  for (const auto& [lang, name] : rows) {
    if (lang == code) return name;
  }
  return fallback;
}

// A missing region counts as not Taiwan, so plain zh gets the simplified word.
bool is_taiwan(const std::optional<Region>& region) { return region && region->as_str() == "TW"; }

}  // namespace

// Kinds are told apart by qualified name. An empty result means the element has no word of its
// own; synthesize_figure then reports an error for a numbered figure with an automatic supplement.
std::optional<std::string_view> figure_kind_local_name(const ElementDescriptor& kind, const Lang& lang,
                                                       const std::optional<Region>& region) noexcept {
  const std::string_view code = lang.as_str();
  const std::string_view name = kind.qualified_name;
  if (name == ImageElem::kKey.key) {
    // With region TW the traditional character is used, with another region or none the simplified
    // one.
    if (code == "zh") return is_taiwan(region) ? "圖" : "图";
    return lookup(kImageNames, code, "Figure");
  }
  if (name == RawElem::kKey.key) {
    return raw_local_name(lang, region);
  }
  if (name == TableFamily::kContainerKey) return table_local_name(code);
  if (name == HeadingElem::kKey.key) return heading_local_name(lang, region);
  return std::nullopt;
}

}  // namespace zarvo
