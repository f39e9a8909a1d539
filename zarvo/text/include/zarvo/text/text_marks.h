#pragma once

// The marks of markup text besides text itself: the line break and the smart quote, whose
// typographic form paragraph collection chooses later from the language and these settings.

#include "zarvo/foundations/element_fields.h"

namespace zarvo {

struct LinebreakElem {
  static constexpr ElementKey kKey = element_key("linebreak");
  static const ElementDescriptor kElem;
  Settable<bool> justify;
};

namespace linebreak {
inline constexpr SettableField<&LinebreakElem::justify> justify{&LinebreakElem::kElem, 0, [] { return false; }};
}  // namespace linebreak

// One opening and one closing quote.
struct SmartQuoteSet {
  Str open;
  Str close;
  friend bool operator==(const SmartQuoteSet&, const SmartQuoteSet&) = default;
};

// Custom double and single quotes; `auto` keeps the language's.
struct SmartQuoteDict {
  AutoOr<SmartQuoteSet> double_quotes;
  AutoOr<SmartQuoteSet> single_quotes;
  friend bool operator==(const SmartQuoteDict&, const SmartQuoteDict&) = default;

  // A dictionary of "double" and "single", each `auto` or the array of the two quotes.
  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const SmartQuoteDict& other, ContentPairs&) const { return *this == other; }
};

// A string of exactly two grapheme clusters, or an array of two strings.
StrResult<SmartQuoteSet> smart_quote_set_from_value(Value v);
// A string or array sets the double quotes; a dictionary may give "double" and "single".
StrResult<SmartQuoteDict> smart_quote_dict_from_value(Value v);

template <>
struct CastTraits<SmartQuoteDict> {
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Dict) || v.is(Tag::Array) || CastTraits<Str>::castable(v);
  }
  static StrResult<SmartQuoteDict> convert(Value v) { return smart_quote_dict_from_value(std::move(v)); }
  static InputSpec input() { return InputSpec::of(kDictType) | InputSpec::of(kArrayType) | InputSpec::of(kStrType); }
};

struct SmartquoteElem {
  static constexpr ElementKey kKey = element_key("smartquote");
  static const ElementDescriptor kElem;
  Settable<bool> double_quote;
  Settable<bool> enabled;
  Settable<bool> alternative;
  Settable<AutoOr<SmartQuoteDict>> quotes;
};

namespace smartquote {
inline constexpr SettableField<&SmartquoteElem::double_quote> double_quote{&SmartquoteElem::kElem, 0,
                                                                           [] { return true; }};
inline constexpr SettableField<&SmartquoteElem::enabled> enabled{&SmartquoteElem::kElem, 1, [] { return true; }};
inline constexpr SettableField<&SmartquoteElem::alternative> alternative{&SmartquoteElem::kElem, 2,
                                                                         [] { return false; }};
inline constexpr SettableField<&SmartquoteElem::quotes> quotes{&SmartquoteElem::kElem, 3,
                                                               [] { return AutoOr<SmartQuoteDict>(); }};
}  // namespace smartquote

// Puts `linebreak` and `smartquote` in their places of the standard library; call once at
// start-up, before the first library is built.
void install_text_mark_elements() noexcept;

}  // namespace zarvo
