// SVG documents through librsvg: decompression of svgz with a cap, checks of embedded images
// against the pixel budget, parsing into a tree kept behind its own lock, and rendering into
// PDF or pixels with the private font set.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "raster/raster_codecs.h"
#include "svg/svg_filter_load.h"
#include "svg/svg_fonts.h"
#include "svg/svg_language.h"
#include "svg/svg_libs.h"
#include "svg/svg_limits.h"
#include "svg/svg_text_spans.h"
#include "zarvo/utils/memo.h"
#include "zarvo/utils/work_account.h"
#include "zarvo/foundations/str.h"

namespace zarvo {

struct SvgTree {
  explicit SvgTree(const svg::SvgLibs& l) : lib(l) {}
  ~SvgTree() {
    if (handle) lib.g_object_unref(handle);
    svg::release_font_map(lib, fonts);
  }
  SvgTree(const SvgTree&) = delete;
  SvgTree& operator=(const SvgTree&) = delete;

  const svg::SvgLibs& lib;
  std::uint64_t elements = 0;  // what the document's text opens
  std::uint64_t bytes = 0;  // what the parser's tree takes, estimated
  std::uint64_t instances = 0;  // the elements its references draw again
  RsvgHandle* handle = nullptr;
  PangoFontMap* fonts = nullptr;
  svg::FilterLoad filters;
  std::mutex lock;  // librsvg handles are not safe for two threads at once
};

namespace {

constexpr std::string_view kBadSize = "failed to parse SVG (width, height, or viewbox is invalid)";

Str svg_parse_error(const GError* error) {
  std::string detail = error && error->message ? error->message : "unknown error";
  // The parser's own element limit.
  if (detail.find("cannot load more than") != std::string::npos || detail.find("limit") != std::string::npos)
    return Str(raster::kTooLarge);
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
  return Str("failed to parse SVG (" + detail + ")");
}

struct GErrorHolder {
  explicit GErrorHolder(const svg::SvgLibs& l) : lib(l) {}
  ~GErrorHolder() {
    if (error) lib.g_error_free(error);
  }
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;

