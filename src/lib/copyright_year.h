#pragma once

#include <string>
#include <string_view>

namespace folivra {

// The year a copyright line gives: the first four digits of the publication date when it
// begins with them, else this year, so that every format of one book prints the same line.
std::string copyright_year(std::string_view publication_date);

}  // namespace folivra
