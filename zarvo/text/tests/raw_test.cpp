/*
 * These tests drive the raw element from source code to shown content. Code is evaluated to an
 * element, the styles around it are peeled off, and synthesis against those styles splits the text
 * into lines, expands tabs and highlights each line. The resulting bodies are then flattened to
 * short strings, so a whole highlighted line can be compared with a list. Theme and syntax files
 * come from an in-memory map that a test fills before it evaluates code naming them. Synthesis has
 * to run before an element's lines are read or the element is shown.
 */
#include "zarvo/text/raw.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/show.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/text/decoration.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/visualize/color.h"

namespace zarvo {
namespace {

// Files the raw element may name in these tests, by path.
std::map<std::string, std::string>& files() {
  // The map is shared by the tests in this process and is not cleared between them, so a test
  // stores each file it needs itself. Names used in more than one test, such as "t.tmTheme", get
  // the same text each time, which keeps the tests independent of their order.
  static std::map<std::string, std::string> f;
  return f;
}
StrResult<Bytes> serve(Engine*, Span, std::string_view path) {
  auto it = files().find(std::string(path));
  // The message carries the requested path, and the test for a missing syntax file looks for its
  // "file not found" part.
  if (it == files().end()) return std::unexpected(Str("file not found (searched at " + std::string(path) + ")"));
  return Bytes::copy_of(it->second);
}

// The comma expression runs the three installers during static initialization, before a test body
// here can evaluate code. The element must be known to the evaluator and the file reader must be
// in place by then; the value true only gives the constant something to hold.
const bool kInstalled = (install_text_element(), install_raw_element(), install_raw_file_reader(&serve), true);

FileId test_file() {
  // Made on the first call and reused after that, so evaluation and the hand-made spans below
  // refer to one and the same file.
  static const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/raw-test.zvo"));
  return id;
}

SourceResult<Value> eval(std::string_view code) {
  Route root;
  // The engine points at the local route, so the route must be declared first and both live just
  // for this call. Each evaluation therefore starts with a fresh route.
  Engine engine{nullptr, &root};
  return eval_string(engine, code, EvalMode::Code, nullptr, Span::detached(), test_file());
}
std::string error_of(std::string_view code) {
  auto r = eval(code);
  // Only the first diagnostic is reported. Success gives "ok", so a test that expects an error
  // fails with a readable mismatch when the code is accepted.
  return r ? "ok" : r.error()[0].message.str();
}
Content content_of(std::string_view code) {
  auto r = eval(code);
  // EXPECT records a failure but does not return, so the next line still needs a fallback for an
  // error or for a value that is not content.
  EXPECT_TRUE(r) << code << ": " << (r ? "" : r.error()[0].message.str());
  return r && r->is(Tag::Content) ? r->as_content() : content_empty();
}

// The raw element inside a content, and the styles set around it.
std::pair<Content, Styles> unstyle(Content c) {
  Styles styles;
  while (const StyledElem* s = content_to<StyledElem>(c)) {
    // Each layer overwrites the styles of the one outside it, so after the loop the styles belong
    // to the innermost wrapper. Content without a wrapper gives empty styles and comes back
    // unchanged.
    styles = s->styles;
    c = s->child;
  }
  return {c, styles};
}

CowVec<Content> synthesized(Content raw, const StyleChain& chain) {
  const auto* cap = content_capability<SynthesizeCapability>(raw);
  EXPECT_NE(cap, nullptr);
  EXPECT_TRUE(cap->synthesize(nullptr, raw, chain));
  // Synthesis stores the lines in the element, so they are read back from the same handle after
  // the call. A field that was not filled gives an empty list.
  const CowVec<Content>* lines = content_to<RawElem>(raw)->lines.get();
  return lines ? *lines : CowVec<Content>();
}
CowVec<Content> lines_of(std::string_view code) {
  auto [raw, styles] = unstyle(content_of(code));
  // The styles peeled off the element go back in as the chain; without them, settings that
  // evaluation placed around the element would not reach synthesis.
  return synthesized(raw, StyleChain().chain(styles));
}

// A piece as "text" with its marks: "/b" strong, "/i" emph, "/u" underline, "#rrggbb" fill.
std::string describe_piece(Content c) {
  std::string marks;
  // Wrappers are peeled from the outside in, so the order of the marks records the nesting:
  // "/u/i/b" means underline around emphasis around strong. The loop ends at the first content
  // that is none of the three.
  for (;;) {
    if (const auto* u = content_to<UnderlineElem>(c)) {
      marks += "/u";
      c = u->body;
    } else if (const auto* e = content_to<EmphElem>(c)) {
      marks += "/i";
      c = e->body;
    } else if (const auto* s = content_to<StrongElem>(c)) {
      marks += "/b";
      c = s->body;
    } else {
      break;
    }
  }
  auto [text, styles] = unstyle(c);
  const StyleChain chain = StyleChain().chain(styles);
  // The colour is printed only when it differs from the default fill of an empty chain. A piece
  // without a "#" mark is therefore one that shows in the default text colour.
  if (!(text::fill.get(chain) == text::fill.get(StyleChain()))) {
    const Paint paint = text::fill.get(chain).paint;
    const Vec4 rgba = color_to_vec4(color_to_rgb(paint.as_solid()));
    // Exactly large enough: one "#", two hex digits for each of three bytes, and the terminating
    // zero make eight characters.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", unit_to_byte(rgba[0]), unit_to_byte(rgba[1]), unit_to_byte(rgba[2]));
    marks += hex;
  }
  const TextElem* t = content_to<TextElem>(text);
  // Content that is not text shows as "?", so an unexpected element appears in the mismatch
  // instead of causing a null access.
  return (t ? t->text.str() : "?") + marks;
}
std::vector<std::string> pieces(const Content& line) {
  const RawLineElem* l = content_to<RawLineElem>(line);
  EXPECT_NE(l, nullptr);
  std::vector<std::string> out;
  if (!l) return out;
  // A body may be a sequence of pieces or one piece standing alone. Both become a list, so callers
  // can compare a one-piece line in the same way as a longer one.
  if (const auto* seq = content_to<SequenceElem>(l->body)) {
    for (const Content& c : seq->children) out.push_back(describe_piece(c));
  } else {
    out.push_back(describe_piece(l->body));
  }
  return out;
}

// ---- lines and tabs ----------------------------------------------------------------------------------

TEST(RawLines, SplitAndExpandTabs) {
  struct Case {
    const char* text;
    std::int64_t tab_size;
    std::vector<std::string> lines;
  };
  // A tab fills up to the next multiple of the tab size. In "abcde\tx" with size 4 the tab starts
  // at column 5 and the next stop is 8, so it becomes three spaces; in "a\tb" with size 2 it goes
  // from 1 to 2 and becomes one. Size 0 removes the tab. A carriage return before a tab counts as
  // a column of its own: "ab\r" is at 3, which leaves one space. A final line feed opens another,
  // empty line.
  const Case cases[] = {
      {"", 2, {""}},
      {"a\n", 2, {"a", ""}},
      {"a\tb", 2, {"a b"}},
      {"a\tb", 4, {"a   b"}},
      {"a\tb", 0, {"ab"}},
      {"\tx", 4, {"    x"}},
      {"abcde\tx", 4, {"abcde   x"}},
      {"ab\n\tx", 4, {"ab", "    x"}},    // a line feed restarts the column
      {"ab\r\tx", 4, {"ab", " x"}},        // a lone carriage return does not
      {"é\tx", 4, {"é   x"}},             // columns count clusters, not bytes
      {"a\r\nb\u2028c", 2, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    Styles styles;
    styles.set(raw::tab_size.property(NonNegInt{c.tab_size}));
    const CowVec<RawLine> lines = raw_lines(RawContent{Str(c.text)}, StyleChain().chain(styles), Span::detached());
    std::vector<std::string> got;
    for (const RawLine& l : lines) got.push_back(l.text.str());
    EXPECT_EQ(got, c.lines) << c.text << " tab " << c.tab_size;
  }
}

TEST(RawLines, TheElementsOwnTabSizeCounts) {
  // The tab size is an argument of the element here, not a property set by hand. Under the default
  // size the same text would have one space between the letters, so the three spaces show that the
  // argument reached the split.
  const auto own = lines_of(R"(raw("a\tb", tab-size: 4))");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(content_to<RawLineElem>(own[0])->text.str(), "a   b");
}

TEST(RawLines, BacktickLinesKeepTheirSpansUnlessReSplit) {
  const FileId file = test_file();
  const Span s1 = *Span::from_number(file, 10), s2 = *Span::from_number(file, 11), whole = *Span::from_number(file, 5);
  // Backtick text arrives as a list of lines, each with its own span. With no tab in it the list
  // can be kept, and so can the spans.
  const RawContent plain{CowVec<RawLine>{RawLine{Str("a"), s1}, RawLine{Str("b"), s2}}};
  const CowVec<RawLine> kept = raw_lines(plain, StyleChain(), whole);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].span, s1);
  EXPECT_EQ(kept[1].span, s2);
  // One tab in the second line is enough to have the whole text split again. Every resulting line
  // then gets the span of the whole element, including the first, whose text did not change.
  const RawContent tabbed{CowVec<RawLine>{RawLine{Str("a"), s1}, RawLine{Str("\tb"), s2}}};
  const CowVec<RawLine> resplit = raw_lines(tabbed, StyleChain(), whole);
  ASSERT_EQ(resplit.size(), 2u);
  EXPECT_EQ(resplit[1].text.str(), "  b");
  EXPECT_EQ(resplit[0].span, whole);
  EXPECT_EQ(resplit[1].span, whole);
}

// ---- tables -------------------------------------------------------------------------------------------

TEST(RawTables, LocalNames) {
  auto name = [](std::string_view lang, std::optional<std::string_view> region = std::nullopt) {
    std::optional<Region> r;
    if (region) r = Region::parse(*region);
    return std::string(raw_local_name(*Lang::parse(lang), r));
  };
  EXPECT_EQ(name("de"), "Listing");
  EXPECT_EQ(name("en"), "Listing");
  // Three letter codes are not mapped to two letter ones: "fra" gets "Listing" while "fr" gets
  // "Liste".
  EXPECT_EQ(name("fra"), "Listing");
  EXPECT_EQ(name("fr"), "Liste");
  // The language alone does not settle this name. TW selects a name of its own, while CN and no
  // region at all share the other.
  EXPECT_EQ(name("zh", "TW"), "程式");
  EXPECT_EQ(name("zh", "CN"), "代码");
  EXPECT_EQ(name("zh"), "代码");
  EXPECT_EQ(name("nb"), "Utskrift");
  EXPECT_EQ(name("nn"), "Utskrift");
  EXPECT_EQ(name("no"), "Listing");
  EXPECT_EQ(name("gr"), "Παράθεση");
  EXPECT_EQ(name("el"), "Παράθεση");
  EXPECT_EQ(name("ua"), "Лістинг");
  EXPECT_EQ(name("uk"), "Лістинг");
}

TEST(RawTables, BuiltinTheme) {
  const highlight::Theme& theme = builtin_raw_theme();
  EXPECT_EQ(theme.name, "Zarvo Light");
  EXPECT_EQ(theme.items.size(), 25u);
  // The built-in theme names no foreground, so text that no rule matches has no colour of its own.
  // The piece tests below depend on this when they expect plain pieces without a colour mark.
  EXPECT_FALSE(theme.settings.foreground.has_value());
  const highlight::ThemeHighlighter h(theme);
  const highlight::Style comment = h.style_for(highlight::ScopeStack{"source.c", "comment.line.c"});
  EXPECT_EQ(comment.foreground, (highlight::Rgba{0x8a, 0x8a, 0x8a, 255}));
  EXPECT_EQ(comment.font_style, 0);
  // The longer scope gets bold and underline, the shorter one bold alone. The extra component
  // "zarvo" is what brings in the underline, so headings of other markup languages are not
  // underlined by that rule.
  EXPECT_EQ(h.style_for(highlight::ScopeStack{"markup.heading.zarvo"}).font_style, highlight::kBold | highlight::kUnderline);
  EXPECT_EQ(h.style_for(highlight::ScopeStack{"markup.heading"}).font_style, highlight::kBold);
  // A scope that no selector matches gives the default style, not an error.
  EXPECT_EQ(h.style_for(highlight::ScopeStack{"text.plain"}), highlight::Style{});
}

// ---- pieces -------------------------------------------------------------------------------------------

TEST(StyledPiece, FillOnlyWhenTheColourDiffersAndWrappersNest) {
  // This is the reference colour passed as the last argument of styled_piece. A piece gets a fill
  // only if its foreground differs from it, and the default style does not.
  const highlight::Rgba black{0, 0, 0, 255};
  highlight::Style plain;
  EXPECT_EQ(describe_piece(styled_piece("x", Span::detached(), 0, plain, black)), "x");
  highlight::Style red;
  red.foreground = {0xd7, 0x3a, 0x49, 255};
  red.font_style = highlight::kBold | highlight::kItalic | highlight::kUnderline;
  EXPECT_EQ(describe_piece(styled_piece("y", Span::detached(), 0, red, black)), "y/u/i/b#d73a49");
  // A piece not at the start of its line carries its offset.
  auto [text, styles] = unstyle(styled_piece("z", Span::detached(), 4, plain, black));
  EXPECT_EQ(text::span_offset.get(StyleChain().chain(styles)), 4u);
}

// ---- highlighting ---------------------------------------------------------------------------------------

TEST(HighlightRaw, LanguagesGiveGoldenPieces) {
  // Neighbouring text of equal style comes out as one piece: " x " includes both spaces, and in
  // the Python line further down "(s" joins the parenthesis to the parameter name.
  const auto c = lines_of(R"(raw("int x = 0; // c", lang: "c"))");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(pieces(c[0]), (std::vector<std::string>{"int#d73a49", " x ", "=#d73a49", " ", "0#b60157", "; ",
                                                     "// c#8a8a8a"}));
  // Two layers of quoting apply. The C++ raw string changes nothing; the evaluator then turns \"
  // into a quote and \\n into a backslash followed by n. The text is thus a single line of C
  // holding an escape, and the escape gets a colour of its own inside the string.
  const auto esc = lines_of(R"(raw("f(\"a\\n\");", lang: "c"))");
  ASSERT_EQ(esc.size(), 1u);
  EXPECT_EQ(pieces(esc[0]), (std::vector<std::string>{"f#4b69c6", "(", "\"a#298e0d", "\\n#1d6c76", "\"#298e0d", ");"}));
  const auto py = lines_of(R"(raw("def f(s='x'):\n  pass", lang: "Python"))");
  ASSERT_EQ(py.size(), 2u);
  EXPECT_EQ(pieces(py[0]), (std::vector<std::string>{"def#d73a49", " ", "f#4b69c6", "(s", "=#d73a49", "'x'#298e0d",
                                                      ")", ":#d73a49"}));
  // The indentation is a piece of its own, with no colour, because only the keyword after it is
  // styled.
  EXPECT_EQ(pieces(py[1]), (std::vector<std::string>{"  ", "pass#d73a49"}));
  const auto json = lines_of(R"(raw("{\"k\": 1}", lang: "json"))");
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(pieces(json[0]), (std::vector<std::string>{"{", "\"k\"#298e0d", ": ", "1#b60157", "}"}));
}

