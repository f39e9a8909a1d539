// Image XObjects: raster pictures with their soft mask and colour profile, JPEG files kept as
// they are where a reader can show them unchanged, and SVG pictures as imported forms.

#include "image.h"

#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

#include "page.h"
#include "zarvo/utils/work_account.h"

namespace zarvo::pdf {

void write_calibrated_rgb(Obj obj);

namespace {

// Pixels re-encoded as JPEG keep this quality, so a picture loses nothing visible.
constexpr int kJpegQuality = 92;

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// 8-bit samples of one or three channels (and the alpha apart), from any decoded layout.
struct Samples {
  std::vector<std::uint8_t> color;
  std::vector<std::uint8_t> alpha;
  int channels = 3;
};

Samples to_8bit(const RasterPixels& px) {
  Samples s;
  const unsigned ch = pixel_channels(px.format);
  const unsigned bytes = pixel_bits(px.format) / 8;
  const bool has_alpha = pixel_has_alpha(px.format);
  const unsigned color_ch = has_alpha ? ch - 1 : ch;
  s.channels = color_ch >= 3 ? 3 : 1;
  const std::size_t n = static_cast<std::size_t>(px.width) * px.height;
  s.color.resize(n * s.channels);
  if (has_alpha) s.alpha.resize(n);
  const std::size_t stride = static_cast<std::size_t>(ch) * bytes;
  if (px.samples.size() < n * stride) throw std::logic_error("image samples shorter than the image");
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = px.samples.data() + i * stride;
    // 16-bit samples are big-endian: the high byte is the 8-bit value.
    for (int c = 0; c < s.channels; ++c) s.color[i * s.channels + c] = p[c * bytes];
    if (has_alpha) s.alpha[i] = p[color_ch * bytes];
  }
  return s;
}

void add_icc(EncodedRaster& out, const std::optional<std::string>& icc) {
  if (icc && icc_channels(*icc) == out.channels) out.icc = deflate_zlib(*icc);
}

}  // namespace

int icc_channels(std::string_view profile) {
  if (profile.size() < 128) return 0;
  const std::string_view space = profile.substr(16, 4);
  if (space == "GRAY") return 1;
  if (space == "RGB ") return 3;
  if (space == "CMYK") return 4;
  return 0;
}

