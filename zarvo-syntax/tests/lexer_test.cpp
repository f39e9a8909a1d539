/*
 * Runs the lexer in its markup, code and math modes and compares the tokens with expected text.
 * Most checks are table rows: a LexCase goes through joined, which puts the output of lex_all on
 * one line, and that line must match the row. The tests after the tables drive a Lexer by hand to
 * check what the tables do not show, such as cursor positions, the newline flag and progress on
 * broken UTF-8. The last two cover link_prefix and split_lines, which work on plain text.
 */
#include <gtest/gtest.h>

#include "test_util.h"
#include "zarvo/syntax/lexer.h"

namespace zarvo::syntax {
namespace {

using testing::lex_all;

// One table row. The views point at string literals, which live as long as the program, so rows
// can be copied freely into the test registry.
struct LexCase {
  LexMode mode;
  std::string_view input;
  std::string_view tokens;  // joined by single spaces
};

std::string joined(std::string_view input, LexMode mode) {
  std::string out;
  for (const std::string& token : lex_all(input, mode)) {
    // Puts the separator before each token but the first, so the line has no space at its end and
    // an empty input gives an empty string.
    if (!out.empty()) out += ' ';
    out += token;
  }
  return out;
}

class LexTable : public ::testing::TestWithParam<LexCase> {};

// Runs once for each row of the three suites below. The input is printed on failure because the
// generated test name does not show it.
TEST_P(LexTable, TokensAndMessages) {
  const LexCase& c = GetParam();
  EXPECT_EQ(joined(c.input, c.mode), c.tokens) << "input: " << c.input;
}

constexpr LexMode M = LexMode::Markup;
constexpr LexMode C = LexMode::Code;
constexpr LexMode X = LexMode::Math;

INSTANTIATE_TEST_SUITE_P(Markup, LexTable, ::testing::Values(
    LexCase{M, "a  b", R"~(Text("a") Space("  ") Text("b"))~"},
    LexCase{M, "a b", R"~(Text("a b"))~"},
    LexCase{M, "a b ", R"~(Text("a b") Space(" "))~"},
    LexCase{M, "a\n\nb", R"~(Text("a") Parbreak("\n\n") Text("b"))~"},
    LexCase{M, "a\r\n\r\nb", R"~(Text("a") Parbreak("\r\n\r\n") Text("b"))~"},
    LexCase{M, "a\r\nb", R"~(Text("a") Space("\r\n") Text("b"))~"},
    LexCase{M, "- a", R"~(ListMarker("-") Space(" ") Text("a"))~"},
    LexCase{M, "-1", R"~(Shorthand("-") Text("1"))~"},
    LexCase{M, "---", R"~(Shorthand("---"))~"},
    LexCase{M, "--", R"~(Shorthand("--"))~"},
    LexCase{M, "-?", R"~(Shorthand("-?"))~"},
    LexCase{M, "...", R"~(Shorthand("..."))~"},
    LexCase{M, "1. item", R"~(EnumMarker("1.") Space(" ") Text("item"))~"},
    LexCase{M, "1.5", R"~(Text("1.5"))~"},
    LexCase{M, "1.x", R"~(Text("1.x"))~"},
    LexCase{M, "123456789012345678901. x", R"~(Text("123456789012345678901. x"))~"},
    LexCase{M, "+ a", R"~(EnumMarker("+") Space(" ") Text("a"))~"},
    LexCase{M, "/ a", R"~(TermMarker("/") Space(" ") Text("a"))~"},
    LexCase{M, "== x", R"~(HeadingMarker("==") Space(" ") Text("x"))~"},
    LexCase{M, "==x", R"~(Text("==x"))~"},
    LexCase{M, "a*b", R"~(Text("a") Text("*b"))~"},
    LexCase{M, "*a*", R"~(Star("*") Text("a") Star("*"))~"},
    LexCase{M, "\u4E2D*\u6587", "Text(\"\u4E2D\") Star(\"*\") Text(\"\u6587\")"},
    LexCase{M, "a_b c", R"~(Text("a") Text("_b c"))~"},
    LexCase{M, "\\u{1F600}", R"~(Escape("\\u{1F600}"))~"},
    LexCase{M, "\\u{D800}", R"~(Error("invalid Unicode codepoint: D800", "\\u{D800}"))~"},
    LexCase{M, "\\u{41", R"~(Error("unclosed Unicode escape sequence", "\\u{41"))~"},
    LexCase{M, "\\u{}", R"~(Error("invalid Unicode codepoint: ", "\\u{}"))~"},
    LexCase{M, "a\\\nb", R"~(Text("a") Linebreak("\\") Space("\n") Text("b"))~"},
    LexCase{M, "\\#", R"~(Escape("\\#"))~"},
    LexCase{M, "`a`", R"~(RawDelim("`") Text("a") RawDelim("`"))~"},
    LexCase{M, "``", R"~(RawDelim("`") RawDelim("`"))~"},
    LexCase{M, "```a", R"~(Error("unclosed raw text", "```a"))~"},
    LexCase{M, "`a\nb`", R"~(RawDelim("`") Text("a") RawTrimmed("\n") Text("b") RawDelim("`"))~"},
    LexCase{M, "```py\n  x\n  y\n  ```",
            R"~(RawDelim("```") RawLang("py") RawTrimmed("\n  ") Text("x") RawTrimmed("\n  ") Text("y") RawTrimmed("\n  ") RawDelim("```"))~"},
    LexCase{M, "```py\n  x\n  y\n```",
            R"~(RawDelim("```") RawLang("py") RawTrimmed("\n") Text("  x") RawTrimmed("\n") Text("  y") RawTrimmed("\n") RawDelim("```"))~"},
    LexCase{M, "``` a ```", R"~(RawDelim("```") RawTrimmed(" ") Text("a ") RawDelim("```"))~"},
    LexCase{M, "```js x```", R"~(RawDelim("```") RawLang("js") RawTrimmed(" ") Text("x") RawDelim("```"))~"},
    LexCase{M, "``` `a` ```", R"~(RawDelim("```") RawTrimmed(" ") Text("`a`") RawTrimmed(" ") RawDelim("```"))~"},
    LexCase{M, "`a``", R"~(RawDelim("`") Text("a") RawDelim("`") Error("unclosed raw text", "`"))~"},
    LexCase{M, "https://a.org/x_(y).", R"~(Link("https://a.org/x_(y)") Text("."))~"},
    LexCase{M, "http://a.org/x)", R"~(Link("http://a.org/x") Text(")"))~"},
    LexCase{M, "http://a.org/x(y",
            R"~(Error("automatic links cannot contain unbalanced brackets, use the `link` function instead", "http://a.org/x(y"))~"},
    LexCase{M, "hello", R"~(Text("hello"))~"},
    LexCase{M, "@sec:intro.", R"~(RefMarker("@sec:intro") Text("."))~"},
    LexCase{M, "a@b", R"~(Text("a") RefMarker("@b"))~"},
    LexCase{M, "a@ b", R"~(Text("a@ b"))~"},
    LexCase{M, "<a-b.c>", R"~(Label("<a-b.c>"))~"},
    LexCase{M, "<a", R"~(Error("unclosed label", "<a"))~"},
    LexCase{M, "< a", R"~(Text("< a"))~"},
    LexCase{M, "<", R"~(Text("<"))~"},
    LexCase{M, "/* a /* b */ c */", R"~(BlockComment("/* a /* b */ c */"))~"},
    LexCase{M, "/*/ x */", R"~(BlockComment("/*/ x */"))~"},
    LexCase{M, "/* open", R"~(BlockComment("/* open"))~"},
    LexCase{M, "*/", R"~(Error("unexpected end of block comment", "*/"))~"},
    LexCase{M, "// c\nx", R"~(LineComment("// c") Space("\n") Text("x"))~"},
    LexCase{M, "a/b", R"~(Text("a/b"))~"},
    LexCase{M, "'q' \"d\"", R"~(SmartQuote("'") Text("q") SmartQuote("'") Space(" ") SmartQuote("\"") Text("d") SmartQuote("\""))~"},
    LexCase{M, "#x $y$ [z] : ~", R"~(Hash("#") Text("x") Space(" ") Dollar("$") Text("y") Dollar("$") Space(" ") LeftBracket("[") Text("z") RightBracket("]") Space(" ") Colon(":") Space(" ") Shorthand("~"))~"},
    LexCase{M, "x-", R"~(Text("x-"))~"},
    LexCase{M, "ah", R"(Text("ah"))"}));

// Context decides several tokens. After a dot, let is an identifier, but after two dots it is the
// keyword. "1..3" is a range of two Ints, "1." is a Float and "1.foo" is an Int followed by a
// field. 9223372036854775807 is the largest signed 64-bit value and stays an Int; one more becomes
// a Float. "a<b>" holds a label, while a space after the sign makes it a comparison. The minus
// sign U+2212 works like the ASCII hyphen, so with an equals sign it gives HyphEq.
INSTANTIATE_TEST_SUITE_P(Code, LexTable, ::testing::Values(
    LexCase{C, "x.let", R"~(Ident("x") Dot(".") Ident("let"))~"},
    LexCase{C, "1..3", R"~(Int("1") Dots("..") Int("3"))~"},
    LexCase{C, "..let", R"~(Dots("..") Let("let"))~"},
    LexCase{C, "@none", R"~(Error("the character `@` is not valid in code", "@") Ident("none"))~"},
    LexCase{C, "0xFF", R"~(Int("0xFF"))~"},
    LexCase{C, "0b102", R"~(Error("invalid binary number: 0b102", "0b102"))~"},
    LexCase{C, "0o17", R"~(Int("0o17"))~"},
    LexCase{C, "0x", R"~(Error("invalid hexadecimal number: 0x", "0x"))~"},
    LexCase{C, "12pt 1.5em 50% 90deg 2fr",
            R"~(Numeric("12pt") Space(" ") Numeric("1.5em") Space(" ") Numeric("50%") Space(" ") Numeric("90deg") Space(" ") Numeric("2fr"))~"},
    LexCase{C, "1em", R"~(Numeric("1em"))~"},
    LexCase{C, "3px", R"~(Error("invalid number suffix: px", "3px"))~"},
    LexCase{C, "1e", R"~(Error("invalid number: 1e", "1e"))~"},
    LexCase{C, "1e5 2E-3", R"~(Float("1e5") Space(" ") Float("2E-3"))~"},
    LexCase{C, "9223372036854775807", R"~(Int("9223372036854775807"))~"},
    LexCase{C, "9223372036854775808", R"~(Float("9223372036854775808"))~"},
    LexCase{C, ".5", R"~(Float(".5"))~"},
    LexCase{C, "1.foo", R"~(Int("1") Dot(".") Ident("foo"))~"},
    LexCase{C, "1.", R"~(Float("1."))~"},
    LexCase{C, "0b2x", R"~(Error("invalid binary number: 0b2", "0b2x"))~"},
    LexCase{C, "a<b>", R"~(Ident("a") Label("<b>"))~"},
    LexCase{C, "a<b", R"~(Ident("a") Error("unclosed label", "<b"))~"},
    LexCase{C, "a < b", R"~(Ident("a") Space(" ") Lt("<") Space(" ") Ident("b"))~"},
    LexCase{C, "#", R"~(Error("the character `#` is not valid in code", "#"))~"},
    LexCase{C, "?", R"~(Error("the character `?` is not valid in code", "?"))~"},
    LexCase{C, "!", R"~(Error("the character `!` is not valid in code", "!"))~"},
    LexCase{C, "\"a\\\"b\"", R"~(Str("\"a\\\"b\""))~"},
    LexCase{C, "\"a\\\\\"", R"~(Str("\"a\\\\\""))~"},
    LexCase{C, "\"open", R"~(Error("unclosed string", "\"open"))~"},
    LexCase{C, "a-b _ _x", R"~(Ident("a-b") Space(" ") Underscore("_") Space(" ") Ident("_x"))~"},
    LexCase{C, "x\u2212=1", R"~(Ident("x") HyphEq("−=") Int("1"))~"},
    LexCase{C, "+= -= *= /= == != <= >= => = + - * /",
            R"~(PlusEq("+=") Space(" ") HyphEq("-=") Space(" ") StarEq("*=") Space(" ") SlashEq("/=") Space(" ") EqEq("==") Space(" ") ExclEq("!=") Space(" ") LtEq("<=") Space(" ") GtEq(">=") Space(" ") Arrow("=>") Space(" ") Eq("=") Space(" ") Plus("+") Space(" ") Minus("-") Space(" ") Star("*") Space(" ") Slash("/"))~"},
    LexCase{C, "true false none auto not and or in as",
            R"~(Bool("true") Space(" ") Bool("false") Space(" ") None("none") Space(" ") Auto("auto") Space(" ") Not("not") Space(" ") And("and") Space(" ") Or("or") Space(" ") In("in") Space(" ") As("as"))~"},
    LexCase{C, "x\n\ny", R"~(Ident("x") Space("\n\n") Ident("y"))~"},
    LexCase{C, "`r`", R"(RawDelim("`") Text("r") RawDelim("`"))"}));

// A single letter is Text and two or more are a MathIdent; a letter with a combining accent also
// counts as an identifier. The longest shorthand wins, so "<==>" is not cut after "<=". A number
// takes its dot only if digits follow, so "12." gives two tokens. Grapheme clusters stay whole, as
// the struck equals sign and the joined emoji show. A blank line is a plain Space here, not a
// Parbreak as in markup.
INSTANTIATE_TEST_SUITE_P(Math, LexTable, ::testing::Values(
    LexCase{X, "<==>", R"~(Shorthand("<==>"))~"},
    LexCase{X, "<=", R"~(Shorthand("<="))~"},
    LexCase{X, "<", R"~(Text("<"))~"},
    LexCase{X, "-", R"~(Shorthand("-"))~"},
    LexCase{X, "->>", R"~(Shorthand("->>"))~"},
    LexCase{X, "-->", R"~(Shorthand("-->"))~"},
    LexCase{X, "[|x|]", R"~(Shorthand("[|") Text("x") Shorthand("|]"))~"},
    LexCase{X, "abc", R"~(MathIdent("abc"))~"},
    LexCase{X, "a", R"~(Text("a"))~"},
    LexCase{X, "a_b", R"~(Text("a") Underscore("_") Text("b"))~"},
    LexCase{X, "12.5", R"~(Text("12.5"))~"},
    LexCase{X, "12.", R"~(Text("12") Text("."))~"},
    LexCase{X, "=\u0338", "Text(\"=\u0338\")"},
    LexCase{X, "e\u0301", "MathIdent(\"e\u0301\")"},
    LexCase{X, "\U0001F468\u200D\U0001F469", "Text(\"\U0001F468\u200D\U0001F469\")"},
    LexCase{X, "x' ^ & # $ / * \u221A",
            "Text(\"x\") Prime(\"'\") Space(\" \") Hat(\"^\") Space(\" \") MathAlignPoint(\"&\") Space(\" \") Hash(\"#\") Space(\" \") Dollar(\"$\") Space(\" \") Slash(\"/\") Space(\" \") Shorthand(\"*\") Space(\" \") Root(\"\u221A\")"},
    LexCase{X, "\"s\" \\$", R"~(Str("\"s\"") Space(" ") Escape("\\$"))~"},
    LexCase{X, "x\n\ny", R"(Text("x") Space("\n\n") Text("y"))"}));

TEST(Lexer, JumpStaysOnCharacterBoundaries) {
  std::string text = "a\u00E9b";  // é is two bytes
  Lexer lexer(text, LexMode::Markup);
  // The bytes are a at 0, é at 1 and 2, b at 3. A jump to 2 would split é, so the cursor goes back
  // to 1; a jump past the end stops at the size, 4.
  lexer.jump(2);  // inside é
  EXPECT_EQ(lexer.cursor(), 1u);
  lexer.jump(100);
  EXPECT_EQ(lexer.cursor(), text.size());
}

TEST(Lexer, NewlineFlagAndPendingMessage) {
  Lexer lexer("x \n y", LexMode::Code);
  EXPECT_EQ(lexer.next(), SyntaxKind::Ident);
  // The flag describes the token just read, not the whole input so far: it is false after x and
  // true after the space that holds the line break.
  EXPECT_FALSE(lexer.newline());
  EXPECT_EQ(lexer.next(), SyntaxKind::Space);
  EXPECT_TRUE(lexer.newline());

  Lexer bad("? x", LexMode::Code);
  EXPECT_EQ(bad.next(), SyntaxKind::Error);
  EXPECT_EQ(bad.next(), SyntaxKind::Space);
  EXPECT_EQ(bad.take_error(), "");  // a new token discards an untaken message
}

TEST(Lexer, MalformedUtf8NeverStallsTheCursor) {
  // Covers stray continuation bytes, sequences cut off at the end, a byte that UTF-8 does not use,
  // and a lone lead byte inside raw text.
  const std::string inputs[] = {"a\x80\x80 b", "\xE2\x82", "\xF0\x9F\x98", "x\xFFy", "`\xC3`"};
  for (LexMode mode : {LexMode::Markup, LexMode::Code, LexMode::Math}) {
    for (const std::string& input : inputs) {
      Lexer lexer(input, mode);
      std::size_t last = 0;
      // The cap of 100 steps ends the loop even if the cursor stands still. The longest input has
      // 5 bytes, so a lexer that moves on reaches the end well before it.
      for (int i = 0; i < 100 && lexer.next() != SyntaxKind::Eof; ++i) {
        // A step that leaves the lexer in raw mode is exempt from the progress check. It does not
        // update last either, so the next checked step is compared with the position before the
        // raw text.
        if (lexer.mode() == LexMode::Raw) continue;
        ASSERT_GT(lexer.cursor(), last) << input;
        last = lexer.cursor();
      }
      // Holds for the raw steps skipped above as well: whatever the mode, all bytes must be
      // consumed by the end.
      EXPECT_EQ(lexer.cursor(), input.size());
    }
  }
}

TEST(LinkPrefix, BracketsAndTrailingPunctuation) {
  struct Case {
    std::string_view text;
    std::size_t len;
    bool balanced;
  };
  // Trailing punctuation is not part of a link, so the 12 bytes of "a.org/x_(y)." give 11, and
  // "x!?," gives 1. A closing bracket with no partner ends the link before it, which gives 5 for
  // "a.org)". A bracket still open at the end of the text makes the link unbalanced but keeps it
  // in the length. A character that links do not allow, such as é, ends it at once.
  for (const Case& c : {Case{"a.org/x_(y).", 11, true}, Case{"a.org)", 5, true}, Case{"a(b", 3, false},
                        Case{"a(]", 2, true}, Case{"x!?,", 1, true}, Case{"é", 0, true}, Case{"", 0, true}}) {
    LinkPrefix p = link_prefix(c.text);
    EXPECT_EQ(p.len, c.len) << c.text;
    EXPECT_EQ(p.balanced, c.balanced) << c.text;
  }
}

TEST(SplitLines, AllNewlineCharacters) {
  auto lines = split_lines("a\r\nb\rc\nd\u2028e\u0085f\x0B\x0Cg\n");
  // CR LF is one break, but VT and FF are two, which gives the empty line between f and g. The
  // break at the end opens one more empty line, and an empty text still has one line.
  std::vector<std::string_view> expected = {"a", "b", "c", "d", "e", "f", "", "g", ""};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(split_lines(""), std::vector<std::string_view>{""});
}

}  // namespace
}  // namespace zarvo::syntax