TEST(HighlightRaw, EngineMarkupAndCode) {
  // The language name is matched without regard to case, since "ZVO" and "zvo" both reach the
  // engine's own highlighter. That path makes one piece per syntax leaf and does not join equal
  // styles, so the heading gives "=", a space and "Hi" as three pieces with the same marks.
  const auto md = lines_of(R"(raw("= Hi\n*b* x\n", lang: "ZVO"))");
  // The text ends in a line feed, so a third, empty line follows the two visible ones. Numbers
  // start at 1, and every line also carries the total count.
  ASSERT_EQ(md.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(content_to<RawLineElem>(md[i])->number, static_cast<std::int64_t>(i) + 1);
    EXPECT_EQ(content_to<RawLineElem>(md[i])->count, 3);
  }
  // A leaf holding a line feed ends one line with an empty piece and starts the next with one.
  EXPECT_EQ(pieces(md[0]), (std::vector<std::string>{"=/u/b", " /u/b", "Hi/u/b", ""}));
  EXPECT_EQ(pieces(md[1]), (std::vector<std::string>{"", "*/b", "b/b", "*/b", " ", "x", ""}));
  EXPECT_EQ(content_to<RawLineElem>(md[2])->text.str(), "");
  const auto code = lines_of(R"(raw("let x = \"s\"", lang: "zvoc"))");
  ASSERT_EQ(code.size(), 1u);
  // Only the two ends are compared: the keyword must come first and the string last, whatever
  // pieces lie between them.
  EXPECT_EQ(pieces(code[0])[0], "let#d73a49");
  EXPECT_EQ(pieces(code[0]).back(), "\"s\"#298e0d");
}

