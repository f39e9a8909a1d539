#pragma once

// Footnotes: the marker in the running text (`footnote`, a superscript number that links to
// its entry) and its entry at the bottom of the region (`footnote.entry`, the number linking
// back and the body). A footnote whose body is the label of another footnote shows that one's
// number and has no entry of its own. The flow collects the footnotes of a region and lays
// out their entries (hooks registered by the layout side of this module).

#include <variant>

#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/numbering.h"
#include "zarvo/introspection/counter.h"

namespace zarvo {

// Content, or the label of another footnote.
struct FootnoteBody {
  std::variant<Content, Label> v;

  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const FootnoteBody& other, ContentPairs& deferred) const;
  void visit_content(ContentVisitor visit) const;
};

// None, a symbol, a string or content give content; a label stays a label.
StrResult<FootnoteBody> footnote_body_from_value(Value v);

template <>
struct CastTraits<FootnoteBody> {
  static bool castable(const Value& v) noexcept { return CastTraits<Content>::castable(v) || v.is(Tag::Label); }
  static StrResult<FootnoteBody> convert(Value v) { return footnote_body_from_value(std::move(v)); }
  static InputSpec input() { return CastTraits<Content>::input() | InputSpec::of(kLabelType); }
};

struct FootnoteElem {
  static constexpr ElementKey kKey = element_key("footnote");
  static const ElementDescriptor kElem;
  Settable<Numbering> numbering;
  FootnoteBody body;
};

namespace footnote {
Numbering default_numbering();
inline constexpr SettableField<&FootnoteElem::numbering> numbering{&FootnoteElem::kElem, 0, &default_numbering};
inline constexpr RequiredField<&FootnoteElem::body> body{1};
}  // namespace footnote

struct FootnoteEntry {
  static constexpr ElementKey kKey = element_key("footnote.entry");
  static const ElementDescriptor kElem;
  Content note;  // always a `footnote` element
  Settable<Content> separator;
  Settable<Length> clearance;
  Settable<Length> gap;
  Settable<Length> indent;
};

namespace footnote_entry {
Content default_separator();
inline constexpr RequiredField<&FootnoteEntry::note> note{0};
inline constexpr SettableField<&FootnoteEntry::separator> separator{&FootnoteEntry::kElem, 1, &default_separator};
inline constexpr SettableField<&FootnoteEntry::clearance> clearance{&FootnoteEntry::kElem, 2,
                                                                      [] { return Length::ems(1); }};
inline constexpr SettableField<&FootnoteEntry::gap> gap{&FootnoteEntry::kElem, 3, [] { return Length::ems(0.5); }};
inline constexpr SettableField<&FootnoteEntry::indent> indent{&FootnoteEntry::kElem, 4, [] { return Length::ems(1); }};
}  // namespace footnote_entry

// The counter of all footnotes.
CounterKey footnote_counter();

// The location whose counter value the footnote shows: its own for a content body, else that
// of the footnote its label names, followed along the chain. A chain that comes back to a
// footnote it passed is an error, as is a label naming something other than a footnote.
SourceResult<Location> footnote_declaration_location(const Content& footnote, Engine* engine);

// A footnote whose body is a label: it shows another footnote's number and has no entry.
bool footnote_is_reference(const Content& footnote) noexcept;

// Supplies the footnote records in the placeholders' places and installs their shows.
void install_footnote_elements() noexcept;

}  // namespace zarvo
