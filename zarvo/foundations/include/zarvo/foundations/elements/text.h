#pragma once

// The elements that the value layer itself makes: a run of text, and raw code. Their field
// numbering is the whole of it here; the text settings (ids 0..30 and the internal ids 32..37)
// are declared with their types by the text module, which supplies the element's routines at
// start-up (`install_text_routines`); until then they are numbered names without behaviour.
// The raw settings after `lang` are likewise still numbered names.

#include <variant>

#include "zarvo/foundations/content.h"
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

struct RawElem {
  static constexpr ElementKey kKey = element_key("raw");
  static const ElementDescriptor kElem;

  RawContent text;
  Settable<bool> block;
  Settable<std::optional<Str>> lang;
};

namespace raw {
inline constexpr RequiredField<&RawElem::text> text{0};
inline constexpr SettableField<&RawElem::block> block{&RawElem::kElem, 1, [] { return false; }};
inline constexpr SettableField<&RawElem::lang> lang{&RawElem::kElem, 2, [] { return std::optional<Str>(); }};
}  // namespace raw

}  // namespace zarvo
