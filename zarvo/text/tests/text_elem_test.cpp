/*
 * These tests set text properties from evaluated code, read them back, and resolve them to the
 * values that layout works with. Arguments are built by name, the element's set routine converts
 * them to styles or an error, and a style chain made from those styles answers the reads. The
 * first half compares printed values, which shows conversion, clamping and defaults. The second
 * half stacks several styles and checks how sizes, weights, emphasis, direction and font features
 * combine from the outer link to the inner one.
 */
#include "zarvo/text/text_elem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/text/text_style.h"

namespace zarvo {
namespace {

// Runs both installers during static initialization, so the element's routines and the stroke
// values are ready before a test here uses them.
const bool kInstalled = (install_text_element(), install_strokes(), true);

FileId test_file() {
  static const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/text-test.zvo"));
  return id;
}

// Evaluates code to a value (test inputs are always valid code).
Value eval_code(std::string_view code) {
  Route root;
  // The engine points at the local route, so it is valid only within this call, and the result is
  // returned by value.
  Engine engine{nullptr, &root};
  auto r = eval_string(engine, code, EvalMode::Code, nullptr, Span::detached(), test_file());
  EXPECT_TRUE(r) << code;
  return r ? *r : Value::none();
}

// One named argument per (name, code) pair.
Arguments named_args(std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
  Arguments args(Span::detached());
  for (const auto& [name, code] : items) {
    // The value comes from evaluated code, so the set routine receives the same types a user's set
    // rule would give it.
    args.items.push_back(ArgItem{Span::detached(), Str(name), eval_code(code), Span::detached()});
  }
  return args;
}

// The value the field reads back after a set rule with the arguments, or the set's error.
std::string read_back(std::string_view field, std::string_view code) {
  Arguments args = named_args({{field, code}});
  // The engine is null here, and the conversions tested below work without one.
  auto styles = TextElem::kElem.routines.set(nullptr, args);
  if (!styles) return "error: " + styles.error()[0].message.str();
  const StyleChain chain = StyleChain().chain(*styles);
  const auto id = TextElem::kElem.routines.field_id(field);
  if (!id) return "no field";
  // The field is read by id from the chain, so the answer is the stored and converted value, not
  // the argument. An id may exist without a readable value, which gives "nothing"; a name that has
  // no id gives "no field".
  auto v = TextElem::kElem.routines.field_from_styles(*id, chain);
  return v ? value_repr(*v).str() : "nothing";
}

TEST(TextElem, ConversionsAndReadBacks) {
  struct Case {
    std::string_view field, code, expected;
  };
  // Read-backs show the normal form. Fonts and languages are lower case and regions upper case.
  // Weight is clamped to 100 to 900, so 0 reads as "thin" and 2000 as "black", and it prints a
  // name where one fits: 700 is "bold" but 450 stays a number. Stretch has a floor of 50%. A
  // feature tag shorter than four characters is padded with spaces. The size 12pt + 1em is
  // resolved against the default of 11pt, which gives 23pt.
  const Case cases[] = {
      {"font", "\"Noto Serif\"", "\"noto serif\""},
      {"font", "(\"A\", \"Noto Serif\")", "(\"a\", \"noto serif\")"},
      {"font", "()", "()"},
      {"font", "1", "error: expected string or array, found integer"},
      {"weight", "450", "450"},
      {"weight", "700", "\"bold\""},
      {"weight", "0", "\"thin\""},
      {"weight", "2000", "\"black\""},
      {"weight", "\"semibold\"", "\"semibold\""},
      {"stretch", "25%", "50%"},
      {"stretch", "75%", "75%"},
      {"style", "\"italic\"", "\"italic\""},
      {"dir", "rtl", "rtl"},
      {"dir", "auto", "auto"},
      {"dir", "ttb", "error: text direction must be horizontal"},
      {"stylistic-set", "0", "error: stylistic set must be between 1 and 20"},
      {"stylistic-set", "20", "20"},
      {"stylistic-set", "none", "none"},
      {"features", "(\"frac\",)", "(frac: 1)"},
      {"features", "(liga: 0)", "(liga: 0)"},
      {"features", "(\"ab\",)", "(\"ab  \": 1)"},
      {"features", "(liga: -1)", "error: number must be at least zero"},
      {"lang", "\"EN\"", "\"en\""},
      {"lang", "\"engl\"", "error: expected two or three letter language code (ISO 639-1/2/3)"},
      {"region", "\"us\"", "\"US\""},
      {"region", "none", "none"},
      {"script", "\"Latn\"", "\"latn\""},
      {"top-edge", "\"x-height\"", "\"x-height\""},
      {"top-edge", "2pt", "2pt"},
      {"bottom-edge", "\"descender\"", "\"descender\""},
      {"cjk-latin-spacing", "none", "none"},
      {"hyphenate", "true", "true"},
      {"number-type", "\"old-style\"", "\"old-style\""},
      {"size", "12pt + 1em", "23pt"},
      {"fill", "red", "rgb(\"#ff4136\")"},
      {"stroke", "none", "none"},
      {"stroke", "2pt + red", "2pt + rgb(\"#ff4136\")"},
      {"stroke", "\"x\"", "error: expected length, color, gradient, pattern, dictionary, stroke, or none, found string"},
      {"span-offset", "1", "nothing"},  // internal: set rules pass it over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + ": " + std::string(c.code));
    EXPECT_EQ(read_back(c.field, c.code), c.expected);
  }
}

TEST(TextElem, Defaults) {
  const StyleChain none;
  auto read = [&](std::string_view field) {
    // The chain is empty, so each read has to come from the field's default.
    return value_repr(*TextElem::kElem.routines.field_from_styles(*TextElem::kElem.routines.field_id(field), none)).str();
  };
  EXPECT_EQ(read("font"), "\"linux libertine\"");
  EXPECT_EQ(read("size"), "11pt");
  EXPECT_EQ(read("weight"), "\"regular\"");
  EXPECT_EQ(read("stretch"), "100%");
  EXPECT_EQ(read("fill"), "luma(0%)");
  EXPECT_EQ(read("top-edge"), "\"cap-height\"");
  EXPECT_EQ(read("spacing"), "100%");
  EXPECT_EQ(read("features"), "(:)");
  // Id 31 is within the range of ids but has no value to read from styles. The last name is at 37,
  // so 38 must give no name.
  EXPECT_FALSE(TextElem::kElem.routines.field_from_styles(31, none));
  EXPECT_EQ(TextElem::kElem.routines.field_name(37), "smallcaps");
  EXPECT_FALSE(TextElem::kElem.routines.field_name(38));
}

TEST(TextElem, FillRelativeToItselfIsRefused) {
  for (std::string_view relative : {"\"parent\"", "auto", "\"self\""}) {
    Arguments args = named_args({{"fill", std::string("gradient.linear(red, blue, relative: ") + std::string(relative) + ")"}});
    auto styles = TextElem::kElem.routines.set(nullptr, args);
    // The refusal comes from the set routine itself, so such a gradient does not get into the
    // styles. Both "parent" and auto must pass.
    if (relative == "\"self\"") {
      ASSERT_FALSE(styles);
      EXPECT_EQ(styles.error()[0].message.str(), "gradients and patterns on text must be relative to the parent");
      ASSERT_EQ(styles.error()[0].hints.size(), 1u);
      EXPECT_EQ(styles.error()[0].hints[0].str(), "make sure to set `relative: auto` on your text fill");
    } else {
      EXPECT_TRUE(styles) << relative;
    }
  }
}

TEST(TextElem, Construct) {
  Arguments plain(Span::detached());
  // An argument without a name is positional. The string is accepted as the body and turned into
  // content.
  plain.items.push_back(ArgItem{Span::detached(), std::nullopt, eval_code("\"x\""), Span::detached()});
  auto content = TextElem::kElem.routines.construct(nullptr, plain);
  ASSERT_TRUE(content);
  EXPECT_EQ(value_repr(Value::content(*content)).str(), "[x]");

  Arguments only_fill = named_args({{"fill", "red"}});
  auto missing = TextElem::kElem.routines.construct(nullptr, only_fill);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error()[0].message.str(), "missing argument: body");

