// The word that names an equation before its number, by two-letter language code. Greek and
// Ukrainian answer to their standard codes (el, uk) as well as to gr and ua: a book set in
// Greek or Ukrainian says `el` or `uk`, which the hyphenation and the other local names know
// them by, and would otherwise number its equations in English.

#include <utility>

#include "zarvo/math/equation.h"

namespace zarvo::math {

namespace {

using NameRow = std::pair<std::string_view, std::string_view>;

constexpr NameRow kEquationNames[] = {
    {"ar", "معادلة"},   {"ca", "Equació"},   {"cs", "Rovnice"},  {"da", "Ligning"},       {"de", "Gleichung"},
    {"el", "Εξίσωση"},  {"es", "Ecuación"},  {"et", "Valem"},    {"fi", "Yhtälö"},        {"fr", "Équation"},
    {"gr", "Εξίσωση"},  {"hu", "Egyenlet"},  {"it", "Equazione"}, {"ja", "式"},           {"nb", "Ligning"},
    {"nl", "Vergelijking"}, {"nn", "Likning"}, {"pl", "Równanie"}, {"pt", "Equação"},     {"ro", "Ecuația"},
    {"ru", "Уравнение"}, {"sl", "Enačba"},   {"sq", "Ekuacion"}, {"sr", "Једначина"},     {"sv", "Ekvation"},
    {"tl", "Ekwasyon"}, {"tr", "Denklem"},   {"ua", "Рівняння"}, {"uk", "Рівняння"},      {"vi", "Phương trình"},
};

}  // namespace

std::string_view equation_local_name(const Lang& lang, const std::optional<Region>& region) noexcept {
  const std::string_view code = lang.as_str();
  // English, the default language, is no row of the table: it is answered before the search.
  if (code.size() != 2 || code == "en") return "Equation";
  if (code == "zh") return region && region->as_str() == "TW" ? "方程式" : "公式";
  for (const auto& [key, name] : kEquationNames) {
    if (key == code) return name;
  }
  return "Equation";
}

}  // namespace zarvo::math
