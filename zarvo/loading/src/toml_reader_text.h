#pragma once

// The TOML text as toml++ gets it: the characters its tables would misjudge are handed over
// in a form it judges soundly, or the text is refused before it gets there (toml.cpp says which
// and why). Apart from toml_decode, only the tests look at this form.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::loading {

// The text as the reader gets it. Outside strings and comments, and right after a backslash in
// a multi-line basic string, a character the reader cannot classify is an error wherever it
// stands: it becomes a stand-in (U+0500), and the message the reader gives there names the
// character again. As the first character after a line-ending backslash it is written as its
// escape (a backslash, "u" and four hex digits), which reads as the same string; later columns
// of that line then lie five further on.
struct TomlReaderText {
  struct Place {
    std::size_t line, column;  // from 1, in characters of the text the reader gets
    std::string original;      // the character that stood there (stand-ins only)
  };
  std::string text;
  std::vector<Place> stand_ins;
  std::vector<Place> escapes;
  // Text refused before the reader sees it, where it would assert on what stands there (a
  // table header that does not start with a key, a value that ends where an array's item
  // starts): the whole failure message.
  std::optional<std::string> refusal;

  // The reader's message with the original character for a stand-in at the failure's place,
  // and the failure's column in the document's own text.
  std::string failure(std::string description, std::size_t line, std::size_t column) const;
};

TomlReaderText toml_reader_text(std::string_view text);

}  // namespace zarvo::loading
