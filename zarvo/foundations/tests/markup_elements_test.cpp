// The elements that markup and formulas make, called as functions and configured by set rules:
// their argument rules, the casts of their fields (numberings, supplements, link destinations,
// custom quotes) and the repr of what they build.

#include <string>

#include "tests/test_util.h"
#include "zarvo/foundations/elements/math_elems.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/elements/text_marks.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

Value T(std::string_view s) { return Value::content(pack_text(Str(s))); }
Value L(std::string_view s) { return Value::label(Label{pico_str_intern(s)}); }

TEST(MarkupElements, HeadingsStrongAndEmphasis) {
  check_constructs({
      {&HeadingElem::kElem, {T("x")}, {{"level", I(2)}}, "heading(level: 2, body: [x])"},
      {&HeadingElem::kElem, {T("x")}, {{"level", Value::auto_()}}, "heading(level: auto, body: [x])"},
      {&HeadingElem::kElem, {T("x")}, {{"level", I(0)}}, "error: number must be positive @arg1"},
      {&HeadingElem::kElem, {T("x")}, {{"depth", I(-1)}}, "error: number must be positive @arg1"},
      {&HeadingElem::kElem, {T("x")}, {{"offset", I(-1)}}, "error: number must be at least zero @arg1"},
      {&HeadingElem::kElem, {T("x")}, {{"level", F(1.5)}}, "error: expected integer or auto, found float @arg1"},
      {&HeadingElem::kElem, {T("x")}, {{"numbering", S("1.a")}}, "heading(numbering: \"1.a\", body: [x])"},
      {&HeadingElem::kElem, {T("x")}, {{"numbering", S("--")}}, "error: invalid numbering pattern @arg1"},
      {&HeadingElem::kElem, {T("x")}, {{"numbering", I(1)}}, "error: expected string, function, or none, found integer @arg1"},
      {&HeadingElem::kElem, {T("x")}, {{"supplement", S("Part")}}, "heading(supplement: [Part], body: [x])"},
      {&HeadingElem::kElem, {T("x")}, {{"supplement", I(1)}},
       "error: expected content, function, none, or auto, found integer @arg1"},
      {&HeadingElem::kElem, {}, {{"depth", I(2)}}, "error: missing argument: body @call"},
      {&StrongElem::kElem, {T("x")}, {}, "strong(body: [x])"},
      {&EmphElem::kElem, {T("x")}, {}, "emph(body: [x])"},
      {&EmphElem::kElem, {}, {}, "error: missing argument: body @call"},
      {&EmphElem::kElem, {}, {{"body", T("x")}}, "error: the argument `body` is positional @item0"},
      {&ParbreakElem::kElem, {}, {}, "parbreak()"},
      {&LinebreakElem::kElem, {}, {}, "linebreak()"},
      {&LinebreakElem::kElem, {}, {{"justify", B(true)}}, "linebreak(justify: true)"},
  });
  // Set rules take the settable fields only: emphasis has none, a heading's body is no setting.
  Arguments emph_args = make_args({}, {{"body", T("x")}});
  EXPECT_TRUE(EmphElem::kElem.routines.set(nullptr, emph_args)->empty());
  EXPECT_EQ(emph_args.items.size(), 1u);
  Arguments heading_args = make_args({}, {{"numbering", S("I.")}, {"body", T("x")}});
  const Styles styles = *HeadingElem::kElem.routines.set(nullptr, heading_args);
  ASSERT_EQ(styles.entries().size(), 1u);
  EXPECT_EQ(style_debug(styles.entries()[0].style).str(), "Set(heading.numbering: \"I.\")");
  EXPECT_EQ(heading_args.items.size(), 1u);
  // The set rule's value is what an unset field reads.
  const StyleChain chain = StyleChain().chain(styles);
  const HeadingElem plain{};
  EXPECT_EQ(value_repr(heading::numbering.get(plain, chain)->into_value()).str(), "\"I.\"");
}

TEST(MarkupElements, NumberingPatternsWriteBackAsParsed) {
  const auto pieces = [](std::string_view text) {
    auto p = numbering_pattern_from_str(text);
    if (!p) return "error: " + p.error().str();
    std::string out;
    for (const NumberingPiece& piece : p->pieces) {
      out += "[" + piece.prefix.str() + "|" + std::to_string(static_cast<int>(piece.kind)) +
             (piece.letter_case == NumberingCase::Upper ? "U" : "") + "]";
    }
    return out + "suffix=" + p->suffix.str() + " back=" + numbering_pattern_to_str(*p).str();
  };
  // Letters count inside words too.
  EXPECT_EQ(pieces("Chapter 1"), "[Ch|1][pter |0]suffix= back=Chapter 1");
  EXPECT_EQ(pieces("(A.I)"), "[(|1U][.|2U]suffix=) back=(A.I)");
  EXPECT_EQ(pieces("\u58F9"), "[|5U]suffix= back=\u4E00");
  EXPECT_EQ(pieces(""), "error: invalid numbering pattern");
  EXPECT_EQ(pieces("-.-"), "error: invalid numbering pattern");
}

