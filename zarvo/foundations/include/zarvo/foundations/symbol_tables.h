#pragma once

// The built-in symbol tables and the `sym` and `emoji` modules made from them.

#include <cstdint>
#include <span>
#include <string_view>

#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// One row: a single character (count 0), or `count` variants of the table's variant list from
// `first` on.
struct SymbolRow {
  std::string_view name;
  char32_t single;
  std::uint32_t first;
  std::uint32_t count;
};

enum class SymbolTable : std::uint8_t { Sym, Emoji };

std::span<const SymbolRow> symbol_table_rows(SymbolTable table) noexcept;
// The variants of a list row (empty for a single character).
std::span<const SymbolVariant> symbol_row_variants(SymbolTable table, const SymbolRow& row) noexcept;
// The value of a row: a single-character or a static symbol.
Symbol symbol_of_row(SymbolTable table, const SymbolRow& row) noexcept;

// Defines every row of the table in the scope, in table order; a repeated name replaces the
// earlier value in place.
void define_symbol_rows(Scope& scope, SymbolTable table);

// The modules `sym` and `emoji`.
Module sym_module();
Module emoji_module();

}  // namespace zarvo
