#pragma once

// The groups realization makes of consecutive items: bullet, numbered and term lists, and the
// group of adjacent citations. Realization builds these records from the markup items; their
// shows and the internal nesting fields (`list.depth`, `enum.parents`) are in list.h, their
// layouts in this module's engine part.
//
// Each list record keeps `tight` and `children` first so that a list is made from its items
// as `ListElem{tight, items}`; the field ids are those of the declaration, not member order.

#include <variant>

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/csl_style.h"
#include "zarvo/foundations/direction_fields.h"
#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/numbering.h"

namespace zarvo {

// A bullet list's marker: one content per nesting depth (never empty, cycled), or a function
// from the depth to the marker.
struct BulletMarker {
  std::variant<CowVec<Content>, Function> v;

  // One content alone, an array of several, or the function.
  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const BulletMarker& other, ContentPairs& deferred) const;
  void visit_content(ContentVisitor visit) const;
};

// None, a symbol, a string or content give one marker; a function (or a type) is kept; an array
// gives one marker per entry ("array must contain at least one marker" when empty).
StrResult<BulletMarker> bullet_marker_from_value(Value v);

template <>
struct CastTraits<BulletMarker> {
  static bool castable(const Value& v) noexcept {
    return CastTraits<Content>::castable(v) || v.is(Tag::Array) || CastTraits<Function>::castable(v);
  }
  static StrResult<BulletMarker> convert(Value v) { return bullet_marker_from_value(std::move(v)); }
  static InputSpec input() {
    return CastTraits<Content>::input() | InputSpec::of(kArrayType) | CastTraits<Function>::input();
  }
};

// A term item stays as it is; an array of a term and a description makes one; other content
// fails with "expected term item or array".
StrResult<Content> terms_item_from_value(Value v);

// The three markers U+2022, U+2023, U+2013, built once.
BulletMarker default_bullet_marker();
// The pattern "1.", parsed once.
Numbering default_enum_numbering();

struct ListElem {
  static constexpr ElementKey kKey = element_key("list");
  static const ElementDescriptor kElem;
  // Named settings, then every positional argument as an item.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  Settable<bool> tight;
  CowVec<Content> children;
  Settable<BulletMarker> marker{};
  Settable<Length> indent{};
  Settable<Length> body_indent{};
  Settable<AutoOr<Spacing>> spacing{};
};
struct EnumElem {
  static constexpr ElementKey kKey = element_key("enum");
  static const ElementDescriptor kElem;
  // Named settings, then every positional argument as an item.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  Settable<bool> tight;
  CowVec<Content> children;
  Settable<Numbering> numbering{};
  Settable<NonNegInt> start{};
  Settable<bool> full{};
  Settable<Length> indent{};
  Settable<Length> body_indent{};
  Settable<AutoOr<Spacing>> spacing{};
  Settable<Alignment> number_align{};
};
struct TermsElem {
  static constexpr ElementKey kKey = element_key("terms");
  static const ElementDescriptor kElem;
  // Named settings, then every positional argument as an item.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  Settable<bool> tight;
  CowVec<Content> children;
  Settable<Content> separator{};
  Settable<Length> indent{};
  Settable<Length> hanging_indent{};
  Settable<AutoOr<Spacing>> spacing{};
};
namespace list {
inline constexpr SettableField<&ListElem::tight> tight{&ListElem::kElem, 0, [] { return true; }};
inline constexpr SettableField<&ListElem::marker> marker{&ListElem::kElem, 1, &default_bullet_marker};
inline constexpr SettableField<&ListElem::indent> indent{&ListElem::kElem, 2, [] { return Length::zero(); }};
inline constexpr SettableField<&ListElem::body_indent> body_indent{&ListElem::kElem, 3, [] { return Length::ems(0.5); }};
inline constexpr SettableField<&ListElem::spacing> spacing{&ListElem::kElem, 4, [] { return AutoOr<Spacing>(); }};
inline constexpr RequiredField<&ListElem::children> children{5};
inline constexpr FieldId kDepthId = 6;
}  // namespace list
namespace enum_list {
inline constexpr SettableField<&EnumElem::tight> tight{&EnumElem::kElem, 0, [] { return true; }};
inline constexpr SettableField<&EnumElem::numbering> numbering{&EnumElem::kElem, 1, &default_enum_numbering};
inline constexpr SettableField<&EnumElem::start> start{&EnumElem::kElem, 2, [] { return NonNegInt{1}; }};
inline constexpr SettableField<&EnumElem::full> full{&EnumElem::kElem, 3, [] { return false; }};
inline constexpr SettableField<&EnumElem::indent> indent{&EnumElem::kElem, 4, [] { return Length::zero(); }};
inline constexpr SettableField<&EnumElem::body_indent> body_indent{&EnumElem::kElem, 5, [] { return Length::ems(0.5); }};
inline constexpr SettableField<&EnumElem::spacing> spacing{&EnumElem::kElem, 6, [] { return AutoOr<Spacing>(); }};
inline constexpr SettableField<&EnumElem::number_align> number_align{
    &EnumElem::kElem, 7, [] { return align_both(HAlign::End, VAlign::Top); }};
inline constexpr RequiredField<&EnumElem::children> children{8};
inline constexpr FieldId kParentsId = 9;
}  // namespace enum_list
namespace terms {
// The default separator: a weak horizontal space of 0.6em.
Content default_separator();
inline constexpr SettableField<&TermsElem::tight> tight{&TermsElem::kElem, 0, [] { return true; }};
inline constexpr SettableField<&TermsElem::separator> separator{&TermsElem::kElem, 1, &default_separator};
inline constexpr SettableField<&TermsElem::indent> indent{&TermsElem::kElem, 2, [] { return Length::zero(); }};
inline constexpr SettableField<&TermsElem::hanging_indent> hanging_indent{&TermsElem::kElem, 3,
                                                                          [] { return Length::ems(2.0); }};
inline constexpr SettableField<&TermsElem::spacing> spacing{&TermsElem::kElem, 4, [] { return AutoOr<Spacing>(); }};
inline constexpr RequiredField<&TermsElem::children> children{5};
}  // namespace terms

