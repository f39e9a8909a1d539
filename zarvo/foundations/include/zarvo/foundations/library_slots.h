#pragma once

// The places in the standard library of built-ins that modules above this library own. This
// library fixes each one's name, position and category; the module that owns it fills its slot
// at start-up (`provide_element` and friends), and every library built afterwards binds the
// module's record there. A library built before a slot is filled (a tool that installs only
// some modules, this library's own tests) leaves that name out.

#include <atomic>

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

class Scope;

template <class D>
class LibrarySlot {
 public:
  constexpr LibrarySlot() noexcept = default;
  LibrarySlot(const LibrarySlot&) = delete;
  LibrarySlot& operator=(const LibrarySlot&) = delete;
  void fill(const D& real) noexcept { real_.store(&real, std::memory_order_release); }
  const D* get() const noexcept { return real_.load(std::memory_order_acquire); }

 private:
  std::atomic<const D*> real_{nullptr};
};
using TypeSlot = LibrarySlot<TypeDescriptor>;
using FuncSlot = LibrarySlot<FuncDescriptor>;
using ElementSlot = LibrarySlot<ElementDescriptor>;

// The stroke type is this library's own: its values and casts are the visualize module's,
// which installs the constructor.
extern const TypeDescriptor kStrokeType;

// Types.
inline constinit TypeSlot kCounterType, kStateType;

// Global functions and the functions of the math module.
inline constinit FuncSlot kNumberingFunc, kSmallcapsFunc, kLoremFunc, kMeasureFunc, kLayoutFunc, kQueryFunc, kLocateFunc,
    kReadFunc, kCsvFunc, kJsonFunc, kTomlFunc, kYamlFunc, kCborFunc, kXmlFunc,
    kMathAbs, kMathNorm, kMathFloor, kMathCeil, kMathRound, kMathSqrt, kMathUpright, kMathBold,
    kMathItalic, kMathSerif, kMathSans, kMathCal, kMathFrak, kMathMono, kMathBb, kMathDisplay, kMathInline,
    kMathScript, kMathSscript;

// Element kinds.
inline constinit ElementSlot kMetadataElem, kOutlineElem, kFigureElem, kFootnoteElem, kQuoteElem, kBibliographyElem,
    kTableElem, kSubElem, kSuperElem, kUnderlineElem, kOverlineElem, kStrikeElem, kHighlightElem, kPagebreakElem,
    kBoxElem, kBlockElem, kStackElem, kGridElem, kColumnsElem, kAlignElem, kPadElem, kRepeatElem, kMoveElem,
    kScaleElem, kRotateElem, kHideElem, kImageElem, kLineElem, kRectElem, kSquareElem, kEllipseElem, kCircleElem,
    kPolygonElem, kPathElem, kScriptsElem, kLimitsElem, kMathUnderlineElem, kMathOverlineElem, kUnderbraceElem,
    kOverbraceElem, kUnderbracketElem, kOverbracketElem, kCancelElem, kBinomElem, kVecElem, kMatElem, kCasesElem,
    kRawLineElem, kLinebreakElem, kSmartquoteElem, kCiteElem, kEnumElem, kListElem, kTermsElem, kParElem, kPageElem,
    kVElem, kHElem, kColbreakElem, kPlaceElem, kEquationElem, kLrElem, kMidElem, kAttachElem, kAccentElem, kFracElem,
    kRootElem, kClassElem, kOpElem, kPrimesElem;

// The values of the math module that its own records make (the text operators, differentials
// and spacings), defined into its scope after its functions.
struct ScopeValues {
  void (*define)(Scope& scope);
};
inline constinit LibrarySlot<ScopeValues> kMathValues;

// Fill a slot with its module's record; call once per slot, before the first library is built
// (the application's start-up, a tool's main).
inline void provide_element(ElementSlot& slot, const ElementDescriptor& real) noexcept { slot.fill(real); }
inline void provide_func(FuncSlot& slot, const FuncDescriptor& real) noexcept { slot.fill(real); }
inline void provide_type(TypeSlot& slot, const TypeDescriptor& real) noexcept { slot.fill(real); }
inline void provide_scope_values(LibrarySlot<ScopeValues>& slot, const ScopeValues& real) noexcept { slot.fill(real); }
// The record in a slot, or null while its module is not installed.
inline const ElementDescriptor* provided_element(const ElementSlot& slot) noexcept { return slot.get(); }
inline const FuncDescriptor* provided_func(const FuncSlot& slot) noexcept { return slot.get(); }
inline const TypeDescriptor* provided_type(const TypeSlot& slot) noexcept { return slot.get(); }

}  // namespace zarvo