TEST(MarkupElements, LinksAndReferences) {
  Dict position;
  position.insert(Str("page"), I(2));
  position.insert(Str("x"), Value::length(Length{Abs::points(10), Em::of(2)}));
  position.insert(Str("y"), Pt(20));
  Dict zero_page = position;
  zero_page.insert(Str("page"), I(0));
  Dict extra = position;
  extra.insert(Str("z"), I(1));
  check_constructs({
      {&LinkElem::kElem, {S("https://a.org")}, {}, "link(dest: \"https://a.org\", body: [https://a.org])"},
      {&LinkElem::kElem, {S("mailto:mailto:a@b.org")}, {}, "link(dest: \"mailto:mailto:a@b.org\", body: [a@b.org])"},
      {&LinkElem::kElem, {S("mailto:tel:1")}, {}, "link(dest: \"mailto:tel:1\", body: [1])"},
      {&LinkElem::kElem, {S("tel:mailto:1")}, {}, "link(dest: \"tel:mailto:1\", body: [mailto:1])"},
      {&LinkElem::kElem, {S("https://a.org"), T("A")}, {}, "link(dest: \"https://a.org\", body: [A])"},
      {&LinkElem::kElem, {L("intro")}, {}, "error: missing argument: body @call"},
      {&LinkElem::kElem, {L("intro"), T("see")}, {}, "link(dest: <intro>, body: [see])"},
      {&LinkElem::kElem, {}, {}, "error: missing argument: destination @call"},
      {&LinkElem::kElem, {I(1)}, {}, "error: expected string, dictionary, location, or label, found integer @arg0"},
      // An em part of a position is dropped.
      {&LinkElem::kElem, {Value::dict(position), T("p")}, {}, "link(dest: (page: 2, x: 10pt, y: 20pt), body: [p])"},
      {&LinkElem::kElem, {Value::dict(zero_page), T("p")}, {}, "error: number must be positive @arg0"},
      {&LinkElem::kElem, {Value::dict(extra), T("p")}, {},
       "error: unexpected key \"z\", valid keys are \"page\", \"x\", and \"y\" @arg0"},
      {&RefElem::kElem, {L("intro")}, {}, "ref(target: <intro>)"},
      {&RefElem::kElem, {L("intro")}, {{"supplement", T("See")}}, "ref(target: <intro>, supplement: [See])"},
      {&RefElem::kElem, {L("intro")}, {{"supplement", Value::none()}}, "ref(target: <intro>, supplement: none)"},
      {&RefElem::kElem, {}, {}, "error: missing argument: target @call"},
      {&RefElem::kElem, {S("intro")}, {}, "error: expected label, found string @arg0"},
  });
}

TEST(MarkupElements, SmartQuotes) {
  const auto quotes = [](Value v) { return construct_repr(SmartquoteElem::kElem, {}, {{"quotes", std::move(v)}}); };
  EXPECT_EQ(construct_repr(SmartquoteElem::kElem, {}, {{"double", B(false)}}), "smartquote(double: false)");
  EXPECT_EQ(quotes(S("\u00AB\u00BB")), "smartquote(quotes: (double: (\"\u00AB\", \"\u00BB\"), single: auto))");
  // Two grapheme clusters of two characters each.
  EXPECT_EQ(quotes(S("e\u0301o\u0301")),
            "smartquote(\n  quotes: (double: (\"e\\u{301}\", \"o\\u{301}\"), single: auto),\n)");
  EXPECT_EQ(quotes(S("abc")), "error: expected 2 characters, found 3 characters @arg0");
  EXPECT_EQ(quotes(S("a")), "error: expected 2 characters, found 1 character @arg0");
  EXPECT_EQ(quotes(S("")), "error: expected 2 characters, found 0 character @arg0");
  EXPECT_EQ(quotes(Arr({S("<"), S(">"), S("!")})), "error: expected 2 quotes, found 3 quotes @arg0");
  EXPECT_EQ(quotes(Arr({S("<"), I(1)})), "error: expected string, found integer @arg0");
  Dict single;
  single.insert(Str("single"), S("\u2039\u203A"));
  EXPECT_EQ(quotes(Value::dict(single)), "smartquote(quotes: (double: auto, single: (\"\u2039\", \"\u203A\")))");
  Dict bad = single;
  bad.insert(Str("double"), I(1));
  EXPECT_EQ(quotes(Value::dict(bad)), "error: expected array, string, or auto, found integer @arg0");
  Dict extra = single;
  extra.insert(Str("triple"), S("<>"));
  EXPECT_EQ(quotes(Value::dict(extra)), "error: unexpected key \"triple\", valid keys are \"double\" and \"single\" @arg0");
  EXPECT_EQ(quotes(I(1)), "error: expected dictionary, array, string, or auto, found integer @arg0");
  // The plain text is the straight quote whatever the settings.
  EXPECT_EQ(content_plain_text(pack(SmartquoteElem{Settable<bool>(false), {}, {}, {}})), "'");
  EXPECT_EQ(content_plain_text(pack(SmartquoteElem{})), "\"");
}

