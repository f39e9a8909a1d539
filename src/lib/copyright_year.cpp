/*
 * Looks only at the date's first four characters: "2031-05" gives "2031", while "May 2031" falls
 * back to the local clock's year.
 */
#include "lib/copyright_year.h"

#include <ctime>

namespace folivra {

std::string copyright_year(std::string_view date) {
  bool dated = date.size() >= 4;
  for (std::size_t i = 0; dated && i < 4; ++i) dated = date[i] >= '0' && date[i] <= '9';
  if (dated) return std::string(date.substr(0, 4));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return "2026";
  return std::to_string(local.tm_year + 1900);
}

}  // namespace folivra
