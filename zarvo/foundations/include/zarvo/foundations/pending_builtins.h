#pragma once

// Built-ins whose subsystems are not part of this build yet. Each is a real descriptor with
// its name, title and place in the library, so that names, order and scopes are right from
// now on; calling one fails with "... is not yet available in this build". When the owning
// module lands, it defines the record under the same name and its line here goes away.

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

// Types.
extern const TypeDescriptor kStrokeType, kCounterType, kStateType,
    kCslStyleType;

// Global functions and the functions of the math module.
extern const FuncDescriptor kStyleFunc, kNumberingFunc, kSmallcapsFunc, kLoremFunc, kMeasureFunc,
    kLayoutFunc, kQueryFunc, kLocateFunc, kReadFunc, kCsvFunc, kJsonFunc, kTomlFunc, kYamlFunc,
    kCborFunc, kXmlFunc, kLumaFunc, kOklabFunc, kOklchFunc, kRgbFunc, kCmykFunc, kMathAbs, kMathNorm,
    kMathFloor, kMathCeil, kMathRound, kMathSqrt, kMathUpright, kMathBold, kMathItalic, kMathSerif,
    kMathSans, kMathCal, kMathFrak, kMathMono, kMathBb, kMathDisplay, kMathInline, kMathScript, kMathSscript;

// Element kinds.
extern const ElementDescriptor kMetadataElem, kOutlineElem, kFigureElem, kFootnoteElem, kQuoteElem, kCiteElem, kBibliographyElem, kEnumElem, kListElem,
    kParElem, kTableElem, kTermsElem, kSubElem, kSuperElem, kUnderlineElem, kOverlineElem, kStrikeElem, kHighlightElem,
    kPageElem, kPagebreakElem, kVElem, kBoxElem, kBlockElem, kStackElem, kGridElem,
    kColumnsElem, kColbreakElem, kPlaceElem, kAlignElem, kPadElem, kRepeatElem, kMoveElem, kScaleElem,
    kRotateElem, kHideElem, kImageElem, kLineElem, kRectElem, kSquareElem, kEllipseElem, kCircleElem,
    kPolygonElem, kPathElem, kMidElem, kScriptsElem, kLimitsElem,
    kMathUnderlineElem, kMathOverlineElem, kUnderbraceElem, kOverbraceElem, kUnderbracketElem,
    kOverbracketElem, kCancelElem, kBinomElem, kVecElem, kMatElem, kCasesElem, kClassElem;

}  // namespace zarvo
