/*
 * Checks grammars, line highlighting, YAML reading and themes, mostly by comparing a line's pieces
 * and their scopes with expected ones. A highlighter carries its open contexts from one line to
 * the next, so the calls within a test depend on their order. Helpers build highlighters from
 * built-in or inline grammars, usually with one shared empty theme. A syntax set built in a test
 * has to stay alive as long as the highlighter made from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "syntax_definition.h"
#include "yaml_tree.h"
#include "zarvo/highlight/highlight.h"

namespace zarvo::highlight {
namespace {

using Pieces = std::vector<std::pair<std::string, std::string>>;  // (text, innermost scope)

// A failed line is reported but does not end the test; the empty result then makes the caller's
// comparison fail as well. Since the call advances `h`, scoping the same line twice can give
// different pieces.
Pieces scoped(LineHighlighter& h, std::string_view line) {
  auto r = h.scope_line(line);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  Pieces out;
  if (!r) return out;
  for (const ScopedRegion& p : *r) out.emplace_back(std::string(p.text), p.scopes.back());
  return out;
}

const Theme& empty_theme() {
  // Being static, the theme outlives the helpers that return a highlighter built on it.
  static const Theme t;
  return t;
}

// The token has to name a built-in grammar, because the expectation does not stop the function
// before `s` is dereferenced.
LineHighlighter builtin_highlighter(std::string_view token) {
  const SyntaxDefinition* s = SyntaxSet::builtin().find_by_token(token);
  EXPECT_NE(s, nullptr) << token;
  return LineHighlighter(SyntaxSet::builtin(), *s, empty_theme());
}

// `keep` hands the set to the caller, since the highlighter is built from references into it.
// Declare `keep` before the highlighter so that it is destroyed after it. A grammar that does not
// parse gives null, which callers have to test for.
std::unique_ptr<LineHighlighter> user_highlighter_for_tests(std::shared_ptr<const SyntaxSet>& keep, std::string_view yaml) {
  auto s = parse_syntax_definition(yaml);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error());
  if (!s) return nullptr;
  SyntaxSetBuilder b;
  b.add(*s);
  keep = std::move(b).build();
  return std::make_unique<LineHighlighter>(*keep, *keep->syntaxes()[0], empty_theme());
}

TEST(BuiltinGrammars, PlainTextFirstAndEveryReferenceAndPatternValid) {
  const SyntaxSet& set = SyntaxSet::builtin();
  ASSERT_FALSE(set.syntaxes().empty());
  EXPECT_EQ(syntax_name(*set.syntaxes()[0]), "Plain Text");
  EXPECT_EQ(syntax_extensions(*set.syntaxes()[0]), std::vector<std::string>{"txt"});
  // The hand-written grammars: every reference resolves. (Those packed from the collection
  // may name languages the set lacks; such includes add nothing.)
  SyntaxSetBuilder own;
  for (const SyntaxRef& s : set.syntaxes())
    if (!s->loader) own.add(s);
  // Passing the full set as the base lets a hand-written grammar refer to any built-in one, not
  // just to those added to `own`.
  EXPECT_EQ(unresolved_reference(*std::move(own).build(&set)), std::nullopt);
  for (const SyntaxRef& s : set.syntaxes()) {
    if (s->loader) continue;  // the collection's patterns are checked when used (an invalid one never matches)
    for (const Context& ctx : s->contexts)
      for (const Rule& rule : ctx.rules)
        if (const MatchRule* m = std::get_if<MatchRule>(&rule.v)) {
          // A pattern that refers to its pushing match is checked with empty group texts.
          const Regex filled(m->regex->with_groups(std::vector<std::string>(10)));
          // An empty string from `check` means that the pattern is valid.
          EXPECT_EQ(m->regex->refers_back() ? filled.check() : m->regex->check(), "") << s->name;
        }
  }
}

TEST(BuiltinGrammars, LookupByExtensionThenNameIgnoringCase) {
  const SyntaxSet& set = SyntaxSet::builtin();
  ASSERT_NE(set.find_by_token("PY"), nullptr);
  EXPECT_EQ(syntax_name(*set.find_by_token("PY")), "Python");
  EXPECT_EQ(syntax_name(*set.find_by_token("python")), "Python");
  EXPECT_EQ(syntax_name(*set.find_by_token("rs")), "Rust");
  EXPECT_EQ(syntax_name(*set.find_by_token("txt")), "Plain Text");
  // An unknown token gives null rather than falling back to plain text.
  EXPECT_EQ(set.find_by_token("no-such-language"), nullptr);
}

// The innermost scopes of the pieces of each line, highlighted in order with one highlighter.
std::vector<Pieces> scoped_lines(LineHighlighter& h, const std::vector<std::string>& lines) {
  std::vector<Pieces> out;
  for (const std::string& line : lines) out.push_back(scoped(h, line));
  return out;
}

// Whether a piece with the text has the scope anywhere in its stack.
bool piece_has_scope(LineHighlighter& h, std::string_view line, std::string_view text, std::string_view scope) {
  // The text only has to occur within a piece, and the scope may sit at any depth, unlike in
  // `scoped`, which shows the innermost scope. A line that fails counts as not found.
  auto r = h.scope_line(line);
  if (!r) return false;
  for (const ScopedRegion& p : *r)
    if (p.text.find(text) != std::string_view::npos)
      for (const std::string& s : p.scopes)
        if (s == scope) return true;
  return false;
}

TEST(BuiltinGrammars, TheCollectionsLanguagesJoinTheHandWrittenOnes) {
  const SyntaxSet& set = SyntaxSet::builtin();
  // This is an exact count, so adding or removing a built-in grammar means changing it here.
  EXPECT_EQ(set.syntaxes().size(), 189u);
  // Hand-written grammars keep their languages; the collection adds others, found by their
  // extensions and by their other names.
  EXPECT_EQ(syntax_name(*set.find_by_token("js")), "JavaScript");
  // A null loader marks a hand-written grammar, which shows that the collection did not take over
  // this token.
  EXPECT_EQ(set.find_by_token("js")->loader, nullptr);
  struct Case {
    const char* token;
    const char* name;
    // These lines set up the state that `line` needs. The Elixir case first opens a heredoc, so
    // that "  inside" starts within the string.
    std::vector<std::string> lines;  // highlighted in order
    const char* line;                // then this one
    const char* text;
    const char* scope;               // in the stack of the piece holding `text`
  };
  const Case cases[] = {
      {"ex", "Elixir", {"x = \"\"\""}, "  inside", "inside", "string.quoted.double.heredoc.elixir"},
      {"ps1", "PowerShell", {}, "# note", "note", "comment.line.powershell"},
      {"clj", "Clojure", {}, "(defn f [x] x) ; note", "note", "comment.line.semicolon.clojure"},
      // A grammar of the collection embedding a hand-written one by its scope.
      {"erb", "ERB", {}, "<p>x</p>", "p", "entity.name.tag.xml"},
  };
  // Every grammar of the collection reads and highlights.
  for (const SyntaxRef& s : set.syntaxes()) {
    // Each grammar gets its own highlighter, so a context left open by one cannot affect the next.
    // Only success is checked, as the scopes differ by language.
    LineHighlighter h(set, *s, empty_theme());
    EXPECT_TRUE(h.scope_line("x = (1, \"a\") // b")) << s->name;
  }
  for (const Case& c : cases) {
    const SyntaxDefinition* syntax = set.find_by_token(c.token);
    ASSERT_NE(syntax, nullptr) << c.token;
    EXPECT_EQ(syntax_name(*syntax), c.name);
    LineHighlighter h(set, *syntax, empty_theme());
    for (const std::string& line : c.lines) ASSERT_TRUE(h.scope_line(line)) << c.token;
    EXPECT_TRUE(piece_has_scope(h, c.line, c.text, c.scope)) << c.token;
  }
}

TEST(TextMateGrammars, RulesBecomeContexts) {
  // begin/end with a back reference, begin/while, a repository entry of its own inside a
  // rule, $self, an end pattern applied last, and captures of begin and end.
  const std::string grammar = R"json({
    "scopeName": "source.tm", "displayName": "TM", "fileTypes": ["tm"],
    "patterns": [{"include": "#heredoc"}, {"include": "#quote"}, {"include": "#group"}, {"include": "#late"},
                 {"match": "\\d+", "name": "constant.numeric.tm"}],
    "repository": {
      "heredoc": {"begin": "<<(\\w+)", "end": "^\\1$", "name": "string.heredoc.tm",
                  "beginCaptures": {"1": {"name": "entity.name.tag.tm"}}},
      "quote": {"begin": "^>", "while": "^>", "name": "markup.quote.tm"},
      "group": {"begin": "\\(", "end": "\\)", "name": "meta.group.tm", "patterns": [{"include": "$self"}]},
      "late": {"begin": "\\[", "end": "\\]", "applyEndPatternLast": 1, "name": "meta.late.tm",
               "patterns": [{"include": "#inner"}],
               "repository": {"inner": {"match": "\\]\\]", "name": "constant.character.escape.tm"}}}
    }
  })json";
  // With `CheckRegexes::Yes`, a pattern that does not compile is an error at parse time, which the
  // last expectation of this test relies on.
  auto parsed = parse_textmate_grammar(grammar, CheckRegexes::Yes);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(syntax_name(**parsed), "TM");
  EXPECT_EQ(syntax_extensions(**parsed), std::vector<std::string>{"tm"});
  SyntaxSetBuilder b;
  b.add(*parsed);
  auto set = std::move(b).build();
  LineHighlighter h(*set, *set->syntaxes()[0], empty_theme());
  // The begin pattern captures "END", so the end pattern becomes `^END$`. "END." does not match it
  // and stays in the string, "END" closes it, and "7" is a number again because the outer patterns
  // are back in force.
  EXPECT_EQ(scoped_lines(h, {"x <<END", "END.", "END", "7"}),
            (std::vector<Pieces>{{{"x ", "source.tm"}, {"<<", "string.heredoc.tm"}, {"END", "entity.name.tag.tm"}},
                                 {{"END.", "string.heredoc.tm"}},
                                 {{"END", "string.heredoc.tm"}},
                                 {{"7", "constant.numeric.tm"}}}));
  // The while pattern is tried at the start of each following line. "c" does not match it, so the
  // quote ends before that line is scoped.
  EXPECT_EQ(scoped_lines(h, {"> a", "> b", "c"}),
            (std::vector<Pieces>{{{"> a", "markup.quote.tm"}},
                                 {{"> b", "markup.quote.tm"}},
                                 {{"c", "source.tm"}}}));
  // `$self` brings the top-level patterns into the group, so the digit between the parentheses is
  // still scoped as a number.
  EXPECT_EQ(scoped(h, "(1)"), (Pieces{{"(", "meta.group.tm"}, {"1", "constant.numeric.tm"}, {")", "meta.group.tm"}}));
  // At index 2 both the end pattern `\]` and the inner `\]\]` match. Since the end pattern is
  // applied last, "]]" becomes an escape and the group stays open until the final bracket.
  EXPECT_EQ(scoped(h, "[a]]b]"),
            (Pieces{{"[a", "meta.late.tm"}, {"]]", "constant.character.escape.tm"}, {"b]", "meta.late.tm"}}));
  // What is not a grammar is an error, not a crash.
  EXPECT_FALSE(parse_textmate_grammar("{\"patterns\": []}", CheckRegexes::Yes));
  // This grammar has its scope name, so the unclosed group in the pattern is what has to be
  // rejected.
  EXPECT_FALSE(parse_textmate_grammar("{\"scopeName\": \"s\", \"patterns\": [{\"match\": \"(\"}]}", CheckRegexes::Yes));
}

TEST(SyntaxSetLookup, LaterDefinitionWinsAndExtensionBeatsName) {
  // `a` and `b` share the extension "x", while the extension of `c` equals the name of `a`. One
  // lookup thus tests the order of definitions and the other tests extension against name.
  auto a = parse_syntax_definition("name: A\nscope: source.a\nfile_extensions: [x]\ncontexts:\n  main: []\n");
  auto b = parse_syntax_definition("name: B\nscope: source.b\nfile_extensions: [x]\ncontexts:\n  main: []\n");
  auto c = parse_syntax_definition("name: x2\nscope: source.c\nfile_extensions: [A]\ncontexts:\n  main: []\n");
  ASSERT_TRUE(a && b && c);
  SyntaxSetBuilder builder;
  builder.add(*a);
  builder.add(*b);
  builder.add(*c);
  auto set = std::move(builder).build();
  // Both `a` and `b` claim this extension; `b` was added later and wins. The upper-case token also
  // shows that case is ignored.
  EXPECT_EQ(syntax_name(*set->find_by_token("X")), "B");
  EXPECT_EQ(syntax_name(*set->find_by_token("a")), "x2");  // the extension "A" before the name "A"
}

TEST(Highlighting, CGolden) {
  auto h = builtin_highlighter("c");
  // Neighbouring characters with the same scopes form one piece, as ") { " does. The space after
  // "int" stands alone because the text on either side has other scopes.
  EXPECT_EQ(scoped(h, "int f(void) { return 0x1F; } // done"),
            (Pieces{{"int", "storage.type.c"},
                    {" ", "source.c"},
                    {"f", "entity.name.function.c"},
                    {"(", "source.c"},
                    {"void", "storage.type.c"},
                    {") { ", "source.c"},
                    {"return", "keyword.control.c"},
                    {" ", "source.c"},
                    {"0x1F", "constant.numeric.c"},
                    {";", "punctuation.separator.c"},
                    {" } ", "source.c"},
                    {"//", "punctuation.definition.comment.c"},
                    {" done", "comment.line.double-slash.c"}}));
  // A block comment runs on into the next line; the line comment ended with its line.
  EXPECT_EQ(scoped(h, "/* a"), (Pieces{{"/*", "punctuation.definition.comment.c"}, {" a", "comment.block.c"}}));
  // Nothing in this line opens a comment; "b " is scoped as one only because the previous call
  // left the block comment open. Once it closes, " x" is back at the base scope.
  EXPECT_EQ(scoped(h, "b */ x"), (Pieces{{"b ", "comment.block.c"},
                                         {"*/", "punctuation.definition.comment.c"},
                                         {" x", "source.c"}}));
  // The space has the directive's own meta scope as its innermost one, which shows that the
  // include context covers the text between its tokens. The angle brackets belong to the same
  // piece as the file name.
  EXPECT_EQ(scoped(h, "#include <stdio.h>"),
            (Pieces{{"#", "punctuation.definition.directive.c"},
                    {"include", "keyword.control.import.c"},
                    {" ", "meta.preprocessor.include.c"},
                    {"<stdio.h>", "string.quoted.other.lt-gt.include.c"}}));
}