TEST(HighlightRaw, PlainAndEmptyTexts) {
  // Without a language, plain text: no fill under the built-in theme.
  const auto txt = lines_of(R"(raw("a\nb"))");
  ASSERT_EQ(txt.size(), 2u);
  EXPECT_EQ(pieces(txt[1]), (std::vector<std::string>{"b"}));
  // An unknown language gives the line text itself.
  const auto unknown = lines_of(R"(raw("x y", lang: "nosuchlang"))");
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_NE(content_to<TextElem>(content_to<RawLineElem>(unknown[0])->body), nullptr);
  // The three sources take three paths: no language, a grammar, and the engine's own highlighter.
  // Each must give one empty line for empty text, which is a different case from the empty list of
  // lines below.
  for (const char* code : {R"(raw(""))", R"(raw("", lang: "c"))", R"(raw("", lang: "zvo"))"}) {
    const auto empty = lines_of(code);
    ASSERT_EQ(empty.size(), 1u) << code;
    EXPECT_EQ(content_to<RawLineElem>(empty[0])->count, 1) << code;
    EXPECT_EQ(content_to<RawLineElem>(empty[0])->text.str(), "") << code;
  }
  // An empty list of lines: none on the plain path, one of count 0 on the engine's.
  RawElem none{RawContent{CowVec<RawLine>()}, Settable<bool>(false), Settable<std::optional<Str>>()};
  EXPECT_EQ(synthesized(pack(none), StyleChain()).size(), 0u);
  none.lang.set(std::optional<Str>(Str("zvo")));
  const auto engine = synthesized(pack(none), StyleChain());
  ASSERT_EQ(engine.size(), 1u);
  EXPECT_EQ(content_to<RawLineElem>(engine[0])->count, 0);
}

