#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "print/book_markup.h"
#include "print/chapter_html.h"
#include "print/kdp_rules.h"
#include "print/markup_text.h"
#include "print/unicode_text.h"
#include "zarvo/syntax/ast.h"
#include "zarvo/syntax/parser.h"

// The generated print markup read back by the engine's own parser: every document parses
// without a syntax error, and escaped text reads back as exactly the text that went in.
namespace folivra {
namespace {

namespace fs = std::filesystem;
using zarvo::syntax::SyntaxKind;
using zarvo::syntax::SyntaxNode;

std::string describe_errors(const SyntaxNode& root, std::string_view text) {
  std::string out;
  for (const auto& error : root.errors()) out += std::string(error.message.view()) + "; ";
  return out + "in:\n" + std::string(text.substr(0, 2000));
}

void expect_parses(std::string_view text, std::string_view what) {
  const SyntaxNode root = zarvo::syntax::parse_markup(text);
  EXPECT_FALSE(root.erroneous()) << what << ": " << describe_errors(root, text);
}

// The text that plain markup content reads back as, or "<kind>" for anything that is not
// plain text (an element, a marker, a comment, a shorthand an author does not type on purpose).
std::string read_back(const SyntaxNode& markup) {
  std::string out;
  for (const SyntaxNode& child : markup.children()) {
    switch (child.kind()) {
      case SyntaxKind::Text:
      case SyntaxKind::Space:
      case SyntaxKind::Parbreak:
      case SyntaxKind::SmartQuote:
        out += child.text();
        break;
      case SyntaxKind::Escape:
        append_utf8(out, zarvo::syntax::escape_char(child.text()));
        break;
      case SyntaxKind::Shorthand:
        // The typographic shorthands that author text keeps read back as typed; any other
        // shorthand would be a fault of the escaping.
        if (child.text() == "--" || child.text() == "---" || child.text() == "...") {
          out += child.text();
        } else {
          out += "<Shorthand " + std::string(child.text()) + ">";
        }
        break;
      default:
        out += "<" + std::string(zarvo::syntax::syntax_kind_name(child.kind())) + ">";
    }
  }
  return out;
}

// Characters that mean something to markup or code somewhere, and some that do not.
const std::vector<std::string> kAlphabet = {
    "#", "$", "*", "_", "[", "]", "<", ">", "@", "\\", "`", "~", "-", "+", "/", "=", ".", ":", "\"", "'",
    "(", ")", ";", "{", "}", "&", "?", "1", "9", "0", "a", "Z", "h", "ttp", "://", " ", "  ", "\n", "\r\n",
    "\t", "\u00e9", "\u00b2", "\u2212", "\u00a0", "\u4e2d", "u{41}", "x"};

std::vector<std::string> hostile_texts() {
  std::vector<std::string> texts = {
      "* * *", "/*", "//", "*/", "a /* b", "- item", "+ item", "/ term: d", "= Heading", "== H", "1984. A year",
      "12. ", "http://x.org/(", "https://a.b/c)", "<label>", "<a", "@ref", "@ref[x]", "$x^2$", "`raw`", "```",
      "#panic()", "#let x = 1", "\\", "\\u{41}", "a\\", "~", "~300 miles", "--", "---", "-?", "-1", "...", "[", "]", "]]",
      "\"quoted\"", "'single'", "tab\there", "line\nbreak", "para\n\nbreak", "trailing -", "x\n- y", "x\n1. y",
      "x\n= y", "\u2726 \u2726 \u2726", "", " ", "\n",
      // Found by fuzzing: a kept dash right after an escaped bracket.
      "<-->ckquote>Said</blockquote>"};
  std::mt19937 random(20240315);
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<int> length(1, 12);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += kAlphabet[pick(random)];
    texts.push_back(text);
  }
  return texts;
}

std::string without_carriage_returns(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(PrintMarkupParse, EscapedContentReadsBackUnchanged) {
  for (const std::string& text : hostile_texts()) {
    const std::string escaped = escape_markup_content(text);
    // At the start of the document, where line-start markers count.
    const SyntaxNode top = zarvo::syntax::parse_markup(escaped);
    ASSERT_FALSE(top.erroneous()) << "[" << text << "]: " << describe_errors(top, escaped);
    EXPECT_EQ(read_back(top), text) << "escaped as [" << escaped << "]";
    // Inside a content block of a call, after other text and before a line break. (Right
    // after a call's closing bracket the chapter conversion escapes what would continue it.)
    const std::string wrapped = "#box[" + escaped + "] x" + escaped + "\\\n";
    const SyntaxNode inner = zarvo::syntax::parse_markup(wrapped);
    ASSERT_FALSE(inner.erroneous()) << "[" << text << "]: " << describe_errors(inner, wrapped);
  }
}

TEST(PrintMarkupParse, EscapedStringsReadBackUnchanged) {
  for (const std::string& text : hostile_texts()) {
    const std::string source = "#let x = \"" + escape_string_literal(text) + "\"";
    const SyntaxNode root = zarvo::syntax::parse_markup(source);
    ASSERT_FALSE(root.erroneous()) << "[" << text << "]: " << describe_errors(root, source);
    // Find the string literal and decode it.
    std::vector<const SyntaxNode*> stack{&root};
    const SyntaxNode* literal = nullptr;
    while (!stack.empty() && !literal) {
      const SyntaxNode* node = stack.back();
      stack.pop_back();
      if (node->kind() == SyntaxKind::Str) literal = node;
      for (const SyntaxNode& child : node->children()) stack.push_back(&child);
    }
    ASSERT_NE(literal, nullptr) << text;
    EXPECT_EQ(zarvo::syntax::str_literal_value(literal->text()), without_carriage_returns(text)) << text;
  }
}

TEST(PrintMarkupParse, GoldenDocumentsParse) {
  fs::path dir = fs::path(__FILE__).parent_path() / "print_fixtures";
  if (const char* root = std::getenv("FOLIVRA_SOURCE_DIR")) dir = fs::path(root) / "src/tests/print_fixtures";
  std::size_t documents = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".zvo") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    expect_parses(text.str(), entry.path().filename().string());
    ++documents;
  }
  EXPECT_GT(documents, 0u);
}