TEST(Highlighting, PythonGoldenAcrossLines) {
  auto h = builtin_highlighter("py");
  EXPECT_EQ(scoped(h, "def go(x):  # c"),
            (Pieces{{"def", "storage.type.function.python"},
                    {" ", "source.python"},
                    {"go", "entity.name.function.python"},
                    {"(x)", "source.python"},
                    {":", "keyword.operator.python"},
                    {"  ", "source.python"},
                    {"#", "punctuation.definition.comment.python"},
                    {" c", "comment.line.number-sign.python"}}));
  // The escape in the source line is a backslash and an "n", two characters and not a line break.
  // The triple-quoted string is left open on purpose for the next call.
  EXPECT_EQ(scoped(h, "s = \"\"\"a\\n"),
            (Pieces{{"s ", "source.python"},
                    {"=", "keyword.operator.python"},
                    {" ", "source.python"},
                    {"\"\"\"", "punctuation.definition.string.begin.python"},
                    {"a", "string.quoted.double.block.python"},
                    {"\\n", "constant.character.escape.python"}}));
  // "b" is string content here only through the state of the previous line. The keyword and the
  // constant after the closing quotes show that normal rules apply again.
  EXPECT_EQ(scoped(h, "b\"\"\" is None"),
            (Pieces{{"b", "string.quoted.double.block.python"},
                    {"\"\"\"", "punctuation.definition.string.end.python"},
                    {" ", "source.python"},
                    {"is", "keyword.operator.logical.python"},
                    {" ", "source.python"},
                    {"None", "constant.language.python"}}));
}

