// The math elements of this module, called as functions and configured by set rules: matrices
// with their augmentation lines, vectors, case distinctions and cancel marks.

#include <gtest/gtest.h>

#include <string>

#include "tests/test_util.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/math/cancel_elem.h"
#include "zarvo/math/matrix_elems.h"
#include "zarvo/visualize/color.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

Value T(std::string_view s) { return Value::content(pack_text(Str(s))); }
// Keys go in as given, with no check, so a case can pass a key that the cast does not know.
Value D(std::initializer_list<std::pair<std::string_view, Value>> entries) {
  Dict d;
  for (const auto& [k, v] : entries) d.insert(Str(k), v);
  return Value::dict(std::move(d));
}
Value Red() { return color_value(make_rgb(1, 0, 0)); }

// A repr on one line: what the printer wraps at its width is joined again.
std::string one_line(std::string_view repr) {
  // Copies everything but line breaks and the indentation after them. For example, "(", "1,", "2,"
  // and ")" on four lines become "(1, 2)": the break after "(" leaves nothing, the one after "1,"
  // becomes a space, and the comma before ")" is dropped.
  std::string out;
  for (std::size_t i = 0; i < repr.size(); ++i) {
    if (repr[i] != '\n') {
      out += repr[i];
      continue;
    }
    while (i + 1 < repr.size() && repr[i + 1] == ' ') ++i;
    // By now i stands on the last space of the indentation, or on the break itself if there was
    // none, so the next character is the first of the new line. The bounds check covers a repr
    // that ends in a break.
    const bool closes = i + 1 < repr.size() && repr[i + 1] == ')';
    if (!out.empty() && out.back() == ',') {
      if (closes) out.pop_back();
      else out += ' ';
    }
  }
  return out;
}

// Passing one_line lets the expected reprs below be written on one line, wherever the printer
// would wrap them.
void check(const std::vector<ConstructCase>& cases) { check_constructs(cases, &one_line); }

// What a set rule of the element makes, property by property.
std::vector<std::string> set_rule(const ElementDescriptor& e, std::vector<Named> named) {
  Arguments args = make_args({}, std::move(named));
  auto styles = e.routines.set(nullptr, args);
  // A failed set rule becomes the only entry of the result, so the comparison in the test shows
  // its message instead of the code reading styles that are not there.
  if (!styles) return {outcome(std::unexpected(std::move(styles.error())))};
  std::vector<std::string> out;
  for (const auto& entry : styles->entries()) out.push_back(style_debug(entry.style).str());
  return out;
}

// Ends before the place, so that each case can add its own tail: a string that is not in the list
// gets only the place, while a value of another type also gets ", found symbol". Places count
// positional arguments first, so with one cell the named argument is @arg1.
const std::string kDelimMismatch = "expected \"(\", \"[\", \"{\", \"|\", \"||\", or none";

