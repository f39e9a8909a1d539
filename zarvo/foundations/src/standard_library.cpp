// The assembly of the standard library: the global module and the math module, defined in a
// fixed order, group by group, each group under its documentation category.

#include "zarvo/foundations/standard_library.h"

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/array.h"
#include "zarvo/foundations/category.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/context.h"
#include "zarvo/foundations/direction.h"
#include "zarvo/foundations/elements/document.h"
#include "zarvo/foundations/elements/style_elem.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/eval_mode.h"
#include "zarvo/foundations/library.h"
#include "zarvo/foundations/named_colors.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/regex.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/selector_type.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/foundations/symbol_tables.h"
#include "zarvo/foundations/utility_funcs.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {

namespace {

// ---- the global scope, group by group --------------------------------------------------------

// A place in a group: a record of this library's own, or the slot of one a module above owns,
// left out while that module has not filled it.
template <class D>
struct Entry {
  // Both constructors are implicit so that a table can list records and slots side by side.
  constexpr Entry(const D* own) noexcept : own(own) {}
  constexpr Entry(const LibrarySlot<D>* slot) noexcept : slot(slot) {}
  // The slot is read at each call, not when the table is built, so a module may fill its slot any
  // time before the library is assembled. A slot still empty gives null, which the define
  // functions skip.
  const D* get() const noexcept { return own ? own : slot->get(); }
  const D* own = nullptr;
  const LibrarySlot<D>* slot = nullptr;
};

constexpr Entry<TypeDescriptor> kFoundationTypes[] = {
    &kBoolType,  &kIntType,    &kFloatType,  &kStrType,      &kLabelType,    &kBytesType,    &kContentType,
    &kArrayType, &kDictType,   &kFuncType,   &kArgsType,     &kTypeType,     &kModuleType,   &kRegexType,
    &kSelectorType, &kDatetimeType, &kDurationType, &kVersionType, &kPluginType,
};
// Two entries come from function calls, so this table is const and not constexpr like the others.
const Entry<FuncDescriptor> kFoundationFuncs[] = {&kReprFunc, &panic_func(), &assert_func(), &kEvalFunc, &kStyleFunc};

constexpr Entry<ElementDescriptor> kModelElements[] = {
    &DocumentElem::kElem, &RefElem::kElem, &LinkElem::kElem, &kOutlineElem, &HeadingElem::kElem, &kFigureElem, &kFootnoteElem,
    &kQuoteElem, &kCiteElem, &kBibliographyElem, &kEnumElem, &kListElem, &ParbreakElem::kElem, &kParElem, &kTableElem,
    &kTermsElem, &EmphElem::kElem, &StrongElem::kElem,
};

// TextElem stands here and in the math table, so both scopes define it from the same record.
constexpr Entry<ElementDescriptor> kTextElements[] = {
    &TextElem::kElem, &kLinebreakElem, &SpaceElem::kElem, &kSmartquoteElem, &kSubElem, &kSuperElem,
    &kUnderlineElem, &kOverlineElem,
    &kStrikeElem, &kHighlightElem, &RawElem::kElem,
};
constexpr Entry<FuncDescriptor> kTextFuncs[] = {&kLowerFunc, &kUpperFunc, &kSmallcapsFunc, &kLoremFunc};

constexpr Entry<TypeDescriptor> kLayoutTypes[] = {
    &kLengthType, &kAngleType, &kRatioType, &kRelativeType, &kFractionType, &kDirectionType, &kAlignmentType,
};
constexpr Entry<ElementDescriptor> kLayoutElements[] = {
    &kPageElem, &kPagebreakElem, &kVElem, &kHElem, &kBoxElem, &kBlockElem, &kStackElem, &kGridElem,
    &kColumnsElem, &kColbreakElem, &kPlaceElem, &kAlignElem, &kPadElem, &kRepeatElem, &kMoveElem, &kScaleElem,
    &kRotateElem, &kHideElem,
};
constexpr Entry<FuncDescriptor> kLayoutFuncs[] = {&kMeasureFunc, &kLayoutFunc};

constexpr Entry<TypeDescriptor> kVisualizeTypes[] = {&kColorType, &kGradientType, &kPatternType, &kStrokeType};
constexpr Entry<ElementDescriptor> kVisualizeElements[] = {
    &kImageElem, &kLineElem, &kRectElem, &kSquareElem, &kEllipseElem, &kCircleElem, &kPolygonElem, &kPathElem,
};

// The metadata element is absent from these tables because build_standard_library defines it
// between the types and the functions.
constexpr Entry<TypeDescriptor> kIntrospectionTypes[] = {&kLocationType, &kCounterType, &kStateType};
constexpr Entry<FuncDescriptor> kIntrospectionFuncs[] = {&kHereFunc, &kQueryFunc, &kLocateFunc};

constexpr Entry<FuncDescriptor> kDataLoadingFuncs[] = {&kReadFunc, &kCsvFunc,  &kJsonFunc, &kTomlFunc,
                                                        &kYamlFunc, &kCborFunc, &kXmlFunc};

// N is deduced from the table, so adding a row needs no count changed. Rows are defined in table
// order.
template <std::size_t N>
void define_types(Scope& scope, const Entry<TypeDescriptor> (&types)[N]) {
  for (const auto& t : types) {
    if (const TypeDescriptor* d = t.get()) scope_define_type(scope, *d);
  }
}
// Serves both scopes: the global groups and math_module pass their element tables here.
template <std::size_t N>
void define_elements(Scope& scope, const Entry<ElementDescriptor> (&elements)[N]) {
  for (const auto& e : elements) {
    if (const ElementDescriptor* d = e.get()) scope_define_elem(scope, *d);
  }
}
template <std::size_t N>
void define_funcs(Scope& scope, const Entry<FuncDescriptor> (&funcs)[N]) {
  for (const auto& f : funcs) {
    if (const FuncDescriptor* d = f.get()) scope_define_func(scope, *d);
  }
}

// The category must be set first: it applies to what is defined after it, until the next set or
// reset. The inputs, taken by value, are moved on into the sys module.
void foundations_scope_define(Scope& global, Dict inputs) {
  scope_set_category(global, kFoundationsCategory);
  define_types(global, kFoundationTypes);
  define_funcs(global, kFoundationFuncs);
  scope_define_module(global, calc_module());
  scope_define_module(global, sys_module(std::move(inputs)));
}

// The numbering function is looked up on its own through provided_func after the elements, and
// left out when the lookup gives null.
void model_scope_define(Scope& global) {
  scope_set_category(global, kModelCategory);
  define_elements(global, kModelElements);
  if (const FuncDescriptor* numbering = provided_func(kNumberingFunc)) scope_define_func(global, *numbering);
}

void text_scope_define(Scope& global) {
  scope_set_category(global, kTextCategory);
  define_elements(global, kTextElements);
  define_funcs(global, kTextFuncs);
}

// The caller clears the category for the math module before this group runs, so the group must set
// its own.
void layout_scope_define(Scope& global) {
  scope_set_category(global, kLayoutCategory);
  define_types(global, kLayoutTypes);
  define_elements(global, kLayoutElements);
  define_funcs(global, kLayoutFuncs);
}

void visualize_scope_define(Scope& global) {
  scope_set_category(global, kVisualizeCategory);
  define_types(global, kVisualizeTypes);
  define_elements(global, kVisualizeElements);
}

void data_loading_scope_define(Scope& global) {
  scope_set_category(global, kDataLoadingCategory);
  define_funcs(global, kDataLoadingFuncs);
}

// ---- the math scope ----------------------------------------------------------------------------

constexpr Entry<ElementDescriptor> kMathElements[] = {
    &kEquationElem, &TextElem::kElem, &kLrElem, &kMidElem, &kAttachElem, &kScriptsElem, &kLimitsElem, &kAccentElem,
    &kMathUnderlineElem, &kMathOverlineElem, &kUnderbraceElem, &kOverbraceElem, &kUnderbracketElem,
    &kOverbracketElem, &kCancelElem, &kFracElem, &kBinomElem, &kVecElem, &kMatElem, &kCasesElem, &kRootElem,
    &kClassElem, &kOpElem, &kPrimesElem,
};

constexpr Entry<FuncDescriptor> kMathFuncs[] = {
    &kMathAbs, &kMathNorm, &kMathFloor, &kMathCeil, &kMathRound, &kMathSqrt, &kMathUpright, &kMathBold,
    &kMathItalic, &kMathSerif, &kMathSans, &kMathCal, &kMathFrak, &kMathMono, &kMathBb, &kMathDisplay,
    &kMathInline, &kMathScript, &kMathSscript,
};

}  // namespace

