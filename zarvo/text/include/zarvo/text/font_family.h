#pragma once

// The family name of a face with its trailing style words removed, so that the faces of
// one family share one name.

#include <string>
#include <string_view>

namespace zarvo {

std::string typographic_family(std::string_view name);

}  // namespace zarvo