// ---- arguments and files ----------------------------------------------------------------------------------

constexpr const char* kThemeFile = R"(<?xml version="1.0"?><plist version="1.0"><dict><key>settings</key><array>
<dict><key>settings</key><dict><key>foreground</key><string>#111111</string></dict></dict>
<dict><key>scope</key><string>keyword</string><key>settings</key><dict><key>foreground</key><string>#00aa00</string></dict></dict>
</array></dict></plist>)";

// Builds a grammar with a single rule that gives the letter w the chosen scope. Under the built-in
// theme "keyword" shows as #d73a49 and "comment" as #8a8a8a, so the colour of w tells a test which
// of several grammars was used.
std::string syntax_for(std::string_view ext, std::string_view scope) {
  return "name: S" + std::string(ext) + "\nfile_extensions: [" + std::string(ext) + "]\nscope: source.t\ncontexts:\n  main:\n"
         "    - match: w\n      scope: " + std::string(scope) + "\n";
}

TEST(RawArguments, ParameterListInFieldOrder) {
  // The three fields that the element fills itself are not parameters.
  const ParamList& params = RawElem::kElem.params.get();
  // The order matters as well as the names, because the list is compared as a whole and the check
  // on the docs below picks "syntaxes" by its index 4.
  std::vector<std::string> names;
  for (const ParamSpec& p : params) names.emplace_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"text", "block", "lang", "align", "syntaxes", "theme", "tab-size"}));
  EXPECT_TRUE(std::string(params[4].docs).starts_with("One or multiple additional syntax definitions to load."));
}