TEST(Highlighting, JsonGolden) {
  auto h = builtin_highlighter("json");
  // The two spaces tell the containers apart: the one after the colon lies in the mapping, the one
  // after the comma in the sequence. The closing tokens show that the sequence ends before the
  // mapping.
  EXPECT_EQ(scoped(h, "{\"k\": [1, true]}"),
            (Pieces{{"{", "punctuation.section.mapping.begin.json"},
                    {"\"", "punctuation.definition.string.begin.json"},
                    {"k", "string.quoted.double.json"},
                    {"\"", "punctuation.definition.string.end.json"},
                    {":", "punctuation.separator.key-value.json"},
                    {" ", "meta.mapping.json"},
                    {"[", "punctuation.section.sequence.begin.json"},
                    {"1", "constant.numeric.json"},
                    {",", "punctuation.separator.sequence.json"},
                    {" ", "meta.sequence.json"},
                    {"true", "constant.language.json"},
                    {"]", "punctuation.section.sequence.end.json"},
                    {"}", "punctuation.section.mapping.end.json"}}));
}

TEST(Highlighting, EmbeddedGrammarsThroughScopeReferences) {
  auto h = builtin_highlighter("html");
  const Pieces p = scoped(h, "<script>var x;</script>");
  // Guards the access to `p[1]` below, because a failed line gives no pieces at all.
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[1], (std::pair<std::string, std::string>{"script", "entity.name.tag.script.html"}));
  bool saw_js = false;
  // The piece is searched for rather than expected at a fixed index, so the test does not depend
  // on how the HTML grammar splits the tags.
  for (const auto& [text, scope] : p) saw_js = saw_js || (text == "var" && scope == "storage.type.js");
  EXPECT_TRUE(saw_js);
}

