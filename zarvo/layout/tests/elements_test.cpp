/*
 * Exercises the layout elements through their descriptors: construct turns arguments into content,
 * set turns them into styles, and folded fields are read back through a style chain. Results are
 * compared as repr text, which keeps a whole element in one string. The later tests install the
 * elements, build the standard library and compare the bound parameter tables and categories, then
 * run the table check on the flow elements.
 */
#include <gtest/gtest.h>

#include "tests/values_fixture.h"
#include "zarvo/foundations/category.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/element_check.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/standard_library.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/layout/elements/layout_elems.h"

namespace zarvo {
namespace {

using test::pt_value;
using test::ratio_value;
using test::repr_of;

struct Arg {
  const char* name;  // null: positional
  Value value;
};

// Keeps the order of the items, which decides how positional arguments are read. A null name
// becomes an absent optional; a named item carries its name as a string.
Arguments args_of(std::vector<Arg> items) {
  Arguments args(Span::detached());
  for (Arg& a : items)
    args.items.push_back(ArgItem{Span::detached(), a.name ? std::optional<Str>(Str(a.name)) : std::nullopt,
                                 std::move(a.value), Span::detached()});
  return args;
}

// Empty content, shown as [] in the expected strings.
Value body() { return Value::content(content_empty()); }

// Constructs the element and shows it, with the arguments the construct left unread.
std::string construct(const ElementDescriptor& elem, std::vector<Arg> items) {
  // The construct routine gets the arguments by reference and takes out what it reads, so whatever
  // remains in items afterwards was not consumed. A nonzero remainder is appended to the text and
  // makes the comparison fail.
  Arguments args = args_of(std::move(items));
  auto content = elem.routines.construct(nullptr, args);
  // Only the first error's message is kept, so the expected strings say nothing about further
  // errors.
  if (!content) return "error: " + std::string(std::string_view(content.error().front().message));
  std::string out = repr_of(Value::content(*content));
  if (!args.items.empty()) out += " +" + std::to_string(args.items.size()) + " left";
  return out;
}

TEST(LayoutElements, Construct) {
  const Value left = alignment_into_value(align_h(HAlign::Left));
  // The alignment is found although it comes after the body, and the repr shows it first: output
  // follows the element's fields, not the order of the call.
  EXPECT_EQ(construct(AlignElem::kElem, {{nullptr, body()}, {nullptr, left}}), "align(alignment: left, body: [])");
  EXPECT_EQ(construct(AlignElem::kElem, {{nullptr, left}}), "error: missing argument: body");
  // dy was not given, so it is absent from the repr rather than shown with its default.
  EXPECT_EQ(construct(MoveElem::kElem, {{"dx", pt_value(10)}, {nullptr, body()}}), "move(dx: 10pt, body: [])");
  // The positional factor of scale stands for each factor not named.
  EXPECT_EQ(construct(ScaleElem::kElem, {{nullptr, ratio_value(0.5)}, {nullptr, body()}}),
            "scale(x: 50%, y: 50%, body: [])");
  // The named x wins for its own axis and the positional 50% is left for y. Nothing is reported as
  // left over.
  EXPECT_EQ(construct(ScaleElem::kElem, {{nullptr, ratio_value(0.5)}, {"x", ratio_value(1)}, {nullptr, body()}}),
            "scale(x: 100%, y: 50%, body: [])");
  // Only content: no angle, and the content is the body.
  EXPECT_EQ(construct(RotateElem::kElem, {{nullptr, body()}}), "rotate(body: [])");
  EXPECT_EQ(construct(RotateElem::kElem, {{nullptr, body()}, {nullptr, Value::angle(Angle::degrees(90))}}),
            "rotate(angle: 90deg, body: [])");
  EXPECT_EQ(construct(PagebreakElem::kElem, {{"to", Value::str(Str("odd"))}}), "pagebreak(to: \"odd\")");
  // The list of accepted values here includes none, because the field is an optional parity; the
  // plain parity cast has a shorter list.
  EXPECT_EQ(construct(PagebreakElem::kElem, {{"to", Value::integer(1)}}),
            "error: expected \"even\", \"odd\", or none, found integer");
}

// Fields are addressed by index: to is field 1, after weak. Presence must tell a field that was
// never given from one explicitly given as none, as the value alone cannot.
TEST(LayoutElements, FieldPresenceOfPagebreak) {
  Arguments args = args_of({{"to", Value::none()}});
  auto none_to = PagebreakElem::kElem.routines.construct(nullptr, args);
  ASSERT_TRUE(none_to);
  const ElementOps& ops = *none_to->ops();
  EXPECT_FALSE(ops.has(*none_to->record(), 0));
  EXPECT_TRUE(ops.has(*none_to->record(), 1));  // an explicit none is set
  EXPECT_FALSE(ops.has(*none_to->record(), 2));
  EXPECT_EQ(repr_of(*ops.field(*none_to->record(), 1)), "none");
}

TEST(LayoutElements, SetRulesAndFoldedOrigins) {
  // One positional factor without a name yields a style for each axis, hence two entries.
  Arguments args = args_of({{nullptr, ratio_value(0.5)}});
  auto styles = ScaleElem::kElem.routines.set(nullptr, args);
  ASSERT_TRUE(styles);
  EXPECT_EQ(styles->size(), 2u);  // x and y
  // origin: left outside, bottom inside gives left + bottom.
  Arguments outer_args = args_of({{"origin", alignment_into_value(align_h(HAlign::Left))}});
  Arguments inner_args = args_of({{"origin", alignment_into_value(align_v(VAlign::Bottom))}});
  auto outer = RotateElem::kElem.routines.set(nullptr, outer_args);
  auto inner = RotateElem::kElem.routines.set(nullptr, inner_args);
  ASSERT_TRUE(outer && inner);
  const StyleChain root;
  const StyleChain outer_chain = root.chain(*outer);
  // The order of chaining matters: the rule chained last is the inner one, and it folds over the
  // outer.
  const StyleChain inner_chain = outer_chain.chain(*inner);
  // The inner rule gives only the vertical part and the outer only the horizontal one. Folding
  // fills the gap from outside, so the default center + horizon shows through on neither axis.
  EXPECT_EQ(rotate::origin.get(inner_chain), align_both(HAlign::Left, VAlign::Bottom));
  EXPECT_EQ(rotate::origin.get(root), align_both(HAlign::Center, VAlign::Horizon));
  EXPECT_EQ(align::alignment.get(root), align_both(HAlign::Start, VAlign::Top));
}

TEST(LayoutElements, TheLibraryBindsThemOnceInstalled) {
  // Installing comes before the library is built, so that the elements are already provided when
  // the scope is filled.
  install_layout_elements();
  // Compared by address: the slot must hold this very descriptor, not an equal one.
  EXPECT_EQ(provided_element(kAlignElem), &AlignElem::kElem);
  const Library library = build_standard_library();
  // Flattens each parameter into a short string: P positional, N named, R required, S settable,
  // then the default's repr after an equals sign. The table's order is kept, so a reordered
  // parameter fails too.
  auto params = [&](std::string_view name) {
    std::vector<std::string> out;
    for (const ParamSpec& p : module_scope(library.global).get(name)->as_func().element_desc()->params.get()) {
      std::string s(p.name);
      s += p.positional ? " P" : "";
      s += p.named ? " N" : "";
      s += p.required ? " R" : "";
      s += p.settable ? " S" : "";
      // The default is produced by a function that may be null; the required body parameters below
      // have none.
      if (p.default_value) s += " =" + repr_of(p.default_value());
      out.push_back(s);
    }
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(params("align"), (V{"alignment P S =start + top", "body P R"}));
  EXPECT_EQ(params("pagebreak"), (V{"weak N S =false", "to N S =none"}));
  EXPECT_EQ(params("move"), (V{"dx N S =0pt", "dy N S =0pt", "body P R"}));
  EXPECT_EQ(params("rotate"), (V{"angle P S =0deg", "origin N S =center + horizon", "reflow N S =false", "body P R"}));
  // x and y are listed as named only, although the construct above also accepts a positional
  // factor. The table does not show that factor.
  EXPECT_EQ(params("scale"),
            (V{"x N S =100%", "y N S =100%", "origin N S =center + horizon", "reflow N S =false", "body P R"}));
  // The flow records take the layout group's places.
  auto category_of = [&](std::string_view name) -> const Category* {
    // Walks the bindings because the category belongs to the binding, not to the bound value. An
    // unknown name gives null, which fails the comparison below.
    for (const Binding& b : module_scope(library.global).bindings()) {
      if (b.name == name) return b.category;
    }
    return nullptr;
  };
  EXPECT_EQ(category_of("place"), &kLayoutCategory);
  EXPECT_EQ(category_of("h"), &kLayoutCategory);
}

TEST(LayoutElements, FlowTablesHold) {
  for (const ElementDescriptor* e : {&ParElem::kElem, &PageElem::kElem, &VElem::kElem, &HElem::kElem,
                                     &ColbreakElem::kElem, &PlaceElem::kElem}) {
    // Each fault is a non-fatal failure, so one run reports them for all six elements.
    for (const std::string& fault : element_table_faults(*e)) ADD_FAILURE() << fault;
  }
}

}  // namespace
}  // namespace zarvo