TEST(RawArguments, Errors) {
  // Each bad file fails at a different step: this one is no plist, "latin1" holds the byte 0xE9
  // without the bytes UTF-8 would need after it, and "dangling" includes a context that does not
  // exist. The "ok" file is valid, so an error for the list that holds it must come from its
  // second entry.
  files()["bad.tmTheme"] = "not a plist";
  files()["ok.sublime-syntax"] = syntax_for("zz", "keyword");
  files()["latin1.sublime-syntax"] = "name: \xe9\nscope: s\n";
  files()["dangling.sublime-syntax"] = "scope: source.d\ncontexts:\n  main:\n    - include: nowhere\n";
  EXPECT_EQ(error_of(R"(raw("x", tab-size: -1))"), "number must be at least zero");
  // The size is bounded on both sides, and each bound has its own message. The upper one limits
  // how many spaces a single tab can turn into.
  EXPECT_EQ(error_of(R"(raw("x", tab-size: 100000))"), "number must be at most 256");
  EXPECT_EQ(error_of(R"(raw("x", tab-size: "2"))"), "expected integer, found string");
  EXPECT_NE(error_of(R"(raw("x", align: top))").find("expected `start`, `left`, `center`, `right`, or `end`"),
            std::string::npos);
  EXPECT_EQ(error_of(R"(raw("x", theme: 1))"), "expected none or string, found integer");
  EXPECT_EQ(error_of(R"(raw("x", syntaxes: 1))"), "expected string or array, found integer");
  // Only the start is compared, because the parser's own detail follows in the parentheses.
  EXPECT_TRUE(error_of(R"(raw("x", theme: "bad.tmTheme"))").starts_with("failed to parse theme file `bad.tmTheme` ("));
  // Failures are remembered like successes.
  EXPECT_TRUE(error_of(R"(raw("x", theme: "bad.tmTheme"))").starts_with("failed to parse theme file `bad.tmTheme` ("));
  EXPECT_EQ(error_of(R"(raw("x", syntaxes: ("ok.sublime-syntax", "latin1.sublime-syntax")))"), "file is not valid utf-8");
  // The message has to name the context that could not be found, so that a user can locate the bad
  // include.
  EXPECT_NE(error_of(R"(raw("x", syntaxes: "dangling.sublime-syntax"))").find("nowhere"), std::string::npos);
  EXPECT_NE(error_of(R"(raw("x", syntaxes: "missing.sublime-syntax"))").find("file not found"), std::string::npos);
  EXPECT_EQ(error_of(R"(raw("x", theme: none))"), "ok");
  // Giving the text by name must fail, but either of two messages is accepted: one that says the
  // argument is missing or one that says it is positional.
  EXPECT_EQ(error_of(R"(raw(text: "x"))").find("missing argument: text") != std::string::npos ||
                error_of(R"(raw(text: "x"))").find("positional") != std::string::npos,
            true);
}

