#pragma once

// A chapter's own notes. An imported chapter (or one the author writes so) ends with a heading
// "Notes" and a numbered list; a superscript in the text before it that holds only the number n
// of one of the list's items marks that note. The chapter page links each marker to its note
// and the note back to its first marker, as a reading system's note references.

#include <string>
#include <string_view>

namespace folivra::epub {

// `xhtml` is a chapter's well-formed fragment (what to_xhtml_fragment gives). A chapter
// without such notes comes back unchanged.
std::string link_chapter_notes(std::string_view xhtml);

}  // namespace folivra::epub