std::string encode_jpeg(const std::uint8_t* samples, std::uint32_t width, std::uint32_t height, int channels,
                        int quality) {
  jpeg_compress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = &jpeg_fail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    throw std::runtime_error("the JPEG encoder failed");
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = channels;
  cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

EncodedRaster encode_raster(const RasterImage& raster) {
  EncodedRaster out;
  out.width = raster.width();
  out.height = raster.height();
  const RasterPixels& px = raster.pixels();
  if (raster.format() == RasterFormat::Jpg && raster.jpeg() && raster.jpeg()->bits == 8) {
    // The file's own JPEG, unchanged: grey, YCbCr and CMYK (with its profile) alike.
    const JpegPassThrough& j = *raster.jpeg();
    if (j.components == 1 || j.components == 3 || j.components == 4) {
      out.data = std::string(raster.data().view());
      out.dct = true;
      out.channels = j.components;
      out.inverted_cmyk = j.components == 4 && j.adobe_inverted;
      add_icc(out, raster.icc());
      return out;
    }
  }
  const Samples s = to_8bit(px);
  out.channels = s.channels;
  if (raster.format() == RasterFormat::Jpg) {
    // A JPEG that cannot be kept (turned upright, or of another depth) is encoded again at a
    // quality that loses nothing visible.
    out.data = encode_jpeg(s.color.data(), out.width, out.height, s.channels, kJpegQuality);
    out.dct = true;
  } else {
    out.data = deflate_zlib(std::string_view(reinterpret_cast<const char*>(s.color.data()), s.color.size()));
  }
  add_icc(out, raster.icc());
  if (!s.alpha.empty()) {
    out.alpha = deflate_zlib(std::string_view(reinterpret_cast<const char*>(s.alpha.data()), s.alpha.size()));
  }
  return out;
}

namespace {

// The encodings made for the process, by image.
struct EncodingTable {
  std::shared_mutex mutex;
  std::unordered_map<Hash128, DeferredImage, Hash128Hasher> cells;
};

EncodingTable& encodings() {
  static EncodingTable table;
  return table;
}

}  // namespace

namespace {

// The pictures drawn together for the last few writings, by the pictures: an export made again
// after an edit elsewhere draws none of them again.
std::shared_ptr<const EncodedForms> svg_forms(std::span<const SvgImage* const> svgs) {
  struct Kept {
    Hash128 key;
    std::shared_ptr<const EncodedForms> forms;
  };
  static std::mutex mutex;
  static std::vector<Kept> kept;
  Hasher h;
  h.write_size(svgs.size());
  for (const SvgImage* svg : svgs) {
    h.write_u128(svg->data().digest());
    h.write_u128(svg->font_hash());
  }
  const Hash128 key = h.finish();
  {
    const std::lock_guard lock(mutex);
    for (const Kept& k : kept)
      if (k.key == key) return k.forms;
  }
  auto forms = std::make_shared<const EncodedForms>(encode_svgs(svgs));
  // Kept within a bound of bytes, the oldest let go first.
  constexpr std::size_t kMaxKeptBytes = std::size_t{128} << 20;
  const auto bytes_of = [](const EncodedForms& f) {
    std::size_t n = 0;
    for (const ChunkObject& o : f.objects) n += o.text.size() + (o.stream ? o.stream->size() : 0);
    return n;
  };
  // (pictures left out for their share are drawn again by a writing with more room)
  if (std::any_of(forms->errors.begin(), forms->errors.end(), [](const std::string& e) { return svg_left_out_for_its_share(e); }))
    return forms;
  const std::lock_guard lock(mutex);
  kept.push_back({key, forms});
  std::size_t total = 0;
  for (const Kept& k : kept) total += bytes_of(*k.forms);
  while (kept.size() > 4 || (total > kMaxKeptBytes && !kept.empty())) {
    total -= bytes_of(*kept.front().forms);
    kept.erase(kept.begin());
  }
  return forms;
}

}  // namespace

bool drawn_together(const Image& image) noexcept {
  return image.kind() == ImageKind::Svg && image.as_svg().font_hash() != Hash128{};
}

DeferredImage deferred_image(const Image& image) {
  if (drawn_together(image)) {
    static const auto kNothing = std::make_shared<const EncodedImage>(EncodedImage{EncodedForm{}});
    return DeferredImage::ready(kNothing);
  }
  EncodingTable& table = encodings();
  std::shared_mutex& mutex = table.mutex;
  auto& cache = table.cells;
  const Hash128 key = image.hash();
  // An encoding that ran out of memory, or a picture left out for its share of a writing's
  // memory or time, says nothing about the picture: it is made again.
  const auto reusable = [](const DeferredImage& d) {
    if (d.failed()) return false;
    if (!d.done()) return true;
    const auto* form = std::get_if<EncodedForm>(&d.wait()->v);
    return !form || !svg_left_out_for_its_share(form->error);
  };
  {
    std::shared_lock lock(mutex);
    if (auto it = cache.find(key); it != cache.end() && reusable(it->second)) return it->second;
  }
  std::unique_lock lock(mutex);
  if (auto it = cache.find(key); it != cache.end()) {
    if (reusable(it->second)) return it->second;
    cache.erase(it);
  }
  // The table keeps handles to encodings for the process; past its bound it starts afresh.
  if (cache.size() > 512) cache.clear();
  DeferredImage d = DeferredImage::spawn([image]() -> std::shared_ptr<const EncodedImage> {
    const WorkAccount* account = current_work_account();
    const bool had_room = !account || !account->spent();
    auto out = std::make_shared<EncodedImage>();
    try {
      if (image.kind() == ImageKind::Raster) {
        out->v = encode_raster(image.as_raster());
      } else {
        out->v = encode_svg(image.as_svg());
      }
    } catch (const std::bad_alloc&) {
      // No answer about the picture: the writing ends with its memory error.
      throw;
    } catch (const std::exception& e) {
      EncodedForm form;
      form.error = e.what();
      out->v = std::move(form);
    }
    // The encoding that took the writing past its memory is the one the writing's error names.
    if (account && had_room && account->spent()) throw WorkAccountSpent();
    return out;
  });
  cache.emplace(key, d);
  return d;
}

void write_image_item(PdfPageContext& page, Point pos, const FrameItem& item) {
  const Image* image = frame_item_image(item);
  if (!image) return;
  WalkResources& res = page.res;
  const std::size_t i = res.images.insert(ImageKey{*image});
  if (i == res.image_jobs.size()) {
    res.image_jobs.push_back(deferred_image(*image));
    res.image_spans.push_back(item.span());
  }
  const float w = static_cast<float>(item.size().x.pt.get());
  const float h = static_cast<float>(item.size().y.pt.get());
  const float x = static_cast<float>(pos.x.pt.get()), y = static_cast<float>(pos.y.pt.get());
  page.content.op("q");
  page.content.f(w).f(0).f(0).f(-h).f(x).f(y + h).op("cm");
  if (image->alt()) {
    std::string props = "<< /Alt ";
    write_text_string(props, image->alt()->view());
    props += " >>";
    page.content.name("Span").raw(props).op("BDC");
  }
  page.resource_operand(ResourceKind::XObject, i);
  page.content.op("Do");
  if (image->alt()) page.content.op("EMC");
  page.content.op("Q");
}

namespace {

void write_raster(PdfContext& ctx, const EncodedRaster& img) {
  const Ref image_ref = ctx.next_ref();
  ctx.image_refs.push_back(image_ref);
  const std::optional<Ref> icc_ref = img.icc ? std::optional(ctx.next_ref()) : std::nullopt;
  const std::optional<Ref> smask_ref = img.alpha ? std::optional(ctx.next_ref()) : std::nullopt;
  {
    StreamDict s = ctx.pdf.stream(image_ref, img.data);
    s.pair_name("Type", "XObject").pair_name("Subtype", "Image");
    s.pair_name("Filter", img.dct ? "DCTDecode" : "FlateDecode");
    s.pair_i32("Width", static_cast<std::int32_t>(img.width)).pair_i32("Height", static_cast<std::int32_t>(img.height));
    s.pair_i32("BitsPerComponent", 8);
    if (icc_ref) {
      s.insert("ColorSpace").array().item_name("ICCBased").item_ref(*icc_ref);
    } else if (img.channels == 4) {
      s.pair_name("ColorSpace", "DeviceCMYK");
    } else {
      write_color_space(ctx, img.channels == 3 ? ColorSpace::Srgb : ColorSpace::D65Gray, s.insert("ColorSpace"));
    }
    if (img.inverted_cmyk) {
      s.insert("Decode").array().item_i32(1).item_i32(0).item_i32(1).item_i32(0).item_i32(1).item_i32(0).item_i32(1).item_i32(0);
    }
    if (smask_ref) s.dict().pair_ref("SMask", *smask_ref);
    s.finish();
  }
  if (smask_ref) {
    StreamDict s = ctx.pdf.stream(*smask_ref, *img.alpha);
    s.pair_name("Type", "XObject").pair_name("Subtype", "Image").filter_flate();
    s.pair_i32("Width", static_cast<std::int32_t>(img.width)).pair_i32("Height", static_cast<std::int32_t>(img.height));
    s.pair_name("ColorSpace", "DeviceGray").pair_i32("BitsPerComponent", 8);
    s.finish();
  }
  if (icc_ref) {
    StreamDict s = ctx.pdf.stream(*icc_ref, *img.icc);
    s.filter_flate();
    s.pair_i32("N", img.channels);
    if (img.channels == 3) {
      write_calibrated_rgb(s.insert("Alternate"));
    } else if (img.channels == 1) {
      Array a = s.insert("Alternate").array();
      a.item_name("CalGray");
      Dict d = a.push().dict();
      d.insert("WhitePoint").array().item_f32(0.9505f).item_f32(1).item_f32(1.0888f);
      d.pair_f32("Gamma", 2.2f);
    } else {
      s.pair_name("Alternate", "DeviceCMYK");
    }
    s.finish();
  }
}

std::string renumber(std::string_view text, const std::vector<Ref>& refs) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x01') {
      out += text[i];
      continue;
    }
    const std::size_t end = text.find('\x02', i);
    const std::size_t n = std::stoul(std::string(text.substr(i + 1, end - i - 1)));
    write_i32(out, refs.at(n - 1).num);
    out += " 0 R";
    i = end;
  }
  return out;
}