TEST(RawArguments, ThemeAndSyntaxFilesTakeEffect) {
  files()["t.tmTheme"] = kThemeFile;
  files()["a.sublime-syntax"] = syntax_for("zz", "keyword");
  files()["b.sublime-syntax"] = syntax_for("zz", "comment");
  files()["c.sublime-syntax"] = syntax_for("c", "comment");
  // The theme's own foreground is the reference: plain text gets no fill.
  const auto themed = lines_of(R"(raw("int x", lang: "c", theme: "t.tmTheme"))");
  // "int" is coloured under the built-in theme, but the one rule of this theme covers "keyword"
  // and does not match it. It falls back to the theme's #111111, which is also the reference, so
  // it joins " x" in a single piece without a fill.
  EXPECT_EQ(pieces(themed[0]), (std::vector<std::string>{"int x"}));
  const auto kw = lines_of(R"(raw("if x", lang: "c", theme: "t.tmTheme"))");
  EXPECT_EQ(pieces(kw[0]), (std::vector<std::string>{"if#00aa00", " x"}));
  // A user grammar adds a language; of two for one extension the later wins; a built-in
  // language stays the built-in one's.
  EXPECT_EQ(pieces(lines_of(R"(raw("w", lang: "zz", syntaxes: "a.sublime-syntax"))")[0]),
            (std::vector<std::string>{"w#d73a49"}));
  EXPECT_EQ(pieces(lines_of(R"(raw("w", lang: "zz", syntaxes: ("a.sublime-syntax", "b.sublime-syntax")))")[0]),
            (std::vector<std::string>{"w#8a8a8a"}));
  // The user grammar would have coloured w as a comment, #8a8a8a. The missing colour shows that
  // the built-in C grammar handled the text and took w for a plain name.
  EXPECT_EQ(pieces(lines_of(R"(raw("w", lang: "c", syntaxes: "c.sublime-syntax"))")[0]),
            (std::vector<std::string>{"w"}));
}

