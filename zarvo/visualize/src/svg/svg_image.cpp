// SVG documents: decompression of svgz with a cap, checks of embedded images against the pixel
// budget, the fonts of their text and the early estimates of their cost here; their parsing and
// drawing, into PDF or pixels, in the SVG worker (svg_worker.h), within the picture's share of
// the compilation's memory and time.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "raster/raster_codecs.h"
#include "svg/svg_filter_load.h"
#include "svg/svg_fonts.h"
#include "svg/svg_language.h"
#include "svg/svg_limits.h"
#include "svg/svg_text_spans.h"
#include "svg/svg_worker.h"
#include "zarvo/utils/memo.h"
#include "zarvo/utils/work_account.h"
#include "zarvo/foundations/str.h"

namespace zarvo {

// What the worker is given to parse and draw a picture with; immutable once decoded.
struct SvgTree {
  std::optional<std::string> text;  // the text parsed, where it is not the data (inflated, language decided)
  std::uint64_t elements = 0;  // what the document's text opens
  std::uint64_t instances = 0;  // the elements its references draw again
  svg::FilterLoad filters;
  bool has_text = false;  // drawn with the fonts below
  std::vector<Str> backups, named;  // the families backing up every family, those the document names
  std::vector<char32_t> uncovered;  // characters of the text that no font has
  std::vector<Bytes> faces;  // the compile's font files of those families
  std::optional<Str> left_out;  // why it is not drawn: it could not be parsed within its share
};

namespace {

using SvgResult = StrResult<Rc<SvgImage>>;

std::string_view parsed_text(const SvgImage& image) {
  return image.tree().text ? std::string_view(*image.tree().text) : image.data().view();
}

// A kept picture holds the text the worker parses where it is not its data.
std::size_t svg_result_bytes(const SvgResult& r) {
  return r ? static_cast<std::size_t>((*r)->data().size() + ((*r)->tree().text ? (*r)->tree().text->size() : 0) + 4096)
           : 64;
}

// A decoding's result, and whether it says something about the picture alone (one left out for
// the share it had, or stopped, is not kept: another compilation may have more).
struct Decoded {
  SvgResult result;
  bool keep = true;
};

Rc<SvgImage> image_of(double width, double height, Hash128 font_hash, const Bytes& data, std::shared_ptr<SvgTree> tree) {
  const float w32 = static_cast<float>(width), h32 = static_cast<float>(height);
  return Rc<SvgImage>::make(static_cast<double>(w32), static_cast<double>(h32), font_hash, data, std::move(tree));
}

// The faces the worker is to load for the families, found as the font map would look for them:
// those the document names, then those that back up every family.
std::vector<Bytes> faces_for(const SvgFontSource& source, std::span<const Str> backups, std::span<const Str> named) {
  if (!source.faces) return {};
  std::vector<Str> wanted(named.begin(), named.end());
  for (const Str& f : backups)
    if (std::find(wanted.begin(), wanted.end(), f) == wanted.end()) wanted.push_back(f);
  return source.faces(source.context, wanted);
}

Decoded decode_uncached(const Bytes& data, std::span<const Str> families, const SvgFontSource* fonts) {
  auto tree = std::make_shared<SvgTree>();
  std::string_view view = data.view();
  if (view.size() >= 2 && static_cast<unsigned char>(view[0]) == 0x1F && static_cast<unsigned char>(view[1]) == 0x8B) {
    auto inflated = svg::gunzip_capped(view, kMaxSvgBytes);
    if (!inflated) return {std::unexpected(std::move(inflated.error()))};
    tree->text = std::move(*inflated);
    view = *tree->text;
  }
  if (!utf8_valid(view)) return {std::unexpected(Str("file is not valid utf-8"))};
  if (auto refused = svg::check_embedded_images(view); !refused) return {std::unexpected(std::move(refused.error()))};
  const std::uint64_t elements = svg::element_count(view);
  if (svg::tree_bytes(elements, view.size()) > kMaxImageBytes) return {std::unexpected(Str(raster::kTooLarge))};
  // Conditional content is decided for the one language "en", whatever the process's locale.
  if (std::optional<std::string> decided = svg::with_language_decided(view)) {
    tree->text = std::move(*decided);
    view = *tree->text;
  }
  tree->elements = elements;
  tree->filters = svg::filter_load(view);
  tree->instances = svg::use_instances(view);

  const std::optional<svg::PictureShare> share = svg::picture_share();
  if (!share) return {std::unexpected(Str(raster::kDecodeStopped)), false};
  // A picture that cannot be parsed within its share keeps the size its root states, and is
  // left out where it stands.
  const auto left_out = [&](Str why) -> Decoded {
    const auto [width, height] = svg::stated_size(view);
    tree->left_out = std::move(why);
    return {image_of(width, height, Hash128{}, data, tree), false};
  };
  // What surely does not fit is not handed to a worker.
  if (svg::tree_bytes(elements, view.size()) > share->memory) return left_out(svg::memory_share_message(*share));
  if (svg::parse_seconds(elements) + svg::styling_seconds(elements, svg::style_selectors(view)) > share->seconds)
    return left_out(svg::time_share_message(*share));
  svg::WorkerRequest request;
  request.task = svg::WorkerTask::Measure;
  request.pictures.emplace_back().text = std::string(view);
  const svg::WorkerRun run = svg::run_worker(request, *share);
  // A parse that outlasted the compilation's own time or memory says nothing about the picture.
  if (work_must_stop()) return {std::unexpected(Str(raster::kDecodeStopped)), false};
  if (run.ending != svg::WorkerEnding::Finished || run.records.empty()) return left_out(svg::unfinished_message(run));
  const svg::WorkerRecord& answer = run.records.front();
  if (answer.kind == 'E' && answer.payload == svg::kWorkerOutOfMemory) return left_out(svg::memory_share_message(run.share));
  if (answer.kind == 'E') return {std::unexpected(Str(answer.payload))};
  const std::optional<std::pair<double, double>> size = svg::worker_size(answer);
  if (!size) return left_out(Str("the SVG worker gave no size"));
  const auto [width, height] = *size;

  Hash128 font_hash{};
  if (view.find("<text") != std::string_view::npos || view.find(":text") != std::string_view::npos) {
    // The families the document's names stand for, and the fonts that cover text neither the
    // SVG's families nor the document's have, back up every family.
    if (fonts && fonts->backups) {
      SvgTextFonts chosen = fonts->backups(fonts->context, svg::svg_text_spans(view), families);
      tree->backups = std::move(chosen.backups);
      tree->uncovered = std::move(chosen.uncovered);
    } else {
      tree->backups.assign(families.begin(), families.end());
    }
    tree->named = svg::svg_font_families(view);
    tree->has_text = true;
    if (fonts) tree->faces = faces_for(*fonts, tree->backups, tree->named);
    Hasher h;
    h.write_str("svg fonts");
    h.write_u128(fonts ? fonts->key : Hash128{});
    for (const Str& f : tree->backups) h.write_str(f.view());
    font_hash = h.finish();
  }
  return {image_of(width, height, font_hash, data, std::move(tree))};
}

}  // namespace

bool SvgImage::left_out() const noexcept { return tree_->left_out.has_value(); }

std::span<const char32_t> SvgImage::uncovered_chars() const noexcept { return tree_->uncovered; }

StrResult<Rc<SvgImage>> decode_svg_image(const Bytes& data, std::span<const Str> families,
                                         const SvgFontSource* fonts) {
  static Memo<SvgResult> cache("decode_svg_image", std::size_t{256} << 20, &svg_result_bytes);
  Hasher h;
  h.write_u128(data.digest());
  h.write_u128(fonts ? fonts->key : Hash128{});
  h.write_size(families.size());
  for (const Str& f : families) h.write_str(f.view());
  // The way out of the cache without a result is an exception, which it does not store.
  struct NotKept {
    SvgResult result;
  };
  try {
    return cache.call(h.finish(), [&] {
      Decoded decoded = decode_uncached(data, families, fonts);
      if (!decoded.keep) throw NotKept{std::move(decoded.result)};
      return std::move(decoded.result);
    });
  } catch (NotKept& not_kept) {
    return std::move(not_kept.result);
  }
}

double svg_render_pdf_scale(const SvgImage& image) {
  return svg::filter_scale(image.tree().filters, image.width(), image.height());
}

namespace {

// The request's pictures and the fonts they share, each font once.
class RequestBuilder {
 public:
  explicit RequestBuilder(svg::WorkerTask task) { request_.task = task; }