TEST(Highlighting, PopPatternsReferToThePushingMatch) {
  std::shared_ptr<const SyntaxSet> keep;
  auto h = user_highlighter_for_tests(keep,
                                      "scope: source.t\ncontexts:\n  main:\n    - match: '<<(\\w+)'\n      push:\n"
                                      "        - meta_scope: string.heredoc\n        - match: '^\\1$'\n          pop: true\n");
  ASSERT_TRUE(h);
  // `\w+` stops at the dot, so the captured text is "END" and the pop pattern becomes `^END$`. The
  // meta scope also covers the match that pushed the context, which is why "<<END.x" is one piece.
  EXPECT_EQ(scoped(*h, "x <<END.x"), (Pieces{{"x ", "source.t"}, {"<<END.x", "string.heredoc"}}));
  // Part of the delimiter must not close the string.
  EXPECT_EQ(scoped(*h, "EN"), (Pieces{{"EN", "string.heredoc"}}));
  // The match that pops the context still carries its meta scope, so the closing line is scoped as
  // string; only the next line is back at the base scope.
  EXPECT_EQ(scoped(*h, "END"), (Pieces{{"END", "string.heredoc"}}));
  EXPECT_EQ(scoped(*h, "after"), (Pieces{{"after", "source.t"}}));
  // C++ raw strings end only at their own delimiter.
  auto cpp = builtin_highlighter("cpp");
  // The delimiter is "x", so the `)"` after "a" does not end the string, while `)x"` does. Only
  // the final " c" has to be plain source.
  const Pieces p = scoped(cpp, "R\"x(a)\" b)x\" c");
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(p.back(), (std::pair<std::string, std::string>{" c", "source.c++"}));
}