TEST(MarkupElements, MathElements) {
  check_constructs({
      {&AttachElem::kElem, {T("a")}, {{"t", T("2")}, {"b", Value::none()}}, "attach(base: [a], t: [2], b: none)"},
      {&AttachElem::kElem, {}, {}, "error: missing argument: base @call"},
      {&FracElem::kElem, {T("1"), T("2")}, {}, "frac(num: [1], denom: [2])"},
      {&FracElem::kElem, {T("1")}, {}, "error: missing argument: denom @call"},
      // The index is the first positional argument that is content or none.
      {&RootElem::kElem, {T("3"), T("x")}, {}, "root(index: [3], radicand: [x])"},
      {&RootElem::kElem, {Value::none(), T("x")}, {}, "root(index: none, radicand: [x])"},
      {&RootElem::kElem, {T("x")}, {}, "error: missing argument: radicand @call"},
      {&PrimesElem::kElem, {I(2)}, {}, "primes(count: 2)"},
      {&PrimesElem::kElem, {I(-1)}, {}, "error: number must be at least zero @arg0"},
      {&LrElem::kElem, {T("("), T("x"), T(")")}, {}, "lr(body: [([(], [,], [x], [,], [)])])"},
      {&LrElem::kElem, {T("x")}, {{"size", Value::ratio(Ratio::of(1.5))}}, "lr(size: 150%, body: [x])"},
      {&LrElem::kElem, {}, {}, "lr(body: [])"},
      {&LrElem::kElem, {I(1), I(2)}, {}, "error: expected content, found integer @arg0"},
      {&AlignPointElem::kElem, {}, {}, "align-point()"},
      {&MidElem::kElem, {T("|")}, {}, "mid(body: [|])"},
      {&MidElem::kElem, {}, {}, "error: missing argument: body @call"},
      {&ClassElem::kElem, {S("relation"), T("x")}, {}, "class(class: \"relation\", body: [x])"},
      {&ClassElem::kElem, {S("large"), T("x")}, {}, "class(class: \"large\", body: [x])"},
      {&ClassElem::kElem, {}, {}, "error: missing argument: class @call"},
      {&ClassElem::kElem, {S("vary")}, {}, "error: missing argument: body @call"},
      {&ClassElem::kElem, {S("alphabetic"), T("x")}, {},
       "error: expected \"normal\", \"punctuation\", \"opening\", \"closing\", \"fence\", \"large\", \"relation\", "
       "\"unary\", \"binary\", or \"vary\" @arg0"},
  });
  // Classes have no settings: a set rule reads nothing.
  Arguments class_args = make_args({S("relation")});
  EXPECT_TRUE(ClassElem::kElem.routines.set(nullptr, class_args)->empty());
  EXPECT_EQ(class_args.items.size(), 1u);
  // A set rule gives every root an index, read from the first positional argument.
  Arguments args = make_args({T("3")});
  const Styles styles = *RootElem::kElem.routines.set(nullptr, args);
  ASSERT_EQ(styles.entries().size(), 1u);
  EXPECT_TRUE(args.items.empty());
}