TEST(MathElements, MatricesTakeRowsDelimitersAndGaps) {
  check({
      // No row at all is one empty row; values that are no arrays form one row.
      {&MatElem::kElem, {}, {}, "mat(rows: ((),))"},
      {&MatElem::kElem, {I(1), I(2), I(3)}, {}, "mat(rows: (([1], [2], [3]),))"},
      // Shorter rows are padded with empty content.
      {&MatElem::kElem, {Arr({I(1), I(2)}), Arr({I(3)})}, {}, "mat(rows: (([1], [2]), ([3], [])))"},
      {&MatElem::kElem, {Arr({I(1), I(2)}), I(3)}, {}, "error: expected array, found integer @arg1"},
      {&MatElem::kElem, {I(1)}, {{"delim", S("[")}}, "mat(delim: \"[\", rows: (([1],),))"},
      {&MatElem::kElem, {I(1)}, {{"delim", S("||")}}, "mat(delim: \"||\", rows: (([1],),))"},
      {&MatElem::kElem, {I(1)}, {{"delim", Value::none()}}, "mat(delim: none, rows: (([1],),))"},
      {&MatElem::kElem, {I(1)}, {{"delim", S("\u2016")}}, "error: " + kDelimMismatch + " @arg1"},
      {&MatElem::kElem, {I(1)}, {{"delim", S("()")}}, "error: " + kDelimMismatch + " @arg1"},
      {&MatElem::kElem, {I(1)}, {{"delim", S("\u27E8")}}, "error: " + kDelimMismatch + " @arg1"},
      {&MatElem::kElem, {I(1)}, {{"delim", Value::symbol(Symbol::single(U'['))}},
       "error: " + kDelimMismatch + ", found symbol @arg1"},
      // `gap` gives both gaps unless one is named.
      {&MatElem::kElem, {I(1)}, {{"gap", Value::length(Length::ems(1))}},
       "mat(row-gap: 1em, column-gap: 1em, rows: (([1],),))"},
      {&MatElem::kElem, {I(1)}, {{"gap", Value::length(Length::ems(1))}, {"row-gap", Pt(0)}},
       "mat(row-gap: 0pt, column-gap: 1em, rows: (([1],),))"},
      {&MatElem::kElem, {I(1)}, {{"gap", S("x")}}, "error: expected relative length, found string @arg1"},
  });
  // The named gap wins over the general one here too: 1em reaches only the rows and the columns
  // take 2pt. No style is made for `gap` itself, only for the two properties it stands for.
  EXPECT_EQ(set_rule(MatElem::kElem, {{"gap", Value::length(Length::ems(1))}, {"column-gap", Pt(2)}}),
            (std::vector<std::string>{"Set(mat.row-gap: 1em)", "Set(mat.column-gap: 2pt)"}));
}

TEST(MathElements, AugmentationLinesCastAndReadBack) {
  // A single vertical line with an automatic stroke reads back as a bare number, so 2 and (vline:
  // 2) give the same repr. A horizontal line, a second vertical one or a stroke brings the
  // dictionary form. Unknown keys are dropped without an error, and offsets are not held against
  // the matrix size: 2 is accepted for a single cell. The repr may show "stroke: auto", yet auto
  // is refused as input.
  check({
      {&MatElem::kElem, {I(1)}, {{"augment", I(2)}}, "mat(augment: 2, rows: (([1],),))"},
      {&MatElem::kElem, {I(1)}, {{"augment", I(-1)}}, "mat(augment: -1, rows: (([1],),))"},
      {&MatElem::kElem, {I(1)}, {{"augment", D({{"vline", I(2)}})}}, "mat(augment: 2, rows: (([1],),))"},
      {&MatElem::kElem, {I(1)}, {{"augment", D({{"hline", I(1)}})}},
       "mat(augment: (hline: (1,), vline: (), stroke: auto), rows: (([1],),))"},
      {&MatElem::kElem, {I(1)}, {{"augment", D({{"vline", Arr({I(1), I(-1)})}, {"misspelt", I(3)}})}},
       "mat(augment: (hline: (), vline: (1, -1), stroke: auto), rows: (([1],),))"},
      {&MatElem::kElem, {I(1)}, {{"augment", D({{"vline", I(1)}, {"stroke", Red()}})}},
       "mat(augment: (hline: (), vline: (1,), stroke: rgb(\"#ff0000\")), rows: (([1],),))"},
      {&MatElem::kElem, {I(1)}, {{"augment", Value::none()}}, "mat(augment: none, rows: (([1],),))"},
      {&MatElem::kElem, {I(1)}, {{"augment", S("x")}}, "error: expected integer, dictionary, or none, found string @arg1"},
      {&MatElem::kElem, {I(1)}, {{"augment", D({{"hline", S("x")}})}},
       "error: expected integer or array, found string @arg1"},
      {&MatElem::kElem, {I(1)}, {{"augment", D({{"hline", Arr({I(1), F(1.5)})}})}},
       "error: expected integer, found float @arg1"},
      {&MatElem::kElem, {I(1)}, {{"augment", D({{"stroke", Value::auto_()}})}},
       "error: expected length, color, gradient, pattern, dictionary, or stroke, found auto @arg1"},
  });
}