TEST(Highlighting, ClearedScopesAndEmbeddedBuiltinGrammars) {
  auto own = parse_syntax_definition(
      "scope: text.t\ncontexts:\n  main:\n    - match: '<c>'\n      push: c\n    - match: '\\['\n      push: flat\n"
      "  c:\n    - meta_content_scope: meta.c\n    - match: '</c>'\n      pop: true\n    - include: scope:source.c\n"
      "  flat:\n    - clear_scopes: 1\n    - meta_scope: flat\n    - match: '\\]'\n      pop: true\n");
  ASSERT_TRUE(own) << own.error();
  SyntaxSetBuilder b;
  b.add(*own);
  // The built-in set is the base here, so that `scope:source.c` can be resolved from a set that
  // holds only this grammar.
  auto set = std::move(b).build(&SyntaxSet::builtin());
  EXPECT_EQ(unresolved_reference(*set), std::nullopt);
  LineHighlighter h(*set, *set->syntaxes()[0], empty_theme());
  auto r = h.scope_line("<c>int</c>[x]");
  ASSERT_TRUE(r);
  // The flags start out false, so a missing or differently split piece fails the test as surely as
  // a wrong stack does.
  bool saw_int = false, saw_flat = false;
  for (const ScopedRegion& p : *r) {
    // Including the C grammar adds its rules but not its base scope, so "source.c" must not appear
    // in this stack.
    if (p.text == "int") saw_int = p.scopes == ScopeStack{"text.t", "meta.c", "storage.type.c"};
    // `clear_scopes: 1` takes away one scope, here "text.t", and the meta scope then covers both
    // brackets.
    if (p.text == "[x]") saw_flat = p.scopes == ScopeStack{"flat"};  // the scopes below are cleared
  }
  EXPECT_TRUE(saw_int);
  EXPECT_TRUE(saw_flat);
}