  const svg::SvgLibs& lib;
  GError* error = nullptr;
};

// The document's text handed to the parser as a stream, which it reads piece by piece as it
// parses: each piece is given only while the work may go on, so that a parse stops where the
// work must (the parser checks no limit of ours). A piece is given only while the parser could
// still tear down the tree it would have built by its end in the time left, and the end of the
// text only when the styling that follows it fits too.
struct TextStream {
  GInputStream parent;
  const char* data;
  gsize size;
  gsize at;
  std::uint64_t elements, selectors;
  const std::vector<std::size_t>* shared_values;  // (see svg::shared_value_offsets), or none without a deadline
  bool refused;  // the work was stopped here, whether its limits were reached or would be
};

// Whether the parser could tear down the tree of the text up to `end` in the time left.
bool teardown_fits(const TextStream& text, gsize end) {
  if (!text.shared_values) return true;
  const double read = text.size ? static_cast<double>(end) / static_cast<double>(text.size) : 1;
  return svg::time_for_teardown(static_cast<std::uint64_t>(static_cast<double>(text.elements) * read),
                                svg::shared_values_before(*text.shared_values, end));
}

gssize text_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* text = reinterpret_cast<TextStream*>(stream);
  const gsize n = std::min(count, text->size - text->at);
  text->refused = text->refused || work_must_stop() || !teardown_fits(*text, text->at + n) ||
                  (n == 0 && !svg::time_for_styling(text->elements, text->selectors));
  if (text->refused) {
    const svg::SvgLibs& lib = **svg::svg_libs();
    lib.g_set_error_literal(error, lib.g_io_error_quark(), G_IO_ERROR_CANCELLED, "the work must stop");
    return -1;
  }
  std::memcpy(buffer, text->data + text->at, n);
  text->at += n;
  return static_cast<gssize>(n);
}

void text_stream_class_init(gpointer klass, gpointer) {
  reinterpret_cast<GInputStreamClass*>(klass)->read_fn = &text_stream_read;
}

// Parses the text of `elements` elements under `selectors` selectors through a TextStream;
// nothing where the work was stopped.
struct Parsed {
  RsvgHandle* handle;
  bool stopped;
};
Parsed parse_in_pieces(const svg::SvgLibs& lib, std::string_view text, std::uint64_t elements, std::uint64_t selectors,
                       GError** error) {
  // (the values are found only where time is short: without a deadline nothing is judged)
  const WorkAccount* account = current_work_account();
  const std::optional<std::vector<std::size_t>> shared_values =
      account && account->deadline() ? std::optional(svg::shared_value_offsets(text)) : std::nullopt;
  static const GType type = lib.g_type_register_static_simple(
      lib.g_input_stream_get_type(), "ZarvoSvgTextStream", sizeof(GInputStreamClass), &text_stream_class_init,
      sizeof(TextStream), nullptr, static_cast<GTypeFlags>(0));
  auto* stream = static_cast<TextStream*>(lib.g_object_new(type, nullptr));
  stream->data = text.data();
  stream->size = text.size();
  stream->at = 0;
  stream->elements = elements;
  stream->selectors = selectors;
  stream->shared_values = shared_values ? &*shared_values : nullptr;
  stream->refused = false;
  RsvgHandle* handle = lib.rsvg_handle_new_from_stream_sync(reinterpret_cast<GInputStream*>(stream), nullptr,
                                                            RSVG_HANDLE_FLAGS_NONE, nullptr, error);
  const Parsed parsed{handle, stream->refused};
  lib.g_object_unref(stream);
  return parsed;
}

using SvgResult = StrResult<Rc<SvgImage>>;

// A kept picture holds the parser's tree, which the parser allocates itself: its estimate weighs
// in, so that the cache's bound holds for those trees too.
std::size_t svg_result_bytes(const SvgResult& r) {
  return r ? static_cast<std::size_t>((*r)->data().size() + (*r)->tree().bytes + 4096) : 64;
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

SvgResult decode_uncached(const Bytes& data, std::span<const Str> families, const SvgFontSource* fonts) {
  std::string text;
  std::string_view view = data.view();
  if (view.size() >= 2 && static_cast<unsigned char>(view[0]) == 0x1F && static_cast<unsigned char>(view[1]) == 0x8B) {
    auto inflated = svg::gunzip_capped(view, kMaxSvgBytes);
    if (!inflated) return std::unexpected(std::move(inflated.error()));
    text = std::move(*inflated);
    view = text;
  }
  if (!utf8_valid(view)) return std::unexpected(Str("file is not valid utf-8"));
  if (auto refused = svg::check_embedded_images(view); !refused) return std::unexpected(std::move(refused.error()));
  // The parser cannot be stopped once it runs: what it would take is weighed first.
  const std::uint64_t elements = svg::element_count(view);
  if (svg::tree_bytes(elements, view.size()) > kMaxImageBytes) return std::unexpected(Str(raster::kTooLarge));
  if (!svg::room_for_parse(elements, view.size())) return std::unexpected(Str(raster::kDecodeStopped));
  // Conditional content is decided for the one language "en", whatever the process's locale.
  std::optional<std::string> decided = svg::with_language_decided(view);
  const std::string_view parsed = decided ? std::string_view(*decided) : view;

  auto libs = svg::svg_libs();
  if (!libs) return std::unexpected(libs.error());
  const svg::SvgLibs& lib = **libs;

  auto tree = std::make_shared<SvgTree>(lib);
  tree->elements = elements;
  tree->bytes = svg::tree_bytes(elements, view.size());
  GErrorHolder err(lib);
  const Parsed result = parse_in_pieces(lib, parsed, elements, svg::style_selectors(view), &err.error);
  tree->handle = result.handle;
  // A parse that outlasted the work's time or memory says nothing about the picture, whatever it
  // gave.
  if (result.stopped || work_must_stop()) return std::unexpected(Str(raster::kDecodeStopped));
  if (!tree->handle) return std::unexpected(svg_parse_error(err.error));
  lib.rsvg_handle_set_dpi(tree->handle, 72.0);
  tree->filters = svg::filter_load(view);
  tree->instances = svg::use_instances(view);

  gdouble width = 0, height = 0;
  if (!lib.rsvg_handle_get_intrinsic_size_in_pixels(tree->handle, &width, &height)) {
    // Without width and height the view box gives the size; without a view box either, the
    // viewport is 100 x 100 where the root does not set its own side.
    constexpr double kDefaultSide = 100;
    gboolean has_w = FALSE, has_h = FALSE, has_vb = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle vb{};
    lib.rsvg_handle_get_intrinsic_dimensions(tree->handle, &has_w, &w, &has_h, &h, &has_vb, &vb);
    if (has_vb) {
      width = vb.width, height = vb.height;
    } else {
      width = (has_w ? user_units(w) : std::nullopt).value_or(kDefaultSide);
      height = (has_h ? user_units(h) : std::nullopt).value_or(kDefaultSide);
    }
  }
  if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)) return std::unexpected(Str(kBadSize));

