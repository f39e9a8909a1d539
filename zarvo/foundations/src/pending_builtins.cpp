// Placeholders of built-ins whose modules are not part of this build yet (see the header).

#include "zarvo/foundations/pending_builtins.h"

#include "zarvo/foundations/element_kinds.h"
#include "zarvo/foundations/native_frame.h"

namespace zarvo {

namespace {
const FuncDescriptor* no_constructor() { return nullptr; }
ParamList no_params() { return {}; }
}  // namespace

// ---- types ---------------------------------------------------------------------------------

#define PENDING_TYPE(ident, tname, tlong, ttitle, tdocs, tscope)                                           \
  const TypeDescriptor ident{.name = tname, .long_name = tlong, .title = ttitle, .docs = tdocs,           \
                             .constructor = Lazy(&no_constructor), .scope = Lazy(&tscope)};

PENDING_TYPE(kStrokeType, "stroke", "stroke", "Stroke", "Defines how to draw a line.", scope_new_marked)
PENDING_TYPE(kCounterType, "counter", "counter", "Counter", "Counts through pages, elements, and more.", scope_new)
PENDING_TYPE(kStateType, "state", "state", "State", "Manages stateful parts of your document.", scope_new)
PENDING_TYPE(kCslStyleType, "csl-style", "csl style", "CSL Style", "A loaded citation style.", scope_new)

#undef PENDING_TYPE

// ---- functions -----------------------------------------------------------------------------

#define PENDING_FUNC(ident, fname, qname, ftitle, fdocs)                                                    \
  const FuncDescriptor ident{                                                                             \
      .call = [](Engine*, Context*, Arguments& args) -> SourceResult<Value> {                             \
        return not_yet_available(args, "`" qname "`");                                                    \
      },                                                                                                  \
      .name = fname,                                                                                      \
      .qualified_name = qname,                                                                            \
      .title = ftitle,                                                                                    \
      .docs = fdocs,                                                                                      \
      .scope = Lazy(&scope_new),                                                                          \
      .params = Lazy(&no_params),                                                                         \
      .returns = Lazy(&returns_any)};

PENDING_FUNC(kStyleFunc, "style", "style", "Style", "Provides access to active styles.")
PENDING_FUNC(kNumberingFunc, "numbering", "numbering", "Numbering", "Applies a numbering to a sequence of numbers.")
PENDING_FUNC(kSmallcapsFunc, "smallcaps", "smallcaps", "Small Capitals", "Displays text in small capitals.")
PENDING_FUNC(kLoremFunc, "lorem", "lorem", "Lorem", "Creates blind text.")
PENDING_FUNC(kMeasureFunc, "measure", "measure", "Measure", "Measures the layouted size of content.")
PENDING_FUNC(kLayoutFunc, "layout", "layout", "Layout", "Provides access to the current outer container's size.")
PENDING_FUNC(kQueryFunc, "query", "query", "Query", "Finds elements in the document.")
PENDING_FUNC(kLocateFunc, "locate", "locate", "Locate", "Determines the location of an element in the document.")
PENDING_FUNC(kReadFunc, "read", "read", "Read", "Reads plain text or data from a file.")
PENDING_FUNC(kCsvFunc, "csv", "csv", "CSV", "Reads structured data from a CSV file.")
PENDING_FUNC(kJsonFunc, "json", "json", "JSON", "Reads structured data from a JSON file.")
PENDING_FUNC(kTomlFunc, "toml", "toml", "TOML", "Reads structured data from a TOML file.")
PENDING_FUNC(kYamlFunc, "yaml", "yaml", "YAML", "Reads structured data from a YAML file.")
PENDING_FUNC(kCborFunc, "cbor", "cbor", "CBOR", "Reads structured data from a CBOR file.")
PENDING_FUNC(kXmlFunc, "xml", "xml", "XML", "Reads structured data from an XML file.")
PENDING_FUNC(kLumaFunc, "luma", "color.luma", "Luma", "Create a grayscale color.")
PENDING_FUNC(kOklabFunc, "oklab", "color.oklab", "Oklab", "Create an Oklab color.")
PENDING_FUNC(kOklchFunc, "oklch", "color.oklch", "Oklch", "Create an Oklch color.")
PENDING_FUNC(kRgbFunc, "rgb", "color.rgb", "RGB", "Create an RGB(A) color.")
PENDING_FUNC(kCmykFunc, "cmyk", "color.cmyk", "CMYK", "Create a CMYK color.")

PENDING_FUNC(kMathAbs, "abs", "math.abs", "Abs", "Takes the absolute value of an expression.")
PENDING_FUNC(kMathNorm, "norm", "math.norm", "Norm", "Takes the norm of an expression.")
PENDING_FUNC(kMathFloor, "floor", "math.floor", "Floor", "Floors an expression.")
PENDING_FUNC(kMathCeil, "ceil", "math.ceil", "Ceil", "Ceils an expression.")
PENDING_FUNC(kMathRound, "round", "math.round", "Round", "Rounds an expression.")
PENDING_FUNC(kMathSqrt, "sqrt", "math.sqrt", "Square Root", "A square root.")
PENDING_FUNC(kMathUpright, "upright", "math.upright", "Upright", "Upright (non-italic) font style in math.")
PENDING_FUNC(kMathBold, "bold", "math.bold", "Bold", "Bold font style in math.")
PENDING_FUNC(kMathItalic, "italic", "math.italic", "Italic", "Italic font style in math.")
PENDING_FUNC(kMathSerif, "serif", "math.serif", "Serif", "Serif (roman) font style in math.")
PENDING_FUNC(kMathSans, "sans", "math.sans", "Sans Serif", "Sans-serif font style in math.")
PENDING_FUNC(kMathCal, "cal", "math.cal", "Calligraphic", "Calligraphic font style in math.")
PENDING_FUNC(kMathFrak, "frak", "math.frak", "Fraktur", "Fraktur font style in math.")
PENDING_FUNC(kMathMono, "mono", "math.mono", "Monospace", "Monospace font style in math.")
PENDING_FUNC(kMathBb, "bb", "math.bb", "Blackboard Bold", "Blackboard bold (double-struck) font style in math.")
PENDING_FUNC(kMathDisplay, "display", "math.display", "Display Size", "Forced display style in math.")
PENDING_FUNC(kMathInline, "inline", "math.inline", "Inline Size", "Forced inline (text) style in math.")
PENDING_FUNC(kMathScript, "script", "math.script", "Script Size", "Forced script style in math.")
PENDING_FUNC(kMathSscript, "sscript", "math.sscript", "Script-Script Size", "Forced second script style in math.")

#undef PENDING_FUNC


// ---- elements ------------------------------------------------------------------------------

#define PENDING_ELEM(ident, ename, qname, etitle, edocs)                                                 \
  const ElementDescriptor ident{                                                                          \
      .name = ename,                                                                                      \
      .qualified_name = element_key(qname).key,                                                           \
      .title = etitle,                                                                                    \
      .docs = edocs,                                                                                      \
      .scope = Lazy(&scope_new),                                                                          \
      .routines = {.construct = [](Engine*, Arguments& args) -> SourceResult<Content> {                   \
        return not_yet_available(args, "`" qname "`");                                                   \
      }},                                                                                                 \
      .params = Lazy(&no_params)};

PENDING_ELEM(kMetadataElem, "metadata", "metadata", "Metadata", "Exposes a value to the query system without producing visible content.")

PENDING_ELEM(kRefElem, "ref", "ref", "Reference", "A reference to a label or bibliography.")
PENDING_ELEM(kLinkElem, "link", "link", "Link", "Links to a URL or a location in the document.")
PENDING_ELEM(kOutlineElem, "outline", "outline", "Outline", "A table of contents, figures, or other elements.")
PENDING_ELEM(kHeadingElem, "heading", "heading", "Heading", "A section heading.")
PENDING_ELEM(kFigureElem, "figure", "figure", "Figure", "A figure with an optional caption.")
PENDING_ELEM(kFootnoteElem, "footnote", "footnote", "Footnote", "A footnote.")
PENDING_ELEM(kQuoteElem, "quote", "quote", "Quote", "Displays a quote alongside an optional attribution.")
PENDING_ELEM(kCiteElem, "cite", "cite", "Cite", "Cite a work from the bibliography.")
PENDING_ELEM(kBibliographyElem, "bibliography", "bibliography", "Bibliography", "A bibliography / reference listing.")
PENDING_ELEM(kEnumElem, "enum", "enum", "Numbered List", "A numbered list.")
PENDING_ELEM(kListElem, "list", "list", "Bullet List", "A bullet list.")
PENDING_ELEM(kParbreakElem, "parbreak", "parbreak", "Paragraph Break", "A paragraph break.")
PENDING_ELEM(kParElem, "par", "par", "Paragraph", "Arranges text, spacing and inline-level elements into a paragraph.")
PENDING_ELEM(kTableElem, "table", "table", "Table", "A table of items.")
PENDING_ELEM(kTermsElem, "terms", "terms", "Term List", "A list of terms and their descriptions.")
PENDING_ELEM(kEmphElem, "emph", "emph", "Emphasis", "Emphasizes content by toggling italics.")
PENDING_ELEM(kStrongElem, "strong", "strong", "Strong Emphasis", "Strongly emphasizes content by increasing the font weight.")

PENDING_ELEM(kLinebreakElem, "linebreak", "linebreak", "Line Break", "Inserts a line break.")
PENDING_ELEM(kSmartquoteElem, "smartquote", "smartquote", "Smart Quote", "A language-aware quote that reacts to its context.")
PENDING_ELEM(kSubElem, "sub", "sub", "Subscript", "Renders text in subscript.")
PENDING_ELEM(kSuperElem, "super", "super", "Superscript", "Renders text in superscript.")
PENDING_ELEM(kUnderlineElem, "underline", "underline", "Underline", "Underlines text.")
PENDING_ELEM(kOverlineElem, "overline", "overline", "Overline", "Adds a line over text.")
PENDING_ELEM(kStrikeElem, "strike", "strike", "Strikethrough", "Strikes through text.")
PENDING_ELEM(kHighlightElem, "highlight", "highlight", "Highlight", "Highlights text with a background color.")

PENDING_ELEM(kPageElem, "page", "page", "Page", "Layouts its child onto one or multiple pages.")
PENDING_ELEM(kPagebreakElem, "pagebreak", "pagebreak", "Page Break", "A manual page break.")
PENDING_ELEM(kVElem, "v", "v", "Spacing (V)", "Inserts vertical spacing into a flow of blocks.")
PENDING_ELEM(kHElem, "h", "h", "Spacing (H)", "Inserts horizontal spacing into a paragraph.")
PENDING_ELEM(kBoxElem, "box", "box", "Box", "An inline-level container that sizes content.")
PENDING_ELEM(kBlockElem, "block", "block", "Block", "A block-level container.")
PENDING_ELEM(kStackElem, "stack", "stack", "Stack", "Arranges content and spacing horizontally or vertically.")
PENDING_ELEM(kGridElem, "grid", "grid", "Grid", "Arranges content in a grid.")
PENDING_ELEM(kColumnsElem, "columns", "columns", "Columns", "Separates a region into multiple equally sized columns.")
PENDING_ELEM(kColbreakElem, "colbreak", "colbreak", "Column Break", "Forces a column break.")
PENDING_ELEM(kPlaceElem, "place", "place", "Place", "Places content relative to its parent container.")
PENDING_ELEM(kAlignElem, "align", "align", "Align", "Aligns content horizontally and vertically.")
PENDING_ELEM(kPadElem, "pad", "pad", "Padding", "Adds spacing around content.")
PENDING_ELEM(kRepeatElem, "repeat", "repeat", "Repeat", "Repeats content to the available space.")
PENDING_ELEM(kMoveElem, "move", "move", "Move", "Moves content without affecting layout.")
PENDING_ELEM(kScaleElem, "scale", "scale", "Scale", "Scales content without affecting layout.")
PENDING_ELEM(kRotateElem, "rotate", "rotate", "Rotate", "Rotates content without affecting layout.")
PENDING_ELEM(kHideElem, "hide", "hide", "Hide", "Hides content without affecting layout.")

PENDING_ELEM(kImageElem, "image", "image", "Image", "A raster or vector graphic.")
PENDING_ELEM(kLineElem, "line", "line", "Line", "A line from one point to another.")
PENDING_ELEM(kRectElem, "rect", "rect", "Rectangle", "A rectangle with optional content.")
PENDING_ELEM(kSquareElem, "square", "square", "Square", "A square with optional content.")
PENDING_ELEM(kEllipseElem, "ellipse", "ellipse", "Ellipse", "An ellipse with optional content.")
PENDING_ELEM(kCircleElem, "circle", "circle", "Circle", "A circle with optional content.")
PENDING_ELEM(kPolygonElem, "polygon", "polygon", "Polygon", "A closed polygon.")
PENDING_ELEM(kPathElem, "path", "path", "Path", "A path through a list of points.")

PENDING_ELEM(kEquationElem, "equation", "math.equation", "Equation", "A mathematical equation.")
PENDING_ELEM(kLrElem, "lr", "math.lr", "Left/Right", "Scales delimiters.")
PENDING_ELEM(kMidElem, "mid", "math.mid", "Mid", "Scales delimiters vertically to the nearest surrounding `lr()` group.")
PENDING_ELEM(kAttachElem, "attach", "math.attach", "Attachment", "A base with optional attachments.")
PENDING_ELEM(kScriptsElem, "scripts", "math.scripts", "Scripts", "Forces a base to display attachments as scripts.")
PENDING_ELEM(kLimitsElem, "limits", "math.limits", "Limits", "Forces a base to display attachments as limits.")
PENDING_ELEM(kAccentElem, "accent", "math.accent", "Accent", "Attaches an accent to a base.")
PENDING_ELEM(kMathUnderlineElem, "underline", "math.underline", "Underline", "A horizontal line under content.")
PENDING_ELEM(kMathOverlineElem, "overline", "math.overline", "Overline", "A horizontal line over content.")
PENDING_ELEM(kUnderbraceElem, "underbrace", "math.underbrace", "Underbrace", "A horizontal brace under content, with an optional annotation below.")
PENDING_ELEM(kOverbraceElem, "overbrace", "math.overbrace", "Overbrace", "A horizontal brace over content, with an optional annotation above.")
PENDING_ELEM(kUnderbracketElem, "underbracket", "math.underbracket", "Underbracket", "A horizontal bracket under content, with an optional annotation below.")
PENDING_ELEM(kOverbracketElem, "overbracket", "math.overbracket", "Overbracket", "A horizontal bracket over content, with an optional annotation above.")
PENDING_ELEM(kCancelElem, "cancel", "math.cancel", "Cancel", "Displays a diagonal line over a part of an equation.")
PENDING_ELEM(kFracElem, "frac", "math.frac", "Fraction", "A mathematical fraction.")
PENDING_ELEM(kBinomElem, "binom", "math.binom", "Binomial", "A binomial expression.")
PENDING_ELEM(kVecElem, "vec", "math.vec", "Vector", "A column vector.")
PENDING_ELEM(kMatElem, "mat", "math.mat", "Matrix", "A matrix.")
PENDING_ELEM(kCasesElem, "cases", "math.cases", "Cases", "A case distinction.")
PENDING_ELEM(kRootElem, "root", "math.root", "Root", "A general root.")
PENDING_ELEM(kClassElem, "class", "math.class", "Class", "Forced use of a certain math class.")
PENDING_ELEM(kOpElem, "op", "math.op", "Text Operator", "A text operator in an equation.")
PENDING_ELEM(kPrimesElem, "primes", "math.primes", "Primes", "Grouped primes.")

#undef PENDING_ELEM

}  // namespace zarvo
