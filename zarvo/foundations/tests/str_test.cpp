/*
 * Exercises the string type and regular expressions mostly the way a script reaches them: a method
 * is looked up on the type, called with values, and its result or error is turned into text. The
 * case tables go through `check`, which runs each row and compares that text. Error texts end in a
 * mark such as `@call` or `@arg1` that tells where the error is reported, so the tables pin the
 * position as well as the message. Other tests call the regex, UTF-8 and repetition functions
 * directly or inspect the type's own records.
 */
#include "zarvo/foundations/str.h"

#include "zarvo/foundations/array.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/regex.h"
#include "zarvo/foundations/value_hash.h"
#include "tests/test_util.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// The method is taken from the type and not from a value, so the string it works on is the first
// entry of `args`. An error marked `@arg0` is therefore about that string.
std::string run(std::string_view method, std::vector<Value> args, std::vector<Named> named = {}) {
  return outcome(call(member(Value::type(kStrType), method), std::move(args), std::move(named)));
}

// Takes the compiled pattern out without a check, so the pattern must be valid. Tests of bad
// patterns call the compiler or the constructor themselves.
Value Re(std::string_view pattern) { return Regex::compile(pattern)->into_value(); }

// Stands in for the layout library's alignment values: a dynamic value of type `alignment`
// shown by its name.
const TypeDescriptor kAlignmentType{.name = "alignment", .long_name = "alignment", .title = "Alignment"};
// A minimal record: the operation table in `kOps` supplies its type, display text, hash and
// destruction, which is what a dynamic value is handled through.
struct Alignment : Record {
  static const RecordOps kOps;
  explicit Alignment(std::string_view name) : Record(&kOps), name(name) {}
  // A view, not a copy: the text has to outlive the value. The tests pass string literals, which
  // last for the whole run.
  std::string_view name;
};
const RecordOps Alignment::kOps{
    .kind = "test-alignment",
    .destroy = &destroy_record<Alignment>,
    .hash = [](const Record&, HashSink&) {},
    .repr = [](const Record& r) { return Str(static_cast<const Alignment&>(r).name); },
    .type = [](const Record&) { return &kAlignmentType; },
};
Value Align(std::string_view name) { return Value::dynamic(Rc<Alignment>::make(name)); }

// One row of a table. `expected` is the full text from `outcome`, with quotes around strings and
// the position mark after errors.
struct Case {
  const char* method;
  std::vector<Value> args;
  std::vector<Named> named;
  std::string expected;
};

// The arguments are copied for each call, so the failure message can still show the first one.
// Each row needs at least that one argument, because `at(0)` throws otherwise.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.method, c.args, c.named), c.expected) << c.method << " on " << value_repr(c.args.at(0)).str();
  }
}

