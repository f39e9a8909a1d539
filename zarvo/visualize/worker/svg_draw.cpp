#include "svg_draw.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "raster/raster_codecs.h"
#include "svg/svg_fonts.h"
#include "svg/svg_libs.h"
#include "zarvo/utils/hash.h"
#include "zarvo/visualize/image.h"

namespace zarvo::svg {

namespace {

constexpr std::string_view kBadSize = "failed to parse SVG (width, height, or viewbox is invalid)";

struct GErrorHolder {
  explicit GErrorHolder(const SvgLibs& l) : lib(l) {}
  ~GErrorHolder() {
    if (error) lib.g_error_free(error);
  }
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;

  const SvgLibs& lib;
  GError* error = nullptr;
};

std::string parse_error(const GError* error) {
  std::string detail = error && error->message ? error->message : "unknown error";
  // The parser's own element limit.
  if (detail.find("cannot load more than") != std::string::npos || detail.find("limit") != std::string::npos)
    return std::string(raster::kTooLarge);
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
  return "failed to parse SVG (" + detail + ")";
}

// The parsed document (the process ends without tearing it down: see the worker's main).
struct Parsed {
  RsvgHandle* handle = nullptr;
  std::string error;
};

Parsed parse(const SvgLibs& lib, std::string_view text) {
  GInputStream* stream = lib.g_memory_input_stream_new_from_data(text.data(), static_cast<gssize>(text.size()), nullptr);
  GErrorHolder err(lib);
  Parsed parsed;
  parsed.handle = lib.rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &err.error);
  lib.g_object_unref(stream);
  if (!parsed.handle) {
    parsed.error = parse_error(err.error);
    return parsed;
  }
  lib.rsvg_handle_set_dpi(parsed.handle, 72.0);
  return parsed;
}

// A length of the document's root in user units (72 per inch), or nothing for a percentage,
// which leaves the size to the viewport.
std::optional<double> user_units(const RsvgLength& length) {
  constexpr double kFontSize = 12;  // the parser's font size where the root sets none
  switch (length.unit) {
    case RSVG_UNIT_PERCENT: return std::nullopt;
    case RSVG_UNIT_PX: return length.length;
    case RSVG_UNIT_EM: return length.length * kFontSize;
    case RSVG_UNIT_EX: return length.length * kFontSize / 2;
    case RSVG_UNIT_IN: return length.length * 72;
    case RSVG_UNIT_CM: return length.length * 72 / 2.54;
    case RSVG_UNIT_MM: return length.length * 72 / 25.4;
    case RSVG_UNIT_PT: return length.length;
    case RSVG_UNIT_PC: return length.length * 12;
    default: return std::nullopt;
  }
}

std::string cairo_failure(const SvgLibs& lib, cairo_status_t status) {
  if (status == CAIRO_STATUS_NO_MEMORY) return std::string(kWorkerOutOfMemory);
  return std::string("failed to convert SVG (") + lib.cairo_status_to_string(status) + ")";
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The fonts the engine sent for one picture, as a font source of the worker's own.
struct PictureFaces {
  std::vector<Bytes> faces;
};

std::vector<Bytes> faces_of(const void* context, std::span<const Str>) {
  return static_cast<const PictureFaces*>(context)->faces;
}

// The font map a picture's text is drawn with (null without text), released with this.
class PictureFonts {
 public:
  PictureFonts(const SvgLibs& lib, const WorkerRequest& request, const WorkerPicture& picture) : lib_(lib) {
    if (!picture.has_text) return;
    Hasher h;
    h.write_str("svg worker faces");
    for (const std::uint32_t f : picture.faces) {
      faces_.faces.push_back(Bytes::copy_of(request.faces[f]));
      h.write_u32(f);
    }
    const SvgFontSource source{h.finish(), &faces_of, &faces_, nullptr};
    map_ = font_map_for(lib, picture.backups, picture.named, &source);
  }
  ~PictureFonts() { release_font_map(lib_, map_); }
  PictureFonts(const PictureFonts&) = delete;
  PictureFonts& operator=(const PictureFonts&) = delete;
  PangoFontMap* map() const noexcept { return map_; }

 private:
  const SvgLibs& lib_;
  PictureFaces faces_;
  PangoFontMap* map_ = nullptr;
};

// Whether a parsed tree is let go once drawn: where other pictures follow, so that the trees of
// a request do not add up (the last one is left to the end of the process).
enum class TreeAfter { Kept, Released };

// Draws the picture into a cairo context filling width x height; its message where it failed.
std::optional<std::string> render_into(const SvgLibs& lib, const WorkerRequest& request, const WorkerPicture& picture,
                                       cairo_t* cr, TreeAfter after = TreeAfter::Kept) {
  Parsed parsed = parse(lib, picture.text);
  if (!parsed.handle) return parsed.error;
  struct Release {
    const SvgLibs& lib;
    RsvgHandle* handle;
    TreeAfter after;
    ~Release() {
      if (after == TreeAfter::Released) lib.g_object_unref(handle);
    }
  } const release{lib, parsed.handle, after};
  const PictureFonts fonts(lib, request, picture);
  const ScopedFontMap scoped(lib, fonts.map());
  const RsvgRectangle viewport{0, 0, picture.page_width, picture.page_height};
  GErrorHolder err(lib);
  if (!lib.rsvg_handle_render_document(parsed.handle, cr, &viewport, &err.error)) {
    const std::string detail = err.error ? err.error->message : "unknown error";
    // (the renderer's surfaces come from its own allocator, within the worker's limit)
    if (detail.find("NoMemory") != std::string::npos) return std::string(kWorkerOutOfMemory);
    return "failed to convert SVG (" + detail + ")";
  }
  if (const cairo_status_t status = lib.cairo_status(cr); status != CAIRO_STATUS_SUCCESS) return cairo_failure(lib, status);
  return std::nullopt;
}

}  // namespace

void measure_picture(const SvgLibs& lib, const WorkerPicture& picture, const EmitRecord& emit) {
  const Parsed parsed = parse(lib, picture.text);
  if (!parsed.handle) return emit('E', parsed.error);
  gdouble width = 0, height = 0;
  if (!lib.rsvg_handle_get_intrinsic_size_in_pixels(parsed.handle, &width, &height)) {
    // Without width and height the view box gives the size; without a view box either, the
    // viewport is 100 x 100 where the root does not set its own side.
    constexpr double kDefaultSide = 100;
    gboolean has_w = FALSE, has_h = FALSE, has_vb = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle vb{};
    lib.rsvg_handle_get_intrinsic_dimensions(parsed.handle, &has_w, &w, &has_h, &h, &has_vb, &vb);
    if (has_vb) {
      width = vb.width, height = vb.height;
    } else {
      width = (has_w ? user_units(w) : std::nullopt).value_or(kDefaultSide);
      height = (has_h ? user_units(h) : std::nullopt).value_or(kDefaultSide);
    }
  }
  if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)) return emit('E', kBadSize);
  emit('S', PayloadWriter().f64(width).f64(height).take());
}