  Hash128 font_hash{};
  if (view.find("<text") != std::string_view::npos || view.find(":text") != std::string_view::npos) {
    // The families the document's names stand for, and the fonts that cover text neither the
    // SVG's families nor the document's have, back up every family.
    const std::vector<Str> backups =
        fonts && fonts->backups ? fonts->backups(fonts->context, svg::svg_text_spans(view), families)
                                : std::vector<Str>(families.begin(), families.end());
    tree->fonts = svg::font_map_for(lib, backups, svg::svg_font_families(view), fonts);
    Hasher h;
    h.write_str("svg fonts");
    h.write_u128(fonts ? fonts->key : Hash128{});
    for (const Str& f : backups) h.write_str(f.view());
    font_hash = h.finish();
  }
  const float w32 = static_cast<float>(width), h32 = static_cast<float>(height);
  return Rc<SvgImage>::make(static_cast<double>(w32), static_cast<double>(h32), font_hash, data, std::move(tree));
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

Str cairo_failure(const svg::SvgLibs& lib, cairo_status_t status) {
  return Str(std::string("failed to convert SVG (") + lib.cairo_status_to_string(status) + ")");
}

// Draws the document into a cairo context filling width x height, under the tree's lock.
StrResult<void> render_into(const SvgImage& image, cairo_t* cr, double width, double height) {
  SvgTree& tree = const_cast<SvgTree&>(image.tree());
  const svg::SvgLibs& lib = tree.lib;
  // The renderer copies what a reference draws before it meets its own bound, far too late.
  if (tree.instances > svg::kMaxUseInstances)
    return std::unexpected(Str("failed to convert SVG (its references draw more than " + std::to_string(svg::kMaxUseInstances) +
                               " elements)"));
  const std::lock_guard lock(tree.lock);
  svg::ScopedFontMap fonts(lib, tree.fonts);
  const RsvgRectangle viewport{0, 0, width, height};
  GErrorHolder err(lib);
  if (!lib.rsvg_handle_render_document(tree.handle, cr, &viewport, &err.error))
    return std::unexpected(Str("failed to convert SVG (" + std::string(err.error ? err.error->message : "unknown error") + ")"));
  if (const cairo_status_t status = lib.cairo_status(cr); status != CAIRO_STATUS_SUCCESS)
    return std::unexpected(cairo_failure(lib, status));
  return {};
}

}  // namespace

StrResult<Rc<SvgImage>> decode_svg_image(const Bytes& data, std::span<const Str> families,
                                         const SvgFontSource* fonts) {
  static Memo<SvgResult> cache("decode_svg_image", std::size_t{256} << 20, &svg_result_bytes);
  Hasher h;
  h.write_u128(data.digest());
  h.write_u128(fonts ? fonts->key : Hash128{});
  h.write_size(families.size());
  for (const Str& f : families) h.write_str(f.view());
  return raster::decode_unless_stopped(cache, h.finish(), [&] { return decode_uncached(data, families, fonts); });
}

double svg_render_pdf_scale(const SvgImage& image) {
  return svg::filter_scale(image.tree().filters, image.width(), image.height());
}

namespace {

struct PdfPageSize {
  double width, height;
};

// The page an image is drawn on as PDF, after the checks of the work's room and time.
StrResult<PdfPageSize> pdf_page_for(const SvgImage& image) {
  // The page is drawn smaller where filters would make the renderer's surfaces too large (the
  // importer scales the page to the picture's box); those surfaces come from the renderer's own
  // allocator, so they are weighed against the work's room first.
  const svg::FilterLoad& filters = image.tree().filters;
  const double scale = svg_render_pdf_scale(image);
  const double width = std::max(image.width() * scale, 1.0), height = std::max(image.height() * scale, 1.0);
  if (WorkAccount* account = current_work_account()) {
    if (!account->has_room_or_spend(svg::filter_surface_bytes(filters, width, height))) throw WorkAccountSpent();
  }
  if (!svg::time_for_drawing(image.tree().elements + image.tree().instances)) return std::unexpected(Str(raster::kDecodeStopped));
  return PdfPageSize{width, height};
}

// A PDF surface writing into a string, destroyed with the holder.
class PdfSurface {
 public:
  PdfSurface(const svg::SvgLibs& lib, std::string& out, PdfPageSize first)
      : lib_(lib), surface_(lib.cairo_pdf_surface_create_for_stream(&append_to_string, &out, first.width, first.height)) {}
  ~PdfSurface() { lib_.cairo_surface_destroy(surface_); }
  PdfSurface(const PdfSurface&) = delete;
  PdfSurface& operator=(const PdfSurface&) = delete;

