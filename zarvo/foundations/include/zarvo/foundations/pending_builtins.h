#pragma once

// Built-ins whose subsystems are not part of this build yet. Each is a real descriptor with
// its name, title and place in the library, so that names, order and scopes are right from
// now on; calling one fails with "... is not yet available in this build". A module above this
// library that owns a placeholder supplies its real record at start-up (`provide_element`),
// and every library built afterwards binds the real record in the placeholder's place.

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

// Types.
extern const TypeDescriptor kStrokeType, kCounterType, kStateType;

// Global functions and the functions of the math module.
extern const FuncDescriptor kNumberingFunc, kSmallcapsFunc, kLoremFunc, kMeasureFunc,
    kLayoutFunc, kQueryFunc, kLocateFunc, kReadFunc, kCsvFunc, kJsonFunc, kTomlFunc, kYamlFunc,
    kCborFunc, kXmlFunc, kLumaFunc, kOklabFunc, kOklchFunc, kRgbFunc, kCmykFunc, kMathAbs, kMathNorm,
    kMathFloor, kMathCeil, kMathRound, kMathSqrt, kMathUpright, kMathBold, kMathItalic, kMathSerif,
    kMathSans, kMathCal, kMathFrak, kMathMono, kMathBb, kMathDisplay, kMathInline, kMathScript, kMathSscript;

// Element kinds.
extern const ElementDescriptor kMetadataElem, kOutlineElem, kFigureElem, kFootnoteElem, kQuoteElem, kBibliographyElem,
    kTableElem, kSubElem, kSuperElem, kUnderlineElem, kOverlineElem, kStrikeElem, kHighlightElem,
    kPagebreakElem, kBoxElem, kBlockElem, kStackElem, kGridElem,
    kColumnsElem, kAlignElem, kPadElem, kRepeatElem, kMoveElem, kScaleElem,
    kRotateElem, kHideElem, kImageElem, kLineElem, kRectElem, kSquareElem, kEllipseElem, kCircleElem,
    kPolygonElem, kPathElem, kScriptsElem, kLimitsElem,
    kMathUnderlineElem, kMathOverlineElem, kUnderbraceElem, kOverbraceElem, kUnderbracketElem,
    kOverbracketElem, kCancelElem, kBinomElem, kVecElem, kMatElem, kCasesElem, kRawLineElem;

// Supplies the real record of a placeholder element; call once per kind, before the first
// library is built (the application's start-up, a tool's main).
void provide_element(const ElementDescriptor& placeholder, const ElementDescriptor& real) noexcept;
// The record a library binds for an element: the one supplied for it, else itself.
const ElementDescriptor& provided_element(const ElementDescriptor& element) noexcept;
// The same for placeholder functions and types.
void provide_func(const FuncDescriptor& placeholder, const FuncDescriptor& real) noexcept;
const FuncDescriptor& provided_func(const FuncDescriptor& func) noexcept;
void provide_type(const TypeDescriptor& placeholder, const TypeDescriptor& real) noexcept;
const TypeDescriptor& provided_type(const TypeDescriptor& type) noexcept;

}  // namespace zarvo
