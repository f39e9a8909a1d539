/*
 * Casts alignment values to line positions and ties the grid family's descriptors to the shared
 * container resolution. Both casts go through Alignment and then accept only a value that sets the
 * one axis the line needs.
 */
#include "zarvo/layout/grid/grid_elems.h"

#include "zarvo/foundations/library_slots.h"
#include "zarvo/layout/grid/grid_elems_impl.h"

namespace zarvo {

// The indices are written out instead of taken from the enum, so reordering HAlign would not
// change the hash. The cast below refuses a centred value.
void VLinePosition::hash_into(HashSink& sink) const {
  std::uint64_t index = 0;
  switch (h) {
    case HAlign::Start: index = 0; break;
    case HAlign::Left: index = 1; break;
    case HAlign::Right: index = 2; break;
    default: index = 3; break;
  }
  sink.write_u64(index);
}

StrResult<HLinePosition> CastTraits<HLinePosition>::convert(Value v) {
  auto a = cast_value<Alignment>(std::move(v));
  if (!a) return std::unexpected(std::move(a.error()));
  // The other axis must be unset: a value giving both x and y is refused even if its y alone would
  // do.
  if (!a->x && a->y && (*a->y == VAlign::Top || *a->y == VAlign::Bottom)) return HLinePosition{*a->y};
  return fail("expected `top` or `bottom`, found " + std::string(alignment_repr(*a).view()));
}

StrResult<VLinePosition> CastTraits<VLinePosition>::convert(Value v) {
  auto a = cast_value<Alignment>(std::move(v));
  if (!a) return std::unexpected(std::move(a.error()));
  if (!a->y && a->x && *a->x != HAlign::Center) return VLinePosition{*a->x};
  return fail("expected `start`, `left`, `right`, or `end`, found " + std::string(alignment_repr(*a).view()));
}

namespace {
// Laid out into regions by the layout engine, which registers the routine.
constexpr Capability kGridCapabilities[] = {{kRegionsLayoutCapability, nullptr}};
}  // namespace

ZARVO_GRID_FAMILY_DESCRIPTORS(GridFamily, kGridCapabilities)

SourceResult<CellGrid> resolve_grid_cells(const Content& grid, Engine* engine, const StyleChain& styles) {
  return grid_impl::resolve_container<GridFamily>(grid, engine, styles);
}

void install_grid_elements() noexcept { provide_element(kGridElem, GridElem::kElem); }

}  // namespace zarvo