// Each call builds a fresh scope and module. build_standard_library calls it once and uses the one
// result in two places.
Module math_module() {
  // 1. A marked scope, all of it under the math category.
  Scope math = scope_new_marked();
  // No reset follows in this function, so the operators, spacings and symbols defined later fall
  // under the same category.
  scope_set_category(math, kMathCategory);
  // 2. Elements, 3. functions.
  define_elements(math, kMathElements);
  define_funcs(math, kMathFuncs);
  // 4. to 6. Text operators, differentials and spacings, which the math module's records make.
  if (const ScopeValues* values = kMathValues.get()) values->define(math);
  // 7. The general symbols, as the `sym` module has them.
  define_symbol_rows(math, SymbolTable::Sym);
  // 8.
  return module_new(Str("math"), std::move(math));
}

// Without inputs the sys module gets an empty dictionary. Each group sets its own category, so the
// order of the calls fixes the order of the definitions, but no group depends on the category left
// by the one before it.
Library build_standard_library(std::optional<Dict> inputs) {
  // 1. The math module, held twice.
  Module math = math_module();
  // 2, 3.
  Scope global = scope_new_marked();
  // 4. to 6.
  foundations_scope_define(global, inputs ? std::move(*inputs) : Dict());
  model_scope_define(global);
  text_scope_define(global);
  // 7. The math module, without a category.
  scope_reset_category(global);
  // Passed without a move because the return below still needs math. The reset above keeps it out
  // of the text category, the last one set.
  scope_define_module(global, math);
  // 8., 9.
  layout_scope_define(global);
  visualize_scope_define(global);
  // 10. Introspection.
  scope_set_category(global, kIntrospectionCategory);
  define_types(global, kIntrospectionTypes);
  // The metadata element comes from a slot too, so it is skipped while nothing fills it.
  if (const ElementDescriptor* metadata = provided_element(kMetadataElem)) scope_define_elem(global, *metadata);
  define_funcs(global, kIntrospectionFuncs);
  // 11.
  data_loading_scope_define(global);
  // 12. Symbols.
  scope_set_category(global, kSymbolsCategory);
  scope_define_type(global, kSymbolType);
  scope_define_module(global, sym_module());
  scope_define_module(global, emoji_module());
  // 13. Constants without a category.
  scope_reset_category(global);
  // The bindings may be absent. The named colours are then still defined, with null operations,
  // and the colour functions are left out.
  const ColorBindings* colors = installed_color_bindings();
  for (const NamedColor& c : named_colors()) {
    scope_define_value(global, c.name, Value::color(c.color, colors ? colors->ops : nullptr));
  }
  if (colors) {
    for (const FuncDescriptor* f : colors->global_funcs) scope_define_func(global, *f);
  }
  scope_define_func(global, array_range_func());
  scope_define_direction_constants(global);
  scope_define_alignment_constants(global);
  // 14, 15.
  return Library{module_new(Str("global"), std::move(global)), std::move(math), {}};
}

// Combines both modules and the default styles into one digest, fed in a fixed order: global,
// math, styles. Reordering or dropping a part changes the digests, so they would no longer match
// ones computed before the change.
Hash128 library_hash(const Library& library) {
  Hasher h;
  HashSinkFor<Hasher> sink(h);
  module_hash(library.global, sink);
  module_hash(library.math, sink);
  // The default styles: their count, then each entry's digest.
  const std::optional<Styles> styles = Styles::from_value(Value::styles(library.styles));
  (styles ? *styles : Styles()).hash_into(sink);
  // Finished only once all three parts have gone through the sink. Styles that cannot be read back
  // count as an empty set and are hashed as such.
  return h.finish();
}

}  // namespace zarvo