TEST(RawArguments, SetRulesFoldSyntaxesAndNoneUndoesATheme) {
  files()["t.tmTheme"] = kThemeFile;
  files()["a.sublime-syntax"] = syntax_for("zz", "keyword");
  files()["b.sublime-syntax"] = syntax_for("zz", "comment");
  // Calls the set routine directly instead of evaluating a set rule, so the test holds the styles
  // of each rule and can stack them in an order of its own.
  auto set_rule = [](std::string_view name, Value v) {
    Arguments args(Span::detached());
    args.items.push_back(ArgItem{Span::detached(), Str(name), std::move(v), Span::detached()});
    Route root;
    Engine engine{nullptr, &root};
    auto s = RawElem::kElem.routines.set(&engine, args);
    EXPECT_TRUE(s);
    return s ? *s : Styles();
  };
  const Styles outer = set_rule("syntaxes", Value::str(Str("a.sublime-syntax")));
  const Styles inner = set_rule("syntaxes", Value::str(Str("b.sublime-syntax")));
  const StyleChain base;
  // A link refers to the link it was chained from, so the middle one needs a name and must live as
  // long as the chain built on it.
  const StyleChain o = base.chain(outer);
  const StyleChain chain = o.chain(inner);
  // This property folds: the inner value is appended to the outer one and does not replace it. The
  // outer file comes first, so for an extension that both define the inner file is the later one
  // and wins, as the comment colour of w shows below.
  const CowVec<Str> folded = raw::syntaxes.get(chain);
  ASSERT_EQ(folded.size(), 2u);
  EXPECT_EQ(folded[0].str(), "a.sublime-syntax");
  EXPECT_EQ(folded[1].str(), "b.sublime-syntax");
  auto [raw, _] = unstyle(content_of(R"(raw("w", lang: "zz"))"));
  EXPECT_EQ(pieces(synthesized(raw, chain)[0]), (std::vector<std::string>{"w#8a8a8a"}));

  const Styles themed = set_rule("theme", Value::str(Str("t.tmTheme")));
  const Styles undone = set_rule("theme", Value::none());
  const StyleChain t1 = base.chain(themed);
  // A theme does not fold like the syntaxes; the innermost value replaces the outer one. An inner
  // none therefore brings back the built-in theme, and "if" changes from #00aa00 to #d73a49.
  const StyleChain t2 = t1.chain(undone);
  auto [kw, __] = unstyle(content_of(R"(raw("if", lang: "c"))"));
  EXPECT_EQ(pieces(synthesized(kw, t1)[0]), (std::vector<std::string>{"if#00aa00"}));
  EXPECT_EQ(pieces(synthesized(kw, t2)[0]), (std::vector<std::string>{"if#d73a49"}));
}