TEST(Highlighting, StylesComeFromTheThemeAndEqualNeighboursMerge) {
  Theme theme;
  // The style's values are foreground, background and font style, in that order; the background is
  // left unset.
  theme.items.push_back({*ScopeSelectors::parse("keyword"), {Rgba{1, 2, 3, 255}, std::nullopt, kBold}});
  const SyntaxDefinition* c = SyntaxSet::builtin().find_by_token("c");
  LineHighlighter h(SyntaxSet::builtin(), *c, theme);
  auto r = h.highlight_line("if (a) b; return");
  ASSERT_TRUE(r);
  // Regions are merged by style, not by scope: "if", the stretch up to the second keyword, and
  // "return" make three.
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].text, "if");
  EXPECT_EQ((*r)[0].style.foreground, (Rgba{1, 2, 3, 255}));
  EXPECT_EQ((*r)[0].style.font_style, kBold);
  EXPECT_EQ((*r)[1].text, " (a) b; ");  // punctuation and plain text look alike: one region
  // The theme has no global colours, so text that no item matches gets the plain default style.
  EXPECT_EQ((*r)[1].style, Style{});
  EXPECT_EQ((*r)[2].text, "return");
  // An empty line is a success with no regions, not an error.
  auto empty = h.highlight_line("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// ---- hostile grammars and files ---------------------------------------------------------------------

std::unique_ptr<LineHighlighter> user_highlighter(std::shared_ptr<const SyntaxSet>& keep, std::string_view yaml) {
  auto s = parse_syntax_definition(yaml);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error());
  if (!s) return nullptr;
  SyntaxSetBuilder b;
  b.add(*s);
  keep = std::move(b).build();
  return std::make_unique<LineHighlighter>(*keep, *keep->syntaxes()[0], empty_theme());
}

TEST(HostileGrammars, EndWithALineErrorOrForcedProgress) {
  struct Case {
    const char* what;
    const char* yaml;
    // Whether the first line ends in an error; if not, it has to come back whole.
    bool line_fails;
  };
  // The cases with empty matches end differently. A push followed by a pop, or two contexts that
  // set each other, leave the stack no deeper, so the line can go on. When `main` pushes itself,
  // the stack grows without any text being consumed, and the line fails.
  const Case cases[] = {
      {"catastrophic backtracking",
       "scope: source.t\ncontexts:\n  main:\n    - match: '(a|aa)+$'\n      scope: x\n", true},
      {"empty match without action",
       "scope: source.t\ncontexts:\n  main:\n    - match: ''\n      scope: x\n", false},
      {"empty push and pop forever",
       "scope: source.t\ncontexts:\n  main:\n    - match: '(?=a)'\n      push: b\n  b:\n    - match: ''\n      pop: true\n",
       false},
      {"empty set ping-pong",
       "scope: source.t\ncontexts:\n  main:\n    - match: ''\n      set: b\n  b:\n    - match: ''\n      set: main\n", false},
      {"empty push of itself without end",
       "scope: source.t\ncontexts:\n  main:\n    - match: '(?=a)'\n      push: main\n", true},
      {"include cycle", "scope: source.t\ncontexts:\n  main:\n    - include: b\n  b:\n    - include: main\n    - match: a\n      scope: x\n",
       false},
  };
  // The final "b" keeps `$` from matching after the run of "a". From the first character alone, 40
  // letters can be split into ones and twos in 165,580,141 ways, so trying them all has to be cut
  // short.
  const std::string line = std::string(40, 'a') + "b";
  for (const Case& c : cases) {
    std::shared_ptr<const SyntaxSet> set;
    auto h = user_highlighter(set, c.yaml);
    ASSERT_TRUE(h) << c.what;
    auto r = h->scope_line(line);
    EXPECT_EQ(!r.has_value(), c.line_fails) << c.what;
    if (r) {
      // Joining the pieces shows that forced progress neither drops nor repeats any text.
      std::string joined;
      for (const ScopedRegion& p : *r) joined += p.text;
      EXPECT_EQ(joined, line) << c.what;
    }
    // The highlighter stays usable after a failed line.
    EXPECT_TRUE(h->scope_line("b").has_value()) << c.what;
  }
}

