#pragma once
// The citation processor: parses CSL styles and formats a document's citations and reference list
// in one pass. Callers hand over the works in the processor's own entry model (`Item`), the
// citations in document order and the style; they get back one rendered citation per request and
// the rendered bibliography, as a small tree of formatted text (`Child`).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zarvo::csl {

// ---- Entry model -------------------------------------------------------------------------------

// One person or organisation. An organisation (or any name that must not be split) has only
// `literal`.
struct Name {
  std::string family{};
  std::string given{};
  std::string non_dropping_particle{};  // "van" in "van Gogh": kept with the family name when sorting
  std::string dropping_particle{};      // "de" in "Jean de La Fontaine": dropped from sort keys
  std::string suffix{};                 // "Jr."
  std::string literal{};
  bool comma_suffix = false;     // "Smith, Jr." rather than "Smith Jr."
  bool static_ordering = false;  // family before given, without comma (East Asian names)
  // The data wrote a space between a particle that ends in an apostrophe and the family name
  // ("de’ Frinkle"), which otherwise join without one ("d’Wander").
  bool particle_spaced = false;
};

// A calendar date; zero means "not given". Months 13 to 16 are the seasons spring to winter.
struct DateParts {
  int year = 0;
  int month = 0;
  int day = 0;
};

struct Date {
  std::vector<DateParts> parts{};  // one for a date, two for a range
  int season = 0;                // 1 to 4 when the date names a season apart from its parts
  bool circa = false;
  std::string literal{};           // a date that is given only as text
};

// One work of the bibliography. `id` is the key the caller knows the work by; `type` is a CSL item
// type ("book", "article-journal", ...). Variables are stored by their CSL names.
struct Item {
  std::string id{};
  std::string type{};
  std::map<std::string, std::string, std::less<>> variables{};   // title, page, volume, ...
  std::map<std::string, std::vector<Name>, std::less<>> names{};  // author, editor, ...
  std::map<std::string, Date, std::less<>> dates{};               // issued, accessed, ...
};

// ---- Requests ----------------------------------------------------------------------------------

struct Style;  // a parsed independent style (opaque, immutable, shared)
using StylePtr = std::shared_ptr<const Style>;

enum class StyleClass { InText, Note };

// What a citation item is asked to show. `AuthorOnly` and `YearOnly` show one part of the cite;
// `Full` shows the work as the bibliography formats it; `Prose` shows the author in the running
// text followed by the rest of the cite.
enum class Purpose { None, Prose, Full, AuthorOnly, YearOnly };

struct CitationItem {
  std::size_t item = 0;                // index into `Request::items`
  std::optional<std::string> locator{};  // "12-14"
  std::string label{};                   // "page", "chapter", ... (empty: page)
  // The caller fills the locator in itself: the output holds a `Transparent` child at its place.
  bool locator_marker = false;
  std::string prefix{};
  std::string suffix{};
  bool suppress_author = false;
  bool hidden = false;  // counts for numbering and the bibliography, shows nothing
  Purpose purpose = Purpose::None;
};

struct Citation {
  std::vector<CitationItem> items{};
  int note = 0;              // the footnote number, 0 when the citation is in the text
  StylePtr style{};            // null: the request's style
  std::string locale{};        // empty: the request's locale
};

// The whole document's work for one pass.
struct Request {
  StylePtr style{};            // the bibliography's style
  std::string locale{};        // "en-US", "de", ... (empty: the style's default-locale, else en-US)
  std::vector<Item> items{};   // every work that may be cited
  std::vector<Citation> citations{};  // in document order
  // The bibliography lists the cited works; with `all_items` every item of `items`.
  bool all_items = false;
  bool html = true;  // the HTML of citations and entries too, beside their children
  // When the work must be done by (beside the deadline and memory of the compilation open on
  // the calling thread, which bind too): past it, rendering stops with kRenderTookTooLong.
  std::optional<std::chrono::steady_clock::time_point> deadline{};
};

// ---- Output tree -------------------------------------------------------------------------------

