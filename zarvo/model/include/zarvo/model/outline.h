#pragma once

// The outline (a table of contents, or a list of any outlinable elements) and its entries. The
// outline lists what its target matches in the previous layout's index, each element as an
// `outline.entry` with its numbered body, a filler and its page number, both linked to it.

#include <optional>
#include <string_view>
#include <variant>

#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/selector.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

struct Engine;

// A locatable selector held as a field.
struct OutlineTarget {
  Selector selector;
  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const OutlineTarget& other, ContentPairs&) const;
};
template <>
struct CastTraits<OutlineTarget> {
  static bool castable(const Value& v) noexcept;
  static StrResult<OutlineTarget> convert(Value v);
  static InputSpec input();
};

// How nested entries are indented: none, auto (the ancestors' numbers, hidden), a boolean
// (true as auto, false as none), a length per ancestor, or a function of the ancestor count.
struct OutlineIndent {
  struct None {};
  struct Auto {};
  std::variant<None, Auto, bool, Rel, Function> v;
  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const OutlineIndent& other, ContentPairs& deferred) const;
};
template <>
struct CastTraits<OutlineIndent> {
  static bool castable(const Value& v) noexcept;
  static StrResult<OutlineIndent> convert(Value v);
  static InputSpec input();
};

struct OutlineElem {
  static constexpr ElementKey kKey = element_key("outline");
  static const ElementDescriptor kElem;
  Settable<AutoOr<std::optional<Content>>> title;
  Settable<OutlineTarget> target;
  Settable<std::optional<PositiveInt>> depth;
  Settable<OutlineIndent> indent;
  Settable<std::optional<Content>> fill;
};

namespace outline {
// Headings that are `outlined`.
OutlineTarget default_target();
// A `repeat` of ".".
std::optional<Content> default_fill();
inline constexpr SettableField<&OutlineElem::title> title{&OutlineElem::kElem, 0,
                                                          [] { return AutoOr<std::optional<Content>>(); }};
inline constexpr SettableField<&OutlineElem::target> target{&OutlineElem::kElem, 1, &default_target};
inline constexpr SettableField<&OutlineElem::depth> depth{&OutlineElem::kElem, 2,
                                                          [] { return std::optional<PositiveInt>(); }};
inline constexpr SettableField<&OutlineElem::indent> indent{&OutlineElem::kElem, 3,
                                                            [] { return OutlineIndent{OutlineIndent::None{}}; }};
inline constexpr SettableField<&OutlineElem::fill> fill{&OutlineElem::kElem, 4, &default_fill};
}  // namespace outline

struct OutlineEntry {
  static constexpr ElementKey kKey = element_key("outline.entry");
  static const ElementDescriptor kElem;
  PositiveInt level;
  Content element;
  Content body;
  std::optional<Content> fill;
  Content page;
};

namespace outline_entry {
inline constexpr RequiredField<&OutlineEntry::level> level{0};
inline constexpr RequiredField<&OutlineEntry::element> element{1};
inline constexpr RequiredField<&OutlineEntry::body> body{2};
inline constexpr RequiredField<&OutlineEntry::fill> fill{3};
inline constexpr RequiredField<&OutlineEntry::page> page{4};
}  // namespace outline_entry

// "Contents" in English and for any code not listed; Greek and Ukrainian answer to el and uk
// as well as to gr and ua.
std::string_view outline_local_name(std::string_view lang, std::optional<std::string_view> region) noexcept;

// The entry for a queried element, or none when the element is left out of outlines.
SourceResult<std::optional<Content>> outline_entry_from_element(Engine* engine, Span span, const Content& element,
                                                                std::optional<Content> fill, const StyleChain& styles);

SourceResult<Content> show_outline(Engine* engine, const Content& element, const StyleChain& styles);
Styles outline_show_styles(const Content& element, const StyleChain& styles);
SourceResult<Content> show_outline_entry(Engine* engine, const Content& element, const StyleChain& styles);

// Supplies the real `outline` (with `outline.entry` in its scope) for the placeholder.
void install_outline_element() noexcept;

}  // namespace zarvo