// Chapter HTML put together at random from the tags and texts the conversion treats
// specially, with and without a pending drop cap.
TEST(PrintMarkupParse, HostileChapterHtmlParses) {
  const std::vector<std::string> pieces = {
      "<p>", "</p>", "<b>", "</b>", "<strong>", "</strong>", "<i>", "</i>", "<em>", "</em>", "<s>", "</s>",
      "<u>", "</u>", "<br>", "<hr class=\"scene-break\">", "<p class=\"scene-break\">", "<ol>", "</ol>", "<ul>",
      "</ul>", "<li>", "</li>", "<h2>", "</h2>", "<h3>", "</h3>", "<blockquote>", "<blockquote class=\"verse\">",
      "</blockquote>", "<img src=\"data:image/png;base64,AAAA\">", "<span>", "</span>", "&nbsp;", "&amp;", "&lt;",
      "&mdash;", "&copy;", "&", "Part Two", "Part 3", "* * *", "\u201cQuoted\u201d", "word", " ", "\n", "(", ".",
      ".x", ";", "[", "]", "#", "*", "_", "-", " - ", "1. ", "= ", "/*", "//", "`", "$", "@x", "<x", "\\",
      "~", "--", "...", "http://a.b/(", "A", "\u00e9", "<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>",
      "<th>", "</th>", "<td colspan=\"2\">", "<td rowspan=\"3\">", "<th rowspan=\"0\">", "<caption>", "<tbody>"};
  ImageHelpers helpers;
  helpers.parse_data_url = [](std::string_view) { return std::optional<DataUrlImage>(DataUrlImage{"image/png", {1}}); };
  helpers.flatten = [](const ImageBytes& bytes, std::string_view) -> std::expected<ImageBytes, std::string> {
    return bytes;
  };
  helpers.file_name = [](const ImageBytes&, std::string_view extension) { return "abc." + std::string(extension); };
  std::mt19937 random(1234);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int i = 0; i < 3000; ++i) {
    std::string html;
    for (int n = length(random); n > 0; --n) html += pieces[pick(random)];
    for (DropCap drop_cap : {DropCap::None, DropCap::Pending}) {
      ImageFileMap images;
      const std::string markup = chapter_html_to_markup(html, images, helpers, drop_cap);
      const SyntaxNode root = zarvo::syntax::parse_markup(markup);
      ASSERT_FALSE(root.erroneous()) << "html: " << html << "\n" << describe_errors(root, markup);
      // The chapter text also parses where the generator puts it: trimmed, after a heading.
      const std::string placed = "\n#chapter-heading(number: 1, title: \"t\")\n\n" +
                                 std::string(trim_white_space(markup)) + "\n\n";
      ASSERT_FALSE(zarvo::syntax::parse_markup(placed).erroneous()) << "html: " << html;
    }
  }
}

// Whole books whose every text field is hostile.
TEST(PrintMarkupParse, HostileBooksParse) {
  const std::vector<std::string> texts = hostile_texts();
  const auto trim = find_trim("6x9");
  ASSERT_TRUE(trim);
  for (std::size_t i = 0; i + 6 < 600; i += 6) {
    PdfMetadata metadata;
    metadata.title = texts[i];
    metadata.subtitle = texts[i + 1];
    metadata.author = texts[i + 2];
    metadata.publisher = texts[i + 3];
    metadata.publication_date = texts[i + 4];
    metadata.formats.paperback.isbn = texts[i + 5];
    PdfTheme theme;
    theme.body_family = texts[i + 1];
    theme.heading_family = texts[i + 2];
    theme.heading_align = texts[i + 3];
    theme.paragraph_indent = texts[i + 4];
    theme.scene_break = texts[i + 5];
    theme.ornament = texts[i];
    theme.drop_cap_size = 3;
    theme.drop_cap_color = texts[i + 2];
    theme.drop_cap_family = texts[i + 3];
    std::vector<PdfChapter> chapters;
    for (const char* type : {"front", "body", "back"}) {
      for (const char* template_id : {"toc", "title-page", "half-title", "copyright", ""}) {
        PdfChapter chapter;
        chapter.title = texts[(i + chapters.size()) % texts.size()];
        chapter.type = type;
        chapter.content = "<p>" + texts[(i + 2 * chapters.size()) % texts.size()] + "</p>";
        if (*template_id) chapter.template_id = template_id;
        chapter.settings = PdfChapterSettings{};
        chapter.settings->custom_subtitle = texts[(i + 3) % texts.size()];
        chapters.push_back(std::move(chapter));
      }
    }
    for (const char* target : {"kdp-paperback", "digital-pdf", "ingramspark"}) {
      const BookMarkupRequest request{chapters, metadata, theme, *trim, texts[i], 0.5, target, FrontMatter::Include};
      const GeneratedBook book = generate_book_markup(request, ImageHelpers{});
      expect_parses(book.markup, "book " + std::to_string(i) + " " + target);
    }
  }
}

}  // namespace
}  // namespace folivra
