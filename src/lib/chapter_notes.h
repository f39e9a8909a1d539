#pragma once

// A chapter's own notes, as an imported chapter holds them (and as an author may write them):
// the chapter ends with a heading "Notes" and a numbered list, and a superscript in the text
// before it that holds only the number n of one of the list's items marks that note. Every
// export that links markers and notes finds them with these.

#include <cstddef>
#include <string_view>
#include <vector>

namespace folivra {

struct ChapterNotes {
  std::size_t heading = std::string_view::npos;  // where "<h3>Notes</h3>" begins; npos: no notes
  std::vector<std::size_t> items;                // after each item's "<li"
  std::vector<std::size_t> item_ends;            // where each item's "</li>" begins
};

// `html` with lower-case tags (what the editor and the EPUB's well-formedness pass write). The
// items are those HTML parsing makes of the list, so that the raw chapter (which the print reads)
// and its well-formed form (which the EPUB holds) have the same notes.
ChapterNotes find_chapter_notes(std::string_view html);

// The number n of the note that a "<sup>n</sup>" at `at` marks, or 0 when there is none
// there; `end` is then set after its "</sup>".
std::size_t note_marker_at(std::string_view html, std::size_t at, std::size_t& end);

}  // namespace folivra
