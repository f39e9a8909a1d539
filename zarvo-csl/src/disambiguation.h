// Telling works apart whose cites read the same: more names, fuller names, the `disambiguate`
// condition, then year suffixes.

#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "locales.h"
#include "render_context.h"

namespace zarvo::csl::detail {

// What the cites of each work (by item index) take to stand apart from the others.
struct TellingApart {
  std::vector<std::string> year_suffix;  // "a", "b", ...
  std::vector<char> disambiguate;        // the `disambiguate` condition holds
  std::vector<int> add_names;            // names shown beyond et-al-use-first
  std::vector<std::unordered_map<std::string, int>> given_levels;  // given names shown, by `name_key`
  // What the cites needed to stand apart their entries show too: as many names, and the given
  // names as full, when the entries would not show them anyway.
  std::vector<int> entry_names;
  std::vector<char> entry_given;  // the entry shows the given names as its cites do
  bool implicit_suffix = false;  // the style places no year-suffix: it follows the first year
};

// Works whose first cites read the same are told apart, in the order the style allows: more
// names, fuller names, the `disambiguate` condition, then year suffixes a, b, c... in
// bibliography order. Each work's cite text is counted in a hash map, so "is it still alike
// another?" is one lookup, never a comparison of all pairs. `number` holds the works' citation
// numbers, `bib_order` the cited works in the bibliography's order.
TellingApart tell_apart(const Request& request, const Style& style, const Locales& loc, const std::vector<int>& number,
                        const std::vector<std::size_t>& bib_order, Budget& budget);

}  // namespace zarvo::csl::detail
