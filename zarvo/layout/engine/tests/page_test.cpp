#include "layout_harness.h"

namespace zarvo::layout_test {
namespace {

// The position of the first group (the first block) on each page.
std::vector<Point> first_block_positions(const PagedDocument& doc) {
  std::vector<Point> out;
  for (const Page& p : doc.pages) {
    for (const FrameEntry& e : p.frame.items()) {
      if (e.item.kind() == FrameItemKind::Group) {
        out.push_back(e.pos);
        break;
      }
    }
  }
  return out;
}

TEST(PageTest, DefaultA4PageHasAutomaticMargins) {
  Laying l;
  auto doc = l.document("#block(width: 10pt, height: 10pt)");
  ASSERT_TRUE(doc.has_value()) << doc.error()[0].message.str();
  ASSERT_EQ(doc->pages.size(), 1u);
  EXPECT_NEAR(doc->pages[0].frame.width().pt.get(), 595.2765, 1e-9);
  EXPECT_NEAR(doc->pages[0].frame.height().pt.get(), 841.89105, 1e-9);
  const auto pos = first_block_positions(*doc);
  ASSERT_EQ(pos.size(), 1u);
  EXPECT_NEAR(pos[0].x.pt.get(), 595.2764999999999 * (2.5 / 21), 1e-9);
  EXPECT_NEAR(pos[0].y.pt.get(), 595.2764999999999 * (2.5 / 21), 1e-9);
}

TEST(PageTest, SizesAndMarginsFromSetRules) {
  Laying l;
  // Auto height grows to the content; a flipped page swaps the extents.
  auto grown = l.document("#set page(width: 300pt, height: auto)\n#block(width: 10pt, height: 50pt)");
  ASSERT_TRUE(grown.has_value()) << grown.error()[0].message.str();
  EXPECT_NEAR(grown->pages[0].frame.height().pt.get(), 50 + 2 * 300 * (2.5 / 21), 1e-9);
  auto flipped = l.document("#set page(flipped: true, margin: 10pt)\n#block(height: 5pt)");
  ASSERT_TRUE(flipped.has_value());
  EXPECT_NEAR(flipped->pages[0].frame.width().pt.get(), 841.89105, 1e-9);
  EXPECT_EQ(first_block_positions(*flipped)[0], Point::of(10, 10));
  // Later margin rules keep the sides they do not name.
  auto folded = l.document("#set page(margin: (top: 20pt, left: 5pt))\n#set page(margin: (left: 7pt))\n#block(height: 5pt)");
  ASSERT_TRUE(folded.has_value()) << folded.error()[0].message.str();
  EXPECT_EQ(first_block_positions(*folded)[0], Point::of(7, 20));
}

TEST(PageTest, TwoSidedMarginsFollowTheBinding) {
  Laying l;
  const std::string body = "#block(height: 5pt)\n#pagebreak()\n#block(height: 5pt)\n#pagebreak()\n#block(height: 5pt)";
  struct Case {
    std::string binding;
    std::vector<double> x;
  };
  for (const Case& c : {Case{"left", {30, 10, 30}}, Case{"right", {10, 30, 10}}}) {
    auto doc = l.document("#set page(width: 200pt, height: 100pt, binding: " + c.binding +
                          ", margin: (inside: 30pt, outside: 10pt, y: 10pt))\n" + body);
    ASSERT_TRUE(doc.has_value()) << doc.error()[0].message.str();
    const auto pos = first_block_positions(*doc);
    ASSERT_EQ(pos.size(), 3u) << c.binding;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(pos[i].x.pt.get(), c.x[i]) << c.binding << " page " << i + 1;
  }
}

TEST(PageTest, ParityBreaksAddBlankPages) {
  Laying l;
  const std::string setup = "#set page(width: 100pt, height: 100pt)\n";
  struct Case {
    std::string body;
    std::size_t pages;
  };
  const Case cases[] = {
      // Page 1, then a run that must start odd: one blank page 2.
      {"A #pagebreak(to: \"odd\") B", 3},
      // Page 1, then even: no blank page.
      {"A #pagebreak(to: \"even\") B", 2},
      // Two pages, then odd: no blank page.
      {"#block(height: 5pt) #pagebreak() #block(height: 5pt) #pagebreak(to: \"odd\") #block(height: 5pt)", 3},
  };
  for (const Case& c : cases) {
    auto doc = l.document(setup + c.body);
    ASSERT_TRUE(doc.has_value()) << doc.error()[0].message.str();
    EXPECT_EQ(doc->pages.size(), c.pages) << c.body;
    for (std::size_t i = 0; i < doc->pages.size(); ++i) EXPECT_EQ(doc->pages[i].number, i + 1);
  }
}

TEST(PageTest, HeaderAndFooterSitInTheMargins) {
  Laying l;
  auto doc = l.document(
      "#set page(width: 100pt, height: 200pt, margin: 40pt, header: block(width: 10pt, height: 4pt), "
      "footer: block(width: 10pt, height: 6pt))\n#block(height: 5pt)");
  ASSERT_TRUE(doc.has_value()) << doc.error()[0].message.str();
  EXPECT_EQ(frame_dump(doc->pages[0].frame),
            "frame 100pt × 200pt soft\n"
            "  (40pt, 24pt) group\n"       // header: area 28pt tall, content at its bottom
            "    frame 10pt × 4pt hard\n"
            "  (40pt, 40pt) group\n"
            "    frame 0pt × 5pt hard\n"
            "  (40pt, 172pt) group\n"      // footer: 12pt below the body, at its top
            "    frame 10pt × 6pt hard\n");
}

TEST(PageTest, BadPageSettingsAreErrors) {
  Laying l;
  EXPECT_NE(l.pages("#set page(binding: top)\nA").find("error:"), std::string::npos);
  EXPECT_NE(l.pages("#set page(margin: (middle: 1pt))\nA").find("error:"), std::string::npos);
}

}  // namespace
}  // namespace zarvo::layout_test
