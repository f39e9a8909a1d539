// JPEG through libjpeg-turbo: grey, RGB/YCbCr and CMYK/YCCK (CMYK is turned into RGB), baseline
// or progressive; the EXIF block and the ICC profile are kept.

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it builds on.
#include <jerror.h>

#include "raster/raster_codecs.h"
#include "zarvo/utils/work_account.h"

namespace zarvo::raster {

namespace {

// Progressive files can ask for very many scans, and each one may walk the whole coefficient
// buffer: the scans of a file are bounded by the samples they walk together, with room for the
// usual progressive scripts (about ten scans) at any size and many more in small pictures.
constexpr std::uint64_t kMaxScanSamples = std::uint64_t{1} << 31;
constexpr std::uint64_t kMinScans = 32;
constexpr std::uint64_t kMaxScans = 1000;

std::uint64_t scan_bound(std::uint64_t width, std::uint64_t height, std::uint64_t components) {
  const std::uint64_t samples = std::max<std::uint64_t>(width * height * components, 1);
  return std::clamp(kMaxScanSamples / samples, kMinScans, kMaxScans);
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {0};
  bool too_large = false;
  bool stopped = false;  // the work's time or memory ran out
  std::uint64_t max_scans = kMaxScans;
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings are ignored, except data that ends early (at the file's end or at a marker): the
// missing rows would come out grey, at the size the header claims.
void jpeg_message(j_common_ptr cinfo, int level) {
  if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) jpeg_fail(cinfo);
}

// Called for every row of blocks read: bounds the scans, and stops when the work must.
void jpeg_progress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  if (d->input_scan_number > 0 && static_cast<std::uint64_t>(d->input_scan_number) > err->max_scans) {
    std::snprintf(err->message, sizeof err->message, "too many scans");
    std::longjmp(err->jump, 1);
  }
  if (work_must_stop()) {
    err->stopped = true;
    std::longjmp(err->jump, 1);
  }
}

struct JpegHandle {
  jpeg_decompress_struct cinfo{};
  bool created = false;
  ~JpegHandle() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

}  // namespace

DecodeResult decode_jpeg(std::string_view data) {
  JpegError err;
  JpegHandle h;
  Decoded out;
  jpeg_progress_mgr progress{};

  h.cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = &jpeg_fail;
  err.mgr.emit_message = &jpeg_message;
  if (setjmp(err.jump)) {
    if (err.stopped) return std::unexpected(Str(kDecodeStopped));
    if (err.too_large) return std::unexpected(Str(kTooLarge));
    return std::unexpected(decode_error(err.message[0] ? err.message : "invalid JPEG"));
  }
  jpeg_create_decompress(&h.cinfo);
  h.created = true;
  progress.progress_monitor = &jpeg_progress;
  h.cinfo.progress = &progress;
  // The decoder's own buffers come from malloc, outside the work's count: they are held to
  // the room the work has left.
  std::uint64_t room = kMaxImageBytes;
  if (const WorkAccount* account = current_work_account()) {
    const std::int64_t held = std::max<std::int64_t>(account->held(), 0);
    const auto used = static_cast<std::uint64_t>(held);
    const std::uint64_t left = used < account->limit() ? account->limit() - used : 0;
    room = std::min(room, left);
  }
  h.cinfo.mem->max_memory_to_use = static_cast<long>(room);
  jpeg_mem_src(&h.cinfo, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  jpeg_save_markers(&h.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&h.cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&h.cinfo, TRUE);

  const int components = h.cinfo.num_components;
  const bool cmyk = h.cinfo.jpeg_color_space == JCS_CMYK || h.cinfo.jpeg_color_space == JCS_YCCK;
  const bool grey = h.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  h.cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  const unsigned out_components = cmyk ? 4 : grey ? 1 : 3;
  // Budget the decoder's own buffers (the source components) as well as ours.
  const unsigned budget_components = std::max<unsigned>(out_components, static_cast<unsigned>(components));
  if (!within_budget(h.cinfo.image_width, h.cinfo.image_height, budget_components)) {
    err.too_large = true;
    std::longjmp(err.jump, 1);
  }
  if (!room_for_pixels(h.cinfo.image_width, h.cinfo.image_height, budget_components)) {
    err.stopped = true;
    std::longjmp(err.jump, 1);
  }
  err.max_scans = scan_bound(h.cinfo.image_width, h.cinfo.image_height, static_cast<std::uint64_t>(components));

  jpeg_start_decompress(&h.cinfo);
  const std::size_t width = h.cinfo.output_width, height = h.cinfo.output_height;
  const std::size_t stride = width * out_components;
  std::vector<unsigned char>& buffer = out.pixels.samples;
  GrowingRows rows(buffer, stride * height, data.size());
  while (h.cinfo.output_scanline < h.cinfo.output_height) {
    JSAMPROW row = rows.append(stride);
    if (jpeg_read_scanlines(&h.cinfo, &row, 1) != 1) {
      std::snprintf(err.message, sizeof err.message, "no row read");
      std::longjmp(err.jump, 1);
    }
  }

  for (jpeg_saved_marker_ptr m = h.cinfo.marker_list; m; m = m->next) {
    const std::string_view body(reinterpret_cast<const char*>(m->data), m->data_length);
    if (m->marker == JPEG_APP0 + 1 && body.starts_with(std::string_view("Exif\0\0", 6)) && !out.exif)
      out.exif.emplace(body.substr(6));
  }
  JOCTET* icc = nullptr;
  unsigned icc_len = 0;
  if (jpeg_read_icc_profile(&h.cinfo, &icc, &icc_len) && icc) {
    out.icc.emplace(reinterpret_cast<const char*>(icc), icc_len);
    std::free(icc);
  }
  const bool adobe_inverted = cmyk && h.cinfo.saw_Adobe_marker;
  jpeg_finish_decompress(&h.cinfo);

  out.pixels.width = static_cast<std::uint32_t>(width);
  out.pixels.height = static_cast<std::uint32_t>(height);
  if (cmyk) {
    // Without a colour-managed transform: the usual device conversion. Adobe files store the
    // components inverted, so there the stored values are already 1 - c.
    std::vector<unsigned char> rgb(width * height * 3);
    for (std::size_t i = 0, n = width * height; i < n; ++i) {
      const unsigned char* p = buffer.data() + i * 4;
      unsigned c = p[0], m = p[1], y = p[2], k = p[3];
      if (!adobe_inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      rgb[i * 3 + 0] = static_cast<unsigned char>(c * k / 255);
      rgb[i * 3 + 1] = static_cast<unsigned char>(m * k / 255);
      rgb[i * 3 + 2] = static_cast<unsigned char>(y * k / 255);
    }
    buffer = std::move(rgb);
    out.pixels.format = PixelFormat::Rgb8;
  } else {
    out.pixels.format = grey ? PixelFormat::Luma8 : PixelFormat::Rgb8;
  }
  out.jpeg = JpegPassThrough{components, adobe_inverted, 8};
  return out;
}

std::optional<double> jfif_dpi(std::string_view d) noexcept {
  auto u8 = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(d[i])); };
  if (d.size() < 18 || u8(0) != 0xFF || u8(1) != 0xD8 || u8(2) != 0xFF || u8(3) != 0xE0) return std::nullopt;
  if (u8(4) != 0 || d.substr(6, 5) != std::string_view("JFIF\0", 5) || u8(11) != 1) return std::nullopt;
  if (((u8(4) << 8) | u8(5)) < 16) return std::nullopt;
  const double density = std::max((u8(14) << 8) | u8(15), (u8(16) << 8) | u8(17));
  switch (u8(13)) {
    case 1: return sane_dpi(density);
    case 2: return sane_dpi(density * 2.54);
    default: return std::nullopt;
  }
}

}  // namespace zarvo::raster