  // The picture drawn into a viewport of width x height.
  svg::WorkerPicture& add(const SvgImage& image, double width, double height) {
    const SvgTree& tree = image.tree();
    svg::WorkerPicture& p = request_.pictures.emplace_back();
    p.text = std::string(parsed_text(image));
    p.page_width = width, p.page_height = height;
    p.has_text = tree.has_text;
    p.backups = tree.backups;
    p.named = tree.named;
    for (const Bytes& face : tree.faces) {
      const auto [at, added] = face_numbers_.emplace(face.digest(), static_cast<std::uint32_t>(request_.faces.size()));
      if (added) request_.faces.emplace_back(face.view());
      p.faces.push_back(at->second);
    }
    return p;
  }
  void add_skipped() { request_.pictures.emplace_back().skip = true; }
  const svg::WorkerRequest& request() const noexcept { return request_; }

 private:
  svg::WorkerRequest request_;
  std::unordered_map<Hash128, std::uint32_t, Hash128Hasher> face_numbers_;
};

// Why a picture is not drawn within the share, told before a worker is started for it.
std::optional<Str> refused_before_drawing(const SvgImage& image, const svg::PictureShare& share, double width,
                                          double height) {
  const SvgTree& tree = image.tree();
  if (tree.left_out) return tree.left_out;
  // The renderer copies what a reference draws before it meets its own bound, far too late.
  if (tree.instances > svg::kMaxUseInstances)
    return Str("failed to convert SVG (its references draw more than " + std::to_string(svg::kMaxUseInstances) + " elements)");
  // Filter surfaces are the size of the canvas.
  if (svg::filter_surface_bytes(tree.filters, width, height) > share.memory) return svg::memory_share_message(share);
  if (svg::drawing_seconds(tree.elements + tree.instances) > share.seconds) return svg::time_share_message(share);
  return std::nullopt;
}

struct PdfPageSize {
  double width, height;
};

// The page a picture is drawn on: smaller where filters would make the renderer's surfaces too
// large (the importer scales the page to the picture's box).
PdfPageSize pdf_page_for(const SvgImage& image) {
  const double scale = svg_render_pdf_scale(image);
  return {std::max(image.width() * scale, 1.0), std::max(image.height() * scale, 1.0)};
}

}  // namespace

StrResult<std::string> svg_render_pdf(const SvgImage& image) {
  const SvgImage* one[] = {&image};
  auto pages = svg_render_pdf_pages(one);
  if (!pages) return std::unexpected(std::move(pages.error()));
  if (!pages->errors.front().view().empty()) return std::unexpected(std::move(pages->errors.front()));
  return std::move(pages->pdf);
}

StrResult<SvgPdfPages> svg_render_pdf_pages(std::span<const SvgImage* const> images) {
  SvgPdfPages out;
  out.errors.resize(images.size());
  // A picture that stops the worker is left out, and the others are drawn again without it.
  for (;;) {
    const std::optional<svg::PictureShare> share = svg::picture_share();
    if (!share) return std::unexpected(Str(raster::kDecodeStopped));
    RequestBuilder builder(svg::WorkerTask::Pdf);
    bool any = false;
    for (std::size_t k = 0; k < images.size(); ++k) {
      const PdfPageSize page = pdf_page_for(*images[k]);
      if (out.errors[k].view().empty())
        if (std::optional<Str> refused = refused_before_drawing(*images[k], *share, page.width, page.height))
          out.errors[k] = std::move(*refused);
      if (!out.errors[k].view().empty()) {
        builder.add_skipped();
        continue;
      }
      builder.add(*images[k], page.width, page.height);
      any = true;
    }
    // (with nothing to draw there is no document: every picture has its message)
    if (!any) return out;
    const svg::WorkerRun run = svg::run_worker(builder.request(), *share, svg::RenewShare::EachPage);
    if (work_must_stop()) return std::unexpected(Str(raster::kDecodeStopped));
    if (run.ending == svg::WorkerEnding::Failed) return std::unexpected(run.message);
    std::size_t page = 0;
    for (const svg::WorkerRecord& record : run.records) {
      if (record.kind == 'D' && run.ending == svg::WorkerEnding::Finished && page == images.size()) {
        out.pdf = record.payload;
        return out;
      }
      if (record.kind == 'E') return std::unexpected(svg::worker_message(record.payload, run.share));
      if (record.kind != 'P' || page >= images.size()) break;
      if (!record.payload.empty()) out.errors[page] = svg::worker_message(record.payload, run.share);
      ++page;
    }
    // Stopped on a page: that picture is left out (and those after it, when the pictures' time
    // is over). Stopped after the last, on the document.
    while (page < images.size() && !out.errors[page].view().empty()) ++page;
    if (page == images.size()) return std::unexpected(svg::unfinished_message(run));
    for (; page < images.size(); ++page) {
      if (out.errors[page].view().empty()) out.errors[page] = svg::unfinished_message(run);
      if (run.ending != svg::WorkerEnding::OutOfTime) break;
    }
  }
}

StrResult<RasterPixels> svg_render_pixels(const SvgImage& image, double scale) {
  const double w = std::ceil(image.width() * scale), h = std::ceil(image.height() * scale);
  if (!(w >= 1 && h >= 1 && w < 1e6 && h < 1e6) ||
      !raster::within_budget(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 8))
    return std::unexpected(Str(raster::kTooLarge));
  const std::optional<svg::PictureShare> share = svg::picture_share();
  if (!share) return std::unexpected(Str(raster::kDecodeStopped));
  if (std::optional<Str> refused = refused_before_drawing(image, *share, w, h)) return std::unexpected(std::move(*refused));
  RequestBuilder builder(svg::WorkerTask::Pixels);
  svg::WorkerPicture& picture = builder.add(image, image.width() * scale, image.height() * scale);
  picture.pixel_width = static_cast<std::uint32_t>(w);
  picture.pixel_height = static_cast<std::uint32_t>(h);
  const svg::WorkerRun run = svg::run_worker(builder.request(), *share);
  if (run.ending != svg::WorkerEnding::Finished || run.records.empty()) return std::unexpected(svg::unfinished_message(run));
  const svg::WorkerRecord& answer = run.records.front();
  if (answer.kind == 'E') return std::unexpected(svg::worker_message(answer.payload, run.share));
  const std::optional<std::string_view> samples = svg::worker_pixels(answer, picture.pixel_width, picture.pixel_height);
  if (!samples) return std::unexpected(Str("the SVG worker gave no pixels"));
  RasterPixels px{picture.pixel_width, picture.pixel_height, PixelFormat::Rgba8, {}};
  px.samples.assign(samples->begin(), samples->end());
  return px;
}

}  // namespace zarvo
