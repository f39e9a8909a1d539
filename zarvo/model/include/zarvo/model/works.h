#pragma once

// The works of a document: everything the citation processor produces for it in one pass, the
// formatted text of every citation group (by the group's location) and the formatted reference
// list of its bibliography, linked to each other. Generated at most once per document state:
// the result is memoised on the index's and the world's answers.

#include <optional>
#include <unordered_map>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/introspection/introspector.h"
#include "zarvo/utils/arc.h"

namespace zarvo {

struct Engine;

struct WorksReference {
  std::optional<Content> prefix;  // the part the style puts before the entry (a number, a label)
  Content body;
};

struct Works {
  // One entry per citation group: its content, or the errors that kept it from being formatted.
  std::unordered_map<Location, SourceResult<Content>, LocationHasher> citations;
  // Absent when the style defines no bibliography.
  std::optional<std::vector<WorksReference>> references;
  bool hanging_indent = false;
};

using WorksResult = std::expected<Arc<Works>, Str>;

// The works of the document the engine lays out (its index of the previous layout).
WorksResult works_of_document(Engine* engine);

// "en", "en-US": the language, then "-" and the region when one is set.
std::string locale_code(std::string_view lang, std::optional<std::string_view> region);

}  // namespace zarvo