TEST(HostileGrammars, AHighlighterStopsAfterManyFailedLines) {
  std::shared_ptr<const SyntaxSet> set;
  auto h = user_highlighter(set, "scope: source.t\ncontexts:\n  main:\n    - match: '(a|aa)+$'\n      scope: x\n");
  ASSERT_TRUE(h);
  const std::string bad = std::string(40, 'a') + "b";
  // All failures have to come from the same highlighter, as the limit counts per highlighter.
  for (std::size_t i = 0; i < kMaxFailedLines; ++i) EXPECT_FALSE(h->scope_line(bad).has_value());
  // With the same grammar, the previous test gets this line through after one failure, so the
  // error here comes from the limit and not from the text.
  EXPECT_FALSE(h->scope_line("b").has_value());  // given up
}

TEST(HostileGrammars, LongLinesAndBadUtf8AreLineErrors) {
  auto h = builtin_highlighter("c");
  // One byte over the limit is enough to refuse the line.
  EXPECT_FALSE(h.scope_line(std::string(kMaxLineBytes + 1, 'x')).has_value());
  // The bytes 0xff and 0xfe never occur in valid UTF-8.
  EXPECT_FALSE(h.scope_line("\xff\xfe").has_value());
  // The same highlighter works on after two failed lines, which needs `kMaxFailedLines` to be
  // above two.
  EXPECT_TRUE(h.scope_line("int").has_value());
}

TEST(SyntaxFiles, MalformedFilesAreErrorsNotCrashes) {
  // Among the entries without a note are a variable that is not defined, a variable defined
  // through itself, a rule that both pushes and pops, and a flow sequence that is never closed.
  const char* bad[] = {
      "",                                                      // no mapping
      "scope: source.t\n",                                     // no contexts
      "scope: source.t\ncontexts:\n  other: []\n",             // no main
      "scope: source.t\ncontexts:\n  main:\n    - match: '('\n",  // bad regex
      "scope: source.t\ncontexts:\n  main:\n    - match: '{{nope}}'\n",
      "scope: source.t\nvariables:\n  a: '{{a}}'\ncontexts:\n  main:\n    - match: '{{a}}'\n",
      "scope: source.t\ncontexts:\n  main:\n    - match: a\n      push: b\n      pop: true\n",
      "scope: [\n",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_syntax_definition(text).has_value()) << text;
}

TEST(SyntaxFiles, AliasExpansionIsBounded) {
  // A list of ten scalars weighs 11 with its own node. Each further list holds ten aliases to the
  // one before, giving 111, 1,111, 11,111 and 111,111 for a1 to a4. In a5 the ninth alias reaches
  // exactly 1,000,000, which is still allowed, and the tenth goes over the bound. The text itself
  // stays tiny.
  std::string yaml = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 9; ++i) {
    yaml += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) yaml += std::string(k ? ", " : "") + "*a" + std::to_string(i - 1);
    yaml += "]\n";
  }
  auto r = parse_yaml(yaml);
  ASSERT_FALSE(r.has_value());
  // The word shows that the size bound stopped the parse, and not a syntax error in the generated
  // text.
  EXPECT_NE(r.error().find("aliases"), std::string::npos);
  // Ordinary use of an alias still has to work.
  EXPECT_TRUE(parse_yaml("a: &x [1, 2]\nb: *x\n").has_value());
}

TEST(SyntaxSets, UnresolvedReferencesAreFound) {
  // A reference to an unknown scope is no parse error, because only a finished set can tell what
  // it resolves to.
  auto s = parse_syntax_definition("scope: source.t\ncontexts:\n  main:\n    - include: scope:source.none\n");
  ASSERT_TRUE(s);
  SyntaxSetBuilder b;
  b.add(*s);
  // Built without a base set, so only the grammar added above can satisfy a reference.
  auto set = std::move(b).build();
  auto e = unresolved_reference(*set);
  ASSERT_TRUE(e.has_value());
  EXPECT_NE(e->find("source.none"), std::string::npos);
}

// ---- themes ------------------------------------------------------------------------------------------

constexpr const char* kTheme = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>name</key><string>T</string>
  <key>settings</key><array>
    <dict><key>settings</key><dict><key>foreground</key><string>#102030</string></dict></dict>
    <dict><key>scope</key><string>comment</string>
      <key>settings</key><dict><key>foreground</key><string>#8a8a8a</string><key>fontStyle</key><string>italic</string></dict></dict>
    <dict><key>scope</key><string>string - string.quoted.single, constant</string>
      <key>settings</key><dict><key>foreground</key><string>#00ff0080</string></dict></dict>
  </array>
