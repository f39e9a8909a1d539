// LaTeX text to Unicode rich text: accents and symbols, formatting commands and declarations, math
// kept as source.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/csl/bibliography_data.h"

namespace zarvo::bib::biblatex {

// The combining mark of an accent command, or 0.
char32_t accent_mark(std::string_view cmd);

// Whether a command stands for a symbol or letter of its own (\ss, \o, \&).
bool is_symbol_command(std::string_view cmd);

class Latex {
 public:
  // Converts the LaTeX source of a field value. Braces are balanced and bounded by the parser.
  RichText convert(std::string_view src);

 private:
  struct Group {
    std::uint8_t flags;
    bool emph;  // the group's italic came from \emph, so a nested \emph turns it off
  };
  std::string_view s_;
  std::size_t i_ = 0;
  RichText out_;
  std::string cur_;
  std::uint8_t cur_flags_ = 0;
  bool pending_space_ = false;
  bool composed_ = false;
  std::vector<Group> groups_;

  std::uint8_t flags() const { return groups_.back().flags; }

  void flush();

  // Appends text with the current flags; a pending space comes first, unless the text opens.
  void emit(std::string_view text, std::uint8_t f);

  void put(std::string_view text, std::uint8_t f);

  void space() { pending_space_ = true; }

  // The command name after a backslash at i_: a run of letters, or one other character.
  std::string_view command();

  void skip_spaces();

  // The balanced group at i_ (which holds '{'): its inside; i_ moves past it.
  std::string_view group_text();

  void open_group(std::uint8_t f, bool emph);

  void accent(char32_t mark, bool letter_command);

  // Math between $...$, $$...$$ or \(...\): kept as source.
  bool math(std::string_view close);

  void step();
};

}  // namespace zarvo::bib::biblatex