TEST(MathElements, AugmentationFoldsInnerOverOuter) {
  // Without a stroke argument the stroke stays automatic, which is what lets the outer one show
  // through in the folds below.
  auto aug = [](std::vector<std::int64_t> h, std::vector<std::int64_t> v, std::optional<Stroke> stroke = {}) {
    Augment a;
    for (auto o : h) a.hline.push_back(o);
    for (auto o : v) a.vline.push_back(o);
    if (stroke) a.stroke = AutoOr<Stroke>::custom(*stroke);
    return std::optional<Augment>(std::move(a));
  };
  // Goes through the same conversion as a field read, so the short number form appears here as
  // well.
  auto shown = [](const std::optional<Augment>& a) {
    return one_line(value_repr(FieldOps<std::optional<Augment>>::into(a)).str());
  };
  // Each stroke sets one part and leaves the rest automatic, so the folded result shows which side
  // a part came from.
  Stroke red, thick;
  red.paint = AutoOr<Paint>::custom(*paint_from_value(Red()));
  thick.thickness = AutoOr<Length>::custom(Length::points(2));

  // Inner lines replace outer ones; strokes fold part by part; an inner none stays none.
  EXPECT_EQ(shown(fold_augment(aug({1}, {}), aug({}, {1}))), "(hline: (1,), vline: (), stroke: auto)");
  EXPECT_EQ(shown(fold_augment(aug({}, {1}), aug({}, {}, red))), "(hline: (), vline: (1,), stroke: rgb(\"#ff0000\"))");
  // The inner stroke has only the thickness and the outer one only the paint, so both survive: 2pt
  // and red.
  EXPECT_EQ(shown(fold_augment(aug({}, {1}, thick), aug({}, {}, red))),
            "(hline: (), vline: (1,), stroke: 2pt + rgb(\"#ff0000\"))");
  EXPECT_EQ(shown(fold_augment(std::nullopt, aug({}, {1}))), "none");
  // An outer none adds nothing, so the inner line is left with its automatic stroke and reads back
  // as a bare 1.
  EXPECT_EQ(shown(fold_augment(aug({}, {1}), std::nullopt)), "1");

  // Through the style chain: a set rule under the element's own value.
  Arguments set_args = make_args({}, {{"augment", D({{"stroke", Red()}})}});
  const Styles styles = *MatElem::kElem.routines.set(nullptr, set_args);
  const StyleChain chain = StyleChain().chain(styles);
  MatElem m;
  m.augment.set(aug({}, {1}));
  // The element's own value is the inner side and the set rule the outer one: the line comes from
  // the element, the red stroke from the rule.
  EXPECT_EQ(shown(mat::augment.get(m, chain)), "(hline: (), vline: (1,), stroke: rgb(\"#ff0000\"))");
  // This sets the field to none, which is not the same as leaving it unset: the set rule's stroke
  // must not bring the augmentation back.
  m.augment.set(std::nullopt);
  EXPECT_EQ(shown(mat::augment.get(m, chain)), "none");
  EXPECT_EQ(shown(mat::augment.get(MatElem{}, StyleChain())), "none");
}

TEST(MathElements, AbsurdMatricesAreRefusedBeforeTheirRowsArePadded) {
  // 2,001 rows, one of them 1,000 cells long: two million cells once padded.
  Array wide;
  for (int i = 0; i < 1000; ++i) wide.push_back(I(i));
  std::vector<Value> rows{Value::array(wide)};
  for (int i = 0; i < 2000; ++i) rows.push_back(Arr({I(1)}));
  // The count is the number of rows times the longest row, 2001 * 1000 = 2,001,000, well over the
  // bound. The error points at the call, as no single argument is to blame.
  EXPECT_EQ(one_line(construct_repr(MatElem::kElem, rows)), "error: a matrix may have at most 100000 cells, not 2001 rows of 1000 @call");
  // At the bound it is made.
  rows.resize(100);
  // The first 100 rows still include the wide one, so padding gives 100 * 1000 = 100,000 cells,
  // exactly the bound, which is therefore allowed.
  Arguments args = make_args(std::move(rows));
  ASSERT_TRUE(MatElem::kElem.routines.construct(nullptr, args));
}

