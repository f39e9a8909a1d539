// Chapter HTML on its way into an XHTML page: the clean-up rules, the quote repair, the
// drop-cap mark, the well-formedness pass and the chapter fragment.

#include <gtest/gtest.h>

#include "epub/chapter_body.h"
#include "epub/chapter_notes.h"
#include "epub/html_patterns.h"
#include "epub/text.h"
#include "epub/typographic_quotes.h"
#include "epub/xhtml_fragment.h"

namespace folivra::epub {
namespace {

// Markup and the exact text it must become. The tests stream the input into their checks, so a
// failure names its row.
struct Case {
  const char* input;
  const char* output;
};

// The pattern picks the routine, and the replacement counts only for some: calls with kBr, kHr and
// kImg leave it empty and still expect a closed tag, while with the script, style and
// empty-paragraph patterns an empty one deletes the match.
std::string rule(std::string_view text, std::string_view pattern, std::string_view replacement = "") {
  return replace_html_pattern(text, pattern, replacement);
}

// These strings serve as keys: the last check of CleanupRoutines adds one space to kBr and gets
// its text back unchanged. Each must match a known spelling character for character, and the
// checks, not the pattern read as a regular expression, tell what a routine does.
constexpr const char* kScript = R"((?is)<script[^>]*>.*?</script>)";
constexpr const char* kStyleDouble = R"((?i) style="[^"]*")";
constexpr const char* kStyleSingle = R"((?i) style='[^']*')";
constexpr const char* kSceneBreak = R"((?is)<(div|p)[^>]*class="[^"]*scene-break[^"]*"[^>]*>.*?</\1>)";
constexpr const char* kBr = R"((?i)<br\s*/?>)";
constexpr const char* kHr = R"((?i)<hr(?![^>]*scene-break)\s*/?>)";
constexpr const char* kImg = R"((?is)<img([^>]*?)/?>)";
constexpr const char* kEmptyP = R"((?is)<p[^>]*>\s*</p>)";
constexpr const char* kNbspP = R"((?is)<p[^>]*>\s*&#160;\s*</p>)";

TEST(EpubMarkup, CleanupRoutines) {
  EXPECT_EQ(rule("a<script src=x>bad()</SCRIPT>b", kScript), "ab");
  // With no end tag there is no span to delete: just the seven characters of the opening bracket
  // and name go, and the rest stays.
  EXPECT_EQ(rule("a<script src=x>rest", kScript), "a src=x>rest");
  EXPECT_EQ(rule("<p style=\"color:red\">x</p>", kStyleDouble), "<p>x</p>");
  EXPECT_EQ(rule("<p style=color>x</p><p style='a'>y</p>", kStyleDouble),
            "<p style=color>x</p><p style='a'>y</p>");
  EXPECT_EQ(rule("<p style = \"a\">x</p>", kStyleDouble), "<p style = \"a\">x</p>");
  EXPECT_EQ(rule("<p style='a'>y</p>", kStyleSingle), "<p>y</p>");
  const std::string hr = R"(<hr class="scene-break"/>)";
  EXPECT_EQ(rule(R"(a<div class="scene-break">* * *</div>b)", kSceneBreak, hr), "a" + hr + "b");
  EXPECT_EQ(rule(R"(<p class="x scene-break">*</p>)", kSceneBreak, hr), hr);
  EXPECT_EQ(rule(R"(<p>scene-break</p>)", kSceneBreak, hr), "<p>scene-break</p>");
  EXPECT_EQ(rule(R"(<div class="scene-break">open)", kSceneBreak, hr), R"(<div class="scene-break">open)");
  EXPECT_EQ(rule("a<br>b<BR/>c<br />d<br class=x>e", kBr), "a<br/>b<br/>c<br/>d<br/>e");
  // With 130 blanks before its closing bracket the first tag stays as it is, and so does the
  // ordinary br after it: the expected text is the whole input.
  const std::string far_gt = "<br" + std::string(130, ' ') + ">x<br>";
  EXPECT_EQ(rule(far_gt, kBr), far_gt);
  EXPECT_EQ(rule(R"(<hr><hr class="scene-break"><HR />)", kHr), R"(<hr/><hr class="scene-break"><hr/>)");
  EXPECT_EQ(rule(R"(<img src="a"><img src="b"/><IMG SRC="c">)", kImg),
            R"(<img src="a"/><img src="b"/><IMG SRC="c"/>)");
  // Read literally, the pattern would match the scene-break paragraph too. The routine has to
  // spare it, or an empty paragraph used as a scene break would vanish.
  EXPECT_EQ(rule("<p> \n</p><p>x</p><p class=\"scene-break\"></p>", kEmptyP),
            "<p>x</p><p class=\"scene-break\"></p>");
  EXPECT_EQ(rule("<p> &#160; </p><p>&#160;&#160;</p>", kNbspP), "<p>&#160;&#160;</p>");
  EXPECT_EQ(rule("<br>", "(?i)<br\\s*/?> "), "<br>");  // unknown pattern: unchanged
}

// In the first text the capital tag stands at 1 and the small one at 5, so a search from 2 gives
// 5, counted from the beginning of the text. An empty needle is found at the start position, even
// at the text's end.
TEST(EpubMarkup, FindIgnoringAsciiCase) {
  struct Find {
    std::string_view haystack, needle;
    std::size_t from, at;
  };
  constexpr auto npos = std::string_view::npos;
  const Find cases[] = {
      {"x<P>y<p>", "<p>", 0, 1},       {"x<P>y<p>", "<p>", 2, 5},     {"x<P>y<p", "<p>", 2, npos},
      {"a STYLE=b", " style=", 0, 1},  {"style= x", " style=", 0, npos}, {"ab Scene-Break", "scene-break", 0, 3},
      {"abc", "BC", 0, 1},             {"abc", "abcd", 0, npos},      {"<br", "<br", 1, npos},
      {"<br", "", 3, 3},               {"a - b<hr -", "<hr -", 0, 5},
  };
  for (const Find& f : cases)
    EXPECT_EQ(find_ascii_nocase(f.haystack, f.needle, f.from), f.at) << f.haystack << " / " << f.needle;
}

TEST(EpubMarkup, QuoteRepairStraightensOnlyValueQuotes) {
  // Curly quotes directly after the equals sign become straight. They stay in running text, inside
  // a value that already has straight quotes, and where a blank follows the equals sign.
  EXPECT_EQ(repair_attribute_quotes("<p class=\u201Cx\u201D>\u201Chi\u201D</p>"),
            "<p class=\"x\">\u201Chi\u201D</p>");
  EXPECT_EQ(repair_attribute_quotes("<a title=\u2018t\u2019>"), "<a title='t'>");
  EXPECT_EQ(repair_attribute_quotes("<a title=\"\u201Cq\u201D\">"), "<a title=\"\u201Cq\u201D\">");
  EXPECT_EQ(repair_attribute_quotes("<a title= \u201Cq\u201D>"), "<a title= \u201Cq\u201D>");
}

// At most one paragraph is marked. Those holding just a line break or a no-break space are passed
// over, as are a pre element and a self-closed p. An existing class list gets the mark appended; a
// blank one is filled without a leading space, in the quotes it had.
TEST(EpubMarkup, DropCapMarksTheFirstParagraphWithWords) {
  const Case cases[] = {
      {"<p>***</p><p>Word</p>", "<p>***</p><p class=\"chapter-drop-cap-target\">Word</p>"},
      {"<p>* * *</p><p>Word</p>", "<p class=\"chapter-drop-cap-target\">* * *</p><p>Word</p>"},
      {"<p><br/></p><p>&nbsp;</p><p>A</p>", "<p><br/></p><p>&nbsp;</p><p class=\"chapter-drop-cap-target\">A</p>"},
      {"<p class=\"first\">A</p>", "<p class=\"first chapter-drop-cap-target\">A</p>"},
      {"<p class=' '>A</p>", "<p class='chapter-drop-cap-target'>A</p>"},
      {"<P>A</P>", "<P class=\"chapter-drop-cap-target\">A</P>"},
      {"<pre>x</pre><p/><p>A</p>", "<pre>x</pre><p/><p class=\"chapter-drop-cap-target\">A</p>"},
      {"<p>never closed", "<p>never closed"},
  };
  for (const Case& c : cases) EXPECT_EQ(mark_drop_cap_target(c.input), c.output) << c.input;
}

// An unclosed element is closed at the end or where its parent ends, and a stray end tag is
// dropped. In the row with bold text the div closes first the b and then the p, so the tags still
// nest.
TEST(EpubMarkup, XhtmlFragmentIsAlwaysWellFormed) {
  // References are decoded and written anew: hexadecimal 41 and decimal 66 give A and B, number 0
  // gives U+FFFD, and an unknown name has its ampersand escaped, since an undeclared entity would
  // break the page. Of a repeated attribute the first value wins, because XML forbids a second.
  // Control character 1 and U+FFFF are removed, as they have no place in XHTML.
  const Case cases[] = {
      {"<p>a&nbsp;b &mdash; &hellip; &amp; &lt;</p>", "<p>a&#160;b \u2014 \u2026 &amp; &lt;</p>"},
      {"<p>5 > 3 & 2 < 4 &unknown; &#x41;&#66;&#0;</p>", "<p>5 &gt; 3 &amp; 2 &lt; 4 &amp;unknown; AB\uFFFD</p>"},
      {"<br><hr class=x><abbr title='it&apos;s'>",
       "<br/><hr class=\"x\"/><abbr title=\"it's\"></abbr>"},
      {"<P CLASS=\"A\" class=\"b\" 1x=\"y\" a:b=\"c\" xmlns=\"z\">t</P>", "<p class=\"A\">t</p>"},
      {"<p>one<p>two</div></p>", "<p>one</p><p>two</p>"},
      {"<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>"},
      {"<p><b>bold<div>block</div>", "<p><b>bold</b></p><div>block</div>"},
      // A list, or a list item, does not stand in a paragraph: it ends it (and an item the item
      // before it).
      {"<p>a<ul><li>b</li></ul>c</p>", "<p>a</p><ul><li>b</li></ul>c"},
      {"<ol><li><p>a<li>b</li></p></li></ol>", "<ol><li><p>a</p></li><li>b</li></ol>"},
      {"<dl><dt><p>a<dd>b</dd></p></dt></dl>", "<dl><dt><p>a</p></dt><dd>b</dd></dl>"},
      {"<em>open", "<em>open</em>"},
      {"<!-- note --><p>x</p><?php x ?><!DOCTYPE html>", "<p>x</p>"},
      {"<style>p{}</style><script>x()</script>y", "y"},
      {"a <b never", "a &lt;b never"},
      {"<p title=\"a\"b\">x</p>", "<p title=\"a\">x</p>"},
      {"<div/>after", "<div></div>after"},
      {"x\x01y\xEF\xBF\xBF", "xy"},
  };
  for (const Case& c : cases) {
    auto out = to_xhtml_fragment(c.input);
    // An assertion, since the next line reads through out, which holds no value when the pass
    // fails.
    ASSERT_TRUE(out) << c.input;
    EXPECT_EQ(out->text, c.output) << c.input;
  }
}

// Elements outside the vocabulary leave in two ways: section and nav lose just their tags, while
// iframe, noscript and title take their contents with them.
TEST(EpubMarkup, XhtmlFragmentKeepsOnlyTheChapterVocabulary) {
  // An image stays if its path is the images folder plus a name from this list, to the letter; the
  // same path with a fragment is dropped.
  const std::vector<EpubImage> pictures = {{"0123456789abcdef.png", "image/png", "x"}};
  // Links are judged after decoding. Reference 58 is a colon, so the javascript address shows its
  // scheme and the anchor loses its href but keeps its text; an incomplete percent escape and an
  // empty mailto end the same way. An accepted address is escaped once on output, so the doubly
  // escaped one comes out as it went in.
  const Case cases[] = {
      {"<p onclick=\"x()\" ID=\"a\" lang=\"en\">t</p>", "<p>t</p>"},
      {"<a href=\"HTTPS://x.example/%41\">a</a>", "<a href=\"HTTPS://x.example/%41\">a</a>"},
      {"<a href=\"javascript&#58;x()\">a</a><a href=\"https://x/%4\">b</a><a href=\"mailto:\">c</a>",
       "<a>a</a><a>b</a><a>c</a>"},
      {"<a href=\"http://x/?a&amp;lt;b\">a</a>", "<a href=\"http://x/?a&amp;lt;b\">a</a>"},
      {"<img src=\"../images/0123456789abcdef.png\"><img src=\"../images/0123456789abcdef.png#x\">",
       "<img src=\"../images/0123456789abcdef.png\" alt=\"\"/>"},
      {"<iframe><p>x</p></iframe>a<noscript><b>y</b></noscript>b<title>t</title>", "ab"},
      // A void element holds nothing: the text after it stays.
      {"<p>A</p><embed src=\"x.swf\"><p>AFTER</p><param name=a><embed/>", "<p>A</p><p>AFTER</p>"},
      {"<section><nav><span class=\"small-caps\">s</span></nav></section>",
       "<span class=\"small-caps\">s</span>"},
  };
  for (const Case& c : cases) {
    auto out = to_xhtml_fragment(c.input, pictures);
    ASSERT_TRUE(out) << c.input;
    EXPECT_EQ(out->text, c.output) << c.input;
  }
  // A remote address, a bare file name and a missing src each count as a dropped picture.
  auto out = to_xhtml_fragment("<img src=\"http://x/a.png\"><img src=\"a.png\"><img>", pictures);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->text, "");
  EXPECT_EQ(out->dropped_pictures, 3u);
}

TEST(EpubMarkup, XhtmlFragmentBoundsNestingAndStaysLinear) {
  std::string deep;
  for (std::size_t i = 0; i <= kMaxMarkupDepth; ++i) deep += "<div>";
  auto refused = to_xhtml_fragment(deep);
  ASSERT_FALSE(refused);
  // The number is written out here and does not follow kMaxMarkupDepth, so a changed limit has to
  // be carried into this check.
  EXPECT_NE(refused.error().find("256"), std::string::npos);
  // Many siblings and unterminated constructs are no trouble.
  std::string wide;
  // Each round closes what it opens, so the elements grow to 60000 while the depth stays small:
  // the limit is on depth, not size.
  for (int i = 0; i < 20000; ++i) wide += "<b><p>x</p></b><i x=\"y\">z</i>";
  wide += "<a x=\"never closed";
  EXPECT_TRUE(to_xhtml_fragment(wide));
  // Each ampersand may begin a reference, so searching to the end of the text from every one would
  // take about 20 billion steps. No clock is read: such a slowdown shows as a long run, not a
  // failed check.
  std::string amps(200000, '&');
  EXPECT_TRUE(to_xhtml_fragment(amps));
}

// The title holds an ampersand and angle brackets to show whether headings escape it. Without a
// settings argument the theme alone decides about number and drop cap.
Chapter chapter(std::string type, std::string content, std::optional<ChapterSettings> settings = {}) {
  Chapter c;
  c.id = "x";
  c.title = "Salt & <Cedar>";
  c.type = std::move(type);
  c.content = std::move(content);
  c.settings = settings;
  return c;
}

// The quotes the print interior sets, in the text only.
TEST(EpubMarkup, TypographicQuotes) {
  // An apostrophe within a word takes the closing form, marks after digits become primes, and a
  // quot reference counts as the character itself. Attribute values and comments are copied as
  // they stand. Pairing starts afresh in each paragraph: the lone mark after x stays straight and
  // does not upset the pair in the next one.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<p>She said \"it's late\" and 'went home'.</p>",
       "<p>She said \u201cit\u2019s late\u201d and \u2018went home\u2019.</p>"},
      {"<p class=\"a\" title='b'>\"Go,\" he said.</p>", "<p class=\"a\" title='b'>\u201cGo,\u201d he said.</p>"},
      {"<p>&quot;<em>Yes</em>,&quot; (it's) 5' 10\"</p>", "<p>\u201c<em>Yes</em>,\u201d (it\u2019s) 5\u2032 10\u2033</p>"},
      {"<p>x\"</p><p>\"y\"</p>", "<p>x\"</p><p>\u201cy\u201d</p>"},
      {"<p>\"'Inner,' she said\"</p>", "<p>\u201c\u2018Inner,\u2019 she said\u201d</p>"},
      {"<!-- \"kept\" --><p>plain</p>", "<!-- \"kept\" --><p>plain</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(typographic_quotes(c.in), c.out) << c.in;
}

TEST(EpubMarkup, ChapterBodyFragment) {
  ThemeInput theme;
  theme.ornament = "  \u2767  ";
  theme.drop_cap_enabled = true;
  // The scene-break div becomes an hr, the paragraph holding just a no-break space is gone, and
  // the drop-cap mark lands on the paragraph after the rule. Indentation and line ends are part of
  // the expected text.
  auto body = render_chapter_body(
      chapter("body", "<div class=\"scene-break\">✦</div><p>It&nbsp;was <br>late.</p><p>&nbsp;</p>"),
      theme, BodyChapter::Yes, 3);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body,
            "    <p class=\"chapter-number\">Chapter 3</p>\n"
            "    <h1 class=\"chapter-title\">Salt &amp; &lt;Cedar&gt;</h1>\n"
            "    <p class=\"chapter-ornament\">\u2767</p>\n"
            "    <div class=\"chapter-body\">\n"
            "      <hr class=\"scene-break\"/><p class=\"chapter-drop-cap-target\">It&#160;was <br/>late.</p>\n"
            "    </div>");