// A citation of a bibliography entry. The settable fields stay unset unless given, so `cite`
// set rules apply; the text language and region in force are filled in by synthesis.
struct CiteElem {
  static constexpr ElementKey kKey = element_key("cite");
  static const ElementDescriptor kElem;
  // The key, then the named settings; a `style` string is loaded as a citation style.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  static SourceResult<Styles> set(Engine* engine, Arguments& args);
  Label key;
  Settable<std::optional<Content>> supplement{};
  Settable<std::optional<CitationForm>> form{};
  Settable<AutoOr<CslStyle>> style{};
  Settable<Str> lang{};
  Settable<std::optional<Str>> region{};
};
namespace cite {
inline constexpr RequiredField<&CiteElem::key> key{0};
inline constexpr SettableField<&CiteElem::supplement> supplement{&CiteElem::kElem, 1,
                                                                 [] { return std::optional<Content>(); }};
inline constexpr SettableField<&CiteElem::form> form{
    &CiteElem::kElem, 2, [] { return std::optional<CitationForm>(CitationForm::Normal); }};
inline constexpr SettableField<&CiteElem::style> style{&CiteElem::kElem, 3, [] { return AutoOr<CslStyle>(); }};
inline constexpr InternalField<&CiteElem::lang> lang{4};
inline constexpr InternalField<&CiteElem::region> region{5};
}  // namespace cite

// Adjacent citations, gathered by realization (or built by `cite-group`). Located: its
// formatted text is looked up by its location.
struct CiteGroupElem {
  static constexpr ElementKey kKey = element_key("cite-group");
  static const ElementDescriptor kElem;
  // The citations; an empty list is refused.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  CowVec<Content> children;
};
namespace cite_group {
inline constexpr RequiredField<&CiteGroupElem::children> children{0};
}  // namespace cite_group

// Puts `cite`, `enum`, `list` and `terms` in their places of the standard library; call once at
// start-up, before the first library is built.
void install_list_elements() noexcept;

}  // namespace zarvo