// Indices and lengths count bytes, while the pieces handed out are grapheme clusters. In `héllo`
// the é takes bytes 1 and 2, so the length is 6, index 1 gives é and index 2 falls inside it. A
// default value replaces an index out of bounds, but not one that splits a character.
TEST(StrMethods, IndexingAndClusters) {
  // Four bytes in three characters and two clusters. Index 0 gives the letter with its accent,
  // while index 1 is a character boundary and gives the accent alone.
  const std::string combining = "e\u0301x";   // e, combining acute, x
  const std::string a_acute_b = "a\u0301b";
  // Eight bytes that have to stay together when the last cluster is taken or the text is reversed.
  // Reversing by character would swap the two indicators.
  const std::string flag = "\U0001F1E9\U0001F1EA";  // two regional indicators: one cluster
  // For slices the end is exclusive, an end before the start gives an empty string, and `count`
  // has no effect once an end is given. The count is added to the start as written: -2 with a
  // count of 2 gives end 0, so the result is empty and not `lo`. Code points are refused in the
  // surrogate range, where 55296 is 0xd800, and from 1114112, which is 0x110000, one past the
  // last.
  check({
      {"len", {S("héllo")}, {}, "6"},
      {"len", {S("")}, {}, "0"},
      {"at", {S("héllo"), I(1)}, {}, "\"é\""},
      {"at", {S("héllo"), I(2)}, {}, "error: string index 2 is not a character boundary @call"},
      {"at", {S("héllo"), I(2)}, {{"default", I(0)}}, "error: string index 2 is not a character boundary @call"},
      {"at", {S("abc"), I(-1)}, {}, "\"c\""},
      {"at", {S("abc"), I(3)}, {},
       "error: no default value was specified and string index out of bounds (index: 3, len: 3) @call"},
      {"at", {S("abc"), I(3)}, {{"default", Value::none()}}, "none"},
      {"at", {S("abc"), I(-4)}, {{"default", I(0)}}, "0"},
      {"at", {S("abc"), I(-4)}, {},
       "error: no default value was specified and string index out of bounds (index: -4, len: 3) @call"},
      {"at", {S(combining), I(0)}, {}, "\"e\\u{301}\""},
      {"at", {S(combining), I(1)}, {}, "\"\\u{301}\""},
      {"at", {S("abc")}, {}, "error: missing argument: index @call"},
      {"first", {S("")}, {}, "error: string is empty @call"},
      {"last", {S("")}, {}, "error: string is empty @call"},
      {"first", {S(combining)}, {}, "\"e\\u{301}\""},
      {"last", {S("x" + flag)}, {}, "\"" + flag + "\""},
      {"slice", {S("hello"), I(1), I(3)}, {}, "\"el\""},
      {"slice", {S("hello"), I(-3)}, {}, "\"llo\""},
      {"slice", {S("hello"), I(3), I(1)}, {}, "\"\""},
      {"slice", {S("hello"), I(1), Value::none()}, {}, "\"ello\""},
      {"slice", {S("hello"), I(1)}, {{"count", I(2)}}, "\"el\""},
      {"slice", {S("hello"), I(1), I(3)}, {{"count", I(10)}}, "\"el\""},
      {"slice", {S("hello"), I(-2)}, {{"count", I(2)}}, "\"\""},
      {"slice", {S("hello"), I(0), I(10)}, {}, "error: string index out of bounds (index: 10, len: 5) @call"},
      {"slice", {S("hello"), I(9), I(10)}, {}, "error: string index out of bounds (index: 9, len: 5) @call"},
      {"slice", {S("héllo"), I(0), I(2)}, {}, "error: string index 2 is not a character boundary @call"},
      // start + count past the 64-bit range is reported, not wrapped.
      {"slice", {S("hello"), I(1)}, {{"count", I(INT64_MAX)}},
       "error: string index out of bounds (index: 9223372036854775808, len: 5) @call"},
      {"slice", {S("hello"), I(INT64_MIN)}, {},
       "error: string index out of bounds (index: -9223372036854775808, len: 5) @call"},
      {"slice", {S("hello"), I(0), S("x")}, {}, "error: expected integer or none, found string @arg2"},
      {"clusters", {S(a_acute_b)}, {}, "(\"a\\u{301}\", \"b\")"},
      {"codepoints", {S(a_acute_b)}, {}, "(\"a\", \"\\u{301}\", \"b\")"},
      {"clusters", {S("")}, {}, "()"},
      {"rev", {S(a_acute_b)}, {}, "\"ba\\u{301}\""},
      {"rev", {S("ab" + flag)}, {}, "\"" + flag + "ba\""},
      {"to-unicode", {S("a")}, {}, "97"},
      {"to-unicode", {S("ab")}, {}, "error: expected exactly one character @arg0"},
      {"to-unicode", {S("")}, {}, "error: expected exactly one character @arg0"},
      {"from-unicode", {I(97)}, {}, "\"a\""},
      {"from-unicode", {I(55296)}, {}, "error: 0xd800 is not a valid codepoint @call"},
      {"from-unicode", {I(1114112)}, {}, "error: 0x110000 is not a valid codepoint @call"},
      {"from-unicode", {I(-1)}, {}, "error: number must be at least zero @arg0"},
      {"len", {Value::symbol(Symbol::single(U'→'))}, {}, "3"},
      {"len", {I(1)}, {}, "error: expected string, found integer @arg0"},
  });
}

