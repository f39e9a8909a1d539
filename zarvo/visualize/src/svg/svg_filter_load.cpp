#include "svg/svg_filter_load.h"

#include <algorithm>
#include <cmath>

namespace zarvo::svg {

namespace {

// The canvas pixels at which filters are drawn, the canvas pixels times the filtered elements
// (the renderer's work, about a second at this bound), and the bytes of the surfaces alive at
// once.
constexpr double kMaxFilterCanvas = 4.0 * 1024 * 1024;
constexpr double kMaxFilterWork = 8.0 * 1024 * 1024;
constexpr double kMaxFilterBytes = 128.0 * 1024 * 1024;
// Beyond this many primitives the surface count is taken as this (the bounds above still hold).
constexpr std::uint64_t kMaxCountedPrimitives = 64;

bool is_name_char(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

std::uint64_t count(std::string_view text, std::string_view what) noexcept {
  std::uint64_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Whether a position lies inside a <style> element.
bool in_style_sheet(std::string_view svg, std::size_t at) noexcept {
  const std::size_t open = svg.rfind("<style", at);
  if (open == std::string_view::npos) return false;
  const std::size_t close = svg.rfind("</style", at);
  return close == std::string_view::npos || close < open;
}

// Surfaces alive at once while a filtered element is drawn: the source, the output and a few
// temporaries, and each primitive's result.
double surfaces(const FilterLoad& load) noexcept {
  return 6.0 + 2.0 * static_cast<double>(std::min(load.primitives, kMaxCountedPrimitives));
}

}  // namespace

FilterLoad filter_load(std::string_view svg) noexcept {
  FilterLoad load;
  load.primitives = count(svg, "<fe") + count(svg, ":fe");
  bool sheet = false;
  constexpr std::string_view kFilter = "filter";
  for (std::size_t at = svg.find(kFilter); at != std::string_view::npos; at = svg.find(kFilter, at + kFilter.size())) {
    // A reference is the attribute `filter=` or the property `filter:`, not the element or a
    // longer name.
    if (at > 0 && (is_name_char(svg[at - 1]) || svg[at - 1] == '<' || svg[at - 1] == '/')) continue;
    std::size_t next = at + kFilter.size();
    while (next < svg.size() && (svg[next] == ' ' || svg[next] == '\t' || svg[next] == '\n' || svg[next] == '\r')) ++next;
    if (next >= svg.size() || (svg[next] != '=' && svg[next] != ':')) continue;
    ++load.uses;
    if (svg[next] == ':' && in_style_sheet(svg, at)) sheet = true;
  }
  if (!load.any()) return load;
  // A style sheet's rule may put any element through a filter, and each use of an element
  // draws it again.
  if (sheet) load.uses += count(svg, "<");
  load.uses += count(svg, "<use");
  return load;
}

double filter_scale(const FilterLoad& load, double width, double height) noexcept {
  if (!load.any()) return 1.0;
  const double pixels = width * height;
  if (!(pixels > 0) || !std::isfinite(pixels)) return 1.0;
  const double area = std::min({kMaxFilterCanvas / pixels, kMaxFilterWork / (pixels * static_cast<double>(load.uses)),
                                kMaxFilterBytes / (pixels * 4.0 * surfaces(load))});
  return area >= 1.0 ? 1.0 : std::sqrt(area);
}

std::uint64_t filter_surface_bytes(const FilterLoad& load, double width, double height) noexcept {
  if (!load.any()) return 0;
  const double bytes = std::ceil(width) * std::ceil(height) * 4.0 * surfaces(load);
  return bytes >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
}

}  // namespace zarvo::svg