// Writes chunk objects with fresh numbers; the numbers they were given.
std::vector<Ref> write_chunk(PdfContext& ctx, const std::vector<ChunkObject>& objects) {
  std::vector<Ref> refs;
  refs.reserve(objects.size());
  for (std::size_t k = 0; k < objects.size(); ++k) refs.push_back(ctx.next_ref());
  for (std::size_t k = 0; k < objects.size(); ++k) {
    const ChunkObject& o = objects[k];
    if (o.stream) {
      StreamDict s = ctx.pdf.stream(refs[k], *o.stream);
      s.dict().raw_entries(renumber(o.text, refs));
      s.finish();
    } else {
      ctx.pdf.begin_obj(refs[k]).raw(renumber(o.text, refs));
      ctx.pdf.end_obj();
    }
  }
  return refs;
}

// The warning of a picture left out, naming its file where it has one.
std::string left_out_warning(std::string_view file, std::string_view error) {
  if (file.empty()) return "an SVG picture was left out: " + std::string(error);
  return "the SVG picture \"" + std::string(file) + "\" was left out: " + std::string(error);
}

void write_form(PdfContext& ctx, const EncodedForm& form, Span span, std::string_view file) {
  if (form.objects.empty()) {
    // Nothing to import: an empty form keeps the name valid.
    const Ref r = ctx.next_ref();
    ctx.image_refs.push_back(r);
    StreamDict s = ctx.pdf.stream(r, "");
    s.pair_name("Type", "XObject").pair_name("Subtype", "Form");
    s.insert("BBox").array().item_i32(0).item_i32(0).item_i32(1).item_i32(1);
    s.finish();
    if (!form.error.empty()) ctx.warn(span, left_out_warning(file, form.error));
    return;
  }
  if (!form.warning.empty()) ctx.warn(span, form.warning);
  ctx.image_refs.push_back(write_chunk(ctx, form.objects).front());
}