  // The body is present but given by name, and this must get its own message instead of the one
  // for a missing argument.
  Arguments named_body = named_args({{"body", "[x]"}});
  auto positional = TextElem::kElem.routines.construct(nullptr, named_body);
  ASSERT_FALSE(positional);
  EXPECT_EQ(positional.error()[0].message.str(), "the argument `body` is positional");

  // The 31 settable fields, the body and the text.
  const ParamList& params = TextElem::kElem.params.get();
  // The positions are fixed too: the settable fields take indices 0 to 30, so the body is at 31
  // and the text at 32.
  ASSERT_EQ(params.size(), 33u);
  EXPECT_EQ(params[7].name, "stroke");
  EXPECT_EQ(params.front().name, "font");
  EXPECT_EQ(params[params.size() - 2].name, "body");
  EXPECT_EQ(params.back().name, "text");
}

Styles set_of(std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
  Arguments args = named_args(items);
  auto styles = TextElem::kElem.routines.set(nullptr, args);
  EXPECT_TRUE(styles);
  return styles ? *styles : Styles();
}

TEST(TextStyle, Resolution) {
  {
    Styles outer = set_of({{"size", "10pt"}}), inner = set_of({{"size", "2em"}});
    // An em counts against the size of the outer link: 2 × 10pt = 20pt. The mixed size below gives
    // 12pt + 10pt = 22pt, and with no outer size 1.5em uses the default, 1.5 × 11pt = 16.5pt.
    EXPECT_EQ(resolve_text_size(StyleChain().chain(outer).chain(inner)), Abs::points(20));
    Styles plus = set_of({{"size", "12pt + 1em"}});
    EXPECT_EQ(resolve_text_size(StyleChain().chain(outer).chain(plus)), Abs::points(22));
    Styles em = set_of({{"size", "1.5em"}});
    EXPECT_EQ(resolve_text_size(StyleChain().chain(em)), Abs::points(16.5));
  }
  const StyleChain none;
  EXPECT_EQ(resolve_text_size(none), Abs::points(11));
  const auto families = families_from_styles(none);
  // The first entry is the default font itself and the other five are the fallback list, which
  // starts with the same family. The repeated name is kept. With fallback turned off further down,
  // only the listed fonts remain.
  ASSERT_EQ(families.size(), 6u);
  EXPECT_EQ(families[0], "linux libertine");
  EXPECT_EQ(families[1], "linux libertine");
  EXPECT_EQ(families[5], "segoe ui emoji");
  EXPECT_TRUE(features_from_styles(none).empty());
  EXPECT_EQ(text_dir_from_styles(none), Direction::Ltr);
  // With nothing set, the flag passed by the caller decides the answer.
  EXPECT_FALSE(hyphenate_from_styles(none, false));
  EXPECT_TRUE(hyphenate_from_styles(none, true));
  const FontVariant v = variant_from_styles(none);
  // The stretch is held in thousandths, so 1000 is the default of 100%.
  EXPECT_EQ(v, (FontVariant{FontStyle::Normal, 400, 1000}));

  Styles no_fallback = set_of({{"font", "(\"A\", \"B\")"}, {"fallback", "false"}});
  EXPECT_EQ(families_from_styles(StyleChain().chain(no_fallback)), (std::vector<std::string_view>{"a", "b"}));

  Styles features = set_of({{"kerning", "false"}, {"ligatures", "false"}, {"fractions", "true"}, {"stylistic-set", "7"}});
  std::vector<std::uint32_t> tags;
  for (const FeatureSetting& f : features_from_styles(StyleChain().chain(features))) tags.push_back(f.tag);
  // The order is that of the function, not of the arguments: the stylistic set was given last but
  // comes second. Its number is padded to two digits, 7 to "ss07", and turning ligatures off
  // yields two tags, "liga" and "clig".
  EXPECT_EQ(tags, (std::vector<std::uint32_t>{font_tag("kern"), font_tag("ss07"), font_tag("liga"), font_tag("clig"),
                                               font_tag("frac")}));

  Styles ar = set_of({{"lang", "\"ar\""}}), ara = set_of({{"lang", "\"ara\""}}), he_ltr = set_of({{"lang", "\"he\""}, {"dir", "ltr"}});
  EXPECT_EQ(text_dir_from_styles(StyleChain().chain(ar)), Direction::Rtl);
  EXPECT_EQ(text_dir_from_styles(StyleChain().chain(ara)), Direction::Ltr);
  // An explicit direction wins over the one that the language would give.
  EXPECT_EQ(text_dir_from_styles(StyleChain().chain(he_ltr)), Direction::Ltr);

  // Strong and emphasis: weight changes add up and saturate; two emphases cancel; emphasis
  // turns oblique text upright.
  Styles strong, strong2, emph, emph2, oblique = set_of({{"style", "\"oblique\""}}), black = set_of({{"weight", "900"}});
  strong.set(text::delta.property(300));
  strong2.set(text::delta.property(300));
  emph.set(text::emph.property(true));
  emph2.set(text::emph.property(true));
  // 400 + 300 + 300 = 1000 is limited to 900.
  EXPECT_EQ(variant_from_styles(StyleChain().chain(strong).chain(strong2)).weight, 900);
  Styles huge;
  huge.set(text::delta.property(std::int64_t{1} << 40));
  EXPECT_EQ(variant_from_styles(StyleChain().chain(black).chain(huge)).weight, 900);
  Styles negative;
  // This delta does not fit in 32 bits. Cut down to them it would be 0 and leave the weight at
  // 400, so 100 shows that the full value was used.
  negative.set(text::delta.property(-(std::int64_t{1} << 40)));
  EXPECT_EQ(variant_from_styles(StyleChain().chain(negative)).weight, 100);
  EXPECT_EQ(variant_from_styles(StyleChain().chain(emph)).style, FontStyle::Italic);
  // Emphasis is a toggle along the chain, so the second one turns the first off.
  EXPECT_EQ(variant_from_styles(StyleChain().chain(emph).chain(emph2)).style, FontStyle::Normal);
  EXPECT_EQ(variant_from_styles(StyleChain().chain(oblique).chain(emph)).style, FontStyle::Normal);
}

// Em parts against the text size: zero adds nothing, a part or product that is no finite
// number counts as 0, and a size that folds to no finite number is 0 too.
TEST(TextStyle, EmPartsThatAreNoNumbersCountAsZero) {
  const double inf = std::numeric_limits<double>::infinity();
  Styles ten = set_of({{"size", "10pt"}});
  const StyleChain at_ten = StyleChain().chain(ten);
  struct Case {
    double em;
    double expected;
  };
  for (const Case& c : {Case{0.5, 5}, Case{0, 0}, Case{std::nan(""), 0}, Case{inf, 0}, Case{-inf, 0}}) {
    // The finite case is 0.5 × 10pt = 5pt. Infinity is dropped in both signs, so no layout length
    // can become infinite through its em part.
    EXPECT_EQ(resolve_text_em(Em::of(c.em), at_ten), Abs::points(c.expected)) << c.em;
  }
  Styles huge = set_of({{"size", "1e308 * 1pt"}}), twice = set_of({{"size", "10em"}});
  // A link borrows its outer link: the outer one is kept on this stack as well.
  const StyleChain at_huge = StyleChain().chain(huge);
  const StyleChain overflowing = at_huge.chain(twice);
  // Both sizes are finite by themselves; only the product 10 × 1e308 exceeds the range of a
  // double, and it is the folded result that has to become zero.
  EXPECT_EQ(resolve_text_size(overflowing), Abs::zero());
  EXPECT_EQ(resolve_text_em(Em::of(1e10), StyleChain().chain(huge)), Abs::zero());
}

}  // namespace
}  // namespace zarvo