</dict></plist>)";

TEST(Themes, ReadFromPropertyList) {
  auto t = theme_from_plist(kTheme);
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->name, "T");
  EXPECT_EQ(t->settings.foreground, (Rgba{0x10, 0x20, 0x30, 255}));
  ThemeHighlighter h(*t);
  const ScopeStack comment{"source.c", "comment.line.c"};
  EXPECT_EQ(h.style_for(comment).foreground, (Rgba{0x8a, 0x8a, 0x8a, 255}));
  EXPECT_EQ(h.style_for(comment).font_style, kItalic);
  // The eight-digit colour carries its own alpha, 0x80, while the six-digit ones above get 255.
  EXPECT_EQ(h.style_for(ScopeStack{"string.quoted.double"}).foreground, (Rgba{0, 255, 0, 0x80}));
  // The exclusion cancels the "string" alternative and "constant" does not match either, so the
  // global foreground remains.
  EXPECT_EQ(h.style_for(ScopeStack{"string.quoted.single"}).foreground, (Rgba{0x10, 0x20, 0x30, 255}));
  // No item matches this stack, so the result is exactly the default style.
  EXPECT_EQ(h.style_for(ScopeStack{"source"}), h.default_style());
}

TEST(Themes, BadFilesAreErrors) {
  // The entries fail at different stages: some are not readable as a property list, others are
  // read but lack a dictionary at the top or an array under "settings".
  const char* bad[] = {
      "not xml",
      "<plist><array/></plist>",
      "<plist><dict><key>settings</key><string>x</string></dict></plist>",
      "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaa\">]><plist><dict/></plist>",
      "<plist><dict><key>a</key></dict></plist>",
  };
  for (const char* text : bad) EXPECT_FALSE(theme_from_plist(text).has_value()) << text;
  std::string deep = "<plist>";
  // The arrays are opened 200 deep and never closed; the reader has to return an error.
  for (int i = 0; i < 200; ++i) deep += "<array>";
  EXPECT_FALSE(theme_from_plist(deep).has_value());
}

TEST(Selectors, DeeperAndLongerMatchesWin) {
  Theme theme;
  // Two alternatives share one style, so either of them is enough to make the text bold.
  theme.items.push_back({*ScopeSelectors::parse("markup.heading, entity.name.section"), {std::nullopt, std::nullopt, kBold}});
  theme.items.push_back({*ScopeSelectors::parse("markup.heading.zarvo"), {std::nullopt, std::nullopt, kBold | kUnderline}});
  theme.items.push_back({*ScopeSelectors::parse("source string"), {Rgba{9, 9, 9, 255}, std::nullopt, std::nullopt}});
  theme.items.push_back({*ScopeSelectors::parse("string"), {Rgba{1, 1, 1, 255}, std::nullopt, std::nullopt}});
  ThemeHighlighter h(theme);
  // Both heading items match at index 0, where the weight is 1, so the atom counts decide: 3 for
  // "markup.heading.zarvo" against 2 for "markup.heading".
  EXPECT_EQ(h.style_for(ScopeStack{"markup.heading.zarvo"}).font_style, kBold | kUnderline);
  EXPECT_EQ(h.style_for(ScopeStack{"markup.heading"}).font_style, kBold);
  // "headingx" is another atom and not a longer form of "heading", so no item applies.
  EXPECT_EQ(h.style_for(ScopeStack{"markup.headingx"}).font_style, 0);
  // The path "source string" scores 1 + 8 = 9 and beats the 8 of "string", although the "string"
  // item comes later in the theme.
  EXPECT_EQ(h.style_for(ScopeStack{"source.c", "string.quoted"}).foreground, (Rgba{9, 9, 9, 255}));
  // Without a "source" scope the two-part path does not match at all, which leaves the plain
  // "string" item.
  EXPECT_EQ(h.style_for(ScopeStack{"text", "string.quoted"}).foreground, (Rgba{1, 1, 1, 255}));
  // Grouping and alternation signs are refused with an error rather than read as part of a scope
  // name.
  EXPECT_FALSE(ScopeSelectors::parse("(a | b)").has_value());
}

}  // namespace
}  // namespace zarvo::highlight
