#pragma once
// CSL-JSON input for the developer tool and the fixture tests: items, and citations in the tool's
// form or in the fixture form.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/csl/csl.h"

namespace zarvo::csl {

// An array of CSL-JSON items.
std::expected<std::vector<Item>, std::string> items_from_json(std::string_view text);

// An array of citations `{"note": N, "items": [{"id", "locator", "label", "prefix", "suffix",
// "suppress-author", "author-only"}]}`; ids are looked up in `items`. The fixture forms are read
// too: an array of arrays of cite items, and an array of `[{"citationItems": [...],
// "properties": {"noteIndex": N}}, ...]`.
std::expected<std::vector<Citation>, std::string> citations_from_json(std::string_view text,
                                                                      const std::vector<Item>& items);

// Runs a style on CSL-JSON input as the developer tool does: one line per citation, or with
// `bibliography` the HTML bibliography of the cited items (all items without citations). The
// rendering stops at `deadline` (see `Request::deadline`).
std::expected<std::string, std::string> render_json(
    std::string_view style_xml, std::string_view items_json, const std::string* citations_json, bool bibliography,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

}  // namespace zarvo::csl