enum class FontStyle : std::uint8_t { Normal, Italic };
enum class FontVariant : std::uint8_t { Normal, SmallCaps };
enum class FontWeight : std::uint8_t { Normal, Bold, Light };
enum class TextDecoration : std::uint8_t { None, Underline };
enum class VerticalAlign : std::uint8_t { None, Baseline, Superscript, Subscript };

struct Formatting {
  FontStyle font_style = FontStyle::Normal;
  FontVariant font_variant = FontVariant::Normal;
  FontWeight font_weight = FontWeight::Normal;
  TextDecoration text_decoration = TextDecoration::None;
  VerticalAlign vertical_align = VerticalAlign::None;
  friend bool operator==(const Formatting&, const Formatting&) = default;
};

enum class Display : std::uint8_t { None, Block, LeftMargin, RightInline, Indent };

struct Child;

// A run of text with its effective formatting (the nested formatting of the style resolved).
struct Text {
  std::string text{};
  Formatting formatting{};
};

// A part of the output with a display mode; `entry` names the index of the citation item (within
// its citation) that the part belongs to, so the caller can link it to that work's reference.
struct Elem {
  std::vector<Child> children;  // no initializer: Child is not complete here
  Display display = Display::None;
  std::optional<std::size_t> entry{};
};

// Text that is formula markup rather than plain text.
struct Markup {
  std::string text{};
};

struct Link {
  Text text{};
  std::string url{};
};

// Stands for the locator of citation item `item` (see `CitationItem::locator_marker`).
struct Transparent {
  std::size_t item = 0;
  Formatting formatting{};
};

struct Child {
  std::variant<Text, Elem, Markup, Link, Transparent> value{};
};

struct RenderedCitation {
  std::vector<Child> children{};
  std::string html{};  // the same citation as HTML, as the developer tool prints it (if asked for)
};

struct BibliographyEntry {
  std::string key{};                   // the item's `id`
  std::optional<Child> first_field{};  // the part placed before the entry (number, label)
  std::vector<Child> children{};
  std::string html{};                  // the `<div class="csl-entry">` of this entry (if asked for)
};

struct RenderedBibliography {
  std::vector<BibliographyEntry> entries{};
  bool hanging_indent = false;
};

struct Output {
  std::vector<RenderedCitation> citations{};  // one per request citation, in order
  std::optional<RenderedBibliography> bibliography{};  // absent when the style has no bibliography
};

// ---- Entry points ------------------------------------------------------------------------------

// Parses an independent CSL style. Errors are plain messages ("expected an independent style but
// got a dependent style", "macro `x` calls itself", ...).
std::expected<StylePtr, std::string> parse_style(std::string_view xml);

StyleClass style_class(const Style& style);
bool style_has_bibliography(const Style& style);
// The style's `default-locale` attribute, empty when it has none.
const std::string& style_default_locale(const Style& style);

// The errors of a request stopped at its deadline, or at the memory limit of the compilation
// it runs in.
inline constexpr std::string_view kRenderTookTooLong = "formatting the citations took too long";
inline constexpr std::string_view kRenderOutOfMemory = "formatting the citations needs more memory than the compilation may hold";

// Formats every citation of the request and the bibliography. Fails on a citation item that
// names no item of the request, on macros that expand into too much output, and once the
// deadline has passed (kRenderTookTooLong, kRenderOutOfMemory): the first pass, sorting and
// disambiguation all stop there.
std::expected<Output, std::string> render(const Request& request);

// The bibliography as the developer tool prints it: `<div class="csl-bib-body">` with one line per
// entry.
std::string bibliography_html(const RenderedBibliography& bibliography);

// ---- Built-in styles ---------------------------------------------------------------------------

// The archive of built-in styles, in a fixed order. Names are the full name and, for some, a short
// alias; the display name is the style's human-readable title.
struct BuiltinStyleInfo {
  std::string_view name;
  std::string_view alias;  // empty when the style has none
  std::string_view display_name;
};

std::size_t builtin_style_count();
const BuiltinStyleInfo& builtin_style_info(std::size_t index);
// Exact, case-sensitive lookup over full names and aliases.
std::optional<std::size_t> builtin_style_find(std::string_view name);
// Parses the archived style (each call parses again: callers keep the result).
std::expected<StylePtr, std::string> builtin_style(std::size_t index);

}  // namespace zarvo::csl
