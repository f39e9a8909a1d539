#pragma once

// The `image` element: a raster or vector graphic read from a file (at construction) or
// decoded from bytes or a string (`image.decode`), laid out into one frame.

#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/enum_cast.h"
#include "zarvo/visualize/image.h"

namespace zarvo {

template <>
struct FixedStrings<ImageFit> {
  static std::span<const EnumChoice> choices();
};

struct ImageElem {
  static constexpr ElementKey kKey = element_key("image");
  static const ElementDescriptor kElem;
  Str path;
  Value data;  // the file's bytes, or the string or bytes given to image.decode
  Settable<AutoOr<ImageFormat>> format;
  Settable<AutoOr<Rel>> width;
  Settable<AutoOr<Rel>> height;
  Settable<std::optional<Str>> alt;
  Settable<ImageFit> fit;

  static SourceResult<Content> construct(Engine* engine, Arguments& args);
};
namespace image {
inline constexpr RequiredField<&ImageElem::path> path{0};
inline constexpr InternalField<&ImageElem::data> data{1};
inline constexpr SettableField<&ImageElem::format> format{&ImageElem::kElem, 2, [] { return AutoOr<ImageFormat>(); }};
inline constexpr SettableField<&ImageElem::width> width{&ImageElem::kElem, 3, [] { return AutoOr<Rel>(); }};
inline constexpr SettableField<&ImageElem::height> height{&ImageElem::kElem, 4, [] { return AutoOr<Rel>(); }};
inline constexpr SettableField<&ImageElem::alt> alt{&ImageElem::kElem, 5, [] { return std::optional<Str>(); }};
inline constexpr SettableField<&ImageElem::fit> fit{&ImageElem::kElem, 6, [] { return ImageFit::Cover; }};
}  // namespace image

// Reads a file named in a document, relative to the file of the span, through the world;
// installed by the driver at start-up. Without one, `image` with a path fails.
using ImageFileReader = StrResult<Bytes> (*)(Engine* engine, Span span, std::string_view path);
void install_image_file_reader(ImageFileReader reader) noexcept;

// The image's data as bytes and whether it came as a string (only SVG can).
Bytes image_elem_bytes(const ImageElem& elem, ImageDataKind* kind);

// Supplies the visualize elements in place of the library's placeholders; call once at
// start-up, before the first library is built.
void install_visualize_elements() noexcept;

}  // namespace zarvo
