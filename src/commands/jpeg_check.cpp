#include "commands/jpeg_check.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it builds on.
#include <jerror.h>

namespace folivra {
namespace {

// Each scan of a progressive file walks the whole coefficient buffer; the typesetter stops at
// as many.
constexpr int kMaxScans = 1000;
// The decoder's own buffers (a progressive file keeps every coefficient).
constexpr long kMaxDecoderMemory = 512L << 20;

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {0};
  JpegWarnings warnings = JpegWarnings::Fault;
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
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(e->message, sizeof e->message, "more than %d scans", kMaxScans);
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
