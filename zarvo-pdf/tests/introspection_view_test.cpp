/*
 * Builds a one-page document by hand, with three headings placed as meta items, and indexes its
 * frame with an Introspector. The headings are first read back through pdf_introspection, then the
 * same page and index go through pdf_export, and the bytes are searched for the outline, named
 * destination and author entries.
 */
#include <gtest/gtest.h>

#include "pdf_test_support.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/introspection/introspector.h"

namespace zarvo::pdf::testing {
namespace {

Content heading(std::string_view text, std::optional<std::int64_t> level, std::optional<std::string_view> label,
                std::optional<bool> outlined = {}, std::optional<bool> bookmarked = {}) {
  HeadingElem h;
  h.body = pack_text(Str(text));
  if (level) h.level = AutoOr<PositiveInt>::custom(PositiveInt{*level});
  if (outlined) h.outlined = *outlined;
  if (bookmarked) h.bookmarked = AutoOr<bool>::custom(*bookmarked);
  Content c = pack(std::move(h));
  if (label) content_set_label(c, Label{pico_str_intern(*label)});
  // The location is derived from the content's hash, so two headings built from the same arguments
  // would share one; the test gives each its own text.
  content_set_location(c, Location{content_hash128(c), 0, 0});
  return c;
}

// A paged document of the shape the page layout produces.
struct Page {
  Frame frame;
  std::optional<Numbering> numbering;
  std::uint64_t number = 1;
};
struct Info {
  std::optional<Str> title;
  std::vector<Str> author;
  std::vector<Str> keywords;
};
struct Paged {
  std::vector<Page> pages;
  Info info;
};

TEST(PdfIntrospectionView, HeadingsFromTheIndex) {
  Paged paged;
  paged.pages.push_back(Page{frame_new(Size::of(100, 200), FrameKind::Hard), std::nullopt, 1});
  paged.info.title = Str("T");
  paged.info.author = {Str("A")};
  // This reference, and the pointer to it handed to the index, point into paged.pages: adding a
  // page after this could reallocate the vector and leave both dangling.
  Frame& f = paged.pages[0].frame;
  auto put = [&](Point at, const Content& c) { frame_push(f, at, FrameItem::meta(Meta{Meta::Elem{c}}, Size::of(0, 0))); };
  put(Point::of(5, 50), heading("  One ", 1, "one"));
  put(Point::of(5, 80), heading("Hidden", 2, std::nullopt, false));
  put(Point::of(5, 90), heading("Kept", 2, std::nullopt, false, true));
  Introspector index;
  std::vector<IntrospectedPage> pages{{&f, nullptr}};
  index.rebuild(pages);

  const auto view = pdf_introspection(index);
  const std::vector<PdfHeading> hs = view->headings();
  ASSERT_EQ(hs.size(), 3u);
  EXPECT_EQ(hs[0].title, "  One ");
  EXPECT_EQ(hs[0].label, Str("one"));
  EXPECT_EQ(hs[0].level, 1u);
  // With bookmarked left on auto, outlined = false decides and the heading gets no bookmark; the
  // third heading has the same outlined value, but its explicit true wins.
  EXPECT_FALSE(hs[1].bookmarked);
  EXPECT_TRUE(hs[2].bookmarked);
  EXPECT_EQ(view->position(*hs[0].location).y, Abs::points(50));

  auto out = pdf_export(paged, index);
  ASSERT_TRUE(out.has_value());
  const std::string& pdf = out->bytes;
  expect_readers_accept(pdf);
  // The view keeps the title's spaces as written ("  One "), while the outline entry has them
  // trimmed to "One".
  EXPECT_NE(pdf.find("/Title (One)"), std::string::npos);
  EXPECT_NE(pdf.find("/Title (Kept)"), std::string::npos);
  EXPECT_EQ(pdf.find("/Title (Hidden)"), std::string::npos);
  EXPECT_NE(pdf.find("/Names [(one) "), std::string::npos);
  EXPECT_NE(pdf.find("/Author (A)"), std::string::npos);
}

}  // namespace
}  // namespace zarvo::pdf::testing
