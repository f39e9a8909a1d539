/*
 * Checks the words and separators a figure takes from its language and the counters it takes from
 * its kind. `separator_in` builds a style chain with only a language set and reads the resolved
 * separator back as plain text.
 */
#include "zarvo/model/figure.h"

#include <gtest/gtest.h>

#include "zarvo/foundations/elements/text.h"
#include "zarvo/model/table.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/visualize/elements/image_elem.h"

namespace zarvo {
namespace {

std::string separator_in(std::string_view code, std::optional<Content> own = std::nullopt) {
  Styles styles;
  styles.set(text::lang.property(*Lang::parse(code)));
  const StyleChain chain = StyleChain{}.chain(styles);
  FigureCaption caption;
  // Left unset without an own separator, so that the language decides.
  if (own) caption.separator.set(AutoOr<Content>::custom(*own));
  return std::string(content_plain_text(resolve_caption_separator(caption, chain)).view());
}

TEST(CaptionSeparator, ByLanguage) {
  EXPECT_EQ(separator_in("en"), ": ");
  EXPECT_EQ(separator_in("de"), ": ");
  EXPECT_EQ(separator_in("fr"), ".\u00A0\u2013 ");
  // A three-letter code does not match the French entry and gets the general separator.
  EXPECT_EQ(separator_in("fra"), ": ");
  EXPECT_EQ(separator_in("ru"), ". ");
  EXPECT_EQ(separator_in("zh"), "\u2003");
  EXPECT_EQ(separator_in("fr", pack_text(Str(" | "))), " | ");
}

TEST(FigureKindName, FromTheKindsElement) {
  const Lang en = *Lang::parse("en"), de = *Lang::parse("de"), zh = *Lang::parse("zh"), uk = *Lang::parse("uk");
  EXPECT_EQ(figure_kind_local_name(ImageElem::kElem, en, std::nullopt), "Figure");
  EXPECT_EQ(figure_kind_local_name(ImageElem::kElem, de, std::nullopt), "Abbildung");
  // The region matters here: Taiwan selects the traditional character.
  EXPECT_EQ(figure_kind_local_name(ImageElem::kElem, zh, Region::parse("TW")), "圖");
  EXPECT_EQ(figure_kind_local_name(ImageElem::kElem, uk, std::nullopt), "Рисунок");
  EXPECT_EQ(figure_kind_local_name(RawElem::kElem, en, std::nullopt), "Listing");
  EXPECT_EQ(figure_kind_local_name(TableElem::kElem, de, std::nullopt), "Tabelle");
  // An element with no figure name yields no value instead of a fallback word.
  EXPECT_EQ(figure_kind_local_name(EmphElem::kElem, en, std::nullopt), std::nullopt);
}

TEST(FigureCounter, OneCounterPerKind) {
  const CounterKey images = figure_counter_of_kind(FigureKind{&ImageElem::kElem});
  EXPECT_EQ(images, figure_counter_of_kind(FigureKind{&ImageElem::kElem}));
  EXPECT_FALSE(images == figure_counter_of_kind(FigureKind{&TableElem::kElem}));
  // A kind given as a string is separate from the element kind, even when the string spells the
  // element's name.
  EXPECT_FALSE(images == figure_counter_of_kind(FigureKind{Str("image")}));
}

}  // namespace
}  // namespace zarvo
