// Quotes and the bibliography's localized titles.

#include <gtest/gtest.h>

#include <string>

#include "zarvo/layout/elements/flow.h"
#include "zarvo/model/lists.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/model/bibliography.h"
#include "zarvo/model/quote.h"

namespace zarvo {
namespace {

// Without an attribution the field stays unset, rather than being set to an empty value.
Content quote_of(bool block, std::optional<Attribution> attribution) {
  QuoteElem q;
  q.block.set(block);
  if (attribution) q.attribution.set(std::move(attribution));
  q.body = pack_text(Str("said"));
  return pack(std::move(q));
}

Label label(std::string_view name) { return Label{pico_str_intern(name)}; }

TEST(Quotes, InlineQuotesGetMarksAndCiteTheirLabel) {
  auto shown = show_quote(nullptr, quote_of(false, Attribution{label("src")}), StyleChain());
  ASSERT_TRUE(shown);
  // The trailing space separates the citation from the closing mark; the citation itself adds
  // nothing to the plain text.
  EXPECT_EQ(content_plain_text(*shown).view(), "\u201csaid\u201d ");
  // The citation after the closing mark, in the citation's default form.
  const SequenceElem* seq = content_to<SequenceElem>(*shown);
  // The pointer is null when the shown content is no sequence, so the test ends here before its
  // children are read.
  ASSERT_TRUE(seq);
  const CiteElem* cite = content_to<CiteElem>(seq->children.back());
  ASSERT_TRUE(cite);
  EXPECT_FALSE(cite->form.is_set());

  // An inline quote never shows a content attribution.
  auto plain = show_quote(nullptr, quote_of(false, Attribution{pack_text(Str("Plato"))}), StyleChain());
  EXPECT_EQ(content_plain_text(*plain).view(), "\u201csaid\u201d");
}

// A block quote gets its attribution on a line of the output even when it is a label: the dash and
// space appear in the text, while the citation after them has none.
TEST(Quotes, BlockQuotesArePaddedBlocksWithoutMarks) {
  auto shown = show_quote(nullptr, quote_of(true, Attribution{label("src")}), StyleChain());
  ASSERT_TRUE(shown);
  const PadElem* pad = content_to<PadElem>(*shown);
  ASSERT_TRUE(pad);
  // The padding is left unset on the element, so that styles can still decide it.
  EXPECT_FALSE(pad->left.is_set());
  EXPECT_EQ(content_plain_text(*shown).view(), "said\u2014 ");
  const Styles styles = quote_show_styles(*shown, StyleChain());
  // This counts style entries, so adding or removing a built-in style of block quotes changes the
  // number.
  EXPECT_EQ(styles.size(), 4u);
}

TEST(Bibliography, TitlesByLanguage) {
  struct Case {
    const char* lang;
    std::optional<std::string_view> region;
    const char* title;
  } cases[] = {
      {"de", std::nullopt, "Bibliographie"}, {"gr", std::nullopt, "Βιβλιογραφία"}, {"el", std::nullopt, "Βιβλιογραφία"},
      {"ua", std::nullopt, "Бібліографія"}, {"uk", std::nullopt, "Бібліографія"}, {"zh", "TW", "書目"},
      {"zh", std::nullopt, "参考文献"},      {"deu", std::nullopt, "Bibliography"},  {"en", std::nullopt, "Bibliography"},
  };
  // The language code is printed on failure because the loop runs all rows through one line.
  for (const Case& c : cases) EXPECT_EQ(bibliography_local_name(c.lang, c.region), c.title) << c.lang;
}

}  // namespace
}  // namespace zarvo