TEST(MathElements, VectorsAndCases) {
  // A vector takes content only: the integer 1 is an error here, while a matrix cell turns it into
  // [1].
  check({
      {&VecElem::kElem, {T("a"), T("b")}, {}, "vec(children: ([a], [b]))"},
      {&VecElem::kElem, {T("a")}, {{"delim", Value::none()}, {"gap", Pt(2)}}, "vec(delim: none, gap: 2pt, children: ([a],))"},
      {&VecElem::kElem, {I(1)}, {}, "error: expected content, found integer @arg0"},
      {&CasesElem::kElem, {T("a")}, {{"reverse", B(true)}}, "cases(reverse: true, children: ([a],))"},
      {&CasesElem::kElem, {T("a")}, {{"delim", S("[")}}, "cases(delim: \"[\", children: ([a],))"},
      // Cases always have a delimiter.
      {&CasesElem::kElem, {T("a")}, {{"delim", Value::none()}},
       "error: expected \"(\", \"[\", \"{\", \"|\", or \"||\", found none @arg1"},
  });
  EXPECT_EQ(set_rule(CasesElem::kElem, {{"delim", S("[")}, {"gap", Pt(1)}}),
            (std::vector<std::string>{"Set(cases.delim: \"[\")", "Set(cases.gap: 1pt)"}));
  // The reprs above list only fields that were set, so the default delimiters have to be read
  // through an empty style chain.
  EXPECT_EQ(cases::delim.get(CasesElem{}, StyleChain()), Delimiter::Brace);
  EXPECT_EQ(vec::delim.get(VecElem{}, StyleChain()), Delimiter::Paren);
}

TEST(MathElements, CancelMarks) {
  // An angle given as auto is kept as a set field and shows in the repr, while one left out does
  // not show.
  check({
      {&CancelElem::kElem, {T("x")}, {}, "cancel(body: [x])"},
      {&CancelElem::kElem, {T("x")}, {{"length", Value::ratio(Ratio::of(2))}, {"cross", B(true)}},
       "cancel(body: [x], length: 200%, cross: true)"},
      {&CancelElem::kElem, {T("x")}, {{"angle", Value::angle(Angle::degrees(45))}}, "cancel(body: [x], angle: 45deg)"},
      {&CancelElem::kElem, {T("x")}, {{"angle", Value::auto_()}}, "cancel(body: [x], angle: auto)"},
      {&CancelElem::kElem, {T("x")}, {{"angle", I(1)}}, "error: expected angle, function, or auto, found integer @arg1"},
      {&CancelElem::kElem, {}, {}, "error: missing argument: body @call"},
  });
  // An unset length and stroke: 100% + 3pt, and 0.5pt with every other part automatic; a red
  // stroke keeps the thickness.
  const CancelElem plain{};
  EXPECT_EQ(value_repr(Value::relative(cancel::length.get(plain, StyleChain()))).str(), "100% + 3pt");
  EXPECT_EQ(value_repr(stroke_into_value(cancel::stroke.get(plain, StyleChain()))).str(), "0.5pt");
  CancelElem red;
  // A colour cast to a stroke sets the paint alone, so the thickness must come from folding over
  // the default when the field is read.
  red.stroke.set(*stroke_from_value(Red()));
  EXPECT_EQ(value_repr(stroke_into_value(cancel::stroke.get(red, StyleChain()))).str(), "0.5pt + rgb(\"#ff0000\")");
}

}  // namespace
}  // namespace zarvo