// String patterns are taken literally and regexes search leftmost-first. `ends-with` goes on from
// later starts: in `aaa` the first `aa` ends at 2, but the one from 1 reaches the end. For `a|ab`
// on `ab` the first alternative wins at 0 and stops at 1, and no match starts at 1, so the answer
// is false.
TEST(StrMethods, Patterns) {
  // Splitting without a pattern divides at whitespace and drops empty pieces, whereas a pattern
  // keeps them, so `a,b,` ends in an empty string. An empty pattern matches before, between and
  // after the characters: two characters give three matches and four pieces. A replacement string
  // is inserted as it is, `$0` included. Trimming without repetition removes at most one match per
  // side, so `xxaxx` becomes `xax`. A group that took no part in a match is `none` among the
  // captures.
  check({
      {"contains", {S("abcd"), S("bc")}, {}, "true"},
      {"contains", {S("abcd"), S("")}, {}, "true"},
      {"contains", {S("abcd"), Re("c+d$")}, {}, "true"},
      {"contains", {S("abcd"), I(1)}, {}, "error: expected string or regex, found integer @arg1"},
      {"starts-with", {S("abc"), Re("b|a")}, {}, "true"},
      {"starts-with", {S("abc"), Re("bc")}, {}, "false"},
      {"starts-with", {S("abc"), S("")}, {}, "true"},
      {"ends-with", {S("aaa"), Re("aa")}, {}, "true"},
      {"ends-with", {S("abcb"), Re("b")}, {}, "true"},
      {"ends-with", {S("ab"), Re("a|ab")}, {}, "false"},
      {"ends-with", {S("abc"), S("bc")}, {}, "true"},
      {"find", {S("abc"), S("x")}, {}, "none"},
      {"find", {S("a12b345"), Re("\\d+")}, {}, "\"12\""},
      {"position", {S("abc"), S("")}, {}, "0"},
      {"position", {S("aébé"), S("bé")}, {}, "3"},
      {"match", {S("abc"), S("b")}, {}, "(start: 1, end: 2, text: \"b\", captures: ())"},
      {"match", {S("a1"), Re("([a-z])(\\d)?x?")}, {}, "(start: 0, end: 2, text: \"a1\", captures: (\"a\", \"1\"))"},
      {"match", {S("a"), Re("([a-z])(\\d)?x?")}, {}, "(start: 0, end: 1, text: \"a\", captures: (\"a\", none))"},
      {"match", {S("abc"), Re("z")}, {}, "none"},
      {"matches", {S("ab"), S("")}, {},
       "(\n  (start: 0, end: 0, text: \"\", captures: ()),\n  (start: 1, end: 1, text: \"\", captures: ()),\n"
       "  (start: 2, end: 2, text: \"\", captures: ()),\n)"},
      {"matches", {S("aaaa"), S("aa")}, {},
       "(\n  (start: 0, end: 2, text: \"aa\", captures: ()),\n  (start: 2, end: 4, text: \"aa\", captures: ()),\n)"},
      // An empty match right after a match is skipped; one at the next step is not.
      {"matches", {S("baa"), Re("a*")}, {},
       "(\n  (start: 0, end: 0, text: \"\", captures: ()),\n  (start: 1, end: 3, text: \"aa\", captures: ()),\n)"},
      // Anchors and word boundaries see the whole text when a search resumes.
      {"matches", {S("aaa"), Re("^a")}, {}, "((start: 0, end: 1, text: \"a\", captures: ()),)"},
      {"matches", {S("ab cd"), Re("\\b\\w")}, {},
       "(\n  (start: 0, end: 1, text: \"a\", captures: ()),\n  (start: 3, end: 4, text: \"c\", captures: ()),\n)"},
      {"matches", {S("éé"), Re("")}, {},
       "(\n  (start: 0, end: 0, text: \"\", captures: ()),\n  (start: 2, end: 2, text: \"\", captures: ()),\n"
       "  (start: 4, end: 4, text: \"\", captures: ()),\n)"},
      // Unicode classes and leftmost-first alternation.
      {"find", {S("xéy"), Re("\\pL+")}, {}, "\"xéy\""},
      {"find", {S("abc"), Re("a|ab")}, {}, "\"a\""},
      {"split", {S("1,2;3"), Re("[,;]")}, {}, "(\"1\", \"2\", \"3\")"},
      {"split", {S("a,b,"), S(",")}, {}, "(\"a\", \"b\", \"\")"},
      {"split", {S(",a,,b"), S(",")}, {}, "(\"\", \"a\", \"\", \"b\")"},
      {"split", {S("  a  b ")}, {}, "(\"a\", \"b\")"},
      {"split", {S("a\u3000b\u00a0c"), Value::none()}, {}, "(\"a\", \"b\", \"c\")"},
      {"split", {S("  ")}, {}, "()"},
      {"split", {S("ab"), S("")}, {}, "(\"\", \"a\", \"b\", \"\")"},
      {"split", {S("ab"), I(1)}, {}, "error: expected string, regex, or none, found integer @arg1"},
      {"replace", {S("abc"), S("b"), S("$0")}, {}, "\"a$0c\""},
      {"replace", {S("ab"), S(""), S("-")}, {}, "\"-a-b-\""},
      {"replace", {S("aaa"), S("a"), S("b")}, {{"count", I(2)}}, "\"bba\""},
      {"replace", {S("aaa"), S("a"), S("b")}, {{"count", I(0)}}, "\"aaa\""},
      {"replace", {S("aaa"), S("a"), S("b")}, {{"count", I(-1)}}, "error: number must be at least zero @arg3"},
      {"replace", {S("a1b22"), Re("\\d"), S("#")}, {}, "\"a#b##\""},
      {"replace", {S("abc"), S("b"), I(1)}, {}, "error: expected string or function, found integer @arg2"},
      {"trim", {S("xxaxx"), S("x")}, {}, "\"a\""},
      {"trim", {S("xxaxx"), S("x")}, {{"at", Align("start")}}, "\"axx\""},
      {"trim", {S("xxaxx"), S("x")}, {{"at", Align("end")}}, "\"xxa\""},
      {"trim", {S("xxaxx"), S("x")}, {{"repeat", B(false)}}, "\"xax\""},
      {"trim", {S("aa"), S("a")}, {{"repeat", B(false)}}, "\"\""},
      {"trim", {S("xxaxx"), S("x")}, {{"at", Align("left")}}, "error: expected either `start` or `end` @arg2"},
      {"trim", {S("xxaxx"), S("x")}, {{"at", I(1)}}, "error: expected alignment, found integer @arg2"},
      {"trim", {S("ab12cd34"), Re("\\d")}, {{"at", Align("end")}}, "\"ab12cd\""},
      {"trim", {S("ab12cd34"), Re("\\d")}, {{"at", Align("end")}, {"repeat", B(false)}}, "\"ab12cd3\""},
      {"trim", {S("1a1"), Re("\\d")}, {}, "\"a\""},
      {"trim", {S("111"), Re("\\d")}, {}, "\"\""},
      {"trim", {S("12ab"), Re("\\d")}, {{"repeat", B(false)}}, "\"2ab\""},
      {"trim", {S("  a b\u3000")}, {}, "\"a b\""},
      {"trim", {S("  a ")}, {{"at", Align("start")}}, "\"a \""},
      {"trim", {S("abc"), S("")}, {}, "\"abc\""},
  });
}

