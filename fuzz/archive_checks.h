#pragma once

#include <string_view>

namespace folivra::fuzz {

// What a successful load must satisfy: the text is JSON, and when it is a project that can
// be saved, saving and loading it again gives the same document (with the format version
// set), so opening and saving a book never changes it.
void check_loaded_project(std::string_view text);

// The load for the page gives the same document from `archive` as `inlined` (its inlining
// load), once the page has put each picture in at its marked references.
void check_page_form(std::string_view archive, std::string_view inlined);

}  // namespace folivra::fuzz
