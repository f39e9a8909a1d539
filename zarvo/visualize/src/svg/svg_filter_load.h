#pragma once

// What an SVG document's filters make the renderer do. The renderer draws every element that
// goes through a filter into surfaces the size of the whole canvas (the source, each primitive's
// result, the output), from its own allocator and without a way to stop it midway: the canvas
// is drawn smaller where its filters would take too long or too much memory, which keeps the
// vector content as it is and rasterizes only the filtered parts more coarsely.

#include <cstdint>
#include <string_view>

namespace zarvo::svg {

struct FilterLoad {
  std::uint64_t uses = 0;        // elements that may be drawn through a filter (an upper bound)
  std::uint64_t primitives = 0;  // filter primitives the document defines
  bool any() const noexcept { return uses > 0; }
};

// Reads the filter references and primitives off the document's text.
FilterLoad filter_load(std::string_view svg) noexcept;

// The scale (at most 1) at which a canvas of width x height pixels keeps its filters within
// the renderer's bounds of time and memory.
double filter_scale(const FilterLoad& load, double width, double height) noexcept;

// The bytes the filter surfaces of a canvas of width x height pixels take at once.
std::uint64_t filter_surface_bytes(const FilterLoad& load, double width, double height) noexcept;

}  // namespace zarvo::svg