// Where picture `i` was first placed.
Span picture_span(const ImageResources& images, std::size_t i) {
  const auto found = images.spans.find(i);
  return found == images.spans.end() ? Span::detached() : found->second;
}

// The memory error that names picture `i`.
PictureOutOfMemory picture_out_of_memory(const ImageResources& images, std::size_t i) {
  return PictureOutOfMemory{picture_span(images, i), std::string(images.map.items()[i].image.file())};
}

}  // namespace

std::optional<PictureOutOfMemory> picture_being_encoded(const ImageResources& images) {
  // The encodings that ran out first, then those still running.
  for (const bool failed : {true, false}) {
    for (auto it = images.deferred.rbegin(); it != images.deferred.rend(); ++it) {
      if (failed ? !it->second.failed() : it->second.done()) continue;
      return picture_out_of_memory(images, it->first);
    }
  }
  return std::nullopt;
}

namespace {

// The bytes of an encoded picture's streams.
std::size_t stream_bytes(const EncodedImage& enc) {
  if (const auto* raster = std::get_if<EncodedRaster>(&enc.v))
    return raster->data.size() + (raster->alpha ? raster->alpha->size() : 0) + (raster->icc ? raster->icc->size() : 0);
  std::size_t bytes = 0;
  for (const ChunkObject& o : std::get<EncodedForm>(enc.v).objects) bytes += o.text.size() + (o.stream ? o.stream->size() : 0);
  return bytes;
}

}  // namespace

