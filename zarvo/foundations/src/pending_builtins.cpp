// Placeholders of built-ins whose modules are not part of this build yet (see the header).

#include "zarvo/foundations/pending_builtins.h"

#include <mutex>
#include <vector>

#include "zarvo/foundations/element_kinds.h"
#include "zarvo/foundations/elements/list_items.h"
#include "zarvo/foundations/native_frame.h"
#include "src/builtins.h"
#include "src/pending_params.h"

namespace zarvo {

namespace {
// Defines constant descriptors for types, functions and elements that carry names, titles and docs
// but no behaviour: calling such a function or constructing such an element returns the result of
// not_yet_available with the qualified name. Macros stamp out the descriptors, and Lazy holds the
// address of the function that builds a scope or parameter list, so descriptors can refer to
// scopes whose members are defined further down. The last part keeps one locked list per kind of
// descriptor, which maps a placeholder's address to a real record. A lookup sees only what was
// provided before it, and gives back its own argument when nothing was.
const FuncDescriptor* no_constructor() { return nullptr; }
// Gives an empty parameter list, shared by the function placeholders and by elements that name no
// list of their own. The footnote, line and raw.line elements go through PENDING_ELEM_FULL
// instead, to pass their own parameter functions.
ParamList no_params() { return {}; }
}  // namespace

// ---- types ---------------------------------------------------------------------------------

#define PENDING_TYPE(ident, tname, tlong, ttitle, tdocs, tscope)                                           \
  const TypeDescriptor ident{.name = tname, .long_name = tlong, .title = ttitle, .docs = tdocs,           \
                             .constructor = Lazy(&no_constructor), .scope = Lazy(&tscope)};

// A type has no call or construct routine here that could report it as unavailable; its
// constructor resolves to a null FuncDescriptor pointer through no_constructor instead. The last
// argument must be the bare name of a scope function, because the macro takes its address.
PENDING_TYPE(kStrokeType, "stroke", "stroke", "Stroke", "Defines how to draw a line.", scope_new_marked)
PENDING_TYPE(kCounterType, "counter", "counter", "Counter", "Counts through pages, elements, and more.", scope_new)
PENDING_TYPE(kStateType, "state", "state", "State", "Manages stateful parts of your document.", scope_new)

#undef PENDING_TYPE

// Member scopes of the placeholders above and below, built on first use.
namespace {
// Declared ahead because the descriptors below take the address of these functions, while their
// bodies need member descriptors that are defined later still. Taking an address needs only the
// declaration. The definitions must stay in the unnamed namespace too, or they would be different
// functions from the ones declared here.
Scope csv_scope();
Scope json_scope();
Scope toml_scope();
Scope yaml_scope();
Scope cbor_scope();
Scope xml_scope();
// From here on the scopes belong to elements rather than functions; their addresses are used by
// the PENDING_ELEM_WITH and PENDING_ELEM_FULL lines.
Scope grid_scope();
Scope table_scope();
Scope outline_scope();
Scope footnote_scope();
Scope figure_scope();
Scope image_scope();
Scope polygon_scope();
}  // namespace

// ---- functions -----------------------------------------------------------------------------

#define PENDING_FUNC(ident, fname, qname, ftitle, fdocs) PENDING_FUNC_WITH(ident, fname, qname, ftitle, fdocs, scope_new)
// The call lambda captures nothing and ignores engine and context; only args and the name go into
// the result. qname must be a string literal, since the backticks are joined to it by literal
// concatenation: "math.abs" becomes "`math.abs`" at compile time. The designated initialisers must
// keep the order in which FuncDescriptor declares its fields. PENDING_FUNC can use this macro
// although it stands above it, because macros are expanded where they are used, not where they are
// defined.
#define PENDING_FUNC_WITH(ident, fname, qname, ftitle, fdocs, fscope)                                       \
  const FuncDescriptor ident{                                                                             \
      .call = [](Engine*, Context*, Arguments& args) -> SourceResult<Value> {                             \
        return not_yet_available(args, "`" qname "`");                                                    \
      },                                                                                                  \
      .name = fname,                                                                                      \
      .qualified_name = qname,                                                                            \
      .title = ftitle,                                                                                    \
      .docs = fdocs,                                                                                      \
      .scope = Lazy(&fscope),                                                                             \
      .params = Lazy(&no_params),                                                                         \
      .returns = Lazy(&returns_any)};


// The second argument is the short name and the third the qualified one, which is the one reported
// on a call. They are equal for top-level functions and differ for members: kLumaFunc is "luma"
// but reports "`color.luma`". PENDING_FUNC gives a plain scope_new scope; entries with members or
// a marked scope use PENDING_FUNC_WITH.
PENDING_FUNC(kNumberingFunc, "numbering", "numbering", "Numbering", "Applies a numbering to a sequence of numbers.")
PENDING_FUNC(kSmallcapsFunc, "smallcaps", "smallcaps", "Small Capitals", "Displays text in small capitals.")
PENDING_FUNC(kLoremFunc, "lorem", "lorem", "Lorem", "Creates blind text.")
PENDING_FUNC(kMeasureFunc, "measure", "measure", "Measure", "Measures the layouted size of content.")
PENDING_FUNC(kLayoutFunc, "layout", "layout", "Layout", "Provides access to the current outer container's size.")
PENDING_FUNC(kQueryFunc, "query", "query", "Query", "Finds elements in the document.")
PENDING_FUNC(kLocateFunc, "locate", "locate", "Locate", "Determines the location of an element in the document.")
PENDING_FUNC_WITH(kReadFunc, "read", "read", "Read", "Reads plain text or data from a file.", scope_new_marked)
PENDING_FUNC_WITH(kCsvFunc, "csv", "csv", "CSV", "Reads structured data from a CSV file.", csv_scope)
PENDING_FUNC_WITH(kJsonFunc, "json", "json", "JSON", "Reads structured data from a JSON file.", json_scope)
PENDING_FUNC_WITH(kTomlFunc, "toml", "toml", "TOML", "Reads structured data from a TOML file.", toml_scope)
PENDING_FUNC_WITH(kYamlFunc, "yaml", "yaml", "YAML", "Reads structured data from a YAML file.", yaml_scope)
PENDING_FUNC_WITH(kCborFunc, "cbor", "cbor", "CBOR", "Reads structured data from a CBOR file.", cbor_scope)
PENDING_FUNC_WITH(kXmlFunc, "xml", "xml", "XML", "Reads structured data from an XML file.", xml_scope)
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



// ---- elements ------------------------------------------------------------------------------

#define PENDING_ELEM(ident, ename, qname, etitle, edocs) PENDING_ELEM_WITH(ident, ename, qname, etitle, edocs, scope_new)
#define PENDING_ELEM_WITH(ident, ename, qname, etitle, edocs, escope) \
  PENDING_ELEM_FULL(ident, ename, qname, etitle, edocs, escope, no_params)
#define PENDING_ELEM_FULL(ident, ename, qname, etitle, edocs, escope, eparams)                            \
  const ElementDescriptor ident{                                                                          \
      .name = ename,                                                                                      \
      .qualified_name = element_key(qname).key,                                                           \
      .title = etitle,                                                                                    \
      .docs = edocs,                                                                                      \
      .scope = Lazy(&escope),                                                                             \
      .routines = {.construct = [](Engine*, Arguments& args) -> SourceResult<Content> {                   \
        return not_yet_available(args, "`" qname "`");                                                   \
      }},                                                                                                 \
      .params = Lazy(&eparams)};

PENDING_ELEM(kMetadataElem, "metadata", "metadata", "Metadata", "Exposes a value to the query system without producing visible content.")

PENDING_ELEM_WITH(kOutlineElem, "outline", "outline", "Outline", "A table of contents, figures, or other elements.", outline_scope)
PENDING_ELEM_WITH(kFigureElem, "figure", "figure", "Figure", "A figure with an optional caption.", figure_scope)
PENDING_ELEM_FULL(kFootnoteElem, "footnote", "footnote", "Footnote", "A footnote.", footnote_scope, footnote_params)
PENDING_ELEM(kQuoteElem, "quote", "quote", "Quote", "Displays a quote alongside an optional attribution.")
PENDING_ELEM(kBibliographyElem, "bibliography", "bibliography", "Bibliography", "A bibliography / reference listing.")
PENDING_ELEM_WITH(kTableElem, "table", "table", "Table", "A table of items.", table_scope)

PENDING_ELEM(kSubElem, "sub", "sub", "Subscript", "Renders text in subscript.")
PENDING_ELEM(kSuperElem, "super", "super", "Superscript", "Renders text in superscript.")
PENDING_ELEM(kUnderlineElem, "underline", "underline", "Underline", "Underlines text.")
PENDING_ELEM(kOverlineElem, "overline", "overline", "Overline", "Adds a line over text.")
PENDING_ELEM(kStrikeElem, "strike", "strike", "Strikethrough", "Strikes through text.")
PENDING_ELEM(kHighlightElem, "highlight", "highlight", "Highlight", "Highlights text with a background color.")

PENDING_ELEM(kPagebreakElem, "pagebreak", "pagebreak", "Page Break", "A manual page break.")
PENDING_ELEM(kStackElem, "stack", "stack", "Stack", "Arranges content and spacing horizontally or vertically.")
PENDING_ELEM_WITH(kGridElem, "grid", "grid", "Grid", "Arranges content in a grid.", grid_scope)
PENDING_ELEM(kColumnsElem, "columns", "columns", "Columns", "Separates a region into multiple equally sized columns.")
PENDING_ELEM(kAlignElem, "align", "align", "Align", "Aligns content horizontally and vertically.")
PENDING_ELEM(kBoxElem, "box", "box", "Box", "An inline-level container that sizes content.")
PENDING_ELEM(kBlockElem, "block", "block", "Block", "A block-level container.")
PENDING_ELEM(kPadElem, "pad", "pad", "Padding", "Adds spacing around content.")
PENDING_ELEM(kRepeatElem, "repeat", "repeat", "Repeat", "Repeats content to the available space.")
PENDING_ELEM(kMoveElem, "move", "move", "Move", "Moves content without affecting layout.")
PENDING_ELEM(kScaleElem, "scale", "scale", "Scale", "Scales content without affecting layout.")
PENDING_ELEM(kRotateElem, "rotate", "rotate", "Rotate", "Rotates content without affecting layout.")
PENDING_ELEM(kHideElem, "hide", "hide", "Hide", "Hides content without affecting layout.")

PENDING_ELEM_WITH(kImageElem, "image", "image", "Image", "A raster or vector graphic.", image_scope)
PENDING_ELEM_FULL(kLineElem, "line", "line", "Line", "A line from one point to another.", scope_new, line_params)
PENDING_ELEM(kRectElem, "rect", "rect", "Rectangle", "A rectangle with optional content.")
PENDING_ELEM(kSquareElem, "square", "square", "Square", "A square with optional content.")
PENDING_ELEM(kEllipseElem, "ellipse", "ellipse", "Ellipse", "An ellipse with optional content.")
PENDING_ELEM(kCircleElem, "circle", "circle", "Circle", "A circle with optional content.")
PENDING_ELEM_WITH(kPolygonElem, "polygon", "polygon", "Polygon", "A closed polygon.", polygon_scope)
PENDING_ELEM(kPathElem, "path", "path", "Path", "A path through a list of points.")

PENDING_ELEM(kScriptsElem, "scripts", "math.scripts", "Scripts", "Forces a base to display attachments as scripts.")
PENDING_ELEM(kLimitsElem, "limits", "math.limits", "Limits", "Forces a base to display attachments as limits.")
PENDING_ELEM(kMathUnderlineElem, "underline", "math.underline", "Underline", "A horizontal line under content.")
PENDING_ELEM(kMathOverlineElem, "overline", "math.overline", "Overline", "A horizontal line over content.")
PENDING_ELEM(kUnderbraceElem, "underbrace", "math.underbrace", "Underbrace", "A horizontal brace under content, with an optional annotation below.")
PENDING_ELEM(kOverbraceElem, "overbrace", "math.overbrace", "Overbrace", "A horizontal brace over content, with an optional annotation above.")
PENDING_ELEM(kUnderbracketElem, "underbracket", "math.underbracket", "Underbracket", "A horizontal bracket under content, with an optional annotation below.")
PENDING_ELEM(kOverbracketElem, "overbracket", "math.overbracket", "Overbracket", "A horizontal bracket over content, with an optional annotation above.")
PENDING_ELEM(kCancelElem, "cancel", "math.cancel", "Cancel", "Displays a diagonal line over a part of an equation.")
PENDING_ELEM(kBinomElem, "binom", "math.binom", "Binomial", "A binomial expression.")
PENDING_ELEM(kVecElem, "vec", "math.vec", "Vector", "A column vector.")
PENDING_ELEM(kMatElem, "mat", "math.mat", "Matrix", "A matrix.")
PENDING_ELEM(kCasesElem, "cases", "math.cases", "Cases", "A case distinction.")


// ---- members of functions and elements -------------------------------------------------------

namespace {

// Members share short names such as "decode", so the qualified name is what tells them apart in a
// report: calling kJsonDecode names "`json.decode`", not "`decode`". These constants are local to
// this file and are reached through the scope functions below, which take their addresses and so
// must come after them.
PENDING_FUNC_WITH(kCsvDecode, "decode", "csv.decode", "Decode CSV", "Reads structured data from a CSV string/bytes.", scope_new)
PENDING_FUNC_WITH(kJsonDecode, "decode", "json.decode", "Decode JSON", "Reads structured data from a JSON string/bytes.", scope_new_marked)
PENDING_FUNC_WITH(kJsonEncode, "encode", "json.encode", "Encode JSON", "Encodes structured data into a JSON string.", scope_new_marked)
PENDING_FUNC_WITH(kTomlDecode, "decode", "toml.decode", "Decode TOML", "Reads structured data from a TOML string/bytes.", scope_new)
PENDING_FUNC_WITH(kTomlEncode, "encode", "toml.encode", "Encode TOML", "Encodes structured data into a TOML string.", scope_new)
PENDING_FUNC_WITH(kYamlDecode, "decode", "yaml.decode", "Decode YAML", "Reads structured data from a YAML string/bytes.", scope_new_marked)
PENDING_FUNC_WITH(kYamlEncode, "encode", "yaml.encode", "Encode YAML", "Encode structured data into a YAML string.", scope_new_marked)
PENDING_FUNC_WITH(kCborDecode, "decode", "cbor.decode", "Decode CBOR", "Reads structured data from CBOR bytes.", scope_new_marked)
PENDING_FUNC_WITH(kCborEncode, "encode", "cbor.encode", "Encode CBOR", "Encode structured data into CBOR bytes.", scope_new_marked)
PENDING_FUNC_WITH(kXmlDecode, "decode", "xml.decode", "Decode XML", "Reads structured data from an XML string/bytes.", scope_new)
PENDING_FUNC_WITH(kImageDecode, "decode", "image.decode", "Decode Image", "Decode a raster or vector graphic from bytes or a string.", scope_new)
PENDING_FUNC_WITH(kPolygonRegular, "regular", "polygon.regular", "Regular Polygon", "A regular polygon, defined by its size and number of vertices.", scope_new)

PENDING_ELEM(kGridCellElem, "cell", "grid.cell", "Grid Cell", "A cell in the grid.")
PENDING_ELEM(kGridHlineElem, "hline", "grid.hline", "Grid Horizontal Line", "A horizontal line in the grid.")
PENDING_ELEM(kGridVlineElem, "vline", "grid.vline", "Grid Vertical Line", "A vertical line in the grid.")
PENDING_ELEM(kGridHeaderElem, "header", "grid.header", "Grid Header", "A repeatable grid header.")
PENDING_ELEM(kGridFooterElem, "footer", "grid.footer", "Grid Footer", "A repeatable grid footer.")
PENDING_ELEM(kTableCellElem, "cell", "table.cell", "Table Cell", "A cell in the table.")
PENDING_ELEM(kTableHlineElem, "hline", "table.hline", "Table Horizontal Line", "A horizontal line in the table.")
PENDING_ELEM(kTableVlineElem, "vline", "table.vline", "Table Vertical Line", "A vertical line in the table.")
PENDING_ELEM(kTableHeaderElem, "header", "table.header", "Table Header", "A repeatable table header.")
PENDING_ELEM(kTableFooterElem, "footer", "table.footer", "Table Footer", "A repeatable table footer.")
PENDING_ELEM(kOutlineEntryElem, "entry", "outline.entry", "Outline Entry", "Represents each entry line in an outline.")
PENDING_ELEM(kFootnoteEntryElem, "entry", "footnote.entry", "Footnote Entry", "An entry in a footnote list.")
PENDING_ELEM(kFigureCaptionElem, "caption", "figure.caption", "Caption", "The caption of a figure.")

Scope scope_of_funcs(std::initializer_list<const FuncDescriptor*> funcs) {
  // The scope starts from scope_new_marked, not from the scope_new that most placeholders use for
  // their own scope. Functions are then defined in the order of the list.
  Scope scope = scope_new_marked();
  for (const FuncDescriptor* f : funcs) scope.define_func(*f);
  return scope;
}
// Builds the member scope of an element or function from element descriptors. Each one is wrapped
// as a function value, so that a member such as a grid cell can be called like any other function.
Scope scope_of_elems(std::initializer_list<const ElementDescriptor*> elems) {
  Scope scope = scope_new_marked();
  // The key is the short name, so kGridCellElem is found as "cell" inside the grid scope although
  // its title is "Grid Cell". Names must therefore differ within one list, while the same name in
  // another scope does no harm. The descriptors are namespace-scope constants, so a function value
  // that refers to one does not outlive it during normal running.
  for (const ElementDescriptor* e : elems) scope.define(Str(e->name), Value::func(Function::element(*e)));
  return scope;
}

// A scope with a single member still goes through the helper, so it starts from the same marked
// scope as the larger ones.
Scope csv_scope() { return scope_of_funcs({&kCsvDecode}); }
// Yields the members "decode" and "encode". The list holds pointers to the descriptors defined
// above, so adding a member takes two steps: define its descriptor, then list it here.
Scope json_scope() { return scope_of_funcs({&kJsonDecode, &kJsonEncode}); }
Scope toml_scope() { return scope_of_funcs({&kTomlDecode, &kTomlEncode}); }
Scope yaml_scope() { return scope_of_funcs({&kYamlDecode, &kYamlEncode}); }
Scope cbor_scope() { return scope_of_funcs({&kCborDecode, &kCborEncode}); }
Scope xml_scope() { return scope_of_funcs({&kXmlDecode}); }
// An element's scope may hold plain functions: image is an element, but its member "decode" is a
// function, so this uses scope_of_funcs. The same goes for polygon and "regular".
Scope image_scope() { return scope_of_funcs({&kImageDecode}); }
Scope polygon_scope() { return scope_of_funcs({&kPolygonRegular}); }
// The initializer list decides both which members exist and the order in which they are defined.
Scope grid_scope() {
  return scope_of_elems({&kGridCellElem, &kGridHlineElem, &kGridVlineElem, &kGridHeaderElem, &kGridFooterElem});
}
// The short names match those in grid_scope one for one, but the descriptors are separate.
// Constructing a cell found through this scope thus reports "`table.cell`" and not "`grid.cell`",
// and a real record can be provided for one without touching the other.
Scope table_scope() {
  return scope_of_elems({&kTableCellElem, &kTableHlineElem, &kTableVlineElem, &kTableHeaderElem, &kTableFooterElem});
}
// outline and footnote both have a member called "entry"; each scope points at its own descriptor.
Scope outline_scope() { return scope_of_elems({&kOutlineEntryElem}); }
Scope footnote_scope() { return scope_of_elems({&kFootnoteEntryElem}); }
Scope figure_scope() { return scope_of_elems({&kFigureCaptionElem}); }

}  // namespace

// This one stands outside the unnamed namespace and shares the short name "line" with kLineElem;
// only the qualified name and the address differ. raw_scope_init looks it up with provided_element
// at the moment it runs, so a real record must be provided before that call to end up in the scope
// it returns. Without one, the placeholder itself goes in.
PENDING_ELEM_FULL(kRawLineElem, "line", "raw.line", "Raw Text / Code Line", "A highlighted line of raw text.", scope_new, raw_line_params)

Scope raw_scope_init() { return scope_of_elems({&provided_element(kRawLineElem)}); }

namespace {

// The real records supplied for placeholders, per kind of descriptor.
template <class D>
struct ProvidedList {
  // One pairing of a placeholder with the record that replaces it. Both pointers are non-owning,
  // and nothing here frees them.
  struct Entry {
    // The lookup key, compared by address. A copy of a descriptor with equal fields would not
    // match.
    const D* placeholder;
    // Must stay alive for as long as lookups may happen and their results are in use, because
    // provided() hands out a reference to it.
    const D* real;
  };
  // Guards entries. Both methods hold it for their whole scan, so neither sees the vector while it
  // is being changed or reallocated.
  std::mutex mutex;
  // Holds at most one entry per placeholder, because provide() overwrites an existing pairing
  // instead of adding a second. Lookups scan it from the front, so their cost grows with the
  // number of provided records.
  std::vector<Entry> entries;

