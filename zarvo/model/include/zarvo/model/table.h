#pragma once

// The table elements: the grid's generic definition with the table's names and defaults (a
// table pads every cell by 5pt and strokes every edge with the default stroke), and the
// table's local name.

#include <string_view>

#include "zarvo/foundations/show.h"
#include "zarvo/layout/grid/grid_elems.h"

namespace zarvo {

struct TableFamily {
  static constexpr std::string_view kName = "table";
  static constexpr std::string_view kOther = "grid";
  static constexpr std::string_view kContainerKey = "table";
  static constexpr std::string_view kCellKey = "table.cell";
  static constexpr std::string_view kHLineKey = "table.hline";
  static constexpr std::string_view kVLineKey = "table.vline";
  static constexpr std::string_view kHeaderKey = "table.header";
  static constexpr std::string_view kFooterKey = "table.footer";
  static constexpr bool kStrokesAndPads = true;
  static constexpr std::string_view kContainerTitle = "Table";
  static constexpr std::string_view kContainerDocs = "A table of items.";
  static constexpr std::string_view kCellTitle = "Table Cell";
  static constexpr std::string_view kCellDocs = "A cell in the table.";
  static constexpr std::string_view kHLineTitle = "Table Horizontal Line";
  static constexpr std::string_view kHLineDocs = "A horizontal line in the table.";
  static constexpr std::string_view kVLineTitle = "Table Vertical Line";
  static constexpr std::string_view kVLineDocs = "A vertical line in the table.";
  static constexpr std::string_view kHeaderTitle = "Table Header";
  static constexpr std::string_view kHeaderDocs = "A repeatable table header.";
  static constexpr std::string_view kFooterTitle = "Table Footer";
  static constexpr std::string_view kFooterDocs = "A repeatable table footer.";
  static constexpr std::string_view kStrokeDocs = "How to [stroke] the cells.";
  static constexpr std::string_view kChildrenDocs =
      "The contents of the table cells, plus any extra table lines specified\n"
      "with the [`table.hline`]($table.hline) and\n"
      "[`table.vline`]($table.vline) elements.";
  static constexpr std::string_view kCellFillDocs = "The cell's [fill]($table.fill) override.";
  static constexpr std::string_view kCellAlignDocs = "The cell's [alignment]($table.align) override.";
  static constexpr std::string_view kCellInsetDocs = "The cell's [inset]($table.inset) override.";
  static constexpr std::string_view kCellStrokeDocs = "The cell's [stroke]($table.stroke) override.";
};

using TableElem = GridContainerT<TableFamily>;
using TableCell = GridCellT<TableFamily>;
using TableHLine = GridHLineT<TableFamily>;
using TableVLine = GridVLineT<TableFamily>;
using TableHeader = GridHeaderT<TableFamily>;
using TableFooter = GridFooterT<TableFamily>;

template <>
const ElementDescriptor GridContainerT<TableFamily>::kElem;
template <>
const ElementDescriptor GridCellT<TableFamily>::kElem;
template <>
const ElementDescriptor GridHLineT<TableFamily>::kElem;
template <>
const ElementDescriptor GridVLineT<TableFamily>::kElem;
template <>
const ElementDescriptor GridHeaderT<TableFamily>::kElem;
template <>
const ElementDescriptor GridFooterT<TableFamily>::kElem;

// The marker that figures look for in their body to tell what kind of figure it is.
inline constexpr CapabilityId kFigureContentCapability = capability_id("FigureContentCapability");

// The word for "Table" in a two-letter language code; "Table" for any code not listed.
std::string_view table_local_name(std::string_view lang) noexcept;

// The cell grid of a `table` element under the styles of its layout (as for grids).
SourceResult<CellGrid> resolve_table_cells(const Content& table, Engine* engine, const StyleChain& styles);

// Supplies the real grid and table records in place of the library's placeholders.
void install_grid_and_table_elements() noexcept;

}  // namespace zarvo
