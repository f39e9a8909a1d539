#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "print/image_helpers.h"

// Chapter HTML, as the chapter editor writes it, converted to markup for the print document.
namespace folivra {

enum class DropCap : std::uint8_t { None, Pending };

// One forward scan over the HTML: paragraphs, bold, italic, strike-through, underline, line
// breaks, lists, second- and third-level headings, part headings, block quotes, verse
// blocks, scene breaks, the common entities, embedded data-URL images (added to `images`)
// and, when `drop_cap` is pending, the drop cap of the first paragraph that takes one.
// Tables print as tables, their cells where the HTML places them. Text always comes out
// escaped, and the markup that comes out is balanced whatever the HTML holds: a closing tag
// without its opening one produces nothing, and what is left open at the end is closed.
// What cannot be printed as the HTML has it is said in `notes` (each reason once) when they
// are given: a picture left out, a table whose cells print one after another, text standing in
// a table outside its cells.
// The chapter's own notes (lib/chapter_notes.h) print as its numbered list, each marker a link
// to its note. Their labels begin with this; the book makes them unique per chapter.
inline constexpr std::string_view kNoteLabelPrefix = "<folivra-note-";

// Text that stands in a table outside its cells, which a table printed as a table leaves out:
// the first such text of the chapter (white space collapsed, cut after a few words) and how
// many tables hold any.
inline constexpr std::size_t kTextBetweenCellsShown = 40;
struct TextBetweenCells {
  std::string first;
  std::size_t first_characters = 0;
  bool cut = false;
  std::size_t tables = 0;
};

struct ConversionNotes {
  std::vector<std::string> dropped_images;  // why pictures were left out
  std::vector<std::string> plain_tables;    // why tables print their cells as paragraphs
  TextBetweenCells text_between_cells;
};

std::string chapter_html_to_markup(std::string_view html, ImageFileMap& images, const ImageHelpers& helpers,
                                   DropCap drop_cap, ConversionNotes* notes = nullptr);

// Whether the paragraph text from `start` (up to "</p>" or the end) is a short ornament such
// as "* * *": one to three visible characters, none of them a letter.
bool is_scene_break_text(std::u32string_view characters, std::size_t start);

}  // namespace folivra
