// The `raw.line` element, the steps of `raw` (synthesize, show-set, show), its lines with
// tabs expanded, and the reading of the files its arguments name.

#include <atomic>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/text/text_marks.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/str.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "line_terminator.h"
#include "zarvo/text/raw.h"
#include "zarvo/text/text_elem.h"

namespace zarvo {

// ---- raw.line --------------------------------------------------------------------------------

namespace {

constexpr auto kRawLineDecl = element_decl<RawLineElem>(
    field(raw_line::number, "number", "The line number of the raw line inside of the raw block, starts at 1."),
    field(raw_line::count, "count", "The total number of lines in the raw block."),
    field(raw_line::text, "text", "The line of raw text."),
    field(raw_line::body, "body", "The highlighted raw text."));
using RawLineGlue = ElementGlue<kRawLineDecl>;

SourceResult<Content> raw_line_show(Engine*, const Content& c, const StyleChain&) { return content_to<RawLineElem>(c)->body; }
// Takes the stored text, not the body, so no highlighted content has to be walked.
void raw_line_plain_text(const ElementRecord& r, std::string& out) { out += RawLineGlue::elem(r).text.view(); }

constexpr ShowCapability kRawLineShow{&raw_line_show};
constexpr PlainTextCapability kRawLinePlainText{&raw_line_plain_text};
constexpr Capability kRawLineCapabilities[] = {{ShowCapability::kId, &kRawLineShow},
                                               {PlainTextCapability::kId, &kRawLinePlainText}};

}  // namespace

constinit const ElementDescriptor RawLineElem::kElem{
    .name = "line",
    .qualified_name = RawLineElem::kKey.key,
    .title = "Raw Text / Code Line",
    .docs = "A highlighted line of raw text.",
    .capabilities = kRawLineCapabilities,
    .scope = Lazy(&scope_new),
    .routines = RawLineGlue::kRoutines,
    .params = Lazy(&RawLineGlue::params)};

// ---- lines -----------------------------------------------------------------------------------

namespace {

// Replaces each tab by spaces up to the next multiple of `tab_size`. The column counts grapheme
// clusters, not bytes, so an accented letter is one column wide. With a size of 4, a tab after
// "ab" stands at column 2 and gets 4 - 2 % 4 = 2 spaces, while a tab at column 4 gets four.
std::string expand_tabs(std::string_view text, std::size_t tab_size) {
  std::size_t tabs = 0;
  for (char c : text) tabs += c == '\t';
  std::string out;
  // An upper bound, since a one-byte tab grows to at most `tab_size` spaces. The test for zero
  // keeps the unsigned subtraction from wrapping.
  out.reserve(text.size() + tabs * (tab_size > 0 ? tab_size - 1 : 0));
  std::size_t column = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // At least one byte is taken each round; a cluster length of 0 would otherwise loop for ever.
    const std::size_t n = std::max<std::size_t>(1, str_first_cluster_len(text.substr(i)));
    const std::string_view cluster = text.substr(i, n);
    if (cluster == "\t") {
      // The divisor is raised to 1 so that a tab size of 0 does not divide by zero; the result is
      // then 0 and the tab simply vanishes.
      const std::size_t required = tab_size - column % std::max<std::size_t>(tab_size, 1);
      out.append(required, ' ');
      column += required;
    } else if (cluster == "\n") {
      out += '\n';
      column = 0;
    } else {
      out += cluster;
      ++column;
    }
    i += n;
  }
  return out;
}

}  // namespace

