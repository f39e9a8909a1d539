#pragma once

// The raster codecs behind decode_raster_image, and what they share: the pixel budget, the
// message of a failed decode, and the metadata a container carries besides its pixels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/utils/memo.h"
#include "zarvo/visualize/image.h"

namespace zarvo::raster {

// Pixels and the metadata found next to them.
struct Decoded {
  RasterPixels pixels;
  std::optional<std::string> icc;
  std::optional<std::string> exif;  // a TIFF structure ("II*\0" or "MM\0*" first)
  std::optional<JpegPassThrough> jpeg;
};

using DecodeResult = std::expected<Decoded, Str>;

inline constexpr std::string_view kTooLarge = "file is too large";
// A decoder stopped because the work's time or memory ran out (work_must_stop): no answer about
// the picture, so it is never kept.
inline constexpr std::string_view kDecodeStopped = kImageDecodeStopped;

// A memoised decode whose stopped answer (kDecodeStopped) leaves the cache as it was: the
// body's way out without a result is an exception, which the cache does not store.
template <class T, class Body>
StrResult<T> decode_unless_stopped(Memo<StrResult<T>>& cache, Hash128 key, Body&& body) {
  struct Stopped {
    Str message;
  };
  try {
    return cache.call(key, [&] {
      StrResult<T> r = body();
      if (!r && r.error().view() == kDecodeStopped) throw Stopped{r.error()};
      return r;
    });
  } catch (Stopped& stopped) {
    return std::unexpected(std::move(stopped.message));
  }
}

// Whether width x height pixels of `bytes_per_pixel` fit the budgets (and are not empty).
bool within_budget(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel) noexcept;
// Whether pixels that fit those budgets also fit the memory the work has left (its account, see
// work_account.h), with room for writing them out as much again, before they are decoded; when
// not, the account is marked spent and the decoder stops with kDecodeStopped: the document
// needs more memory than it may have.
bool room_for_pixels(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel) noexcept;
// "failed to decode image ({error})".
Str decode_error(std::string_view error);

// Rows given memory as they are decoded, not as the header states them: a file that claims more
// rows than its data holds fails at its early end having taken about what it held. The buffer
// starts at a size the compressed data could plausibly fill and doubles up to the stated size.
class GrowingRows {
 public:
  // `stated`: the bytes of every row the header states; `data_bytes`: the size of the file.
  GrowingRows(std::vector<unsigned char>& out, std::size_t stated, std::size_t data_bytes);
  // The next `stride` bytes, appended (zeroed).
  unsigned char* append(std::size_t stride);

 private:
  std::vector<unsigned char>* out_;
  std::size_t stated_;
};

DecodeResult decode_png(std::string_view data);
DecodeResult decode_jpeg(std::string_view data);
DecodeResult decode_gif(std::string_view data);
DecodeResult decode_webp(std::string_view data);

// What an EXIF block says about the primary image.
struct ExifInfo {
  std::optional<std::uint32_t> orientation;
  std::optional<double> dpi;  // from XResolution/YResolution with their unit
};
ExifInfo read_exif(std::string_view tiff) noexcept;

// The resolution a JFIF header or a PNG pHYs chunk (before the first IDAT) states.
std::optional<double> jfif_dpi(std::string_view data) noexcept;
std::optional<double> png_phys_dpi(std::string_view data) noexcept;

// Turns the pixels upright by an EXIF orientation (1..8; other values change nothing).
void apply_exif_orientation(RasterPixels& pixels, std::uint32_t orientation);

// A resolution worth keeping: finite and positive.
inline std::optional<double> sane_dpi(double dpi) noexcept {
  if (dpi > 0 && dpi < 1e9) return dpi;
  return std::nullopt;
}

}  // namespace zarvo::raster