// Returns twice the number in its match's `text`, as a string; or an integer when asked.
SourceResult<Value> double_call(Engine*, Context*, Arguments& args) {
  // Held in its own variable because the next line erases the argument it was read from.
  auto d = args.items.front().value.as_dict();
  args.items.erase(0);
  const std::string text = d.get("text")->as_str().str();
  if (text == "0") return Value::integer(0);
  // A position unlike the function's own 500, so a test can tell whose error arrived.
  if (text == "9") return error_at(Span::from_raw(999), "nine is not allowed");
  // `std::stoi` throws on text without a number, so the patterns used with this callback have to
  // match digits.
  return Value::str(Str(std::to_string(2 * std::stoi(text))));
}
const FuncDescriptor kDouble{.call = &double_call, .name = "double", .qualified_name = "test.double"};

TEST(StrMethods, ReplaceWithAFunction) {
  // The 500 is the position given to the function itself, where an unsuitable result is to be
  // reported.
  const Value f = Value::func(Function::native(kDouble, Span::from_raw(500)));
  EXPECT_EQ(run("replace", {S("a1b22"), Re("\\d+"), f}), "\"a2b44\"");
  // The limit counts matches: after 1 has become 2, the remaining 22 is copied over unchanged.
  EXPECT_EQ(run("replace", {S("a1b22"), Re("\\d+"), f}, {{"count", I(1)}}), "\"a2b22\"");
  // A result that is not a string fails at the function; the callback's own error passes through.
  const auto wrong = call(member(Value::type(kStrType), "replace"), {S("a0"), Re("\\d"), f});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().front().message, "expected string, found integer");
  // The error points at the function and not at the call or the pattern, since the function
  // produced the integer.
  EXPECT_EQ(wrong.error().front().span.raw(), 500u);
  const auto own = call(member(Value::type(kStrType), "replace"), {S("a9"), Re("\\d"), f});
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error().front().message, "nine is not allowed");
  EXPECT_EQ(own.error().front().span.raw(), 999u);
}