  // The theme still has number and drop cap on, so these settings show that a chapter's own choice
  // wins over it.
  ChapterSettings hidden;
  hidden.show_chapter_number = false;
  hidden.drop_cap = false;
  body = render_chapter_body(chapter("body", "<p>A</p>", hidden), theme, BodyChapter::Yes, 1);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->find("chapter-number"), std::string::npos);
  EXPECT_EQ(body->find("drop-cap"), std::string::npos);

  // Outside the body a chapter gets neither number nor ornament nor the chapter-body div, though
  // the theme still sets an ornament. Empty content becomes an empty paragraph.
  body = render_chapter_body(chapter("front", ""), theme, BodyChapter::No, 0);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "    <h1 class=\"chapter-title\">Salt &amp; &lt;Cedar&gt;</h1>\n    <p></p>");

  body = render_chapter_body(chapter("body", "<p> </p>"), ThemeInput{}, BodyChapter::Yes, 2);
  ASSERT_TRUE(body);
  EXPECT_NE(body->find("      <p></p>\n    </div>"), std::string::npos);

  theme.chapter_number_show = false;
  body = render_chapter_body(chapter("body", "<p>A</p>"), theme, BodyChapter::Yes, 2);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->find("chapter-number"), std::string::npos);
}

TEST(EpubMarkup, AnUntitledChapterPrintsNoEmptyHeading) {
  ThemeInput theme;
  Chapter untitled = chapter("body", "<p>A</p>");
  // A lone space has to count as no title, so testing for an empty string would not be enough.
  untitled.title = " ";
  // Its number stands for its title: above the text, or as the heading when the label is off.
  auto body = render_chapter_body(untitled, theme, BodyChapter::Yes, 4);
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->starts_with("    <p class=\"chapter-number\">Chapter 4</p>\n    <div class=\"chapter-body\">")) << *body;
  theme.chapter_number_show = false;
  body = render_chapter_body(untitled, theme, BodyChapter::Yes, 4);
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->starts_with("    <h1 class=\"chapter-title\">Chapter 4</h1>\n")) << *body;
  // Outside the body there is no number to stand in for the title, so no heading is printed.
  untitled.type = "front";
  body = render_chapter_body(untitled, theme, BodyChapter::No, 0);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->find("<h1"), std::string::npos);
}