void draw_pdf_pages(const SvgLibs& lib, const WorkerRequest& request, const EmitRecord& emit) {
  std::string out;
  cairo_surface_t* surface = lib.cairo_pdf_surface_create_for_stream(&append_to_string, &out, 1, 1);
  for (std::size_t k = 0; k < request.pictures.size(); ++k) {
    const WorkerPicture& picture = request.pictures[k];
    // (a page is made for every picture, an empty one for a picture not drawn)
    if (picture.skip) {
      lib.cairo_pdf_surface_set_size(surface, 1, 1);
    } else {
      lib.cairo_pdf_surface_set_size(surface, picture.page_width, picture.page_height);
    }
    cairo_t* cr = lib.cairo_create(surface);
    const TreeAfter after = k + 1 < request.pictures.size() ? TreeAfter::Released : TreeAfter::Kept;
    const std::optional<std::string> failed = picture.skip ? std::nullopt : render_into(lib, request, picture, cr, after);
    lib.cairo_show_page(cr);
    lib.cairo_destroy(cr);
    emit('P', failed.value_or(std::string()));
  }
  lib.cairo_surface_finish(surface);
  const cairo_status_t status = lib.cairo_surface_status(surface);
  lib.cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return emit('E', cairo_failure(lib, status));
  emit('D', out);
}

void draw_pixels(const SvgLibs& lib, const WorkerRequest& request, const EmitRecord& emit) {
  if (request.pictures.size() != 1) return emit('E', "failed to convert SVG (no picture)");
  const WorkerPicture& picture = request.pictures.front();
  const int iw = static_cast<int>(picture.pixel_width), ih = static_cast<int>(picture.pixel_height);
  cairo_surface_t* surface = lib.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih);
  cairo_t* cr = lib.cairo_create(surface);
  std::optional<std::string> failed = render_into(lib, request, picture, cr);
  lib.cairo_destroy(cr);
  lib.cairo_surface_flush(surface);
  if (!failed && lib.cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    failed = cairo_failure(lib, lib.cairo_surface_status(surface));
  if (failed) return emit('E', *failed);
  std::string samples(static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih) * 4, '\0');
  const unsigned char* src = lib.cairo_image_surface_get_data(surface);
  const int stride = lib.cairo_image_surface_get_stride(surface);
  for (int y = 0; y < ih; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < iw; ++x) {
      // Premultiplied native-endian ARGB to straight RGBA.
      const std::uint32_t p = row[x];
      const unsigned a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      char* o = &samples[(static_cast<std::size_t>(y) * static_cast<std::size_t>(iw) + static_cast<std::size_t>(x)) * 4];
      o[0] = static_cast<char>(a ? r * 255 / a : 0);
      o[1] = static_cast<char>(a ? g * 255 / a : 0);
      o[2] = static_cast<char>(a ? b * 255 / a : 0);
      o[3] = static_cast<char>(a);
    }
  }
  emit('X', PayloadWriter().u32(picture.pixel_width).u32(picture.pixel_height).bytes(samples).take());
}

}  // namespace zarvo::svg