// Gives the lines of raw content with tabs expanded. Lines that are already split and hold no tab
// come back unchanged with their own spans. Otherwise the whole text is expanded first and split
// afterwards, and every line gets `span`.
CowVec<RawLine> raw_lines(const RawContent& content, const StyleChain& styles, Span span, const NonNegInt* own_tab_size) {
  if (const auto* lines = std::get_if<CowVec<RawLine>>(&content.v)) {
    bool tabs = false;
    for (const RawLine& l : *lines) tabs = tabs || l.text.view().find('\t') != std::string_view::npos;
    if (!tabs) return *lines;
  }
  const Str whole = content.text();
  std::string expanded;
  std::string_view text = whole.view();
  if (text.find('\t') != std::string_view::npos) {
    const auto tab_size = static_cast<std::size_t>(raw::tab_size.lookup(own_tab_size, styles).v);
    expanded = expand_tabs(text, tab_size);
    text = expanded;
  }
  CowVec<RawLine> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    // A terminator of several bytes, such as CR LF, is skipped whole and belongs to neither line.
    if (const std::size_t t = line_terminator_at(text, i)) {
      out.push_back(RawLine{Str(text.substr(start, i - start)), span});
      i += t;
      start = i;
    } else {
      ++i;
    }
  }
  // What follows the last terminator is a line even when empty: "a" and a newline give "a" and "",
  // and empty text gives one empty line.
  out.push_back(RawLine{Str(text.substr(start)), span});
  return out;
}

// ---- the steps of raw ---------------------------------------------------------------------------

