// The built-in symbol tables, generated from Unicode data by tools/gen_sym_tables.py.

#include "zarvo/foundations/symbol_tables.h"

namespace zarvo {

namespace {

#include "data/sym_tables.inc"

}  // namespace

std::span<const SymbolRow> symbol_table_rows(SymbolTable table) noexcept {
  return table == SymbolTable::Sym ? std::span<const SymbolRow>(kSymRows) : std::span<const SymbolRow>(kEmojiRows);
}

// The row must come from the same table, as first is an offset into that table's variant array:
// first = 10 with count = 3 gives variants 10, 11 and 12.
std::span<const SymbolVariant> symbol_row_variants(SymbolTable table, const SymbolRow& row) noexcept {
  const SymbolVariant* variants = table == SymbolTable::Sym ? kSymVariants : kEmojiVariants;
  return {variants + row.first, row.count};
}

// A count of 0 marks a row with one plain character, held in the row itself. Otherwise the symbol
// is built from variants in the static table, which last as long as the program.
Symbol symbol_of_row(SymbolTable table, const SymbolRow& row) noexcept {
  if (row.count == 0) return Symbol::single(row.single);
  return Symbol::from_static(symbol_row_variants(table, row).data(), row.count);
}

void define_symbol_rows(Scope& scope, SymbolTable table) {
  for (const SymbolRow& row : symbol_table_rows(table)) {
    scope.define(Str(row.name), Value::symbol(symbol_of_row(table, row)));
  }
}

Module sym_module() {
  Scope scope = scope_new();
  define_symbol_rows(scope, SymbolTable::Sym);
  return module_new(Str("sym"), std::move(scope));
}

Module emoji_module() {
  Scope scope = scope_new();
  define_symbol_rows(scope, SymbolTable::Emoji);
  return module_new(Str("emoji"), std::move(scope));
}

}  // namespace zarvo
