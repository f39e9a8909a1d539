// The elements that markup makes, called as functions and configured by set rules: their
// argument rules, the casts of their fields (numberings, supplements, link destinations) and
// the repr of what they build.

#include <string>

#include "tests/test_util.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

Value T(std::string_view s) { return Value::content(pack_text(Str(s))); }
Value L(std::string_view s) { return Value::label(Label{pico_str_intern(s)}); }

TEST(MarkupElements, HeadingsStrongAndEmphasis) {
  // A field that was given is printed even when it equals the default, as `level: auto` shows,
  // while fields left out do not appear. `level` and `depth` start at 1 but `offset` may be 0. The
  // pattern `--` is refused because it holds no counting symbol, and a string supplement is turned
  // into content.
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
  });
  // Set rules take the settable fields only: emphasis has none, a heading's body is no setting.
  Arguments emph_args = make_args({}, {{"body", T("x")}});
  // The set routine takes what it can use out of the arguments and succeeds even when that is
  // nothing. The `body` item stays behind, so the caller can still report it as unexpected.
  EXPECT_TRUE(EmphElem::kElem.routines.set(nullptr, emph_args)->empty());
  EXPECT_EQ(emph_args.items.size(), 1u);
  Arguments heading_args = make_args({}, {{"numbering", S("I.")}, {"body", T("x")}});
  const Styles styles = *HeadingElem::kElem.routines.set(nullptr, heading_args);
  // Asserted because the next line reads entry 0. Of the two items just `numbering` becomes a
  // style; `body` is the one left over.
  ASSERT_EQ(styles.entries().size(), 1u);
  EXPECT_EQ(style_debug(styles.entries()[0].style).str(), "Set(heading.numbering: \"I.\")");
  EXPECT_EQ(heading_args.items.size(), 1u);
  // The set rule's value is what an unset field reads.
  const StyleChain chain = StyleChain().chain(styles);
  // No field is set on this heading, so the lookup of `numbering` falls through to the style chain
  // and finds the pattern `I.` there.
  const HeadingElem plain{};
  EXPECT_EQ(value_repr(heading::numbering.get(plain, chain)->into_value()).str(), "\"I.\"");
}

TEST(MarkupElements, NumberingPatternsWriteBackAsParsed) {
  // Shows a parsed pattern as `[prefix|kind]` for each piece, with U for upper case, followed by
  // the suffix and the pattern written back as text. The text before a counting symbol becomes
  // that piece's prefix; what follows the last one is the suffix.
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
  // The character parsed is the upper-case form of kind 5, yet the pattern writes back as U+4E00,
  // so text and pattern need not match character for character.
  EXPECT_EQ(pieces("\u58F9"), "[|5U]suffix= back=\u4E00");
  // A pattern needs at least one counting symbol; empty text and bare punctuation have none.
  EXPECT_EQ(pieces(""), "error: invalid numbering pattern");
  EXPECT_EQ(pieces("-.-"), "error: invalid numbering pattern");
}

TEST(MarkupElements, LinksAndReferences) {
  Dict position;
  position.insert(Str("page"), I(2));
  // The x coordinate has an em part on purpose: of 10pt + 2em the link keeps 10pt.
  position.insert(Str("x"), Value::length(Length{Abs::points(10), Em::of(2)}));
  position.insert(Str("y"), Pt(20));
  // The variants are copies that differ from the valid position in one key each, so an error can
  // come from that key alone. Inserting `page` again replaces the 2 with 0.
  Dict zero_page = position;
  zero_page.insert(Str("page"), I(0));
  Dict extra = position;
  extra.insert(Str("z"), I(1));
  // Without a body, a URL's text is used with its scheme prefix removed: first any run of
  // `mailto:`, then `tel:`. So `mailto:tel:1` shows 1, but `tel:mailto:1` keeps `mailto:1`, since
  // `mailto:` is not looked for again. A label offers no such text and needs a body. For
  // references, a supplement of `none` is kept and printed, unlike one that was not given.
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

}  // namespace
}  // namespace zarvo
