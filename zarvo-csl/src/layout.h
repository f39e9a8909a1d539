// One layout rendered for one cite, with the name options of its style and section.

#pragma once

#include <set>

#include "renderer.h"

namespace zarvo::csl::detail {

Inherit base_options(const Style& style, const XNode* section);

// The first names element of a layout, found through macros.
const XNode* first_names(const XNode& n);

CaseLanguage item_case_language(const Item& item, const Locales& loc);

// What a layout pass keeps beside its output for the citation forms.
struct Capture {
  Out author;
  Out date;
  bool short_names = false;
};

Out render_layout(const Style& style, const XNode* section, const Locales& loc, const Cite& cite,
                  bool suppress_author, Capture* capture = nullptr);

}  // namespace zarvo::csl::detail
