#include "zarvo/foundations/styles.h"
#include "zarvo/layout/auto_geometry.h"
#include "zarvo/layout/regions.h"
#include "zarvo/visualize/elements/image_elem.h"
#include "zarvo/visualize/engine/image_layout.h"

namespace zarvo {

SourceResult<Frame> layout_image_elem(const ImageElem& elem, const StyleChain& styles, const Regions& regions,
                                      Abs text_size, std::span<const Str> families, Span span) {
  // 1.-2. The format and the data.
  ImageDataKind kind = ImageDataKind::Bytes;
  const Bytes data = image_elem_bytes(elem, &kind);
  const AutoOr<ImageFormat> format_setting = image::format.get(elem, styles);
  ImageFormat format;
  if (format_setting.is_custom()) {
    format = format_setting.get();
  } else {
    auto chosen = choose_image_format(elem.path.view(), data, kind);
    if (!chosen) return error_at(span, chosen.error().view());
    format = *chosen;
  }

  // 3.-5. Load (decoded once per content, cached).
  auto loaded = image_from_data(data, format, image::alt.get(elem, styles), families);
  if (!loaded) return std::unexpected(message_at_span(span, loaded.error().view()));

  // 6. The region, and the axes that are fixed.
  const Size base = regions.base();
  const Axes<AutoOr<Rel>> sizing{image::width.get(elem, styles), image::height.get(elem, styles)};
  const Axes<AutoOr<Abs>> given = resolve_rel_axes_relative_to(sizing, base, text_size);
  ImageLayoutInput in;
  in.base = base;
  in.regions_expand = regions.expand;
  if (given.x.is_custom()) in.given.x = given.x.get();
  if (given.y.is_custom()) in.given.y = given.y.get();
  in.fit = image::fit.get(elem, styles);
  in.span = span;
  // 7.-11.
  return image_frame(*loaded, in);
}

}  // namespace zarvo