// A regex is created through its type's constructor here, then compared with one compiled
// directly.
TEST(Regex, ConstructorValuesAndErrors) {
  auto ctor = type_constructor(kRegexType);
  ASSERT_TRUE(ctor);
  const auto made = call(*ctor, {S("a+")});
  ASSERT_TRUE(made);
  EXPECT_EQ(value_repr(*made), "regex(\"a+\")");
  EXPECT_EQ(value_type(*made).name, "regex");
  EXPECT_TRUE(value_is_regex(*made));
  EXPECT_FALSE(value_is_regex(S("a+")));
  EXPECT_TRUE(value_equal(*made, Re("a+")));
  // `a+` and `aa*` match the same texts, yet they are different values: equality follows the
  // pattern as written.
  EXPECT_FALSE(value_equal(*made, Re("aa*")));
  // Equal regexes must have equal hashes, even though they were compiled separately.
  EXPECT_EQ(value_hash128(*made), value_hash128(Re("a+")));
  EXPECT_NE(value_hash128(*made), value_hash128(Re("aa*")));
  // The pattern is displayed as a string literal, so its backslash and quotation mark are escaped
  // once more.
  EXPECT_EQ(value_repr(Re("\\d\"")), "regex(\"\\\\d\\\"\")");
  // The engine's message, at the pattern; nothing is printed.
  testing::internal::CaptureStderr();
  const auto bad = call(*ctor, {S("(")});
  // Ends the capture before the assertion below, which leaves the test on failure and would
  // otherwise do so with the error stream still captured.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().front().message, "missing ): (");
  EXPECT_EQ(bad.error().front().span.raw(), 200u);
  EXPECT_EQ(outcome(call(*ctor, {I(1)})), "error: expected string, found integer @arg0");
  EXPECT_EQ(regex_escape("a.b*c"), "a\\.b\\*c");
  // The escaped pattern finds the dot and the star as plain characters, so it matches exactly the
  // text it was made from.
  EXPECT_EQ(run("find", {S("xa.b*cx"), Re(regex_escape("a.b*c").view())}), "\"a.b*c\"");
}

TEST(Regex, SearchesStayLinear) {
  // A pattern that backtracking engines take exponential time on.
  const Value re = Re("(a*)*b");
  // The text has no `b`, so a match is impossible, and a backtracking engine would try a huge
  // number of ways to divide the letters. No time limit is asserted: a blow-up would show as a
  // test that does not finish.
  const Value text = S(std::string(5000, 'a'));
  EXPECT_EQ(run("contains", {text, re}), "false");
  EXPECT_EQ(run("ends-with", {text, Re("a*b")}), "false");
}