namespace {

// The marker that figures look for in their body.
inline constexpr CapabilityId kFigureContentCapability = capability_id("FigureContentCapability");

// Stores the highlighted lines in the element, where raw_show reads them. The key is taken before
// the element is changed, so it describes the element as it came in.
SourceResult<void> raw_synthesize(Engine*, Content& element, const StyleChain& styles) {
  const Hash128 key = content_hash128(element);
  CowVec<Content> lines = highlight_raw(key, element, styles);
  content_payload_mut<RawElem>(element).lines.set(std::move(lines));
  return {};
}

Styles raw_show_set(const Content& element, const StyleChain& styles) {
  const RawElem& e = *content_to<RawElem>(element);
  Styles out;
  out.set(text::overhang.property(false));
  out.set(text::lang.property(kLangEnglish));
  out.set(text::hyphenate.property(AutoOr<bool>::custom(false)));
  // Relative to the surrounding text: raw inside 10pt text is set at 8pt.
  out.set(text::size.property(TextSize{Length::ems(0.8)}));
  out.set(text::font.property(FontList{CowVec<FontFamily>{font_family_new("DejaVu Sans Mono")}}));
  out.set(smartquote::enabled.property(false));
  // Set for blocks only; inline raw leaves the paragraph around it alone.
  if (raw::block.get(e, styles)) out.set(par::shrink.property(false));
  return out;
}

// Joins the lines with a break between neighbours, so n lines take n - 1 breaks. Inline raw is
// returned as that bare sequence, and the alignment is not used; block raw is aligned inside a
// block that carries the element's span. When raw_synthesize has not stored any lines, the body is
// empty.
SourceResult<Content> raw_show(Engine*, const Content& element, const StyleChain& styles) {
  const RawElem& e = *content_to<RawElem>(element);
  CowVec<Content> parts;
  if (const CowVec<Content>* lines = e.lines.get()) {
    for (std::size_t i = 0; i < lines->size(); ++i) {
      if (i > 0) parts.push_back(pack(LinebreakElem{}));
      parts.push_back((*lines)[i]);
    }
  }
  Content body = content_sequence(std::move(parts));
  if (!raw::block.get(e, styles)) return body;
  Styles aligned;
  aligned.set(align::alignment.property(raw::align.get(e, styles)));
  Content block = pack_block(content_styled_with_list(std::move(body), std::move(aligned)));
  block.set_span(element.span());
  return block;
}

constexpr SynthesizeCapability kRawSynthesize{&raw_synthesize};
constexpr ShowStylesCapability kRawShowSet{&raw_show_set};
constexpr ShowCapability kRawShow{&raw_show};
// The figure marker comes without a function table, so only the presence of its id means anything
// and its null pointer must not be called through.
constexpr Capability kRawCapabilityList[] = {{ShowCapability::kId, &kRawShow},
                                             {ShowStylesCapability::kId, &kRawShowSet},
                                             {SynthesizeCapability::kId, &kRawSynthesize},
                                             {kFigureContentCapability, nullptr}};
constexpr std::span<const Capability> kRawCapabilitySpan{kRawCapabilityList};

// ---- the file arguments ---------------------------------------------------------------------------

std::atomic<RawFileReader> file_reader{nullptr};

StrResult<Bytes> read_file(Engine* engine, Span span, std::string_view path) {
  // Null until install_raw_file_reader stores a reader. The acquire pairs with the release there,
  // so whatever the installing thread wrote before is visible to the reader's caller.
  const RawFileReader reader = file_reader.load(std::memory_order_acquire);
  if (!reader) return std::unexpected(Str("cannot access file system from here"));
  return reader(engine, span, path);
}

// Accepts one path or an array of paths and gives a list either way. The first item that does not
// convert ends the cast with its error; an empty array gives an empty list.
StrResult<CowVec<Str>> syntax_paths_cast(Value v) {
  if (CastTraits<Str>::castable(v)) {
    auto s = CastTraits<Str>::convert(std::move(v));
    if (!s) return std::unexpected(std::move(s.error()));
    return CowVec<Str>{std::move(*s)};
  }
  if (!v.is(Tag::Array)) return mismatch(InputSpec::of(kStrType) | InputSpec::of(kArrayType), v);
  CowVec<Str> out;
  for (const Value& item : v.as_array()) {
    auto s = CastTraits<Str>::convert(item);
    if (!s) return std::unexpected(std::move(s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

// An empty optional is a real value here, different from an absent argument: read_raw_file_args
// acts on the first and leaves the second unset.
StrResult<std::optional<Str>> theme_path_cast(Value v) {
  // `none` is the built-in theme, so that a set rule can undo an outer one.
  if (v.is(Tag::None)) return std::optional<Str>();
  if (!CastTraits<Str>::castable(v)) return mismatch(InputSpec::of(kNoneType) | InputSpec::of(kStrType), v);
  auto s = CastTraits<Str>::convert(std::move(v));
  if (!s) return std::unexpected(std::move(s.error()));
  return std::optional<Str>(std::move(*s));
}

// Reads and checks the files that the arguments name, so that an unreadable or broken file is
// reported at the span of its argument. Only paths and bytes are returned; the parsed set and
// theme are dropped here, and highlighting asks the memoised loaders for them again.
SourceResult<RawFileArgs> read_raw_file_args(Engine* engine, Arguments& args) {
  RawFileArgs out;
  ZARVO_TRY(syntaxes, args_named_spanned(args, "syntaxes", &syntax_paths_cast));
  if (syntaxes) {
    const Span span = syntaxes->span;
    RawFileData data;
    for (const Str& path : syntaxes->v) {
      auto bytes = read_file(engine, span, path.view());
      if (!bytes) return error_at(span, bytes.error().view());
      // One entry per path in the same order, because load_syntaxes pairs the two lists by index.
      data.files.push_back(std::move(*bytes));
    }
    auto set = load_syntaxes(syntaxes->v, data.files);
    if (!set) return error_at(span, set.error().view());
    out.syntaxes.emplace(std::move(syntaxes->v), std::move(data));
  }
  ZARVO_TRY(theme, args_named_spanned(args, "theme", &theme_path_cast));
  if (theme) {
    RawFileData data;
    if (theme->v) {
      auto bytes = read_file(engine, theme->span, theme->v->view());
      if (!bytes) return error_at(theme->span, bytes.error().view());
      auto loaded = load_theme(theme->v->view(), *bytes);
      if (!loaded) return error_at(theme->span, loaded.error().view());
      data.files.push_back(std::move(*bytes));
    }
    // Also set for `none`, as an empty path with no files. raw_theme takes that as a choice of the
    // built-in theme, not as a missing setting.
    out.theme.emplace(std::move(theme->v), std::move(data));
  }
  return out;
}

}  // namespace

void install_raw_file_reader(RawFileReader reader) noexcept { file_reader.store(reader, std::memory_order_release); }

void install_raw_element() noexcept {
  provide_element(kRawLineElem, RawLineElem::kElem);
  install_element_capabilities(RawElem::kElem, &kRawCapabilitySpan);
  install_raw_file_args(&read_raw_file_args);
}

}  // namespace zarvo
