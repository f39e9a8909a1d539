#pragma once

#include <string>
#include <string_view>

#include "print/image_helpers.h"

namespace folivra::fuzz {

// Whether the dash and ellipsis shorthands an author types ("--", "---", "...") may stand in
// the markup as themselves.
enum class TypedShorthands { Kept, Escaped };

// Nothing but plain text in `markup`'s parse: no syntax error, and every node a text, space,
// quote or escape (or one of the typed shorthands, when kept), so no author text turned into
// markup or code, and the whole reads back as `expected_text`.
void check_plain_markup(std::string_view markup, std::string_view expected_text, TypedShorthands shorthands);

// The generated document parses without a syntax error.
void check_document_parses(std::string_view markup);

bool is_valid_utf8(std::string_view text);

}  // namespace folivra::fuzz
