/*
 * Implements the text and raw elements. The text descriptor is fixed at compile time, but its
 * routines forward to a table that can be installed at run time, with the glue of the local
 * declaration as fallback. Raw text works similarly for files: an installed reader handles the
 * arguments that name syntaxes or a theme, and construct and set then store both the paths and the
 * loaded bytes. RawContent holds either one string or a list of lines and can be flattened to a
 * single string.
 */
#include "zarvo/foundations/elements/text.h"

#include <atomic>
#include <cmath>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/element_decl.h"
#include "src/builtins.h"

namespace zarvo {

namespace {

// Ids 0..30 are the text settings and 32..37 the internal text fields.
constexpr auto kTextDecl = element_decl<TextElem>(
    reserved(0, "font"), reserved(1, "fallback"), reserved(2, "style"), reserved(3, "weight"),
    reserved(4, "stretch"), reserved(5, "size"), reserved(6, "fill"), reserved(7, "stroke"),
    reserved(8, "tracking"), reserved(9, "spacing"), reserved(10, "cjk-latin-spacing"), reserved(11, "baseline"),
    reserved(12, "overhang"), reserved(13, "top-edge"), reserved(14, "bottom-edge"), reserved(15, "lang"),
    reserved(16, "region"), reserved(17, "script"), reserved(18, "dir"), reserved(19, "hyphenate"),
    reserved(20, "kerning"), reserved(21, "alternates"), reserved(22, "stylistic-set"), reserved(23, "ligatures"),
    reserved(24, "discretionary-ligatures"), reserved(25, "historical-ligatures"), reserved(26, "number-type"),
    reserved(27, "number-width"), reserved(28, "slashed-zero"), reserved(29, "fractions"), reserved(30, "features"),
    param_only({.name = "body",
                .docs = "Content in which all text is styled according to the other arguments.",
                .input_fn = [] { return InputSpec::of(kContentType); },
                .positional = true,
                .required = true}),
    field(text::text, "text", "The text."), reserved(32, "span-offset"), reserved(33, "delta"), reserved(34, "emph"),
    reserved(35, "deco"), reserved(36, "case"), reserved(37, "smallcaps"));

using TextGlue = ElementGlue<kTextDecl>;

// The routines the text module installed, else the numbering above.
std::atomic<const ElementRoutines*> installed_text_routines{nullptr};
// Null means that nothing was installed, in which case text_params uses the list generated from
// the declaration above.
std::atomic<ParamList (*)()> installed_text_params{nullptr};
// Looked up on each call, so an installation takes effect for later calls. The acquire load pairs
// with the release store in install_text_routines, which makes the contents of the table visible
// along with its address.
const ElementRoutines& text_routines() noexcept {
  const ElementRoutines* r = installed_text_routines.load(std::memory_order_acquire);
  return r ? *r : TextGlue::kRoutines;
}
// This and the next four functions exist because the constinit descriptor needs fixed addresses,
// while the table behind them is chosen at run time.
SourceResult<Content> text_construct(Engine* engine, Arguments& args) { return text_routines().construct(engine, args); }
SourceResult<Styles> text_set(Engine* engine, Arguments& args) { return text_routines().set(engine, args); }
std::optional<FieldId> text_field_id(std::string_view name) { return text_routines().field_id(name); }
std::optional<std::string_view> text_field_name(FieldId id) { return text_routines().field_name(id); }
std::optional<Value> text_field_from_styles(FieldId id, const StyleChain& styles) {
  return text_routines().field_from_styles(id, styles);
}
}  // namespace

// Gives the font size in points for a style chain. A missing size or one that is not a length
// gives 11, and a non-finite number gives 0. Only the absolute part of the length is read.
double text_size_points(const StyleChain& styles) {
  // Must match the number reserved for "size" in kTextDecl, and an installed table has to keep the
  // same numbering.
  constexpr FieldId kSizeId = 5;
  const std::optional<Value> size = text_routines().field_from_styles(kSizeId, styles);
  if (!size || !size->is(Tag::Length)) return 11.0;
  const double pt = size->as_length().abs.pt.get();
  return std::isfinite(pt) ? pt : 0.0;
}

namespace {

ParamList text_params() {
  auto params = installed_text_params.load(std::memory_order_acquire);
  return params ? params() : TextGlue::params();
}

void text_plain_text(const ElementRecord& r, std::string& out) { out += TextGlue::elem(r).text.view(); }
constexpr PlainTextCapability kTextPlainText{&text_plain_text};
constexpr Capability kTextCapabilities[] = {{PlainTextCapability::kId, &kTextPlainText}};

// Narrows a general alignment to a horizontal one by a round trip: halign_from_alignment fails if
// there is no horizontal reading, and align_h turns the result back into the type of the field.
StrResult<Alignment> raw_align_cast(Value v) {
  if (!CastTraits<Alignment>::castable(v)) return mismatch_type(kAlignmentType, v);
  auto a = CastTraits<Alignment>::convert(std::move(v));
  if (!a) return std::unexpected(std::move(a.error()));
  auto h = halign_from_alignment(*a);
  if (!h) return std::unexpected(std::move(h.error()));
  return align_h(*h);
}
InputSpec raw_align_input() { return InputSpec::of(kAlignmentType); }

// Negative numbers fail in nonneg_checked and numbers above kMaxRawTabSize fail here; the limit
// itself is accepted.
StrResult<NonNegInt> raw_tab_size_cast(Value v) {
  if (!v.is(Tag::Int)) return mismatch_type(kIntType, v);
  auto n = nonneg_checked(v.as_int());
  if (n && n->v > kMaxRawTabSize) return std::unexpected(Str("number must be at most " + std::to_string(kMaxRawTabSize)));
  // Also carries the error from nonneg_checked, since the limit test above is skipped when n holds
  // no value.
  return n;
}

// Always gives an array, so a single path reads back as an array of one string, although a plain
// string is also accepted as input.
Value raw_syntaxes_into(const CowVec<Str>& paths) {
  Array out;
  for (const Str& p : paths) out.push_back(Value::str(p));
  return Value::array(std::move(out));
}
InputSpec raw_syntaxes_input() { return InputSpec::of(kStrType) | InputSpec::of(kArrayType); }
InputSpec raw_theme_input() { return InputSpec::of(kNoneType) | InputSpec::of(kStrType); }

// The chained calls replace the generated cast, input description or value conversion where the
// field's type alone is not enough. For example, tab-size is cast with an upper limit. The paths
// and the bytes read from them are separate fields, which construct and set below fill together.
constexpr auto kRawDecl = element_decl<RawElem>(
    field(raw::text, "text", "The raw text."),
    field(raw::block, "block", "Whether the raw text is displayed as a separate block."),
    field(raw::lang, "lang", "The language to syntax-highlight in."),
    field(raw::align, "align", "The horizontal alignment that each line in a raw block should have.")
        .cast(&raw_align_cast)
        .input(&raw_align_input),
    field(raw::syntaxes, "syntaxes", "One or multiple additional syntax definitions to load.")
        .input(&raw_syntaxes_input)
        .into(&raw_syntaxes_into),
    field(raw::syntaxes_data, "syntaxes-data"),
    field(raw::theme, "theme", "The theme to use for syntax highlighting.").input(&raw_theme_input),
    field(raw::theme_data, "theme-data"),
    field(raw::tab_size, "tab-size", "The size for a tab stop in spaces.").cast(&raw_tab_size_cast),
    field(raw::lines, "lines", "The stylized lines of raw text."));

using RawGlue = ElementGlue<kRawDecl>;

// Stays null until a reader is installed; without one, construct and set leave all arguments to
// the generated code.
std::atomic<RawFileArgsReader> raw_file_args_reader{nullptr};

// Uses the flattened text, so content stored as lines contributes its newlines as well.
void raw_plain_text(const ElementRecord& r, std::string& out) { out += RawGlue::elem(r).text.text().view(); }
constexpr PlainTextCapability kRawPlainText{&raw_plain_text};
constexpr Capability kRawCapabilities[] = {{PlainTextCapability::kId, &kRawPlainText}};

}  // namespace

// The record operations come straight from the local glue and are not affected by an installation,
// because they work on the TextElem layout defined for this library. The other routines go through
// the forwarders above.
constinit const ElementDescriptor TextElem::kElem{
    .name = "text",
    .qualified_name = TextElem::kKey.key,
    .title = "Text",
    .docs = "Customizes the look and layout of text in a variety of ways.",
    .capabilities = kTextCapabilities,
    .scope = Lazy(&scope_new),
    .routines = {.ops = TextGlue::kRoutines.ops,
                 .construct = &text_construct,
                 .set = &text_set,
                 .field_id = &text_field_id,
                 .field_name = &text_field_name,
                 .field_from_styles = &text_field_from_styles},
    .params = Lazy(&text_params),
};

// Stores addresses only, so the table must outlive every later use of the text element; an object
// with static storage duration fits.
void install_text_routines(const ElementRoutines& routines, ParamList (*params)()) noexcept {
  installed_text_routines.store(&routines, std::memory_order_release);
  installed_text_params.store(params, std::memory_order_release);
}

constinit const ElementDescriptor RawElem::kElem{
    .name = "raw",
    .qualified_name = RawElem::kKey.key,
    .title = "Raw Text / Code",
    .docs = "Raw text with optional syntax highlighting.",
    .capabilities = kRawCapabilities,
    .scope = Lazy(&raw_scope_init),
    .routines = RawGlue::kRoutines,
    .params = Lazy(&RawGlue::params),
};

Value RawFileData::into_value() const {
  Array out;
  for (const Bytes& b : files) out.push_back(Value::bytes(b));
  return Value::array(std::move(out));
}
// The file count comes first, then the two halves of each file's digest, so the bytes themselves
// are not fed to the sink.
void RawFileData::hash_into(HashSink& sink) const {
  sink.write_size(files.size());
  for (const Bytes& b : files) {
    const Hash128 h = b.digest();
    sink.write_u64(h.hi);
    sink.write_u64(h.lo);
  }
}
// Order matters: the same files in another order are unequal. Files that share a buffer are
// accepted without computing a digest, and the others are compared by digest, the same quantity
// that hash_into writes.
bool operator==(const RawFileData& a, const RawFileData& b) {
  if (a.files.size() != b.files.size()) return false;
  for (std::size_t i = 0; i < a.files.size(); ++i)
    if (!a.files[i].same_buffer(b.files[i]) && a.files[i].digest() != b.files[i].digest()) return false;
  return true;
}

void install_raw_file_args(RawFileArgsReader reader) noexcept {
  raw_file_args_reader.store(reader, std::memory_order_release);
}

// Runs the installed reader before the generated constructor on the same arguments, so that
// file-naming arguments are dealt with first. Its results are kept aside until the element exists.
SourceResult<Content> RawElem::construct(Engine* engine, Arguments& args) {
  RawFileArgs files;
  if (const RawFileArgsReader reader = raw_file_args_reader.load(std::memory_order_acquire)) {
    ZARVO_TRY(read, reader(engine, args));
    files = std::move(read);
  }
  ZARVO_TRY(made, RawGlue::generated_construct(engine, args));
  // Without file arguments the generated element is already complete, and mutable access to its
  // payload is not needed.
  if (!files.syntaxes && !files.theme) return made;
  RawElem& e = content_payload_mut<RawElem>(made);
  // The paths and their data are set together; setting only one would leave the element naming
  // files whose bytes it does not hold.
  if (files.syntaxes) {
    e.syntaxes.set(std::move(files.syntaxes->first));
    e.syntaxes_data.set(std::move(files.syntaxes->second));
  }
  if (files.theme) {
    e.theme.set(std::move(files.theme->first));
    e.theme_data.set(std::move(files.theme->second));
  }
  return made;
}

// Style counterpart of construct, with the same order of reader first and generated code second.
// The file results are added afterwards as properties.
SourceResult<Styles> RawElem::set(Engine* engine, Arguments& args) {
  RawFileArgs files;
  if (const RawFileArgsReader reader = raw_file_args_reader.load(std::memory_order_acquire)) {
    ZARVO_TRY(read, reader(engine, args));
    files = std::move(read);
  }
  ZARVO_TRY(styles, RawGlue::generated_set(engine, args));
  // A file-naming argument always gives two properties: the paths and their bytes.
  if (files.syntaxes) {
    styles.set(raw::syntaxes.property(std::move(files.syntaxes->first)));
    // The data property is built from the element and the field id directly, while the path
    // property goes through its field handle.
    styles.set(property_new(RawElem::kElem, raw::syntaxes_data.id, std::move(files.syntaxes->second)));
  }
  if (files.theme) {
    styles.set(raw::theme.property(std::move(files.theme->first)));
    styles.set(property_new(RawElem::kElem, raw::theme_data.id, std::move(files.theme->second)));
  }
  return styles;
}

Str TextElem::repr(const TextElem& e) { return Str("[" + e.text.str() + "]"); }

// Returns the body wrapped in styles and not a new text element. The settings are read first, and
// the required body is then taken from the remaining arguments.
SourceResult<Content> TextElem::construct(Engine* engine, Arguments& args) {
  ZARVO_TRY(styles, TextGlue::generated_set(engine, args));
  ZARVO_TRY(body, args_expect<Content>(args, "body"));
  return content_styled_with_list(std::move(body), std::move(styles));
}

// Lines are joined by a newline between them and none at the end, so "a" and "b" give a, newline,
// b. An empty list gives an empty string.
Str RawContent::text() const {
  if (const Str* s = std::get_if<Str>(&v)) return *s;
  const auto& lines = std::get<CowVec<RawLine>>(v);
  // A single line can be returned as it is, without building a joined string.
  if (lines.size() == 1) return lines[0].text;
  Str out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\n";
    out += lines[i].text.view();
  }
  return out;
}

