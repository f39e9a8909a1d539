// Bibliography files: the BibLaTeX and YAML readers, the mapping to the processor's items and the
// check of the URLs that may become links.

#include <gtest/gtest.h>

#include "zarvo/csl/bibliography_data.h"

namespace {

using namespace zarvo::bib;

TEST(BibLinks, OnlyWebMailAndDoiTargetsAreLinked) {
  struct Case {
    std::string_view url;
    std::optional<std::string> target;
  } cases[] = {
      {"https://example.org/a?b=c", "https://example.org/a?b=c"},
      {"HTTP://example.org", "HTTP://example.org"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"10.1000/xyz123", "https://doi.org/10.1000/xyz123"},
      {"doi:10.1000/a b", "https://doi.org/10.1000/a%20b"},
      {"javascript:alert(1)", std::nullopt},
      {"JavaScript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"data:text/html,<b>x</b>", std::nullopt},
      {"https://exa mple.org", std::nullopt},
      {"https:///path", std::nullopt},
      {"www.example.org", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(link_target(c.url), c.target) << c.url;
}

}  // namespace
