/*
 * Connects the layout functions of images and shapes to the engine's registry. Each registered
 * function has the same signature: it casts the content to its element type, resolves the text
 * size from the styles and forwards to the matching layout function. Shapes that can hold a body
 * also get a callback that lays out that body through the engine. The image file reader is
 * installed in the same step.
 */
#include "zarvo/visualize/engine/visualize_layouts.h"

#include <mutex>
#include <string>

#include "zarvo/eval/eval.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/text/text_style.h"
#include "zarvo/visualize/elements/image_elem.h"
#include "zarvo/visualize/elements/path_elems.h"
#include "zarvo/visualize/elements/shape_elems.h"
#include "zarvo/visualize/engine/image_layout.h"
#include "zarvo/visualize/engine/shape_layout.h"

namespace zarvo {

namespace {

// Needs an engine with a world; without one it returns a message instead of reading. The path is
// resolved with the help of the span, so the span must be that of the place where the path was
// written.
StrResult<Bytes> read_image_file(Engine* engine, Span span, std::string_view path) {
  if (!engine || !engine->world) return std::unexpected(Str("cannot access file system from here"));
  auto id = syntax::resolve_path_at_span(span, path);
  if (!id) return std::unexpected(Str(id.error()));
  return world_file_tracked(*engine->world, *id);
}

// The body padded by the inset, laid out into one region.
PaddedBodyLayout padded_body(Engine& engine, const StyleChain& styles) {
  // Engine and styles are held by reference, so the callback must not outlive the call it was made
  // for; closed_shape passes it as a temporary.
  return [&engine, &styles](const Content& body, const Sides<RelAbs>& inset, Size region,
                            Axes<bool> expand) -> SourceResult<Frame> {
    // The em part is zero because the inset was already resolved at the text size; only the ratio
    // is left for the padding to resolve.
    auto rel = [](const RelAbs& r) { return Rel{r.ratio, Length{r.abs, Em::zero()}}; };
    PadElem pad;
    pad.left = rel(inset.left);
    pad.top = rel(inset.top);
    pad.right = rel(inset.right);
    pad.bottom = rel(inset.bottom);
    pad.body = body;
    return layout_frame(engine, pack(std::move(pad)), styles, Regions::one(region, expand));
  };
}

// Layout is a template parameter, not an argument, so that each instance is a plain function that
// can be registered by its address. The cast is not checked, so E must be the element whose kElem
// it is registered under.
template <class E, auto Layout>
SourceResult<Frame> closed_shape(Engine& engine, const Content& element, const StyleChain& styles, const Regions& regions) {
  return Layout(*content_to<E>(element), styles, regions, resolve_text_size(styles), padded_body(engine, styles),
                element.span());
}

// For elements without a body: no callback is made and the engine goes unused.
template <class E, auto Layout>
SourceResult<Frame> open_shape(Engine&, const Content& element, const StyleChain& styles, const Regions& regions) {
  return Layout(*content_to<E>(element), styles, regions, resolve_text_size(styles), element.span());
}

SourceResult<Frame> image_layout(Engine& engine, const Content& element, const StyleChain& styles, const Regions& regions) {
  // The families from the styles go along for the text inside SVG pictures.
  std::vector<Str> families;
  for (std::string_view f : families_from_styles(styles)) families.emplace_back(f);
  return layout_image_elem(*content_to<ImageElem>(element), styles, regions, resolve_text_size(styles), families,
                           element.span(), &engine);
}

}  // namespace

void install_visualize_layouts() {
  static std::once_flag once;
  // Callers that arrive during the first run wait until it is done; if that run throws, the next
  // call tries again.
  std::call_once(once, [] {
    install_visualize_elements();
    install_image_file_reader(&read_image_file);
    register_frame_layout(ImageElem::kElem, &image_layout);
    register_frame_layout(RectElem::kElem, &closed_shape<RectElem, &layout_rect_elem>);
    register_frame_layout(SquareElem::kElem, &closed_shape<SquareElem, &layout_square_elem>);
    register_frame_layout(EllipseElem::kElem, &closed_shape<EllipseElem, &layout_ellipse_elem>);
    register_frame_layout(CircleElem::kElem, &closed_shape<CircleElem, &layout_circle_elem>);
    register_frame_layout(PathElem::kElem, &open_shape<PathElem, &layout_path_elem>);
    register_frame_layout(PolygonElem::kElem, &open_shape<PolygonElem, &layout_polygon_elem>);
    register_frame_layout(LineElem::kElem, &open_shape<LineElem, &layout_line_elem>);
  });
}

}  // namespace zarvo
