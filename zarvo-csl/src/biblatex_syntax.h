// The BibLaTeX file's syntax: entries, @string macros, concatenation, @preamble and @comment, read
// into raw entries of LaTeX field values; and the characters the reader tells apart.

#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarvo/csl/bibliography_data.h"

namespace zarvo::bib::biblatex {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Characters of entry types, field names and macro names.
struct CharTable {
  bool v[256] = {};
  constexpr CharTable(std::string_view chars, bool controls) {
    for (char c : chars) v[static_cast<unsigned char>(c)] = true;
    if (controls)
      for (int i = 0; i <= 0x20; ++i) v[i] = true;
  }
  bool operator()(char c) const { return v[static_cast<unsigned char>(c)]; }
};

// Characters that end an entry type, field name or macro name.
inline constexpr CharTable kNotIdent("{}()\",=#%'@\\\x7f", true);
// Characters the LaTeX converter treats specially; everything else is copied as it is.
inline constexpr CharTable kLatexSpecial("{}\\$~-`'", true);

inline bool is_ident(char c) { return !kNotIdent(c); }

// The length of the UTF-8 sequence that starts with byte `c` (1 for stray continuation bytes).
inline std::size_t utf8_len(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

struct RawField {
  std::string name;   // lower case, aliases resolved
  std::string value;  // LaTeX source, concatenation and macros resolved, outer delimiters removed
  std::size_t offset = 0;
};

// Finds a field by name without making a string of the name.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct RawEntry {
  std::string type;  // lower case
  std::string key;
  std::size_t offset = 0;

  const std::vector<RawField>& fields() const { return fields_; }
  std::size_t size() const { return fields_.size(); }

  const RawField* field(std::string_view name) const {
    if (index_.empty()) {
      for (const RawField& f : fields_)
        if (f.name == name) return &f;
      return nullptr;
    }
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : &fields_[it->second];
  }
  const std::string* get(std::string_view name) const {
    const RawField* f = field(name);
    return f ? &f->value : nullptr;
  }
  // Adds a field unless the entry has one of that name (the first value given stays).
  void add(RawField f) {
    if (field(f.name)) return;
    fields_.push_back(std::move(f));
    if (fields_.size() > kScannedFields) {
      if (index_.empty())
        for (std::size_t i = 0; i < fields_.size(); ++i) index_.emplace(fields_[i].name, i);
      else
        index_.emplace(fields_.back().name, fields_.size() - 1);
    }
  }
  void set_if_absent(std::string_view name, const std::string& value, std::size_t offset) {
    if (!field(name)) add(RawField{std::string(name), value, offset});
  }

 private:
  // Entries of up to this many fields (nearly all) are searched in order; larger ones through
  // an index, so that filling an entry takes time in proportion to its fields.
  static constexpr std::size_t kScannedFields = 16;
  std::vector<RawField> fields_;
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
};

// A file read for its syntax: its entries (macros expanded, aliases resolved), the errors that
// refuse it and the warnings that do not, and what is left of the budget of text that macros and
// inheritance may add.
struct Syntax {
  std::vector<RawEntry> entries;
  std::vector<ParseError> errors;
  std::vector<ParseError> warnings;
  std::size_t budget = 0;
};

Syntax read_syntax(std::string_view text);

}  // namespace zarvo::bib::biblatex
