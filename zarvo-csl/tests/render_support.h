// Helpers of the renderer's tests: a style from its children, items, and the one citation of an
// item under a style or a layout.

#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "zarvo/csl/csl.h"

namespace csl_render {

using namespace zarvo::csl;

inline StylePtr style(std::string_view body) {
  auto s = parse_style("<style xmlns=\"http://purl.org/net/xbiblio/csl\" version=\"1.0\">" + std::string(body) + "</style>");
  EXPECT_TRUE(s.has_value()) << s.error();
  return s ? *s : nullptr;
}

inline Item book(std::string id, std::string family, std::string title) {
  Item it;
  it.id = std::move(id);
  it.type = "book";
  it.names["author"] = {Name{.family = std::move(family), .given = "A."}};
  it.variables["title"] = std::move(title);
  it.dates["issued"] = Date{.parts = {{2000, 0, 0}}};
  return it;
}

// The one citation of an item under a style (its body) or a layout.
inline std::string cite_in(std::string_view body, const Item& item) {
  auto st = style(body);
  Request req;
  req.style = st;
  req.items = {item};
  req.citations = {Citation{.items = {CitationItem{.item = 0}}}};
  auto out = render(req);
  return out ? out->citations[0].html : out.error();
}

inline std::string cite_with(std::string_view layout, const Item& item) {
  return cite_in("<citation><layout>" + std::string(layout) + "</layout></citation>", item);
}

inline Item authored(std::string id, std::string family, int year) {
  Item it;
  it.id = std::move(id);
  it.type = "book";
  if (!family.empty()) it.names["author"] = {Name{.family = std::move(family), .given = "A"}};
  it.variables["title"] = it.id;
  if (year) it.dates["issued"] = Date{.parts = {{year, 0, 0}}};
  return it;
}

}  // namespace csl_render
