#pragma once

// The character entities of chapter HTML: the named ones the editor writes and pasted text
// brings along, and numeric character references.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace folivra {

// What an entity stands for: a row of the table, or a numeric character reference.
struct DecodedEntity {
  std::string text;        // what the conversion writes
  bool markup = false;     // `text` is markup already (the no-break space), not to be escaped
  std::string look_ahead;  // what the look-aheads see
  std::string plain;       // the characters themselves, for a string
};

struct EntityMatch {
  std::size_t length;
  std::optional<DecodedEntity> row;  // none: not an entity that is known
};

// The entity at `i` (an "&"): it runs to the first ";" among the next nine characters, else it
// is the next ten characters (which match no row).
EntityMatch entity_at(std::u32string_view s, std::size_t i);

}  // namespace folivra
