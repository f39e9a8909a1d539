// The show of links: the body carries the destination and is never hyphenated; a label must
// name exactly one element of the document.

#include <gtest/gtest.h>

#include <deque>

#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/model/link.h"
#include "zarvo/text/text_elem.h"

namespace zarvo {
namespace {

TEST(Links, BodiesCarryTheirDestinationAndAreNotHyphenated) {
  LinkElem link{LinkTarget{Destination(Str("https://a.org"))}, pack_text(Str("A"))};
  auto shown = show_link(nullptr, pack(std::move(link)), StyleChain());
  ASSERT_TRUE(shown);
  // The styles around the body, outermost first.
  std::deque<StyleChain> chains{StyleChain()};
  Content c = *shown;
  while (const StyledElem* s = content_to<StyledElem>(c)) {
    chains.push_back(chains.back().chain(s->styles));
    c = s->child;
  }
  EXPECT_EQ(content_plain_text(c).view(), "A");
  const StyleChain& inner = chains.back();
  EXPECT_EQ(text::hyphenate.get(inner), AutoOr<bool>::custom(false));
  const CowVec<Meta> metas = meta::data.get(inner);
  ASSERT_EQ(metas.size(), 1u);
  const auto* item = std::get_if<Meta::Link>(&metas[0].v);
  ASSERT_TRUE(item);
  EXPECT_EQ(std::get<Str>(item->dest), "https://a.org");
}

TEST(Links, MissingLabelsAreAnErrorAtTheLink) {
  LinkElem link{LinkTarget{Label{pico_str_intern("gone")}}, pack_text(Str("A"))};
  auto shown = show_link(nullptr, pack(std::move(link)), StyleChain());
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error()[0].message.view(), "label `<gone>` does not exist in the document");
}

}  // namespace
}  // namespace zarvo