// The engine walks bytes; matches must still never cut a character of the UTF-8 text.
TEST(Regex, MatchesKeepCharactersWhole) {
  // The accent takes bytes 1 and 2 and the final b is byte 3. Offset 2 therefore lies inside a
  // character, and no match may begin or end there.
  const std::string acute = "t\u0301b";  // t, combining acute (two bytes), b
  const std::string_view error =
      "unsupported escape sequence: \\C (it matches a single byte and could split a character)";
  // A byte escape is refused; a backslash, the class `C` or a quoted `\C` is not one.
  const struct {
    const char* pattern;
    const char* text;  // matched in full by the pattern when it compiles
  } compiles[] = {{"\\C", nullptr}, {"a\\Cb", nullptr}, {"(?s)x|\\C+", nullptr}, {"\\Q\\E\\C", nullptr},
                  {"\\\\C", "\\C"}, {"\\pC", "\u200b"}, {"\\Q\\C\\E", "\\C"}, {"[\\\\C]", "C"}};
  for (const auto& c : compiles) {
    const auto re = Regex::compile(c.pattern);
    if (!c.text) {
      ASSERT_FALSE(re) << c.pattern;
      EXPECT_EQ(re.error(), error);
      // A refused pattern has no regex to search with, so the rest of the loop body is skipped.
      continue;
    }
    ASSERT_TRUE(re) << c.pattern;
    const auto m = re->find_at(c.text, 0);
    // The match has to span the entire text, which shows that the pattern kept its meaning and did
    // not merely compile.
    EXPECT_TRUE(m && m->start == 0 && m->end == std::string_view(c.text).size()) << c.pattern;
  }

  // A zero-width match between two bytes of one character is passed over; the search goes on
  // from the next character.
  auto ranges = [](std::optional<RegexMatch> m) {
    return m ? std::to_string(m->start) + "-" + std::to_string(m->end) : std::string("none");
  };
  // `first` is the result of one search from `from`, and `all` covers the whole text. With the
  // leading b the accent takes bytes 2 and 3, so `\B` holds at 1 and, between the accent's bytes,
  // at 3. The latter is passed over, which leaves 1-1 from offset 0 and nothing from offset 2. For
  // the empty pattern on `é`, a search from 1 moves on to 2, the end of the character.
  const struct {
    const char* pattern;
    std::string text;
    std::size_t from;
    const char* first;  // find_at(text, from)
    const char* all;    // every match of for_each_match
  } searches[] = {
      {"\\B", "b" + acute, 0, "1-1", "1-1"},
      {"\\B|b", acute, 0, "3-4", "3-4"},
      {"\\B", "b" + acute, 2, "none", "1-1"},
      {"", "é", 1, "2-2", "0-0 2-2"},
      {"x*", "éx", 1, "2-3", "0-0 2-3"},
  };
  for (const auto& c : searches) {
    const auto re = Regex::compile(c.pattern);
    ASSERT_TRUE(re);
    EXPECT_EQ(ranges(re->find_at(c.text, c.from)), c.first) << c.pattern << " from " << c.from;
    std::string all;
    // Returning true asks for the next match, so the callback collects them all.
    re->for_each_match(c.text, [&](const RegexMatch& m) {
      all += (all.empty() ? "" : " ") + ranges(m);
      return true;
    });
    EXPECT_EQ(all, c.all) << c.pattern;
  }
  // Splitting and replacing follow the same rule: the text is divided once, at offset 1, and the
  // accent stays whole.
  check({
      {"split", {S("b" + acute), Re("\\B")}, {}, "(\"b\", \"t\\u{301}b\")"},
      {"replace", {S("b" + acute), Re("\\B"), S("-")}, {}, "\"b-t\\u{301}b\""},
  });
}