// The index keeps a plain string apart from a single line with the same text. For lines, the count
// is written first and the span follows each text, so equal text from different source places
// gives different hash input.
void RawContent::hash_into(HashSink& sink) const {
  sink.write_u64(v.index());
  if (const Str* s = std::get_if<Str>(&v)) {
    sink.write_str(s->view());
    return;
  }
  const auto& lines = std::get<CowVec<RawLine>>(v);
  sink.write_size(lines.size());
  for (const RawLine& l : lines) {
    sink.write_str(l.text.view());
    sink.write_u64(l.span.raw());
  }
}

// A cast from a script value always yields the string form; this function never creates the list
// of lines.
StrResult<RawContent> CastTraits<RawContent>::convert(Value v) {
  auto s = str_from_value(std::move(v));
  if (!s) return std::unexpected(std::move(s.error()));
  return RawContent{std::move(*s)};
}

Content pack_text(Str text) { return pack(TextElem{std::move(text)}); }

// Block is explicitly set to false and the language explicitly given, rather than left unset to be
// filled from elsewhere. The fields after lang keep their unset state.
Content pack_raw_inline(Str text, Str lang) {
  RawElem e{RawContent{std::move(text)}, Settable<bool>(false), Settable<std::optional<Str>>(std::optional<Str>(std::move(lang)))};
  return pack(std::move(e));
}

}  // namespace zarvo
