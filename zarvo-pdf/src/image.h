#pragma once

// Images placed on pages and their encodings, started in the background at first use.

#include <map>

#include "context.h"
#include "zarvo/visualize/image.h"

namespace zarvo::pdf {

// A raster image as the PDF stores it.
struct EncodedRaster {
  std::string data;
  bool dct = false;    // DCTDecode (else FlateDecode)
  int channels = 3;    // 1 grey, 3 RGB, 4 CMYK
  bool inverted_cmyk = false;  // Adobe-style inverted CMYK JPEG
  std::uint32_t width = 0, height = 0;
  std::optional<std::string> icc;  // compressed; only when it matches `channels`
  std::optional<std::string> alpha;  // compressed 8-bit soft mask
};

// An SVG picture imported from its one-page PDF: objects numbered from 1 inside the chunk,
// object 1 the form that draws the picture into the unit square. References to chunk objects
// are written as 0x01, the number, 0x02 and replaced when the chunk is written.
struct ChunkObject {
  std::string text;                  // the value; for a stream, the dictionary's entries
  std::optional<std::string> stream;  // raw (still filtered) data
};
struct EncodedForm {
  std::vector<ChunkObject> objects;
  std::string error;  // why the picture could not be imported (written empty then)
  std::string warning;  // what the author should know of a picture imported all the same
};

// SVG pictures imported together from the pages of one PDF: the objects of all of them, those
// they share (their fonts) once, and for each picture the chunk number of its form (0: left
// out, with its error).
struct EncodedForms {
  std::vector<ChunkObject> objects;
  std::vector<std::size_t> roots;
  std::vector<std::string> errors, warnings;
};

struct EncodedImage {
  std::variant<EncodedRaster, EncodedForm> v;
};

using DeferredImage = Deferred<std::shared_ptr<const EncodedImage>>;

struct ImageKey {
  Image image;
  bool operator==(const ImageKey& o) const { return image == o.image; }
  Hash128 hash() const { return image.hash(); }
};

struct ImageResources {
  Remapper<ImageKey> map;
  std::map<std::size_t, DeferredImage> deferred;
  std::map<std::size_t, Span> spans;  // where each image was first placed, for its warnings
};

// When the writing's memory ran out while pictures were being encoded: the error naming the last
// picture placed whose encoding ran out of memory, else the last one still being encoded.
// Nothing when every one placed so far was encoded.
std::optional<PictureOutOfMemory> picture_being_encoded(const ImageResources& images);

// The encoding job (memoised per image content for the process).
DeferredImage deferred_image(const Image& image);
EncodedRaster encode_raster(const RasterImage& raster);
EncodedForm encode_svg(const SvgImage& svg);
// The SVG pictures with text are drawn together at the end of the writing (encode_svgs), so that
// their fonts are embedded once: their own encoding job makes nothing.
bool drawn_together(const Image& image) noexcept;
EncodedForms encode_svgs(std::span<const SvgImage* const> svgs);
// JPEG at the given quality from 8-bit grey, RGB or CMYK samples.
std::string encode_jpeg(const std::uint8_t* samples, std::uint32_t width, std::uint32_t height, int channels,
                        int quality);
// The channel count an ICC profile describes (from its header), or 0.
int icc_channels(std::string_view profile);

}  // namespace zarvo::pdf