TEST(MarkupElements, Accents) {
  const Value strong = Value::content(pack(StrongElem{Settable<std::int64_t>(), pack_text(Str("a"))}));
  // Spacing marks and the combining mark itself all end up in the combining form.
  check_constructs({
      {&AccentElem::kElem, {T("x"), S("^")}, {}, "accent(base: [x], accent: \"\\u{302}\")"},
      {&AccentElem::kElem, {T("x"), S("\u02C6")}, {}, "accent(base: [x], accent: \"\\u{302}\")"},
      {&AccentElem::kElem, {T("x"), S("\u0302")}, {}, "accent(base: [x], accent: \"\\u{302}\")"},
      {&AccentElem::kElem, {T("x"), Value::symbol(Symbol::single(U'\u2192'))}, {}, "accent(base: [x], accent: \"\\u{20d7}\")"},
      {&AccentElem::kElem, {T("x"), T("~")}, {}, "accent(base: [x], accent: \"\\u{303}\")"},
      // A mark outside the table is kept as it is.
      {&AccentElem::kElem, {T("x"), S("x")}, {}, "accent(base: [x], accent: \"x\")"},
      {&AccentElem::kElem, {T("x"), S("^")}, {{"size", Value::ratio(Ratio::of(2.0))}},
       "accent(base: [x], accent: \"\\u{302}\", size: 200%)"},
      {&AccentElem::kElem, {T("x"), S("xy")}, {}, "error: expected exactly one character @arg1"},
      {&AccentElem::kElem, {T("x"), S("")}, {}, "error: expected exactly one character @arg1"},
      {&AccentElem::kElem, {T("x"), strong}, {}, "error: expected text @arg1"},
      {&AccentElem::kElem, {T("x"), Value::none()}, {}, "error: expected text @arg1"},
      {&AccentElem::kElem, {T("x"), I(1)}, {}, "error: expected string or content, found integer @arg1"},
      {&AccentElem::kElem, {T("x")}, {}, "error: missing argument: accent @call"},
      {&AccentElem::kElem, {}, {}, "error: missing argument: base @call"},
  });
  // The combining-accent table, row by row: every character of a row maps to the row's form.
  const std::pair<std::u32string, char32_t> table[] = {
      {U"\u0060\u0300", 0x0300},         {U"\u00B4\u0301", 0x0301},       {U"\u005E\u02C6\u0302", 0x0302},
      {U"\u007E\u02DC\u223C\u0303", 0x0303}, {U"\u00AF\u0304", 0x0304},       {U"\u002D\u203E\u2212\u0305", 0x0305},
      {U"\u02D8\u0306", 0x0306},         {U"\u002E\u02D9\u22C5\u0307", 0x0307}, {U"\u00A8\u0308", 0x0308},
      {U"\u2218\u25CB\u030A", 0x030A},   {U"\u02DD\u030B", 0x030B},       {U"\u02C7\u030C", 0x030C},
      {U"\u21BC\u20D0", 0x20D0},         {U"\u21C0\u20D1", 0x20D1},       {U"\u2190\u20D6", 0x20D6},
      {U"\u2192\u27F6\u20D7", 0x20D7},   {U"\u20DB", 0x20DB},             {U"\u20DC", 0x20DC},
      {U"\u2194\u27F7\u20E1", 0x20E1},
  };
  for (const auto& [chars, form] : table) {
    for (char32_t c : chars) {
      EXPECT_EQ(accent_combining_form(c), form) << std::hex << static_cast<std::uint32_t>(c);
    }
  }
  EXPECT_EQ(combining_accent(U'\u27F6'), U'\u20D7');
  EXPECT_EQ(combining_accent(U'\u20DC'), U'\u20DC');
  // U+0309 is a combining mark but no accent: it is kept, and is not an accent character.
  EXPECT_EQ(combining_accent(U'\u0309'), U'\u0309');
  EXPECT_FALSE(accent_combining_form(U'\u0309'));
  EXPECT_FALSE(accent_combining_form(U'x'));

  // The size shows as a field only once it is set on the element.
  const Content plain = pack_accent(pack_text(Str("x")), U'\u0302');
  EXPECT_FALSE(content_has_field(plain, "size"));
  EXPECT_EQ(value_repr(*content_field_by_name(plain, "accent")).str(), "\"\\u{302}\"");
  EXPECT_TRUE(content_has_field(pack_accent(pack_text(Str("x")), U'\u0302', AutoOr<Rel>()), "size"));

  // A set rule reads only the size, and every accent without its own size takes it.
  Arguments args = make_args({T("y")}, {{"size", Value::length(Length::ems(2))}});
  const Styles styles = *AccentElem::kElem.routines.set(nullptr, args);
  ASSERT_EQ(styles.entries().size(), 1u);
  EXPECT_EQ(args.items.size(), 1u);
  const StyleChain chain = StyleChain().chain(styles);
  EXPECT_EQ(value_repr(FieldOps<AutoOr<Rel>>::into(accent::size.get(*content_to<AccentElem>(plain), chain))).str(), "2em");
  EXPECT_EQ(value_repr(FieldOps<AutoOr<Rel>>::into(accent::size.get(*content_to<AccentElem>(plain), StyleChain()))).str(), "auto");
}

}  // namespace
}  // namespace zarvo
