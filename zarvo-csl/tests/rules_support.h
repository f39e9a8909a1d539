// Minimal styles run as the developer tool runs them: a table row holds the style's children,
// CSL-JSON items, optional citations and the text they must give.

#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "zarvo/csl/json.h"

namespace csl_rules {

inline std::string style_xml(std::string_view body, std::string_view root_attrs = {}) {
  return "<style xmlns=\"http://purl.org/net/xbiblio/csl\" version=\"1.0\" class=\"in-text\"" + std::string(root_attrs) +
         ">" + std::string(body) + "</style>";
}

struct Case {
  const char* what;
  const char* style;  // the style's children
  const char* items;  // CSL-JSON
  bool bibliography;
  const char* want;  // one line per citation, or the bibliography's entries as HTML
  const char* root = "";  // attributes of the style element, e.g. " page-range-format=\"minimal\""
};

// A row of a rule's table: a minimal style's children, its items and the text it must give.
struct Row {
  const char* what;
  std::string style;            // the style's children
  std::string items;            // CSL-JSON
  const char* want;             // one line per citation, or the bibliography's entries as HTML
  const char* root = "";        // attributes of the style element
  const char* cites = nullptr;  // citations; without them each item is cited once
  bool bibliography = false;
};

inline void run_rows(std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string cites = r.cites ? r.cites : "";
    auto out = zarvo::csl::render_json(style_xml(r.style, r.root), r.items, r.cites ? &cites : nullptr, r.bibliography);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(*out, r.want);
  }
}

inline std::string entries(std::initializer_list<std::string_view> texts) {
  std::string out = "<div class=\"csl-bib-body\">\n";
  for (std::string_view t : texts) out += "  <div class=\"csl-entry\">" + std::string(t) + "</div>\n";
  return out + "</div>";
}

inline void run(const Case& c, std::string_view want) {
  SCOPED_TRACE(c.what);
  auto out = zarvo::csl::render_json(style_xml(c.style, c.root), c.items, nullptr, c.bibliography);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(*out, want);
}

}  // namespace csl_rules
