#pragma once

// Figures and their captions. A figure wraps a body with an optional caption, has a kind (an
// element function such as `image`, `table` or `raw`, or a name), and is numbered on a
// counter shared by all figures of its kind. Its caption (`figure.caption`) shows the
// supplement, the number, a separator and its text, from fields the figure fills in.

#include <optional>
#include <string_view>
#include <variant>

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/introspection/counter.h"
#include "zarvo/text/lang.h"

namespace zarvo {

// What a figure holds: an element kind, or a name of the author's own.
struct FigureKind {
  std::variant<const ElementDescriptor*, Str> v;

  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const FigureKind& other, ContentPairs&) const;
};

// A string or symbol gives a name; a function or type must be an element function.
StrResult<FigureKind> figure_kind_from_value(Value v);

template <>
struct CastTraits<FigureKind> {
  static bool castable(const Value& v) noexcept { return CastTraits<Str>::castable(v) || CastTraits<Function>::castable(v); }
  static StrResult<FigureKind> convert(Value v) { return figure_kind_from_value(std::move(v)); }
  static InputSpec input() { return CastTraits<Function>::input() | CastTraits<Str>::input(); }
};

// The counter a figure is numbered on, as a field holds it.
struct FigureCounter {
  CounterKey key;

  Value into_value() const { return counter_into_value(key); }
  void hash_into(HashSink& sink) const;
  bool equals(const FigureCounter& other, ContentPairs&) const { return key == other.key; }
};

struct FigureElem {
  static constexpr ElementKey kKey = element_key("figure");
  static const ElementDescriptor kElem;
  Content body;
  Settable<std::optional<AutoOr<Alignment>>> placement;
  Settable<std::optional<Content>> caption;  // a `figure.caption` element
  Settable<AutoOr<FigureKind>> kind;
  Settable<SupplementSetting> supplement;
  Settable<std::optional<Numbering>> numbering;
  Settable<Length> gap;
  Settable<bool> outlined;
  Settable<std::optional<FigureCounter>> counter;
};

namespace figure {
std::optional<Numbering> default_numbering();
inline constexpr RequiredField<&FigureElem::body> body{0};
inline constexpr SettableField<&FigureElem::placement> placement{
    &FigureElem::kElem, 1, [] { return std::optional<AutoOr<Alignment>>(); }};
inline constexpr SettableField<&FigureElem::caption> caption{&FigureElem::kElem, 2,
                                                             [] { return std::optional<Content>(); }};
inline constexpr SettableField<&FigureElem::kind> kind{&FigureElem::kElem, 3, [] { return AutoOr<FigureKind>(); }};
inline constexpr SettableField<&FigureElem::supplement> supplement{&FigureElem::kElem, 4,
                                                                   [] { return SupplementSetting(); }};
inline constexpr SettableField<&FigureElem::numbering> numbering{&FigureElem::kElem, 5, &default_numbering};
inline constexpr SettableField<&FigureElem::gap> gap{&FigureElem::kElem, 6, [] { return Length::ems(0.65); }};
inline constexpr SettableField<&FigureElem::outlined> outlined{&FigureElem::kElem, 7, [] { return true; }};
inline constexpr SynthesizedField<&FigureElem::counter> counter{8};
}  // namespace figure

struct FigureCaption {
  static constexpr ElementKey kKey = element_key("figure.caption");
  static const ElementDescriptor kElem;
  Settable<Alignment> position;  // top or bottom
  Settable<AutoOr<Content>> separator;
  Content body;
  Settable<FigureKind> kind;
  Settable<std::optional<Content>> supplement;
  Settable<std::optional<Numbering>> numbering;
  Settable<std::optional<FigureCounter>> counter;
  std::optional<Location> figure_location;  // internal: where the figure's number is read
};

namespace figure_caption {
inline constexpr SettableField<&FigureCaption::position> position{&FigureCaption::kElem, 0,
                                                                  [] { return align_v(VAlign::Bottom); }};
inline constexpr SettableField<&FigureCaption::separator> separator{&FigureCaption::kElem, 1,
                                                                    [] { return AutoOr<Content>(); }};
inline constexpr RequiredField<&FigureCaption::body> body{2};
inline constexpr SynthesizedField<&FigureCaption::kind> kind{3};
inline constexpr SynthesizedField<&FigureCaption::supplement> supplement{4};
inline constexpr SynthesizedField<&FigureCaption::numbering> numbering{5};
inline constexpr SynthesizedField<&FigureCaption::counter> counter{6};
inline constexpr InternalField<&FigureCaption::figure_location> figure_location{7};
}  // namespace figure_caption

// The counter of the figures of one kind (the `figure` selector filtered by `kind`).
CounterKey figure_counter_of_kind(const FigureKind& kind);

// The separator between a caption's number and its body: the caption's own or the chain's,
// else by language: "." NBSP "–" " " in French, ". " in Russian, an em space in Chinese, ": ".
Content resolve_caption_separator(const FigureCaption& caption, const StyleChain& styles);

// The word before the number of a figure of an element kind (image, table, raw, heading), or
// none when the kind has no such word.
std::optional<std::string_view> figure_kind_local_name(const ElementDescriptor& kind, const Lang& lang,
                                                       const std::optional<Region>& region) noexcept;

// Supplies the figure records in the placeholders' places and installs their shows.
void install_figure_elements() noexcept;

}  // namespace zarvo
