#include "layout_harness.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/layout/page_runs.h"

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
  // Blocks as wide as the body, so that the direction of the text does not move them.
  const std::string body =
      "#block(width: 100%, height: 5pt)\n#pagebreak()\n#block(width: 100%, height: 5pt)\n#pagebreak()\n"
      "#block(width: 100%, height: 5pt)";
  struct Case {
    std::string setup;
    std::vector<double> x;
  };
  const std::string margin = "#set page(width: 200pt, height: 100pt, margin: (inside: 30pt, outside: 10pt, y: 10pt)";
  const Case cases[] = {
      {margin + ", binding: left)\n", {30, 10, 30}},
      {margin + ", binding: right)\n", {10, 30, 10}},
      // An automatic binding is right for a right-to-left language.
      {"#set text(lang: \"ar\")\n" + margin + ")\n", {10, 30, 10}},
      {"#set text(dir: rtl)\n" + margin + ")\n", {10, 30, 10}},
      {margin + ")\n", {30, 10, 30}},
  };
  for (const Case& c : cases) {
    auto doc = l.document(c.setup + body);
    ASSERT_TRUE(doc.has_value()) << doc.error()[0].message.str();
    const auto pos = first_block_positions(*doc);
    ASSERT_EQ(pos.size(), 3u) << c.setup;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(pos[i].x.pt.get(), c.x[i]) << c.setup << " page " << i + 1;
  }
}

TEST(PageTest, EmSizesAndMarginsFollowTheTextSize) {
  Laying l;
  auto doc = l.document("#set text(size: 20pt)\n#set page(width: 10em, height: 200pt, margin: 2em)\n#block(height: 5pt)");
  ASSERT_TRUE(doc.has_value()) << doc.error()[0].message.str();
  EXPECT_EQ(doc->pages[0].frame.width().pt.get(), 200);
  EXPECT_EQ(first_block_positions(*doc)[0], Point::of(40, 40));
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

// The page's arguments are checked as they are read, with the error at the argument; what was
// given reads back in the value forms of its settings.
TEST(PageTest, ArgumentsAreCheckedAndReadBack) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"page(binding: top)[]", "error: must be `left` or `right` @ top"},
      {"page(binding: left + top)[]", "error: must be `left` or `right` @ left + top"},
      {"page(margin: (middle: 1pt))[]",
       "error: unexpected key \"middle\", valid keys are \"left\", \"top\", \"right\", \"bottom\", "
       "\"outside\", \"inside\", \"x\", \"y\", and \"rest\" @ (middle: 1pt)"},
      {"page(margin: (inside: 1pt, left: 2pt))[]",
       "error: `inside` and `outside` are mutually exclusive with `left` and `right` @ (inside: 1pt, left: 2pt)"},
      {"page(number-align: horizon)[]", "error: expected `top` or `bottom`, found horizon @ horizon"},
      {"page(number-align: left + horizon)[]",
       "error: expected `top` or `bottom`, found left + horizon @ left + horizon"},
      {"page(number-align: left)[].number-align", "left"},
      // A fill that is no paint fails where it is given, not when a page is laid out; a page
      // of negative or zero height is refused before it could make a page box turned inside out.
      {"page(fill: \"red\")[]", "error: expected color, gradient, pattern, or none, found string @ \"red\""},
      {"page(fill: red)[].fill", "rgb(\"#ff4136\")"},
      {"page(height: -10pt)[]", "error: page height must not be negative @ -10pt"},
      {"page(height: 0pt)[]", "error: page height must not be zero @ 0pt"},
      {"page(height: 0em)[]", "error: page height must not be zero @ 0em"},
      {"page(width: -1em)[]", "error: page width must not be negative @ -1em"},
      {"page(height: 0.5pt)[].height", "0.5pt"},
      // Values of another type fail with the type-mismatch error, at the argument.
      {"page(number-align: 1pt)[]", "error: expected alignment, found length @ 1pt"},
      {"page(binding: 1pt)[]", "error: expected alignment or auto, found length @ 1pt"},
      {"page(binding: 1)[]", "error: expected alignment or auto, found integer @ 1"},
      // Margins read back side by side; the last paper wins.
      {"page(margin: (x: 2pt, top: 1pt))[].margin", "(top: 1pt, left: 2pt, right: 2pt)"},
      {"page(margin: (inside: 3pt))[].margin", "(inside: 3pt)"},
      {"page(margin: 4pt)[].margin", "4pt"},
      {"page(..arguments(paper: \"a5\"), paper: \"a6\")[].width", "297.64pt"},
  };
  for (const auto& [code, expected] : cases) {
    Laying l;
    EXPECT_EQ(l.code(code), expected);
  }
}

// A document's children are page runs, bare or in one styled wrapper whose styles apply to that
// run; a wrapper in a wrapper, or a sequence, is refused at its span, not unwrapped.
TEST(PageTest, DocumentChildrenArePageRunsInOneWrapperAtMost) {
  Styles flip;
  flip.set(page::flipped.property(true));
  Content bare = pack_page(content_empty());
  bare.set_span(Span::from_number(test_file(), 7).value());
  Content once = pack(StyledElem{bare, flip});
  once.set_span(Span::from_number(test_file(), 8).value());
  const StyleChain root;
  std::vector<PageRun> runs;
  std::vector<std::unique_ptr<StyleChain>> chains;
  ASSERT_TRUE(collect_page_run(bare, root, runs, chains));
  ASSERT_TRUE(collect_page_run(once, root, runs, chains));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FALSE(page::flipped.get(*content_to<PageElem>(*runs[0].page), runs[0].styles));
  EXPECT_TRUE(page::flipped.get(*content_to<PageElem>(*runs[1].page), runs[1].styles));
  // An empty wrapper adds no link to the chain.
  const Content unstyled = pack(StyledElem{bare, Styles()});
  ASSERT_TRUE(collect_page_run(unstyled, root, runs, chains));
  EXPECT_EQ(runs.back().styles.links(), root.links());

  Content twice = pack(StyledElem{once, flip});
  Content sequence = pack(SequenceElem{CowVec<Content>{bare}});
  sequence.set_span(Span::from_number(test_file(), 9).value());
  for (const Content* child : {&twice, &sequence}) {
    auto refused = collect_page_run(*child, root, runs, chains);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error()[0].message.view(), "unexpected document child");
    EXPECT_FALSE(refused.error()[0].span.is_detached());
  }
  EXPECT_EQ(runs.size(), 3u);
}

}  // namespace
}  // namespace zarvo::layout_test
