#pragma once

// Raw text: the `raw.line` element, the steps that turn a `raw` element into highlighted lines
// (synthesize, show-set, show), the loading of the syntax and theme files it names, and the
// fixed tables of raw text (local names, the built-in theme). The `raw` record itself is the
// value layer's (zarvo/foundations/elements/text.h), which makes raw elements of its own.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "zarvo/foundations/elements/text.h"
#include "zarvo/highlight/highlight.h"
#include "zarvo/text/lang.h"

namespace zarvo {

struct RawLineElem {
  static constexpr ElementKey kKey = element_key("raw.line");
  static const ElementDescriptor kElem;
  std::int64_t number = 0;  // from 1
  std::int64_t count = 0;   // lines of the raw element
  Str text;                 // the plain text of the line
  Content body;             // the highlighted line
};
namespace raw_line {
inline constexpr RequiredField<&RawLineElem::number> number{0};
inline constexpr RequiredField<&RawLineElem::count> count{1};
inline constexpr RequiredField<&RawLineElem::text> text{2};
inline constexpr RequiredField<&RawLineElem::body> body{3};
}  // namespace raw_line

// The lines of raw text with tabs expanded to the `tab-size` in effect (the element's own
// when given, else the chain's). Lines given with their own spans and without tabs pass
// unchanged; re-split lines carry `span`.
CowVec<RawLine> raw_lines(const RawContent& text, const StyleChain& styles, Span span,
                          const NonNegInt* own_tab_size = nullptr);

// The word for a code listing in the language ("Listing" when none is known).
std::string_view raw_local_name(Lang lang, std::optional<Region> region) noexcept;

// The theme raw text is highlighted with when no theme file is given. Built once.
const highlight::Theme& builtin_raw_theme();

// The parsed forms of theme and syntax files, memoised by path and content; the error is the
// message reported at the argument that named the file.
using SharedTheme = std::shared_ptr<const highlight::Theme>;
using SharedSyntaxSet = std::shared_ptr<const highlight::SyntaxSet>;
std::expected<SharedTheme, Str> load_theme(std::string_view path, const Bytes& bytes);
std::expected<SharedSyntaxSet, Str> load_syntaxes(std::span<const Str> paths, std::span<const Bytes> data);

// The `raw.line` elements of a raw element under its styles. Memoised; never fails: a line
// the highlighter cannot take is one unstyled piece of its text.
CowVec<Content> highlight_raw(Hash128 key, const Content& raw, const StyleChain& styles);

// One highlighted piece of a line as content: a text with the piece's colour when it differs
// from `reference`, in strong, emph and underline for the font style, innermost first.
Content styled_piece(std::string_view text, Span span, std::size_t offset, const highlight::Style& style,
                     highlight::Rgba reference);

// How the files that `syntaxes` and `theme` name are read: through the engine's world, which
// only the layer above can reach. Without a reader, naming a file is an error.
using RawFileReader = StrResult<Bytes> (*)(Engine* engine, Span span, std::string_view path);
void install_raw_file_reader(RawFileReader reader) noexcept;

// Supplies `raw.line`, the steps of `raw` and the reading of its file arguments.
void install_raw_element() noexcept;

}  // namespace zarvo
