#pragma once

// The tables of chapter HTML, as the print lays them out: where each cell of a table stands on
// the grid the table makes, found before the table is converted, and the bounds of what a
// printed table may hold.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivra {

// Beyond these a table prints its cells one after another, each as a paragraph: more columns
// than a book's text block has room for, more cells than a table of a book holds, or tables
// nested deeper in each other's cells.
inline constexpr std::size_t kMaxPrintTableColumns = 12;
inline constexpr std::size_t kMaxPrintTableCells = 20000;
inline constexpr std::size_t kMaxPrintTableNesting = 3;

// One cell (a `td`, a `th`, or the table's `caption` across all its columns) at its column and
// row, with the columns and rows it covers.
struct TableCellPlace {
  std::size_t x = 0;
  std::size_t y = 0;
  std::size_t colspan = 1;
  std::size_t rowspan = 1;
};

struct TablePlan {
  std::vector<TableCellPlace> cells;  // in the order their tags stand in the HTML
  std::size_t columns = 0;
  std::size_t rows = 0;
  bool too_many_cells = false;  // the walk stopped past kMaxPrintTableCells
};

// The plan of the table whose opening tag ends just before `from`, up to its closing tag (or
// the end of the text). Each cell takes the first column of its row that no cell above still
// covers, as browsers place them; a span is cut where it would cover another cell, and a row
// span at the last row. The cells of tables nested in its cells are not its own.
TablePlan plan_table(std::u32string_view html, std::size_t from);

// The tag name of a tag's lower-cased text (between "<" and ">"), without its "/" and
// attributes.
std::string_view html_tag_name(std::string_view lower_tag_text);

// The value of the first quoted attribute `name` (in any letter case; `name` in lower case) of
// a tag's text, as written.
std::optional<std::string> html_attribute(std::string_view tag_text, std::string_view name);

}  // namespace folivra