TEST(RawArguments, HostileUserGrammarKeepsEveryLine) {
  // The pattern can divide a run of a's into ones and twos in a number of ways that grows
  // exponentially with its length, and the b after the run makes every one of them fail. Plain
  // backtracking would not finish in useful time.
  files()["slow.sublime-syntax"] =
      "name: slow\nfile_extensions: [slow]\nscope: source.slow\ncontexts:\n  main:\n    - match: '(a|aa)+$'\n"
      "      scope: keyword\n";
  const auto lines = lines_of(R"(raw("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab\nok", lang: "slow", syntaxes: "slow.sublime-syntax"))");
  // The first line must come out whole and without a colour, and the line after it must not be
  // lost.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(pieces(lines[0]), (std::vector<std::string>{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"}));
  EXPECT_EQ(pieces(lines[1]), (std::vector<std::string>{"ok"}));
}

// ---- show ------------------------------------------------------------------------------------------------

TEST(RawShow, LinesJoinedAndBlocksAligned) {
  auto [raw, styles] = unstyle(content_of(R"(raw("a\nb", block: true, align: center))"));
  const StyleChain chain = StyleChain().chain(styles);
  const auto* synth = content_capability<SynthesizeCapability>(raw);
  // Showing reads the lines that synthesis stored in the element, so this call has to come before
  // show.
  ASSERT_TRUE(synth->synthesize(nullptr, raw, chain));
  const auto* show = content_capability<ShowCapability>(raw);
  auto shown = show->show(nullptr, raw, chain);
  ASSERT_TRUE(shown);
  EXPECT_EQ(content_element_name(*shown), "block");
  auto [inline_raw, s2] = unstyle(content_of(R"(raw("a\nb\nc"))"));
  // The capability belongs to the element type, not to one element, so the pointer taken from the
  // first element also serves this one.
  ASSERT_TRUE(synth->synthesize(nullptr, inline_raw, StyleChain()));
  auto seq = show->show(nullptr, inline_raw, StyleChain());
  ASSERT_TRUE(seq);
  const auto* children = content_to<SequenceElem>(*seq);
  ASSERT_NE(children, nullptr);
  // Three lines with a break between neighbours make 3 + 2 = 5 children; the breaks are at the odd
  // indices, and none follows the last line.
  ASSERT_EQ(children->children.size(), 5u);
  EXPECT_EQ(content_element_name(children->children[1]), "linebreak");
  // Zero lines show as empty content; a block of zero lines as an empty block.
  RawElem none{RawContent{CowVec<RawLine>()}, Settable<bool>(true), Settable<std::optional<Str>>()};
  Content empty = pack(none);
  ASSERT_TRUE(synth->synthesize(nullptr, empty, StyleChain()));
  EXPECT_EQ(content_element_name(*show->show(nullptr, empty, StyleChain())), "block");
  // Plain text of a raw element and of its lines.
  std::string plain;
  content_capability<PlainTextCapability>(inline_raw)->plain_text(*inline_raw.record(), plain);
  EXPECT_EQ(plain, "a\nb\nc");
  // The string is emptied first, so that the next check sees the text of the one line alone.
  plain.clear();
  const Content& line = (*content_to<RawElem>(inline_raw)->lines.get())[1];
  content_capability<PlainTextCapability>(line)->plain_text(*line.record(), plain);
  EXPECT_EQ(plain, "b");
  const auto fields = content_fields(inline_raw);
  // The lines are listed because synthesis has filled them above, while "syntaxes-data" must stay
  // out of the fields a user can see.
  EXPECT_NE(fields.get("lines"), nullptr);
  EXPECT_EQ(fields.get("syntaxes-data"), nullptr);
}

}  // namespace
}  // namespace zarvo