  // Draws the image on the current page and ends the page.
  StrResult<void> draw_page(const SvgImage& image, PdfPageSize size, bool show) {
    cairo_t* cr = lib_.cairo_create(surface_);
    auto drawn = render_into(image, cr, size.width, size.height);
    if (show) lib_.cairo_show_page(cr);
    lib_.cairo_destroy(cr);
    return drawn;
  }
  // Ends the document; its status.
  StrResult<void> finish() {
    lib_.cairo_surface_finish(surface_);
    if (const cairo_status_t status = lib_.cairo_surface_status(surface_); status != CAIRO_STATUS_SUCCESS)
      return std::unexpected(cairo_failure(lib_, status));
    return {};
  }
  cairo_surface_t* get() const noexcept { return surface_; }

 private:
  const svg::SvgLibs& lib_;
  cairo_surface_t* surface_;
};

}  // namespace

StrResult<std::string> svg_render_pdf(const SvgImage& image) {
  auto size = pdf_page_for(image);
  if (!size) return std::unexpected(std::move(size.error()));
  std::string out;
  StrResult<void> drawn;
  {
    PdfSurface surface(image.tree().lib, out, *size);
    drawn = surface.draw_page(image, *size, false);
    auto finished = surface.finish();
    if (drawn && !finished) drawn = std::move(finished);
  }
  if (!drawn) return std::unexpected(std::move(drawn.error()));
  return out;
}

StrResult<SvgPdfPages> svg_render_pdf_pages(std::span<const SvgImage* const> images) {
  SvgPdfPages out;
  if (images.empty()) return out;
  out.errors.resize(images.size());
  const svg::SvgLibs& lib = images.front()->tree().lib;
  PdfSurface surface(lib, out.pdf, PdfPageSize{1, 1});
  for (std::size_t k = 0; k < images.size(); ++k) {
    auto size = pdf_page_for(*images[k]);
    if (!size && size.error().view() == raster::kDecodeStopped) return std::unexpected(std::move(size.error()));
    // (a page is made for every picture, an empty one for a picture not drawn)
    const PdfPageSize page = size ? *size : PdfPageSize{1, 1};
    lib.cairo_pdf_surface_set_size(surface.get(), page.width, page.height);
    if (!size) {
      out.errors[k] = std::move(size.error());
      cairo_t* cr = lib.cairo_create(surface.get());
      lib.cairo_show_page(cr);
      lib.cairo_destroy(cr);
      continue;
    }
    if (auto drawn = surface.draw_page(*images[k], page, true); !drawn) out.errors[k] = std::move(drawn.error());
  }
  if (auto finished = surface.finish(); !finished) return std::unexpected(std::move(finished.error()));
  return out;
}

StrResult<RasterPixels> svg_render_pixels(const SvgImage& image, double scale) {
  const double w = std::ceil(image.width() * scale), h = std::ceil(image.height() * scale);
  if (!(w >= 1 && h >= 1 && w < 1e6 && h < 1e6) ||
      !raster::within_budget(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 8))
    return std::unexpected(Str(raster::kTooLarge));
  const svg::SvgLibs& lib = image.tree().lib;
  const int iw = static_cast<int>(w), ih = static_cast<int>(h);
  cairo_surface_t* surface = lib.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih);
  cairo_t* cr = lib.cairo_create(surface);
  auto drawn = render_into(image, cr, image.width() * scale, image.height() * scale);
  lib.cairo_destroy(cr);
  lib.cairo_surface_flush(surface);
  RasterPixels px{static_cast<std::uint32_t>(iw), static_cast<std::uint32_t>(ih), PixelFormat::Rgba8, {}};
  if (drawn && lib.cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    px.samples.resize(static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih) * 4);
    const unsigned char* src = lib.cairo_image_surface_get_data(surface);
    const int stride = lib.cairo_image_surface_get_stride(surface);
    for (int y = 0; y < ih; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < iw; ++x) {
        // Premultiplied native-endian ARGB to straight RGBA.
        const std::uint32_t p = row[x];
        const unsigned a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        std::uint8_t* o = &px.samples[(static_cast<std::size_t>(y) * static_cast<std::size_t>(iw) + static_cast<std::size_t>(x)) * 4];
        o[0] = static_cast<std::uint8_t>(a ? r * 255 / a : 0);
        o[1] = static_cast<std::uint8_t>(a ? g * 255 / a : 0);
        o[2] = static_cast<std::uint8_t>(a ? b * 255 / a : 0);
        o[3] = static_cast<std::uint8_t>(a);
      }
    }
  }
  const cairo_status_t status = lib.cairo_surface_status(surface);
  lib.cairo_surface_destroy(surface);
  if (!drawn) return std::unexpected(std::move(drawn.error()));
  if (status != CAIRO_STATUS_SUCCESS) return std::unexpected(cairo_failure(lib, status));
  return px;
}

}  // namespace zarvo
