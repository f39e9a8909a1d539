/*
 * Supplies the table's side of the code it shares with grids: its descriptors, its localized name,
 * its cell resolution and its place in the library. Cell resolution is the grid template
 * instantiated for the table family.
 */
#include "zarvo/model/table.h"

#include <utility>

#include "zarvo/foundations/library_slots.h"
#include "zarvo/layout/grid/grid_elems_impl.h"

namespace zarvo {

namespace {

// Both entries carry a null pointer, so what counts is that the capability is listed. The second
// one makes `show_ref` advise putting a table into a figure.
constexpr Capability kTableCapabilities[] = {{kRegionsLayoutCapability, nullptr}, {kFigureContentCapability, nullptr}};

// Greek and Ukrainian answer to their standard codes (el, uk) as well as to gr and ua.
constexpr std::pair<std::string_view, std::string_view> kTableNames[] = {
    {"ar", "جدول"},     {"ca", "Taula"},    {"cs", "Tabulka"}, {"da", "Tabel"},    {"de", "Tabelle"},
    {"el", "Πίνακας"},  {"es", "Tabla"},    {"et", "Tabel"},   {"fi", "Taulukko"}, {"fr", "Tableau"},
    {"gr", "Πίνακας"},  {"hu", "Táblázat"}, {"it", "Tabella"}, {"ja", "表"},       {"nb", "Tabell"},
    {"nl", "Tabel"},    {"nn", "Tabell"},   {"pl", "Tabela"},  {"pt", "Tabela"},   {"ro", "Tabelul"},
    {"ru", "Таблица"},  {"sl", "Tabela"},   {"sq", "Tabel"},   {"sr", "Табела"},   {"sv", "Tabell"},
    {"tl", "Talaan"},   {"tr", "Tablo"},    {"ua", "Таблиця"}, {"uk", "Таблиця"},  {"vi", "Bảng"},
    {"zh", "表"},
};

}  // namespace

ZARVO_GRID_FAMILY_DESCRIPTORS(TableFamily, kTableCapabilities)

std::string_view table_local_name(std::string_view lang) noexcept {
  // Only two-letter codes are looked up. "de" gives "Tabelle", while "deu" and unlisted codes fall
  // through to the English word.
  if (lang.size() == 2) {
    for (const auto& [code, word] : kTableNames) {
      if (code == lang) return word;
    }
  }
  return "Table";
}

SourceResult<CellGrid> resolve_table_cells(const Content& table, Engine* engine, const StyleChain& styles) {
  return grid_impl::resolve_container<TableFamily>(table, engine, styles);
}

void install_grid_and_table_elements() noexcept {
  install_grid_elements();
  provide_element(kTableElem, TableElem::kElem);
}

}  // namespace zarvo
