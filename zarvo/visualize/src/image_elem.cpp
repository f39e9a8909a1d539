#include "zarvo/visualize/elements/image_elem.h"
#include "zarvo/visualize/elements/path_elems.h"
#include "zarvo/visualize/elements/shape_elems.h"

#include <atomic>

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/pending_builtins.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

namespace {

constexpr EnumChoice kImageFitChoices[] = {
    {"cover", "The image should completely cover the area (preserves aspect ratio by cropping the image only "
              "horizontally or vertically). This is the default."},
    {"contain", "The image should be fully contained in the area (preserves aspect ratio; doesn't crop the image; "
                "one dimension can be narrower than specified)."},
    {"stretch", "The image should be stretched so that it exactly fills the area, even if this means that the "
                "image will be distorted."},
};

std::atomic<ImageFileReader> file_reader{nullptr};

constexpr auto kImageDecl = element_decl<ImageElem>(
    field(image::path, "path", "Path to an image file."),
    field(image::data, "data"),
    field(image::format, "format", "The image's format. Detected automatically by default."),
    field(image::width, "width", "The width of the image."),
    field(image::height, "height", "The height of the image."),
    field(image::alt, "alt", "A text describing the image."),
    field(image::fit, "fit",
          "How the image should adjust itself to a given area (the area is defined by the `width` and `height` "
          "fields). Note that `fit` doesn't visually change anything if the area's aspect ratio is the same as "
          "the image's one."));
using ImageGlue = ElementGlue<kImageDecl>;

constexpr Capability kImageCapabilities[] = {{kFrameLayoutCapability, nullptr}};

}  // namespace

std::span<const EnumChoice> FixedStrings<ImageFit>::choices() { return kImageFitChoices; }

void install_image_file_reader(ImageFileReader reader) noexcept { file_reader.store(reader, std::memory_order_release); }

SourceResult<Content> ImageElem::construct(Engine* engine, Arguments& args) {
  // The path's argument, for the span the file is read relative to.
  std::optional<ArgItem> path_arg;
  for (const ArgItem& item : args.items) {
    if (!item.name) {
      path_arg = item;
      break;
    }
  }
  ZARVO_TRY(made, ImageGlue::generated_construct(engine, args));
  const ImageElem& elem = *content_to<ImageElem>(made);
  const ImageFileReader reader = file_reader.load(std::memory_order_acquire);
  const Span span = path_arg ? path_arg->value_span : args.span;
  if (!reader) return error_at(span, "cannot access file system from here");
  auto bytes = reader(engine, span, elem.path.view());
  if (!bytes) return error_at(span, bytes.error().view());
  Content out = std::move(made);
  content_payload_mut<ImageElem>(out).data = Value::bytes(std::move(*bytes));
  return out;
}

Bytes image_elem_bytes(const ImageElem& elem, ImageDataKind* kind) {
  if (elem.data.is(Tag::Str)) {
    if (kind) *kind = ImageDataKind::Text;
    return Bytes::copy_of(elem.data.as_str().view());
  }
  if (kind) *kind = ImageDataKind::Bytes;
  return elem.data.is(Tag::Bytes) ? elem.data.as_bytes() : Bytes();
}

constinit const ElementDescriptor ImageElem::kElem{
    .name = "image",
    .qualified_name = ImageElem::kKey.key,
    .title = "Image",
    .docs = "A raster or vector graphic.\n\nSupported formats are PNG, JPEG, GIF and SVG.",
    .capabilities = kImageCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ImageGlue::kRoutines,
    .params = Lazy(&ImageGlue::params)};

void install_visualize_elements() noexcept {
  provide_element(kImageElem, ImageElem::kElem);
  provide_element(kRectElem, RectElem::kElem);
  provide_element(kSquareElem, SquareElem::kElem);
  provide_element(kEllipseElem, EllipseElem::kElem);
  provide_element(kCircleElem, CircleElem::kElem);
  provide_element(kPathElem, PathElem::kElem);
  provide_element(kPolygonElem, PolygonElem::kElem);
  provide_element(kLineElem, LineElem::kElem);
  install_strokes();
}

}  // namespace zarvo
