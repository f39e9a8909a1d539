/*
 * Prepares, styles, numbers and renders headings, and supplies their data to counters, references,
 * outlines and bookmarks. synthesize_heading resolves the level and the supplement and stores them
 * in the element; functions that get no style chain, such as the counter update and the supplement
 * for references, rely on those stored values. Levels come from resolve_heading_level, and numbers
 * are displayed from one heading counter at the heading's location. The functions are handed out
 * through a capability table that install_heading_element attaches to the descriptor.
 */
#include "zarvo/model/heading.h"

#include <array>
#include <limits>
#include <utility>

#include "zarvo/layout/elements/flow.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/selector.h"
#include "zarvo/foundations/show.h"
#include "zarvo/model/refable.h"
#include "zarvo/model/supplement.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/visualize/elements/block_elems.h"

namespace zarvo {

namespace {

// Dereferences the cast without a check, so the content must be a heading.
const HeadingElem& as_heading(const Content& e) { return *content_to<HeadingElem>(e); }

// The heading's own fields are all set once it is prepared; reads without a chain use them.
const StyleChain kNoStyles{};

// The word before a heading's number, by two-letter language code; Portuguese and Chinese
// depend on the region. Greek and Ukrainian answer to their standard codes as well.
struct LocalName {
  std::string_view lang;
  std::string_view name;
};
constexpr LocalName kHeadingNames[] = {
    {"ar", "الفصل"},   {"ca", "Secció"},   {"cs", "Kapitola"}, {"da", "Afsnit"},   {"de", "Abschnitt"},
    {"el", "Κεφάλαιο"}, {"es", "Sección"},  {"et", "Peatükk"},  {"fi", "Osio"},     {"fr", "Chapitre"},
    {"gr", "Κεφάλαιο"}, {"hu", "Fejezet"},  {"it", "Sezione"},  {"ja", "節"},       {"nb", "Kapittel"},
    {"nn", "Kapittel"}, {"nl", "Hoofdstuk"}, {"pl", "Sekcja"},  {"ro", "Secțiunea"}, {"ru", "Раздел"},
    {"sl", "Poglavje"}, {"sq", "Kapitull"}, {"sr", "Поглавље"}, {"sv", "Kapitel"},  {"tl", "Seksyon"},
    {"tr", "Bölüm"},    {"ua", "Розділ"},   {"uk", "Розділ"},   {"vi", "Phần"},
};

SourceResult<Content> show_heading(Engine* engine, const Content& e, const StyleChain& styles) {
  const HeadingElem& h = as_heading(e);
  Content realized = h.body;
  // Only a numbered heading needs a location; without numbering the body alone goes into the
  // block. With numbering the order is number, weak 0.3em gap, body.
  if (const std::optional<Numbering> numbering = heading::numbering.get(h, styles)) {
    const auto& location = e.record()->location;
    if (!location) return error_at(e.span(), "heading must have a location");
    ZARVO_TRY(numbers, counter_display_at_loc(heading_counter(), engine, *location, styles, *numbering, e.span()));
    Content gap = pack(HElem{Spacing(Rel{Ratio{}, Length::ems(0.3)}), Settable<bool>(true)});
    realized = content_sequence(CowVec<Content>{std::move(numbers), std::move(gap), h.body});
  }
  Content block = pack_block(std::move(realized));
  block.set_span(e.span());
  return block;
}

Styles heading_show_styles(const Content& e, const StyleChain& styles) {
  const std::uint64_t level = resolve_heading_level(as_heading(e), styles);
  // Text grows for the first two levels only; level 3 and deeper keep the surrounding size.
  const double scale = level == 1 ? 1.4 : level == 2 ? 1.2 : 1.0;
  // Dividing by the scale cancels the enlarged text size, because ems are measured against it. At
  // level 1 the space above is 1.8 / 1.4, about 1.29em of the larger text, which is again 1.8em of
  // the surrounding text. Level 2 gets 1.44 / 1.2 = 1.2em and deeper levels 1.44em. The space
  // below is scaled the same way.
  const double above = (level == 1 ? 1.8 : 1.44) / scale;
  Styles out;
  out.set(text::size.property(TextSize{Length::ems(scale)}));
  out.set(text::weight.property(FontWeight{700}));
  out.set(block::above.property(BlockSpacing{Rel{Ratio{}, Length::ems(above)}, 3}));
  out.set(block::below.property(BlockSpacing{Rel{Ratio{}, Length::ems(0.75 / scale)}, 3}));
  out.set(block::sticky.property(true));
  return out;
}

// Everything is resolved from the element and the styles before the element is changed, so an
// error for the level or the supplement leaves both fields as they were.
SourceResult<void> synthesize_heading(Engine* engine, Content& e, const StyleChain& styles) {
  const HeadingElem& h = as_heading(e);
  const std::uint64_t level = resolve_heading_level(h, styles);
  // The bound also makes the cast to a signed integer further down lossless.
  if (level > kMaxHeadingLevel) return error_at(e.span(), "heading level must be at most 256");
  const SupplementSetting setting = heading::supplement.get(h, styles);
  Content supplement;
  // Three cases: auto takes the localized word, an explicit none becomes an empty sequence, and a
  // given supplement is resolved against this heading. The result is content in each of them,
  // which is the form heading_supplement looks for.
  if (setting.is_auto()) {
    supplement = pack_text(Str(heading_local_name(text::lang.get(styles), text::region.get(styles))));
  } else if (!setting.get()) {
    supplement = content_sequence({});
  } else {
    ZARVO_TRY(resolved, resolve_supplement(*setting.get(), engine, styles, e));
    supplement = std::move(resolved);
  }
  HeadingElem& own = content_payload_mut<HeadingElem>(e);
  own.level.set(AutoOr<PositiveInt>::custom(PositiveInt{static_cast<std::int64_t>(level)}));
  own.supplement.set(SupplementSetting::custom(std::optional<Supplement>(Supplement{std::move(supplement)})));
  return {};
}

// There is no style chain here, so numbering and level must already be in the element. An
// unnumbered heading takes no step and leaves out untouched; a numbered one at level 2 writes 2.
bool heading_counter_update(const Content& e, Value& out) {
  const HeadingElem& h = as_heading(e);
  if (!heading::numbering.get(h, kNoStyles)) return false;
  const std::uint64_t level = resolve_heading_level(h, kNoStyles);
  // A prepared heading never exceeds the bound; an unprepared one takes no step.
  if (level > kMaxHeadingLevel) return false;
  out = Value::integer(static_cast<std::int64_t>(level));
  return true;
}

// Falls back to an empty sequence when the supplement is unset, auto, none or not yet resolved to
// content.
Content heading_supplement(const Content& e) {
  if (const SupplementSetting* s = as_heading(e).supplement.get(); s && s->is_custom() && s->get()) {
    if (const Content* c = std::get_if<Content>(&s->get()->v)) return *c;
  }
  return content_sequence({});
}

CounterKey heading_counter_of(const Content&) { return heading_counter(); }

std::optional<Numbering> heading_numbering(const Content& e, const StyleChain& styles) {
  return heading::numbering.get(as_heading(e), styles);
}

std::uint64_t heading_outline_level(const Content& e, const StyleChain& styles) {
  return resolve_heading_level(as_heading(e), styles);
}

constexpr ShowCapability kShow{&show_heading};
constexpr ShowStylesCapability kShowStyles{&heading_show_styles};
constexpr SynthesizeCapability kSynthesize{&synthesize_heading};
constexpr CounterUpdateCapability kCounterUpdate{&heading_counter_update};
constexpr ReferenceCapability kReference{&heading_supplement, &heading_counter_of, &heading_numbering};
// The outline capability includes the reference capability, so kReference must be defined first.
constexpr OutlineCapability kOutline{kReference, &heading_outline_body, &heading_outline_level};
constexpr std::array<Capability, 6> kCapabilities{{
    {ShowCapability::kId, &kShow},
    {ShowStylesCapability::kId, &kShowStyles},
    {SynthesizeCapability::kId, &kSynthesize},
    {CounterUpdateCapability::kId, &kCounterUpdate},
    {ReferenceCapability::kId, &kReference},
    {OutlineCapability::kId, &kOutline},
}};
constexpr std::span<const Capability> kCapabilitySpan{kCapabilities};

}  // namespace

// An explicit level wins and the offset is then ignored. Otherwise an offset of 1 and a depth of 2
// give level 3.
std::uint64_t resolve_heading_level(const HeadingElem& heading, const StyleChain& styles) {
  const AutoOr<PositiveInt> level = heading::level.get(heading, styles);
  if (level.is_custom()) return static_cast<std::uint64_t>(level.get().v);
  // Both are non-negative 64-bit integers, so the unsigned sum never wraps.
  return static_cast<std::uint64_t>(heading::offset.get(heading, styles).v) +
         static_cast<std::uint64_t>(heading::depth.get(heading, styles).v);
}

AutoOr<bool> heading_bookmarked(const HeadingElem& heading, const StyleChain& styles) {
  return heading::bookmarked.get(heading, styles);
}

bool heading_outlined(const HeadingElem& heading, const StyleChain& styles) {
  return heading::outlined.get(heading, styles);
}

// An auto setting follows the outlined setting, so a heading kept out of the outline gets no
// bookmark unless one is requested explicitly.
bool heading_is_bookmark(const HeadingElem& heading, const StyleChain& styles) {
  const AutoOr<bool> bookmarked = heading_bookmarked(heading, styles);
  return bookmarked.is_custom() ? bookmarked.get() : heading_outlined(heading, styles);
}

Str heading_bookmark_title(const HeadingElem& heading) { return content_plain_text(heading.body); }

CounterKey heading_counter() { return CounterKey{Selector::elem(HeadingElem::kElem)}; }

// The returned view refers to a string literal, so it stays valid after lang and region are gone.
// Codes that are not two letters long, and codes missing from the table such as "en", give
// "Section".
std::string_view heading_local_name(const Lang& lang, const std::optional<Region>& region) noexcept {
  const std::string_view code = lang.as_str();
  if (code.size() != 2) return "Section";
  // The region only selects a variant: "pt" without a region or with "BR" gives "Seção", and "zh"
  // gives the simplified form unless the region is "TW".
  if (code == "pt") return region && region->as_str() == "PT" ? "Secção" : "Seção";
  if (code == "zh") return region && region->as_str() == "TW" ? "小節" : "小节";
  for (const LocalName& row : kHeadingNames) {
    if (row.lang == code) return row.name;
  }
  return "Section";
}

// An empty optional means that the heading does not belong in the outline, which is different from
// an error. Without numbering the body is returned alone and no location is needed.
SourceResult<std::optional<Content>> heading_outline_body(Engine* engine, const Content& e, const StyleChain& styles) {
  const HeadingElem& h = as_heading(e);
  if (!heading_outlined(h, styles)) return std::optional<Content>();
  const std::optional<Numbering> numbering = heading::numbering.get(h, styles);
  if (!numbering) return std::optional<Content>(h.body);
  const auto& location = e.record()->location;
  if (!location) return error_at(e.span(), "heading must have a location");
  ZARVO_TRY(numbers, counter_display_at_loc(heading_counter(), engine, *location, styles, *numbering, e.span()));
  return std::optional<Content>(content_sequence(CowVec<Content>{std::move(numbers), pack_space(), h.body}));
}

void install_heading_element() noexcept { install_element_capabilities(HeadingElem::kElem, &kCapabilitySpan); }

}  // namespace zarvo
