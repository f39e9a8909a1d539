#pragma once

// The document-structure elements that markup makes: strong and plain emphasis, headings,
// links, references and paragraph breaks, with the values their fields hold (supplements and
// link destinations). Their records and argument rules are here; how they show belongs to
// the model module.

#include <cstdint>
#include <variant>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/numbering.h"

namespace zarvo {

// ---- supplements -----------------------------------------------------------------------------

// The word or content shown before a number when an element is referred to: content, or a
// function of the element.
struct Supplement {
  std::variant<Content, Function> v;

  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const Supplement& other, ContentPairs& deferred) const;
  void visit_content(ContentVisitor visit) const;
};

// None, a symbol, a string or content give content; a function (or a type, for its
// constructor) is kept; anything else is a type mismatch over content and function.
StrResult<Supplement> supplement_from_value(Value v);

template <>
struct CastTraits<Supplement> {
  static bool castable(const Value& v) noexcept {
    return CastTraits<Content>::castable(v) || CastTraits<Function>::castable(v);
  }
  static StrResult<Supplement> convert(Value v) { return supplement_from_value(std::move(v)); }
  static InputSpec input() { return CastTraits<Content>::input() | CastTraits<Function>::input(); }
};

// `auto`, none or a supplement: the `supplement` fields of headings, references and the rest.
using SupplementSetting = AutoOr<std::optional<Supplement>>;

// ---- link destinations -----------------------------------------------------------------------

// A dictionary of "page", "x" and "y" (lengths without an em part).
Value position_to_dict(const Position& position);
// The dictionary's keys are taken in that order, then any other key is rejected; an em part of
// either length is dropped.
StrResult<Position> position_from_value(Value v);

// A destination, or the label of an element that the link's show looks up.
struct LinkTarget {
  std::variant<Destination, Label> v;

  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const LinkTarget& other, ContentPairs&) const { return v == other.v; }
  const Str* url() const noexcept;
};

StrResult<LinkTarget> link_target_from_value(Value v);

template <>
struct CastTraits<LinkTarget> {
  static bool castable(const Value& v) noexcept;
  static StrResult<LinkTarget> convert(Value v) { return link_target_from_value(std::move(v)); }
  static InputSpec input();
};

// The text a bare URL shows: the URL without leading "mailto:" and then "tel:" prefixes.
Content link_body_from_url(std::string_view url);

// ---- elements --------------------------------------------------------------------------------

struct StrongElem {
  static constexpr ElementKey kKey = element_key("strong");
  static const ElementDescriptor kElem;
  Settable<std::int64_t> delta;
  Content body;
};

namespace strong {
inline constexpr SettableField<&StrongElem::delta> delta{&StrongElem::kElem, 0, [] { return std::int64_t{300}; }};
inline constexpr RequiredField<&StrongElem::body> body{1};
}  // namespace strong

struct EmphElem {
  static constexpr ElementKey kKey = element_key("emph");
  static const ElementDescriptor kElem;
  Content body;
};

namespace emph {
inline constexpr RequiredField<&EmphElem::body> body{0};
}  // namespace emph

struct HeadingElem {
  static constexpr ElementKey kKey = element_key("heading");
  static const ElementDescriptor kElem;
  Settable<AutoOr<PositiveInt>> level;
  Settable<PositiveInt> depth;
  Settable<NonNegInt> offset;
  Settable<std::optional<Numbering>> numbering;
  Settable<SupplementSetting> supplement;
  Settable<bool> outlined;
  Settable<AutoOr<bool>> bookmarked;
  Content body;
};

namespace heading {
inline constexpr SettableField<&HeadingElem::level> level{&HeadingElem::kElem, 0, [] { return AutoOr<PositiveInt>(); }};
inline constexpr SettableField<&HeadingElem::depth> depth{&HeadingElem::kElem, 1, [] { return PositiveInt{1}; }};
inline constexpr SettableField<&HeadingElem::offset> offset{&HeadingElem::kElem, 2, [] { return NonNegInt{0}; }};
inline constexpr SettableField<&HeadingElem::numbering> numbering{&HeadingElem::kElem, 3,
                                                                  [] { return std::optional<Numbering>(); }};
inline constexpr SettableField<&HeadingElem::supplement> supplement{&HeadingElem::kElem, 4,
                                                                    [] { return SupplementSetting(); }};
inline constexpr SettableField<&HeadingElem::outlined> outlined{&HeadingElem::kElem, 5, [] { return true; }};
inline constexpr SettableField<&HeadingElem::bookmarked> bookmarked{&HeadingElem::kElem, 6,
                                                                    [] { return AutoOr<bool>(); }};
inline constexpr RequiredField<&HeadingElem::body> body{7};
}  // namespace heading

struct LinkElem {
  static constexpr ElementKey kKey = element_key("link");
  static const ElementDescriptor kElem;
  // The body may be left out for a URL, which then shows itself.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  LinkTarget dest;
  Content body;
};

namespace link {
inline constexpr RequiredField<&LinkElem::dest> dest{0};
inline constexpr RequiredField<&LinkElem::body> body{1};
}  // namespace link

struct RefElem {
  static constexpr ElementKey kKey = element_key("ref");
  static const ElementDescriptor kElem;
  Label target;
  Settable<SupplementSetting> supplement;
  // Filled in by the engine before the reference shows: none, or the content found.
  Settable<std::optional<Content>> citation;
  Settable<std::optional<Content>> element;
};

namespace ref {
inline constexpr RequiredField<&RefElem::target> target{0};
inline constexpr SettableField<&RefElem::supplement> supplement{&RefElem::kElem, 1, [] { return SupplementSetting(); }};
inline constexpr SynthesizedField<&RefElem::citation> citation{2};
inline constexpr SynthesizedField<&RefElem::element> element{3};
}  // namespace ref

struct ParbreakElem {
  static constexpr ElementKey kKey = element_key("parbreak");
  static const ElementDescriptor kElem;
};

}  // namespace zarvo