// A new chapter's own title, "Chapter 4", says what its label says: it is printed once.
TEST(EpubMarkup, ATitleThatRepeatsTheLabelIsPrintedOnce) {
  ThemeInput theme;
  Chapter labelled = chapter("body", "<p>A</p>");
  labelled.title = "Chapter 4";
  auto body = render_chapter_body(labelled, theme, BodyChapter::Yes, 4);
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->starts_with("    <p class=\"chapter-number\">Chapter 4</p>\n    <div class=\"chapter-body\">")) << *body;
  // Another chapter's number, or no label shown, leaves the title a heading.
  body = render_chapter_body(labelled, theme, BodyChapter::Yes, 5);
  ASSERT_TRUE(body);
  EXPECT_NE(body->find("<h1 class=\"chapter-title\">Chapter 4</h1>"), std::string::npos) << *body;
  // With the label off, the title is the one place left that says Chapter 4, so it has to stay.
  theme.chapter_number_show = false;
  body = render_chapter_body(labelled, theme, BodyChapter::Yes, 4);
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->starts_with("    <h1 class=\"chapter-title\">Chapter 4</h1>\n")) << *body;
}

}  // namespace
}  // namespace folivra::epub

namespace folivra::epub {
namespace {

TEST(EpubMarkup, ChapterNotesAreLinkedBothWays) {
  // Two notes, so markers 1 and 2 can link and a 3 has to stay a plain superscript.
  const std::string notes = "<h3>Notes</h3><ol><li><p>By the compass.</p></li><li><p>It <em>always</em> did.</p></li></ol>";
  // The second marker of note 2 links but has no id, since an id may stand only once in a
  // document; the note's link back therefore leads to the first marker.
  const Case cases[] = {
      {"",  ""},
      // Each marker links to its note, the first one of a number is named, and each marked
      // note links back to it at the end of its last paragraph.
      {"<p>North<sup>1</sup> road.</p><p>Fog<sup>2</sup>, fog<sup>2</sup>.</p>",
       "<p>North<a epub:type=\"noteref\" href=\"#note-1\" id=\"note-ref-1\"><sup>1</sup></a> road.</p>"
       "<p>Fog<a epub:type=\"noteref\" href=\"#note-2\" id=\"note-ref-2\"><sup>2</sup></a>, fog"
       "<a epub:type=\"noteref\" href=\"#note-2\"><sup>2</sup></a>.</p>"
       "<section epub:type=\"endnotes\"><h3>Notes</h3><ol>"
       "<li id=\"note-1\" epub:type=\"endnote\"><p>By the compass. <a href=\"#note-ref-1\" class=\"note-back\">\u21a9</a></p></li>"
       "<li id=\"note-2\" epub:type=\"endnote\"><p>It <em>always</em> did. <a href=\"#note-ref-2\" class=\"note-back\">\u21a9</a></p></li>"
       "</ol></section>"},
      // Superscripts that are no markers stay: a number past the notes, a word, one inside a
      // link; a note without a marker is named but has no link back.
      {"<p>x<sup>3</sup> E=mc<sup>2a</sup> <a href=\"https://e.org\">y<sup>1</sup></a></p>",
       "<p>x<sup>3</sup> E=mc<sup>2a</sup> <a href=\"https://e.org\">y<sup>1</sup></a></p>"
       "<section epub:type=\"endnotes\"><h3>Notes</h3><ol>"
       "<li id=\"note-1\" epub:type=\"endnote\"><p>By the compass.</p></li>"
       "<li id=\"note-2\" epub:type=\"endnote\"><p>It <em>always</em> did.</p></li></ol></section>"},
  };
  for (const Case& c : cases) {
    // The first character is zero only in the empty row, which gets no notes, so the function sees
    // a truly empty text there. Other rows have the shared notes appended.
    const std::string input = c.input + (*c.input ? notes : std::string());
    const std::string expected = *c.input ? c.output : "";
    EXPECT_EQ(link_chapter_notes(input), expected) << c.input;
  }
  // Only a Notes list at the very end of the chapter is the chapter's notes.
  for (const std::string_view other : {
           "<p>a<sup>1</sup></p><h3>Notes</h3><ol><li>x</li></ol><p>after</p>",
           "<p>a<sup>1</sup></p><h3>Notes</h3><p>x</p><ol><li>x</li></ol>",
           "<p>a<sup>1</sup></p><h3>Notes</h3><ul><li>x</li></ul>",
           "<p>a<sup>1</sup></p><h3>Sources</h3><ol><li>x</li></ol>",
       })
    EXPECT_EQ(link_chapter_notes(other), other) << other;
  // A note holding a list of its own counts once, and takes its link back at its end.
  EXPECT_EQ(link_chapter_notes("<p>a<sup>1</sup></p><h3>Notes</h3><ol><li>x<ul><li>y</li></ul></li></ol> "),
            "<p>a<a epub:type=\"noteref\" href=\"#note-1\" id=\"note-ref-1\"><sup>1</sup></a></p>"
            "<section epub:type=\"endnotes\"><h3>Notes</h3><ol><li id=\"note-1\" epub:type=\"endnote\">x<ul><li>y</li></ul>"
            " <a href=\"#note-ref-1\" class=\"note-back\">\u21a9</a></li></ol></section> ");
  // An item inside a note's paragraph starts the next note, as HTML parsing has it (and as the
  // well-formedness pass makes of it); on markup that pass has not set right, nothing is cut or
  // repeated (a fuzz find: the page came out cut and repeated).
  EXPECT_EQ(link_chapter_notes("<p>a<sup>1</sup>b<sup>2</sup></p><h3>Notes</h3><ol><li><p>x<li><p>y</p></li></p></li>"
                               "<li>z</li></ol>"),
            "<p>a<a epub:type=\"noteref\" href=\"#note-1\" id=\"note-ref-1\"><sup>1</sup></a>b"
            "<a epub:type=\"noteref\" href=\"#note-2\" id=\"note-ref-2\"><sup>2</sup></a></p>"
            "<section epub:type=\"endnotes\"><h3>Notes</h3><ol><li id=\"note-1\" epub:type=\"endnote\"><p>x"
            " <a href=\"#note-ref-1\" class=\"note-back\">\u21a9</a><li id=\"note-2\" epub:type=\"endnote\"><p>y"
            " <a href=\"#note-ref-2\" class=\"note-back\">\u21a9</a></p></li></p></li>"
            "<li id=\"note-3\" epub:type=\"endnote\">z</li></ol></section>");
  // An end tag closing no item ends nothing, as in HTML.
  EXPECT_EQ(link_chapter_notes("<p>a<sup>1</sup></p><h3>Notes</h3><ol><li>x</li></li><li>y</li></ol>"),
            "<p>a<a epub:type=\"noteref\" href=\"#note-1\" id=\"note-ref-1\"><sup>1</sup></a></p>"
            "<section epub:type=\"endnotes\"><h3>Notes</h3><ol><li id=\"note-1\" epub:type=\"endnote\">x"
            " <a href=\"#note-ref-1\" class=\"note-back\">\u21a9</a></li></li>"
            "<li id=\"note-2\" epub:type=\"endnote\">y</li></ol></section>");
}

}  // namespace
}  // namespace folivra::epub
