#pragma once

#include <string_view>

namespace folivra::fuzz {

// The text is a well-formed XML document (expat, no external entities); on failure the
// message and the text go to stderr and the run stops as a crash.
void check_well_formed_xml(std::string_view document, std::string_view what);

}  // namespace folivra::fuzz
