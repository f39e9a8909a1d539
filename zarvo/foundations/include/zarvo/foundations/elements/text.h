#pragma once

// The elements that the value layer itself makes: a run of text, and raw code. Their field
// numbering is the whole of it here; the text settings (ids 0..30 and the internal ids 32..37)
// are declared with their types by the text module, which supplies the element's routines at
// start-up (`install_text_routines`); until then they are numbered names without behaviour.

#include <variant>

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/direction_fields.h"
#include "zarvo/foundations/element_fields.h"

namespace zarvo {

struct TextElem {
  static constexpr ElementKey kKey = element_key("text");
  static const ElementDescriptor kElem;
  // Its text between square brackets, nothing escaped.
  static Str repr(const TextElem& e);
  // The body, with the settings given as styles.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);

  Str text;
};

// Supplies the routines of the text element (construct, set, field names and ids, reading a
// setting from styles) and its parameter list; call once at start-up, before the first library
// is built. The element's record, its identity and its field access stay those declared here.
void install_text_routines(const ElementRoutines& routines, ParamList (*params)()) noexcept;

// The folded text size under the chain, read through the installed routines (11pt before
// they are installed); for what resolves em lengths below the text module.
double text_size_points(const StyleChain& styles);

namespace text {
inline constexpr FieldId kTextId = 31;
inline constexpr RequiredField<&TextElem::text> text{kTextId};
}  // namespace text

// The text of raw code: one string (from a call), or the lines of the backtick syntax with
// their spans.
struct RawLine {
  Str text;
  Span span;
  friend bool operator==(const RawLine&, const RawLine&) = default;
};
struct RawContent {
  std::variant<Str, CowVec<RawLine>> v;

  // The whole text: the lines joined with line feeds.
  Str text() const;

  Value into_value() const { return Value::str(text()); }
  void hash_into(HashSink& sink) const;
  bool equals(const RawContent& other, ContentPairs&) const { return v == other.v; }
};

template <>
struct CastTraits<RawContent> {
  static bool castable(const Value& v) noexcept { return CastTraits<Str>::castable(v); }
  static StrResult<RawContent> convert(Value v);
  static InputSpec input() { return CastTraits<Str>::input(); }
};

// The bytes of the files that `syntaxes` or `theme` name, kept beside their paths.
struct RawFileData {
  CowVec<Bytes> files;
  // The same bytes, by buffer or by digest.
  friend bool operator==(const RawFileData& a, const RawFileData& b);
  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const RawFileData& other, ContentPairs&) const { return *this == other; }
};

struct RawElem {
  static constexpr ElementKey kKey = element_key("raw");
  static const ElementDescriptor kElem;
  // Reading `syntaxes` and `theme` loads the files they name, which the text module does
  // (`install_raw_file_args`); the other arguments are read as declared.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  static SourceResult<Styles> set(Engine* engine, Arguments& args);

  RawContent text;
  Settable<bool> block;
  Settable<std::optional<Str>> lang;
  Settable<Alignment> align = {};              // horizontal only
  Settable<CowVec<Str>> syntaxes = {};
  Settable<RawFileData> syntaxes_data = {};    // one per path, as loaded
  Settable<std::optional<Str>> theme = {};     // none: the built-in theme
  Settable<RawFileData> theme_data = {};
  Settable<NonNegInt> tab_size = {};
  Settable<CowVec<Content>> lines = {};        // the `raw.line` elements, once synthesized
};

// The largest tab size; wider tabs would only make lines that no page holds.
inline constexpr std::int64_t kMaxRawTabSize = 256;

namespace raw {
inline constexpr RequiredField<&RawElem::text> text{0};
inline constexpr SettableField<&RawElem::block> block{&RawElem::kElem, 1, [] { return false; }};
inline constexpr SettableField<&RawElem::lang> lang{&RawElem::kElem, 2, [] { return std::optional<Str>(); }};
inline constexpr SettableField<&RawElem::align> align{&RawElem::kElem, 3, [] { return align_h(HAlign::Start); }};
inline RawFileData fold_files(RawFileData inner, RawFileData outer) {
  return RawFileData{fold_concat(std::move(inner.files), std::move(outer.files))};
}
inline constexpr FoldedField<&RawElem::syntaxes> syntaxes{&RawElem::kElem, 4, [] { return CowVec<Str>(); },
                                                          &fold_concat<Str>};
inline constexpr InternalField<&RawElem::syntaxes_data> syntaxes_data{5};
inline constexpr SettableField<&RawElem::theme> theme{&RawElem::kElem, 6, [] { return std::optional<Str>(); }};
inline constexpr InternalField<&RawElem::theme_data> theme_data{7};
inline constexpr SettableField<&RawElem::tab_size> tab_size{&RawElem::kElem, 8, [] { return NonNegInt{2}; }};
inline constexpr SynthesizedField<&RawElem::lines> lines{9};
}  // namespace raw

// What the file-naming arguments of `raw` gave: the paths and the loaded bytes, when present.
struct RawFileArgs {
  std::optional<std::pair<CowVec<Str>, RawFileData>> syntaxes;
  std::optional<std::pair<std::optional<Str>, RawFileData>> theme;
};
// Takes `syntaxes` and `theme` out of the arguments and loads their files; errors are at the
// argument that named the file. Until one is installed, naming a file is an error.
using RawFileArgsReader = SourceResult<RawFileArgs> (*)(Engine* engine, Arguments& args);
void install_raw_file_args(RawFileArgsReader reader) noexcept;

}  // namespace zarvo
