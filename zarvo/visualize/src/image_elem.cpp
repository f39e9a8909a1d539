/*
 * Defines the image element: its fields, its two ways of being made and its registration beside
 * the other visual elements. Construction from a path and `image.decode` both run the generated
 * constructor and end with the picture in the same `data` field. The first fills it from an
 * installed file reader, the second from its own argument, with an empty path standing in. The
 * reader sits in one process-wide atomic slot, so it must be installed before an image is
 * constructed from a path. image_elem_bytes later turns the stored value into bytes for whoever
 * decodes it.
 */
#include "zarvo/visualize/elements/image_elem.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/visualize/elements/path_elems.h"
#include "zarvo/visualize/elements/shape_elems.h"

#include <atomic>

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/scope_define.h"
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

// Null until install_image_file_reader runs, which construct reports as an error. The release
// store there pairs with the acquire load in construct, so whatever the installing thread wrote
// beforehand is visible to a thread that sees the pointer.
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

// Hands the value back unconverted, because its tag is what later tells image_elem_bytes whether
// the data was text or binary. Any other kind fails with an error naming both accepted types.
StrResult<Value> image_data_cast(Value v) {
  if (v.is(Tag::Str) || v.is(Tag::Bytes)) return v;
  return std::unexpected(input_spec_error(InputSpec::of(kStrType) | InputSpec::of(kBytesType), v));
}

// `image.decode(data, ..)`: the element with an empty path and the given data; nothing is
// decoded until it is laid out.
SourceResult<Value> image_decode_call(Engine* engine, Context*, Arguments& args) {
  // The data has to be read before the empty path goes in at the front, or the two positional
  // arguments would be confused.
  ZARVO_TRY(data, args_expect(args, "data", &image_data_cast));
  // The generated constructor reads the named settings and an empty path in its place.
  args.items.insert(0, ArgItem{args.span, std::nullopt, Value::str(Str()), args.span});
  ZARVO_TRY(made, ImageGlue::generated_construct(engine, args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // Set after construction, so the element ends up in the same state as one read from a file,
  // apart from its empty path.
  content_payload_mut<ImageElem>(made).data = std::move(data);
  made.set_span(args.span);
  return Value::content(std::move(made));
}

// Builds the parameters from the element's own, so a field added to kImageDecl appears here too.
// Only the `path` entry is rewritten, in place, which keeps the order.
ParamList image_decode_params() {
  ParamList list;
  for (ParamSpec p : ImageGlue::params()) {
    if (p.name == "path") {
      p.name = "data";
      p.docs = "The data to decode as an image. Can be a string for SVGs.";
      // Must name the same two types that image_data_cast accepts.
      p.input = InputSpec::of(kStrType) | InputSpec::of(kBytesType);
    }
    // Cleared on every entry, since these specs now describe the parameters of a function instead
    // of the fields of an element.
    p.settable = false;
    list.push_back(std::move(p));
  }
  return list;
}
InputSpec returns_content() { return InputSpec::of(kContentType); }

const FuncDescriptor kImageDecodeFunc{.call = &image_decode_call,
                                      .name = "decode",
                                      .qualified_name = "image.decode",
                                      .title = "Decode Image",
                                      .docs = "Decode a raster or vector graphic from bytes or a string.",
                                      .scope = Lazy(&scope_new),
                                      .params = Lazy(&image_decode_params),
                                      .returns = Lazy(&returns_content)};

Scope image_scope() {
  Scope scope = scope_new();
  scope_define_func(scope, kImageDecodeFunc);
  return scope;
}

}  // namespace

std::span<const EnumChoice> FixedStrings<ImageFit>::choices() { return kImageFitChoices; }

void install_image_file_reader(ImageFileReader reader) noexcept { file_reader.store(reader, std::memory_order_release); }

// Makes the element first and reads the file second, so a bad setting is reported before any file
// is touched. Errors of the reader are raised at the path's own span.
SourceResult<Content> ImageElem::construct(Engine* engine, Arguments& args) {
  // The path's argument, for the span the file is read relative to.
  std::optional<ArgItem> path_arg;
  for (const ArgItem& item : args.items) {
    if (!item.name) {
      // Copied out now, because the generated constructor works on `args` next and the span is
      // still needed after it.
      path_arg = item;
      break;
    }
  }
  if (!path_arg) return std::unexpected(args_missing_argument(args, "path to image file"));
  ZARVO_TRY(made, ImageGlue::generated_construct(engine, args));
  // Points into `made`, so the path has to be read before `made` is moved from below.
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

// Text is copied into new bytes, and `kind` may be null when the caller doesn't need it. A value
// that is neither a string nor bytes gives empty bytes, reported as the binary kind.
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
    .scope = Lazy(&image_scope),
    .routines = ImageGlue::kRoutines,
    .params = Lazy(&ImageGlue::params)};

// Pairs each element's slot with its descriptor. Strokes and block elements have installers of
// their own, called last.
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
  install_block_elements();
}

}  // namespace zarvo
