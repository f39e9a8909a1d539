#include "commands/jpeg_check.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it builds on.
#include <jerror.h>

namespace folivra {
namespace {

// Each scan of a progressive file may walk the whole coefficient buffer: the scans are bounded
// by the samples they walk together, between 32 and 1000, as the typesetter bounds them.
constexpr std::uint64_t kMaxScanSamples = std::uint64_t{1} << 31;
constexpr std::uint64_t kMinScans = 32;
constexpr std::uint64_t kMaxScans = 1000;

std::uint64_t scan_bound(std::uint64_t width, std::uint64_t height, std::uint64_t components) {
  const std::uint64_t samples = std::max<std::uint64_t>(width * height * components, 1);
  return std::clamp(kMaxScanSamples / samples, kMinScans, kMaxScans);
}
// The decoder's own buffers (a progressive file keeps every coefficient).
constexpr long kMaxDecoderMemory = 512L << 20;

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {0};
  JpegWarnings warnings = JpegWarnings::Fault;
  std::uint64_t max_scans = kMaxScans;
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

void jpeg_warn(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  const auto* e = reinterpret_cast<const JpegError*>(cinfo->err);
  if (e->warnings == JpegWarnings::Fault || cinfo->err->msg_code == JWRN_JPEG_EOF) jpeg_fail(cinfo);
}

void jpeg_progress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  if (scan > 0 && static_cast<std::uint64_t>(scan) > e->max_scans) {
    std::snprintf(e->message, sizeof e->message, "too many scans");
    std::longjmp(e->jump, 1);
  }
}

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  bool created = false;
  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

}  // namespace

std::expected<void, std::string> check_jpeg(std::string_view bytes, JpegWarnings warnings) {
  Decompressor d;
  JpegError error;
  error.warnings = warnings;
  jpeg_progress_mgr progress{};
  std::vector<JSAMPLE> row;
  d.cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpeg_fail;
  error.manager.emit_message = jpeg_warn;
  if (setjmp(error.jump)) return std::unexpected(std::string(error.message));
  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  progress.progress_monitor = jpeg_progress;
  d.cinfo.progress = &progress;
  d.cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d.cinfo, TRUE);
  if (d.cinfo.image_width > kMaxJpegSide || d.cinfo.image_height > kMaxJpegSide) {
    return std::unexpected(std::string("the picture is too large"));
  }
  error.max_scans = scan_bound(d.cinfo.image_width, d.cinfo.image_height, static_cast<std::uint64_t>(d.cinfo.num_components));
  // Every coefficient is still read and checked; only the pixels come out an eighth as large.
  d.cinfo.scale_num = 1;
  d.cinfo.scale_denom = 8;
  jpeg_start_decompress(&d.cinfo);
  row.resize(static_cast<std::size_t>(d.cinfo.output_width) * d.cinfo.output_components);
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&d.cinfo, rows, 1);
  }
  jpeg_finish_decompress(&d.cinfo);
  return {};
}

}  // namespace folivra