  // Inserts or replaces, so the last record provided for a placeholder wins. It is noexcept, so a
  // failed allocation in push_back or a failed lock ends the program through std::terminate rather
  // than reaching the caller.
  void provide(const D& placeholder, const D& real) noexcept {
    // The lock spans the search and the insertion. If it were released between them, two threads
    // providing the same placeholder could both miss it and both append an entry.
    const std::lock_guard lock(mutex);
    for (Entry& e : entries) {
      // Address identity is needed here because names are not unique: kLineElem and kRawLineElem
      // are both called "line", yet must be replaceable separately.
      if (e.placeholder == &placeholder) {
        // Only later lookups see the new record; references handed out earlier still point at the
        // previous one.
        e.real = &real;
        return;
      }
    }
    // Reached only when the scan found no pairing, which keeps the entries unique by placeholder.
    entries.push_back({&placeholder, &real});
  }
  // Resolves one step and does not follow chains: with A paired to B and B paired to C, asking for
  // A gives B. To move A on to C, provide A again with C.
  const D& provided(const D& d) noexcept {
    // The lock ends on return, yet the result stays usable: it refers to the real record itself,
    // not to the Entry, so later growth of the vector cannot invalidate it.
    const std::lock_guard lock(mutex);
    for (const Entry& e : entries)
      if (e.placeholder == &d) return *e.real;
    // An unknown descriptor comes back unchanged, so callers can pass any descriptor, whether or
    // not it is a placeholder. The result then refers to the caller's own object and lives only as
    // long as that does.
    return d;
  }
};

// Gives one list per descriptor type D, so elements, functions and types have separate lists and
// separate locks.
template <class D>
ProvidedList<D>& provided_list() {
  // A function-local static is created on the first call, and the language makes that creation
  // thread-safe. It also means the list exists even when a static initialiser in another source
  // file is the first to provide something, whereas a namespace-scope list might not be
  // constructed by then.
  static ProvidedList<D> list;
  return list;
}

}  // namespace

// Records an element replacement. The arguments are kept as addresses, so both must be long-lived
// objects and not temporaries.
void provide_element(const ElementDescriptor& placeholder, const ElementDescriptor& real) noexcept {
  provided_list<ElementDescriptor>().provide(placeholder, real);
}
// Code that holds a placeholder must call this to get the real element, since the placeholder
// constant itself is never altered. The answer can change between calls if a record is provided in
// between.
const ElementDescriptor& provided_element(const ElementDescriptor& element) noexcept {
  return provided_list<ElementDescriptor>().provided(element);
}
// Works on the function list, under the same last-one-wins rule as for elements.
void provide_func(const FuncDescriptor& placeholder, const FuncDescriptor& real) noexcept {
  provided_list<FuncDescriptor>().provide(placeholder, real);
}
// Returns func itself until a real function has been provided for that exact address.
const FuncDescriptor& provided_func(const FuncDescriptor& func) noexcept {
  return provided_list<FuncDescriptor>().provided(func);
}
// Providing a type replaces the whole descriptor a lookup returns, including the constructor and
// scope, not single fields of the placeholder.
void provide_type(const TypeDescriptor& placeholder, const TypeDescriptor& real) noexcept {
  provided_list<TypeDescriptor>().provide(placeholder, real);
}
// For kStrokeType, say, this gives the placeholder with its null constructor until provide_type
// has been called for it, and the real record afterwards.
const TypeDescriptor& provided_type(const TypeDescriptor& type) noexcept {
  return provided_list<TypeDescriptor>().provided(type);
}

#undef PENDING_ELEM
#undef PENDING_ELEM_WITH
#undef PENDING_ELEM_FULL
#undef PENDING_FUNC
#undef PENDING_FUNC_WITH

}  // namespace zarvo
