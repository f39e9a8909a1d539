#pragma once

// A chapter's own notes (lib/chapter_notes.h) on its page: each marker links to its note and
// the note back to its first marker, as a reading system's note references.

#include <string>
#include <string_view>

namespace folivra::epub {

// `xhtml` is a chapter's well-formed fragment (what to_xhtml_fragment gives). A chapter
// without such notes comes back unchanged.
std::string link_chapter_notes(std::string_view xhtml);

}  // namespace folivra::epub
