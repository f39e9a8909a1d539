#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/chapter_html.h"
#include "print/unicode_text.h"
#include "zarvo/syntax/ast.h"
#include "zarvo/syntax/parser.h"

namespace folivra {
namespace {

ImageBytes bytes_of(std::string_view text) { return ImageBytes(text.begin(), text.end()); }

// Stands in for the project's image store: "data:image/<type>;base64,<payload>" decodes to the
// payload's characters; flattening appends "~" and refuses GIF like the real helper; the
// file name is the flattened text.
ImageHelpers fake_image_helpers() {
  ImageHelpers helpers;
  helpers.parse_data_url = [](std::string_view url) -> std::optional<DataUrlImage> {
    for (std::string_view mime : {"image/png", "image/jpeg", "image/gif", "image/webp"}) {
      const std::string prefix = "data:" + std::string(mime) + ";base64,";
      if (url.starts_with(prefix)) return DataUrlImage{std::string(mime), bytes_of(url.substr(prefix.size()))};
    }
    return std::nullopt;
  };
  helpers.flatten = [](const ImageBytes& bytes, std::string_view mime) -> std::expected<ImageBytes, std::string> {
    if (mime == "image/gif") return std::unexpected(std::string("image_flatten: unsupported mime image/gif"));
    ImageBytes out = bytes;
    out.push_back('~');
    return out;
  };
  helpers.file_name = [](const ImageBytes& bytes, std::string_view extension) {
    return std::string(bytes.begin(), bytes.end() - 1) + "." + std::string(extension);
  };
  return helpers;
}

std::string convert(std::string_view html, DropCap drop_cap = DropCap::None) {
  ImageFileMap images;
  return chapter_html_to_markup(html, images, fake_image_helpers(), drop_cap);
}

struct Case {
  std::string html;
  std::string markup;
};

TEST(PrintChapterHtml, Conversion) {
  const Case cases[] = {
      {"<p>Hello <b>world</b>.</p>", "Hello #strong[world]\\.\n\n"},
      {"<p>Hello <strong>big</strong> <i>small</i> <em>it</em></p>", "Hello #strong[big] #emph[small] #emph[it]\n\n"},
      {"<p><s>a</s><del>b</del><strike>c</strike><u>d</u></p>", "#strike[a]#strike[b]#strike[c]#underline[d]\n\n"},
      {"<p>North<sup>1</sup> road.</p>", "North#super[1] road.\n\n"},
      // Bold inside a word, and emphasis across a paragraph break, stay balanced.
      {"<p><b>wo</b>rd un<i>believ</i>able</p>", "#strong[wo]rd un#emph[believ]able\n\n"},
      {"<p>a<br>b<br/>c</p>", "a \\\nb \\\nc\n\n"},
      {"<ol><li>A</li><li>B</li></ol>", "\n+ A\n+ B\n"},
      {"<ul><li>A</li></ul>", "\n- A\n"},
      // A list inside an item nests under it, with items of its own kind.
      {"<ol><li>A<ul><li>B</li></ul></li><li>C</li></ol>", "\n+ A\n  - B\n\n+ C\n"},
      {"<ol><li>A<ol><li>B</li></ol></li><li>C</li></ol>", "\n+ A\n  + B\n\n+ C\n"},
      {"<li>loose</li>", "loose"},
      {"<h2>Heading</h2><h3>Sub</h3>", "\n== Heading\n\n\n=== Sub\n\n"},
      {"<h1>One</h1><h4>Four</h4><span>s</span><div>d</div><a href=\"x\">l</a>", "OneFoursdl"},
      {"<h2>Part Two</h2>", "\n#part-heading(title: \"Part Two\")\n\n"},
      {"<h2>Part 3: Storm</h2>", "\n#part-heading(title: \"Part 3: Storm\")\n\n"},
      {"<h2>PART <em>iv</em> &amp; \"More\"</h2>after", "\n#part-heading(title: \"PART iv & \\\"More\\\"\")\n\nafter"},
      {"<h2> &nbsp;Part&nbsp;One&hellip; </h2>", "\n#part-heading(title: \"Part One\u2026\")\n\n"},
      {"<h2>Partial</h2>", "\n== Partial\n\n"},
      {"<h2>Part Eleven</h2>", "\n== Part Eleven\n\n"},
      {"<h2>Part</h2>", "\n== Part\n\n"},
      {"<h2>Part Two", "\n== Part Two"},
      {"<blockquote class=\"verse\">Roses</blockquote>", "\n#verse-block[Roses\n\n]"},
      {"<blockquote class='verse'>Roses</blockquote>", "\n#verse-block[Roses\n\n]"},
      {"<blockquote>Said</blockquote>", "\n#quote(block: true)[Said\n\n]"},
      {"<blockquote class=\"verses\">Said</blockquote>", "\n#quote(block: true)[Said\n\n]"},
      {"<hr class=\"scene-break\">", "\n#scene-break()\n\n"},
      {"<hr>", ""},
      {"<p class=\"scene-break\"></p>", "\n#scene-break()\n\n"},
      // The editor's own form: a glyph of its own is set as a string; the editor's default glyph
      // gives way to the theme's.
      {"<div class=\"scene-break\" data-glyph=\"\u2767\" contenteditable=\"false\"></div>",
       "\n#scene-break(glyph: \"\u2767\")\n\n"},
      {"<div class=\"scene-break\" data-glyph=\"\u2726 \u2726 \u2726\" contenteditable=\"false\"></div>",
       "\n#scene-break()\n\n"},
      {"<div class=\"scene-break\" data-glyph=\"&quot;#]\\\"></div>", "\n#scene-break(glyph: \"\\\"#]\\\\\")\n\n"},
      {"<div class=\"scene-break\" data-glyph=\" \"></div>", "\n#scene-break()\n\n"},
      {"<div class=\"note\">x</div>", "x"},
      {"a &lt; b &amp; c", "a \\< b & c"},
      {"&nbsp;", "~"},
      {"x&#160;y", "x~y"},
      {"&mdash;&ndash;&hellip;&quot;&apos;&gt;", "\u2014\u2013\u2026\"'\\>"},
      // Named and numeric references of pasted text become their characters; others stay.
      {"&copy; 2024 &ldquo;Caf&eacute;&rdquo; &Ouml;", "\u00a9 2024 \u201cCaf\u00e9\u201d \u00d6"},
      {"&#8217;&#x2019;&#X2019;&#233;&#x1F600;", "\u2019\u2019\u2019\u00e9\U0001F600"},
      {"&#0;&#xD800;&#1114112;&#x;&#12a;&bogus;", "&\\#0;&\\#xD800;&\\#1114112;&\\#x;&\\#12a;&bogus;"},
      {"& alone", "& alone"},
      {"keep <b>this</b> < and drop", "keep #strong[this] "},
      {"<P>Upper</P>", "Upper\n\n"},
      // User text is escaped; so is a first character that would continue a call.
      {"<p>#1 * _x_ [y] `z` $w$ @me // c</p>", "\\#1 \\* \\_x\\_ \\[y\\] \\`z\\` \\$w\\$ \\@me \\/\\/ c\n\n"},
      {"<u>x</u>(y) <u>z</u>.com <s>w</s>; <b>v</b>.", "#underline[x]\\(y) #underline[z]\\.com #strike[w]\\; #strong[v]\\."},
      {"<b>x</b><span></span>(y)", "#strong[x]\\(y)"},
      {"<b>x</b> (y)", "#strong[x] (y)"},
      // Unbalanced HTML still gives balanced markup.
      {"</b>stray</i>", "stray"},
      {"<b>open", "#strong[open]"},
      {"<b><i>x</b>y</i>", "#strong[#emph[x]]y"},
      {"<blockquote><b>x</blockquote>", "\n#quote(block: true)[#strong[x]\n\n]"},
      {"</blockquote>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.html), c.markup) << c.html;
}

TEST(PrintChapterHtml, DropCaps) {
  const Case cases[] = {
      {"<p>Hello <b>world</b>.</p>", "#dropcap(short: true)[H][ello #strong[world]\\.]\n\n"},
      {"<p><em>Once</em> upon</p>", "#dropcap(short: true)[O][#emph[nce] upon]\n\n"},
      // Opening punctuation stays at the text's size, before the letter.
      {"<p>\u201cQuiet,\u201d she said.</p>", "#dropcap(lead: [\u201c], short: true)[Q][uiet,\u201d she said.]\n\n"},
      {"<p>* * *</p><p>Then.</p>", "\\* \\* \\*\n\n#dropcap(short: true)[T][hen.]\n\n"},
      {"<p></p><p>Ab</p>", "\n\n#dropcap(short: true)[A][b]\n\n"},
      {"<p>  <span> </span>&nbsp;Late</p>", "#dropcap(short: true)[L][ate]\n\n"},
      // The drop-cap paragraph is a paragraph of the flow: the one after it is indented as after
      // any other, with nothing of its own.
      {"<p>Once</p><p>Twice</p><p>(Thrice)</p>", "#dropcap(short: true)[O][nce]\n\nTwice\n\n(Thrice)\n\n"},
      {"<p>Once</p> <p>[x]</p>", "#dropcap(short: true)[O][nce]\n\n \\[x\\]\n\n"},
      {"<p>Once</p><hr class=\"scene-break\"><p>After</p>", "#dropcap(short: true)[O][nce]\n\n\n#scene-break()\n\nAfter\n\n"},
      {"<p>Once</p><h2>Next</h2><p>After</p>", "#dropcap(short: true)[O][nce]\n\n\n== Next\n\nAfter\n\n"},
      // Punctuation without a letter after it takes no drop cap; the next paragraph may.
      {"<p>(1984) was</p><p>Yes</p>", "(1984) was\n\n#dropcap(short: true)[Y][es]\n\n"},
      {"<p>- x</p>", "\\- x\n\n"},
      {"<p>#1 winner</p>", "#dropcap(short: true)[\\#][1 winner]\n\n"},
      // Generated markup at the start is never cut apart.
      {"<p><img src=\"data:image/png;base64,abc\">Hello</p><p>Next</p>",
       "\n\n#image(\"/img/abc.png\", width: auto)\n\nHello\n\n#dropcap(short: true)[N][ext]\n\n"},
      {"<p><b>Bold start</p><p>x</b></p>", "#strong[Bold start\n\nx]\n\n"},
      {"<p>Done</p>", "#dropcap(short: true)[D][one]\n\n"},
      // A paragraph long enough to pass the letter is not measured.
      {"<p>" + std::string(240, 'a') + "</p>", "#dropcap[a][" + std::string(239, 'a') + "]\n\n"},
      {"<p>&ldquo;Quiet&rdquo;</p>", "#dropcap(lead: [\u201c], short: true)[Q][uiet\u201d]\n\n"},
      {"<p>(\u2018Quiet\u2019)</p>", "#dropcap(lead: [(\u2018], short: true)[Q][uiet\u2019)]\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.html, DropCap::Pending), c.markup) << c.html;
}

TEST(PrintChapterHtml, SceneBreakText) {
  const std::pair<const char*, bool> cases[] = {
      {"* * *</p>", true}, {"#", true}, {"\u2014", true}, {"123", true}, {"Yes", false}, {"****", false},
      {"", false}, {" &nbsp; </p>x", false}, {"<b>*</b> &hellip; *", true}, {"&mdash;&mdash;&mdash;&mdash;", false},
      {"\u00e9", false},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(is_scene_break_text(decode_utf8(text), 0), expected) << text;
}

TEST(PrintChapterHtml, Images) {
  ImageFileMap images;
  const ImageHelpers helpers = fake_image_helpers();
  ConversionNotes notes;
  const std::string markup = chapter_html_to_markup(
      "<img src=\"data:image/png;base64,one\"><img alt=x SRC = 'data:image/jpeg;base64,two'>"
      "<img src=\"data:image/png;base64,one\"><img src=\"https://example.org/x.png\">"
      "<img src=\"data:image/gif;base64,three\"><img data-src=\"data:image/png;base64,no\">"
      "<img src=\"/tmp/x.png\"><img src=\"data:\">",
      images, helpers, DropCap::None, &notes);
  // Every picture left out says why, each reason once.
  EXPECT_EQ(notes.dropped_images, (std::vector<std::string>{"the picture is not stored in the book",
                                               "image_flatten: unsupported mime image/gif",
                                               "its data cannot be read"}));
  EXPECT_EQ(markup,
            "\n\n#image(\"/img/one.png\", width: auto)\n\n"
            "\n\n#image(\"/img/two.jpg\", width: auto)\n\n"
            "\n\n#image(\"/img/one.png\", width: auto)\n\n");
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images.at("/img/one.png"), bytes_of("one~"));
  EXPECT_EQ(images.at("/img/two.jpg"), bytes_of("two~"));

  ImageFileMap none;
  EXPECT_EQ(chapter_html_to_markup("<img src=\"data:image/png;base64,one\">", none, ImageHelpers{}, DropCap::None), "");
  EXPECT_TRUE(none.empty());
}

// A stanza (a paragraph that holds line breaks) and the paragraph right before or after it are
// set apart; prose paragraphs, and stanzas beside other blocks or in lists, are not.
TEST(PrintChapterHtml, StanzasAreSetApart) {
  const std::string gap = "#stanza-gap()\n\n";
  const Case cases[] = {
      {"<p>Prose.</p><p>One<br>two</p><p>Three<br>four</p><p>After.</p>",
       "Prose.\n\n" + gap + "One \\\ntwo\n\n" + gap + "Three \\\nfour\n\n" + gap + "After.\n\n"},
      {"<p>a</p><p>b</p>", "a\n\nb\n\n"},
      {"<h3>Song</h3><p>One<br>two</p><div class=\"scene-break\"></div><p>After.</p>",
       "\n=== Song\n\nOne \\\ntwo\n\n\n#scene-break()\n\nAfter.\n\n"},
      {"<ul><li><p>One<br>two</p></li><li><p>three</p></li></ul>", "\n- One \\\ntwo\n\n\n- three\n\n\n"},
      // A line break past the paragraph's end makes no stanza of it.
      {"<p>a</p><p>b</p><p>c<br>d</p>", "a\n\nb\n\n" + gap + "c \\\nd\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.html), c.markup) << c.html;
}

// Tables print as tables: each cell at the column and row the HTML gives it (spans and a
// caption across the columns included), header cells in bold; text and tags between the
// cells are not a cell's, and nothing a cell opened is closed outside it.
TEST(PrintChapterHtml, Tables) {
  const std::string open = "\n#table(columns: 3, stroke: 0.5pt, inset: (x: 4pt, y: 3pt), ";
  const std::string open1 = "\n#table(columns: 1, stroke: 0.5pt, inset: (x: 4pt, y: 3pt), ";
  const std::string open2 = "\n#table(columns: 2, stroke: 0.5pt, inset: (x: 4pt, y: 3pt), ";
  const Case cases[] = {
      // As a DOCX import gives it: a head row of header cells, each cell's text a paragraph.
      {"<table><thead><tr><th><p>Year</p></th><th><p>Bushels</p></th><th><p>Price</p></th></tr></thead>"
       "<tbody><tr><td><p>1968</p></td><td><p>410</p></td><td><p>$2.10</p></td></tr></tbody></table>",
       open + "table.cell(x: 0, y: 0)[#strong[Year\n\n]], table.cell(x: 1, y: 0)[#strong[Bushels\n\n]], "
              "table.cell(x: 2, y: 0)[#strong[Price\n\n]], table.cell(x: 0, y: 1)[1968\n\n], "
              "table.cell(x: 1, y: 1)[410\n\n], table.cell(x: 2, y: 1)[\\$2.10\n\n])\n\n"},
      // A row span keeps its column taken below; a column span is cut where it would cover it.
      {"<table><tr><td rowspan=\"2\">a</td><td colspan='2'>b</td><td rowspan=\"2\">r</td></tr>"
       "<tr><td colspan=\"3\">c</td></tr></table>",
       "\n#table(columns: 4, stroke: 0.5pt, inset: (x: 4pt, y: 3pt), table.cell(x: 0, y: 0, rowspan: 2)[a], "
       "table.cell(x: 1, y: 0, colspan: 2)[b], table.cell(x: 3, y: 0, rowspan: 2)[r], "
       "table.cell(x: 1, y: 1, colspan: 2)[c])\n\n"},
      {"<table><caption>Yields</caption><tr><td>a</td><td>b</td></tr></table>",
       open2 + "table.cell(x: 0, y: 0, colspan: 2)[Yields], table.cell(x: 0, y: 1)[a], table.cell(x: 1, y: 1)[b])\n\n"},
      // Cells without their row or closing tags, and a row span to the last row.
      {"<table><td rowspan=\"0\">a<td>b<tr><td>c</table>",
       open2 + "table.cell(x: 0, y: 0, rowspan: 2)[a], table.cell(x: 1, y: 0)[b], table.cell(x: 1, y: 1)[c])\n\n"},
      {"<b><table>x &amp; <i>y<tr>z<td>c</b>d</td><p>w</p></tr></table>e</b>",
       "#strong[" + open1 + "table.cell(x: 0, y: 0)[cd])\n\ne]"},
      {"<table><tr><td>a<i>b", open1 + "table.cell(x: 0, y: 0)[a#emph[b]])\n\n"},
      {"<table><tr><td>out<table><tr><td>in</td></tr></table></td></tr></table>",
       open1 + "table.cell(x: 0, y: 0)[out" + open1 + "table.cell(x: 0, y: 0)[in])\n\n])\n\n"},
      // A list left open in a cell ends with it.
      {"<table><tr><td><ul><li>a</td></tr></table><li>b", open1 + "table.cell(x: 0, y: 0)[\n- a])\n\nb"},
      {"<table><tr></tr></table>after", "after"},
      {"<td>stray</td></table>", "stray"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.html), c.markup) << c.html;
  // As the chapter editor writes a table (header cells in the body, spans of one not written),
  // it prints as the import's table does.
  EXPECT_EQ(convert("<table><tbody><tr><th><p>Year</p></th><th colspan=\"2\"><p>Yield</p></th></tr>"
                    "<tr><td rowspan=\"2\"><p>1968</p></td><td><p>410</p></td><td><p>$2.10</p></td></tr>"
                    "<tr><td><p>388</p></td><td><p>$2.25</p></td></tr></tbody></table>"),
            convert("<table><thead><tr><th><p>Year</p></th><th colspan=\"2\"><p>Yield</p></th></tr></thead>"
                    "<tbody><tr><td rowspan=\"2\" colspan=\"1\"><p>1968</p></td><td><p>410</p></td><td><p>$2.10</p></td></tr>"
                    "<tr><td><p>388</p></td><td><p>$2.25</p></td></tr></tbody></table>"));
  // A drop cap is for the chapter's text, not for a cell.
  EXPECT_EQ(convert("<table><tr><td><p>Cell</p></td></tr></table><p>After</p>", DropCap::Pending),
            open1 + "table.cell(x: 0, y: 0)[Cell\n\n])\n\n#dropcap(short: true)[A][fter]\n\n");
}

// A table too wide, too large or nested too deep for a page prints its cells one after another,
// each a paragraph, and says why.
TEST(PrintChapterHtml, TablesBeyondThePageBoundsPrintAsParagraphs) {
  std::string wide = "<table><tr>";
  for (int i = 0; i < 13; ++i) wide += "<td>" + std::to_string(i) + "</td>";
  wide += "</tr></table>";
  std::string tall = "<table>";
  for (int i = 0; i < 10001; ++i) tall += "<tr><td>a</td><td>b</td></tr>";
  tall += "</table>";
  std::string deep;
  for (int i = 0; i < 4; ++i) deep += "<table><tr><td>";
  deep += "x";
  struct Plain {
    std::string html;
    std::string reason;
  };
  const Plain plain[] = {{wide, "it has more columns than the 12 a page can hold"},
                         {tall, "it has more than 20000 cells"},
                         {deep, "it is nested inside 3 other tables"}};
  for (const Plain& p : plain) {
    ImageFileMap images;
    ConversionNotes notes;
    const std::string markup = chapter_html_to_markup(p.html, images, fake_image_helpers(), DropCap::None, &notes);
    EXPECT_EQ(notes.plain_tables, std::vector<std::string>{p.reason});
    EXPECT_FALSE(zarvo::syntax::parse_markup(markup).erroneous()) << p.reason;
  }
  ImageFileMap images;
  EXPECT_EQ(chapter_html_to_markup(wide, images, fake_image_helpers(), DropCap::None),
            "0\n\n1\n\n2\n\n3\n\n4\n\n5\n\n6\n\n7\n\n8\n\n9\n\n10\n\n11\n\n12\n\n");
  // Past the nesting bound every cell, and the text before a table in a cell, is a paragraph
  // of its own, however the tables inside it nest; the tables around them print as tables.
  std::string nested = "<table><tr><td>in1";
  for (int i = 2; i <= 6; ++i) nested += "<table><tr><td>in" + std::to_string(i);
  nested += "</td><td>beside</td></tr></table>";
  for (int i = 0; i < 5; ++i) nested += "</td></tr></table>";
  const std::string markup = chapter_html_to_markup(nested, images, fake_image_helpers(), DropCap::None);
  EXPECT_NE(markup.find("table.cell(x: 0, y: 0)[in3\n\nin4\n\nin5\n\nin6\n\nbeside\n\n]"), std::string::npos) << markup;
  EXPECT_FALSE(zarvo::syntax::parse_markup(markup).erroneous()) << markup;
}

// Text that stands in a table outside its cells has no place in a printed table: the first of
// it is named (cut after a few words) and the other tables that hold some are counted.
TEST(PrintChapterHtml, TextBetweenTableCellsIsNamed) {
  struct Between {
    std::string html;
    std::string first;
    std::size_t tables;
  };
  const std::string long_text(60, 'w');
  const Between cases[] = {
      {"<table>x &amp; <i>y<tr>z<td>c</td><p>w</p></tr></table>", "x & y z w", 1},
      {"<table>\n  <tr>\n <td>a</td>&nbsp;</tr></table><table><tr><td>b</td></tr></table>", "", 0},
      {"<table>" + long_text + "<tr><td>a</td></tr></table><table>more<tr><td>b</td></tr></table><table>and<tr><td>c</td></tr></table>",
       std::string(40, 'w') + "\u2026", 3},
      // A table printed as paragraphs prints such text too.
      {"<table><tr>" + std::string("<td>1</td><td>2</td><td>3</td><td>4</td><td>5</td><td>6</td><td>7</td>") +
           "kept<td>8</td><td>9</td><td>10</td><td>11</td><td>12</td><td>13</td></tr></table>",
       "", 0},
  };
  for (const Between& c : cases) {
    ImageFileMap images;
    ConversionNotes notes;
    const std::string markup = chapter_html_to_markup(c.html, images, fake_image_helpers(), DropCap::None, &notes);
    EXPECT_EQ(notes.text_between_cells.first, c.first) << c.html;
    EXPECT_EQ(notes.text_between_cells.tables, c.tables) << c.html;
  }
  EXPECT_NE(convert(cases[3].html).find("7\n\nkept\n\n8\n\n"), std::string::npos);
}

// Inputs built to make a careless scan re-read the text again and again; they must finish
// promptly (the test's time limit is the check).
TEST(PrintChapterHtml, HostileNestingStaysLinear) {
  constexpr std::size_t kCount = 200000;
  std::string html;
  for (std::size_t i = 0; i < kCount; ++i) html += "<h2><p><b>";
  html += "Part " + std::string(kCount, '1') + "x</h2>";
  const std::string markup = convert(html, DropCap::Pending);
  EXPECT_FALSE(markup.empty());
  std::string paragraphs;
  for (std::size_t i = 0; i < kCount; ++i) paragraphs += "<p>&zz<p> <i></i>";
  paragraphs += "* * *";
  EXPECT_FALSE(convert(paragraphs, DropCap::Pending).empty());
  // Tables in the cells of a table that never ends, and tables in tables without end.
  std::string tables = "<table><tr><td>";
  for (std::size_t i = 0; i < kCount / 4; ++i) tables += "<table><tr><td>x</td></tr></table>";
  for (std::size_t i = 0; i < kCount / 4; ++i) tables += "<table><tr><td>";
  EXPECT_FALSE(convert(tables).empty());
}

// The markers of the chapter's notes link to them; other superscripts, and lists that are not
// the chapter's notes, stay as they are.
TEST(PrintChapterHtml, NotesOfTheChapter) {
  const std::string notes = "<h3>Notes</h3><ol><li><p>By the compass.</p></li><li><p>Always.</p></li></ol>";
  const Case cases[] = {
      {"<p>North<sup>1</sup>, fog<sup>2</sup>, x<sup>3</sup>, y<sup>2a</sup>.</p>" + notes,
       "North#link(<folivra-note-1>)[#super[1]], fog#link(<folivra-note-2>)[#super[2]], x#super[3], y#super[2a]\\.\n\n"
       "\n=== Notes\n\n\n1. #metadata(none)<folivra-note-1>By the compass.\n\n\n2. #metadata(none)<folivra-note-2>Always.\n\n\n"},
      {"<p>a<sup>1</sup></p>" + notes + "<p>After.</p>",
       "a#super[1]\n\n\n=== Notes\n\n\n+ By the compass.\n\n\n+ Always.\n\n\nAfter.\n\n"},
      // Text right after a marker that would continue its call (a fuzz find).
      {"<p>North<sup>1</sup>(road, fog<sup>2</sup>[sic].</p>" + notes,
       "North#link(<folivra-note-1>)[#super[1]]\\(road, fog#link(<folivra-note-2>)[#super[2]]\\[sic\\].\n\n"
       "\n=== Notes\n\n\n1. #metadata(none)<folivra-note-1>By the compass.\n\n\n2. #metadata(none)<folivra-note-2>Always.\n\n\n"},
  };
  for (const Case& c : cases) {
    const std::string markup = convert(c.html);
    EXPECT_EQ(markup, c.markup) << c.html;
    EXPECT_FALSE(zarvo::syntax::parse_markup(markup).erroneous()) << markup;
  }
}

}  // namespace
}  // namespace folivra
