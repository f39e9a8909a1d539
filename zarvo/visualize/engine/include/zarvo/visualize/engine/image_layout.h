#pragma once

// The frame of an image: its size from the requested width and height, the space available
// and the image's own size and resolution; fitted by cover, contain or stretch, centred, and
// clipped when a cover overflows.

#include <optional>

#include "zarvo/layout/frame.h"
#include "zarvo/visualize/image.h"

namespace zarvo {

// The size in points an image has by itself: pixels at its resolution (72 dpi without one),
// an SVG's own size.
Size image_natural_size(const Image& image);

struct ImageLayoutInput {
  Size base{};                        // the current region's width and full height
  Axes<bool> regions_expand{};        // whether the regions ask to fill each axis
  Axes<std::optional<Abs>> given{};   // width and height resolved against the base; absent: auto
  ImageFit fit = ImageFit::Cover;
  Span span = Span::detached();
};

// One soft frame of the target size holding the image item (or a clipping group around it);
// an error at the span when the size cannot be drawn (not finite).
SourceResult<Frame> image_frame(const Image& image, const ImageLayoutInput& input);

}  // namespace zarvo

namespace zarvo {

struct Engine;
struct ImageElem;
struct StyleChain;
struct Regions;

// The families SVG text tries after the document's own, when text fallback is on.
inline constexpr std::string_view kImageFallbackFamilies[] = {"linux libertine", "twitter color emoji",
                                                             "noto color emoji", "apple color emoji",
                                                             "segoe ui emoji"};

// The layout of an `image` element: its format (detected when automatic), the decoded image
// (cached), its size from the settings in the style chain; every failure is an error at the
// element's span. `families` are the text settings' font families, fallbacks included. The
// decoded image is charged to the compilation's budget (zarvo/eval/compile_budget.h); a
// refusal makes the memoised work around `engine` never reused.
SourceResult<Frame> layout_image_elem(const ImageElem& elem, const StyleChain& styles, const Regions& regions,
                                      Abs text_size, std::span<const Str> families, Span span,
                                      const Engine* engine = nullptr);

}  // namespace zarvo