void write_images(PdfContext& ctx) {
  ImageResources& images = *ctx.images;
  const WorkAccount* account = current_work_account();
  const auto encoded = [&](std::size_t i) -> const EncodedImage& {
    auto it = images.deferred.find(i);
    if (it == images.deferred.end()) throw std::logic_error("no entry found for key");
    try {
      return *it->second.wait();
    } catch (const std::bad_alloc&) {
      throw picture_out_of_memory(images, i);
    }
  };
  // In a file that holds pictures they are most of its bytes: room is made for all of them at
  // once, so that the file does not grow by doubling (and copying) everything before them.
  std::size_t streams = 0;
  for (std::size_t i = 0; i < images.map.size(); ++i) streams += stream_bytes(encoded(i));
  std::string& file = ctx.pdf.buffer();
  if (streams > (std::size_t{4} << 20)) {
    try {
      file.reserve(file.size() + streams + streams / 16 + (std::size_t{1} << 20));
    } catch (const std::bad_alloc&) {
      // (then it grows as it is written, and stops at the picture that does not fit)
    }
  }
  // The pictures drawn together, in the order of their images, and where each one stands.
  std::vector<const SvgImage*> together;
  std::unordered_map<std::size_t, std::size_t> place_together;
  for (std::size_t i = 0; i < images.map.size(); ++i) {
    const Image& image = images.map.items()[i].image;
    if (!drawn_together(image)) continue;
    place_together.emplace(i, together.size());
    together.push_back(&image.as_svg());
  }
  std::shared_ptr<const EncodedForms> forms;
  std::vector<Ref> together_refs;
  for (std::size_t i = 0; i < images.map.size(); ++i) {
    const Image& image = images.map.items()[i].image;
    try {
      check_writing_limits(picture_span(images, i));
      if (const auto at = place_together.find(i); at != place_together.end()) {
        // All of them are drawn and written with the first: then each names its own form.
        if (!forms) {
          forms = svg_forms(together);
          together_refs = write_chunk(ctx, forms->objects);
        }
        const std::size_t k = at->second;
        if (forms->roots[k] == 0) {
          EncodedForm left_out;
          left_out.error = forms->errors[k];
          write_form(ctx, left_out, picture_span(images, i), image.file());
        } else {
          if (!forms->warnings[k].empty()) ctx.warn(picture_span(images, i), forms->warnings[k]);
          ctx.image_refs.push_back(together_refs.at(forms->roots[k] - 1));
        }
        continue;
      }
      const EncodedImage& enc = encoded(i);
      if (const auto* raster = std::get_if<EncodedRaster>(&enc.v)) {
        write_raster(ctx, *raster);
      } else {
        write_form(ctx, std::get<EncodedForm>(enc.v), picture_span(images, i), image.file());
      }
    } catch (const std::bad_alloc&) {
      throw picture_out_of_memory(images, i);
    } catch (const WritingTimeUp& time_up) {
      // A picture that could not be drawn in the time left is where the writing stopped.
      if (!time_up.span.is_detached()) throw;
      throw WritingTimeUp{picture_span(images, i)};
    }
    if (account && account->spent()) throw picture_out_of_memory(images, i);
  }
}

}  // namespace zarvo::pdf
