/*
 * Handles placed content in two independent steps: place_settings resolves where it goes
 * (alignment, offsets, clearance), and place_layout lays out its body into a frame. Only
 * place_layout rejects alignments that do not fit the floating mode; place_settings reads them
 * unchecked.
 */
#include "place_layout.h"

#include "style_reads.h"
#include "zarvo/layout/alignment_resolve.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/layout_content.h"

namespace zarvo::layout_engine {

namespace {

FixedAlignment vertical(VAlign v) noexcept {
  switch (v) {
    case VAlign::Top: return FixedAlignment::Start;
    case VAlign::Horizon: return FixedAlignment::Center;
    case VAlign::Bottom: return FixedAlignment::End;
  }
  // Reached only by a value outside the enumerators; it keeps the function from ending without a
  // result.
  return FixedAlignment::Start;
}

}  // namespace

PlaceSettings place_settings(const PlaceElem& place, const StyleChain& styles) {
  PlaceSettings s;
  const AutoOr<Alignment> alignment = place::alignment.get(place, styles);
  s.floating = place::floating.get(place, styles);
  s.clearance = resolve(place::clearance.get(place, styles), styles);
  s.delta = Axes<RelAbs>{resolve(place::dx.get(place, styles), styles), resolve(place::dy.get(place, styles), styles)};
  // Returns early because the code below calls get(), which needs a custom alignment.
  if (alignment.is_auto()) {
    s.x_align = FixedAlignment::Center;
    s.y_align = PlacedYAuto{};
    return s;
  }
  const Alignment a = alignment.get();
  // A missing horizontal part counts as start, which follows the text direction: the left edge in
  // left-to-right text, the right edge in right-to-left.
  s.x_align = resolve_alignment(Alignment{a.x.value_or(HAlign::Start), std::nullopt}, text_dir(styles)).x;
  if (a.y) {
    s.y_align = vertical(*a.y);
  } else {
    s.y_align = PlacedYNone{};
  }
  return s;
}

SourceResult<Frame> place_layout(Engine& engine, const Content& place, const StyleChain& styles, Size base) {
  const PlaceElem& elem = *content_to<PlaceElem>(place);
  const AutoOr<Alignment> alignment = place::alignment.get(elem, styles);
  const bool floating = place::floating.get(elem, styles);
  // A float given only `left` fails here for want of a vertical part, while `top + left` passes.
  if (floating && alignment.is_custom() && (!alignment.get().y || *alignment.get().y == VAlign::Horizon)) {
    return error_at(place.span(), "floating placement must be `auto`, `top`, or `bottom`");
  }
  if (!floating && alignment.is_auto()) {
    Diagnostic d = diagnostic_error_from_string(place.span(), "automatic positioning is only available for floating placement");
    return std::unexpected(
        DiagList{diagnostic_with_hint(std::move(d), "you can enable floating placement with `place(float: true, ..)`")});
  }
  // Only a floating element can still be automatic at this point, and its body is then centred
  // horizontally.
  const Alignment styled = alignment.unwrap_or(align_h(HAlign::Center));
  const Content child =
      content_styled_with_list(place::body.get(elem), Styles::of(Style(align::alignment.property(styled))));
  // Expansion is off, so the frame may come out smaller than `base`; dx and dy are not applied
  // here.
  return layout_frame(engine, child, styles, Regions::one(base, Axes<bool>{false, false}));
}

}  // namespace zarvo::layout_engine