// A text of more characters than an array holds cannot be taken apart into an array.
TEST(StrMethods, PiecesStayWithinTheArrayBound) {
  // One character more than the limit. Each x is a cluster and a code point of its own, so both
  // lists would be one item too long, and splitting at each x would give one piece more still.
  const Value text = S(std::string(kMaxArrayLen + 1, 'x'));
  const std::string error = "error: the array would have more than " + std::to_string(kMaxArrayLen) + " items @call";
  check({
      {"clusters", {text}, {}, error},
      {"codepoints", {text}, {}, error},
      {"split", {text, S("x")}, {}, error},
  });
}

// Numbers are shown in the requested base with lower-case digits: 4000 = 15 * 256 + 10 * 16 + 0,
// hence `fa0`. Negative numbers start with the minus sign U+2212 and not with a hyphen. The lowest
// 64-bit integer has no positive counterpart in its type, and its binary form is a 1 followed by
// 63 zeros. A float accepts base 10 but no other base shown here, and bytes have to be valid
// UTF-8.
TEST(StrConstructor, Table) {
  auto ctor = *type_constructor(kStrType);
  const struct {
    std::vector<Value> args;
    std::vector<Named> named;
    const char* expected;
  } cases[] = {
      {{I(10)}, {}, "\"10\""},
      {{I(4000)}, {{"base", I(16)}}, "\"fa0\""},
      {{I(-255)}, {{"base", I(16)}}, "\"\u2212ff\""},
      {{I(0)}, {{"base", I(2)}}, "\"0\""},
      {{I(INT64_MIN)}, {{"base", I(2)}},
       "\"\u22121000000000000000000000000000000000000000000000000000000000000000\""},
      {{I(255)}, {{"base", I(37)}}, "error: base must be between 2 and 36 @arg1"},
      {{I(255)}, {{"base", I(1)}}, "error: base must be between 2 and 36 @arg1"},
      {{F(2.5)}, {{"base", I(2)}}, "error: base is only supported for integers @arg1"},
      {{F(2.5)}, {{"base", I(10)}}, "\"2.5\""},
      {{F(2.7)}, {}, "\"2.7\""},
      {{F(1e8)}, {}, "\"100000000\""},
      {{F(-0.5)}, {}, "\"\u22120.5\""},
      {{Value::label(Label{pico_str_intern("intro")})}, {}, "\"intro\""},
      {{Value::type(kIntType)}, {}, "\"integer\""},
      {{Value::bytes(Bytes::copy_of("\xff"))}, {}, "error: bytes are not valid utf-8 @arg0"},
      {{Value::bytes(Bytes::copy_of("h\xc3\xa9"))}, {}, "\"h\u00e9\""},
      {{Value::symbol(Symbol::single(U'→'))}, {}, "\"→\""},
      {{Value::version(Version{1, 2})}, {}, "\"1.2\""},
      {{Value::none()}, {},
       "error: expected integer, float, version, bytes, label, type, or string, found none @arg0"},
      // The finishing check comes before the base check.
      {{I(1)}, {{"base", I(99)}, {"x", I(1)}}, "error: unexpected argument: x @item2"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(call(ctor, c.args, c.named)), c.expected);
}

TEST(StrConversions, ReprCharsAndUtf8) {
  // The text is displayed in double quotes, so a double quote and a backslash are escaped but an
  // apostrophe is not.
  EXPECT_EQ(value_repr(S("a'\"\\\t")), "\"a'\\\"\\\\\\t\"");
  // A zero-width space would be invisible in the output, so it appears as an escape.
  EXPECT_EQ(value_repr(S("\u200b")), "\"\\u{200b}\"");
  // The separate accent is escaped, while the single character é in the next case is printed as it
  // is.
  EXPECT_EQ(value_repr(S("e\u0301")), "\"e\\u{301}\"");
  EXPECT_EQ(value_repr(S("\u00e9")), "\"\u00e9\"");
  EXPECT_EQ(value_repr(S("")), "\"\"");
  // The length is given explicitly, because a plain literal would be read as ending at the zero
  // byte.
  EXPECT_EQ(value_repr(S(std::string_view("\0", 1))), "\"\\u{0}\"");
  EXPECT_EQ(char_from_value(S("a")).value(), U'a');
  EXPECT_EQ(char_from_value(S("é")).value(), U'é');
  EXPECT_EQ(char_from_value(S("")).error(), "expected exactly one character");
  EXPECT_EQ(char_from_value(S("ab")).error(), "expected exactly one character");
  // One visible letter but two code points, and a character here means a single code point.
  EXPECT_EQ(char_from_value(S("e\u0301")).error(), "expected exactly one character");
  EXPECT_EQ(char_from_value(I(1)).error(), "expected string, found integer");
  // In order: an overlong form of zero, an encoded surrogate, a value above 0x10ffff, a sequence
  // cut short and a continuation byte without a start.
  for (const char* bad : {"\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"}) {
    EXPECT_FALSE(utf8_valid(bad)) << bad;
  }
  // One character for each valid length, from one byte to four.
  EXPECT_TRUE(utf8_valid("a\u00e9\u20ac\U0001F600"));
}

TEST(StrRepeat, BoundedAndExact) {
  EXPECT_EQ(str_repeat(Str("ab"), 3).value(), "ababab");
  EXPECT_EQ(str_repeat(Str("ab"), 0).value(), "");
  // Nothing repeated any number of times is still nothing, so the huge count must neither fail nor
  // be counted through.
  EXPECT_EQ(str_repeat(Str(""), UINT64_MAX).value(), "");
  EXPECT_EQ(str_repeat(Str("abc"), 7).value(), "abcabcabcabcabcabcabc");
  // The count is 2 to the power of 63. Times two bytes that is 2 to the power of 64, which wraps
  // to 0 in 64 bits, so an unchecked product would pass for an empty result.
  EXPECT_EQ(str_repeat(Str("ab"), UINT64_MAX / 2 + 1).error(),
            "cannot repeat this string 9223372036854775808 times");
  // Within 64 bits but beyond what a document may build: refused, not attempted.
  EXPECT_EQ(str_repeat(Str("ab"), std::uint64_t{1} << 40).error(), "cannot repeat this string 1099511627776 times");
  // Two million bytes are still allowed, so the limit lies between this case and the refused one
  // above.
  EXPECT_EQ(str_repeat(Str("ab"), 1'000'000).value().size(), 2'000'000u);
}

// Checks the records that describe the type to scripts: method names, parameters, defaults and
// texts.
TEST(StrType, Records) {
  const Scope& scope = kStrType.scope.get();
  const char* names[] = {"len",       "first",      "last",     "at",       "slice",       "clusters", "codepoints",
                         "to-unicode", "from-unicode", "contains", "starts-with", "ends-with", "find",     "position",
                         "match",     "matches",    "replace",  "trim",     "split",       "rev"};
  // The sizes are compared first and end the test on a mismatch, because the loop below indexes
  // both lists up to the same bound.
  ASSERT_EQ(scope.size(), std::size(names));
  // The position matters too: methods have to be listed in the order given here, not sorted by
  // name.
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(scope.bindings()[i].name, names[i]);
  const ParamList& slice = member(Value::type(kStrType), "slice").as_func().native_desc()->params.get();
  // The string itself counts as parameter 0, so `end` is at 2 and `count` at 3.
  ASSERT_EQ(slice.size(), 4u);
  EXPECT_EQ(slice[2].name, "end");
  EXPECT_EQ(value_repr(slice[2].default_value()), "none");
  // The count has to be passed by name, as the slice cases above do.
  EXPECT_TRUE(slice[3].named);
  const ParamList& trim = member(Value::type(kStrType), "trim").as_func().native_desc()->params.get();
  // Repetition is on unless it is switched off, which is why trimming `xxaxx` without options
  // leaves just `a`.
  EXPECT_EQ(value_repr(trim[3].default_value()), "true");
  EXPECT_EQ(member(Value::type(kStrType), "rev").as_func().native_desc()->title, "Reverse");
  // Parameter 0 is the value to convert, so the base is at index 1, in line with the `@arg1` of
  // the base errors above.
  EXPECT_EQ(kStrType.constructor.get()->params.get()[1].docs,
            "The base (radix) to display integers in, between 2 and 36.");
}

}  // namespace
}  // namespace zarvo
