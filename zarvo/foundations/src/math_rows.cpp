/*
 * Joins contents into one sequence with comma texts between neighbours.
 */
#include "zarvo/foundations/math_rows.h"

#include "zarvo/foundations/elements/text.h"

namespace zarvo {

Content comma_separated_items(std::span<const Content> items) {
  if (items.empty()) return content_empty();
  if (items.size() == 1) return items[0];
  CowVec<Content> parts;
  // Three items make 2 * 3 - 1 = 5 parts; the early return for no items keeps the subtraction from
  // wrapping.
  parts.reserve(2 * items.size() - 1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) parts.push_back(pack_text(Str(",")));
    parts.push_back(items[i]);
  }
  return content_sequence(std::move(parts));
}

}  // namespace zarvo
