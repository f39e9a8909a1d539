#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/eval/eval.h"
#include "zarvo/text/font.h"
#include "zarvo/text/font_book.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/auto_geometry.h"
#include "zarvo/layout/regions.h"
#include "zarvo/visualize/elements/image_elem.h"
#include "zarvo/visualize/engine/image_layout.h"
#include "zarvo/visualize/image_memory.h"
#include "zarvo/utils/work_account.h"

namespace zarvo {

namespace {

// The data of the world's font files of the families (faces of one collection share their
// file); of all of them when the world knows none of the families.
std::vector<Bytes> world_font_files(const void* context, std::span<const Str> families) {
  const World& world = *static_cast<const World*>(context);
  const FontBook& book = world.book();
  std::vector<std::string> keys;  // the book's own family keys of the families asked for
  for (const Str& family : families)
    if (const std::optional<std::size_t> best = book.select(family.view(), FontVariant{}))
      keys.push_back(font_family_key(book.info(*best)->family));
  std::vector<Bytes> files;
  std::vector<Hash128> seen;
  for (std::size_t i = 0, n = book.size(); i < n; ++i) {
    const std::string key = font_family_key(book.info(i)->family);
    if (!keys.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
    const std::optional<Font> font = world.font(i);
    if (!font) continue;
    const Hash128 digest = font->data().digest();
    if (std::find(seen.begin(), seen.end(), digest) != seen.end()) continue;
    seen.push_back(digest);
    files.push_back(font->data());
  }
  return files;
}

// The distinct characters of a text, ascending (a broken sequence counts as U+FFFD).
std::vector<std::uint32_t> distinct_chars(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c;
    U8_NEXT(text.data(), i, text.size(), c);
    out.push_back(c < 0 ? 0xFFFD : static_cast<std::uint32_t>(c));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The fonts a span of SVG text is set in: the first of the span's families and then the
// document's whose font covers all of its text. Where none does, every character that none of
// those fonts has takes the fallback for it, like the first font found, as body text falls
// back run by run; the renderer then draws each character in the first of them that has it.
// Each fallback asked for takes one of `lookups` (a picture's, shared by its spans); a character
// for which the book has no fallback either is added to `uncovered`.
std::vector<std::size_t> span_fonts(const FontBook& book, const SvgTextSpan& span, std::span<const Str> families,
                                    std::size_t& lookups, std::vector<char32_t>& uncovered) {
  const FontVariant variant{static_cast<FontStyle>(std::min<std::uint8_t>(span.style, 2)),
                            std::clamp<std::uint16_t>(span.weight, 100, 900), span.stretch};
  const FontInfo* model = nullptr;
  const std::vector<std::uint32_t> chars = distinct_chars(span.text);
  std::vector<bool> held(chars.size(), false);  // by a font the renderer has, or given up on
  const auto covering = [&](std::string_view family) -> std::optional<std::size_t> {
    const std::optional<std::size_t> index = book.select(font_family_key(family), variant);
    const FontInfo* info = index ? book.info(*index) : nullptr;
    if (!info) return std::nullopt;
    if (!model) model = info;
    if (!coverage_contains_all(info->coverage, chars)) {
      coverage_mark(info->coverage, chars, held);
      return std::nullopt;
    }
    return index;
  };
  for (const Str& f : span.families)
    if (const auto index = covering(f.view())) return {*index};
  for (const Str& f : families)
    if (const auto index = covering(f.view())) return {*index};
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < span.text.size() && lookups > 0;) {
    const std::size_t at = i;
    UChar32 c;
    U8_NEXT(span.text.data(), i, span.text.size(), c);
    const std::uint32_t u = c < 0 ? 0xFFFD : static_cast<std::uint32_t>(c);
    const std::size_t k = static_cast<std::size_t>(std::lower_bound(chars.begin(), chars.end(), u) - chars.begin());
    if (held[k] || u_isUWhiteSpace(static_cast<UChar32>(u))) continue;
    --lookups;
    held[k] = true;
    const std::optional<std::size_t> index =
        book.select_fallback(model, variant, std::string_view(span.text).substr(at, i - at));
    if (const FontInfo* info = index ? book.info(*index) : nullptr) {
      out.push_back(*index);
      coverage_mark(info->coverage, chars, held);
    } else {
      uncovered.push_back(u);
    }
  }
  return out;
}

// The document's families under the names of the book's fonts (one the book does not know as
// given), then the families of the fonts chosen for the spans, each once.
SvgTextFonts world_svg_backups(const void* context, std::span<const SvgTextSpan> spans, std::span<const Str> families) {
  const FontBook& book = static_cast<const World*>(context)->book();
  SvgTextFonts fonts;
  std::vector<Str>& out = fonts.backups;
  const auto add = [&](Str family) {
    if (std::find(out.begin(), out.end(), family) == out.end()) out.push_back(std::move(family));
  };
  for (const Str& f : families) {
    const std::optional<std::size_t> index = book.select(f.view(), FontVariant{});
    const FontInfo* info = index ? book.info(*index) : nullptr;
    add(info ? Str(font_family_key(info->family)) : f);
  }
  // Each fallback looked for walks the whole book: a picture asks for as many as it has spans
  // (64 at least), and text beyond them is drawn with the fonts found so far.
  std::size_t lookups = std::max<std::size_t>(spans.size(), 64);
  for (const SvgTextSpan& span : spans)
    for (const std::size_t index : span_fonts(book, span, families, lookups, fonts.uncovered))
      if (const FontInfo* info = book.info(index)) add(Str(font_family_key(info->family)));
  std::sort(fonts.uncovered.begin(), fonts.uncovered.end());
  fonts.uncovered.erase(std::unique(fonts.uncovered.begin(), fonts.uncovered.end()), fonts.uncovered.end());
  return fonts;
}

}  // namespace

SourceResult<Frame> layout_image_elem(const ImageElem& elem, const StyleChain& styles, const Regions& regions,
                                      Abs text_size, std::span<const Str> families, Span span,
                                      const Engine* engine) {
  // 1.-2. The format and the data.
  ImageDataKind kind = ImageDataKind::Bytes;
  const Bytes data = image_elem_bytes(elem, &kind);
  const AutoOr<ImageFormat> format_setting = image::format.get(elem, styles);
  ImageFormat format;
  if (format_setting.is_custom()) {
    format = format_setting.get();
  } else {
    auto chosen = choose_image_format(elem.path.view(), data, kind);
    if (!chosen) return error_at(span, chosen.error().view());
    format = *chosen;
  }

  // 3.-5. Load (decoded once per content, cached), within the compilation's budget: what the
  // file's header states is checked before decoding, what decoding gave after it.
  CompileBudget* budget = current_compile_budget();
  const auto over_budget = [&] {
    if (engine) never_reuse_enclosing(*engine);
    return std::unexpected(image_budget_error(span, budget->image_limit()));
  };
  if (budget) {
    const std::uint64_t floor = decoded_bytes_floor(data, format);
    if (floor <= kMaxImageBytes && !budget->image_fits(decoded_image_id(data, format), floor)) return over_budget();
  }
  // SVG text is drawn with the compile's fonts: the image depends on the font book.
  std::optional<SvgFontSource> fonts;
  if (format == ImageFormat::Svg && engine && engine->world) {
    (void)world_book_tracked(*engine->world);
    fonts.emplace(SvgFontSource{engine->world->untracked().book_hash(), &world_font_files,
                                &engine->world->untracked(), &world_svg_backups});
  }
  // A decode that the compilation's time or memory stopped ends the layout with that limit's
  // error, here, where the picture is named.
  // (A picture given as data has no path, and its error no hint.)
  const auto stopped = [&](bool refused) {
    if (engine) never_reuse_enclosing(*engine);
    return std::unexpected(refused ? file_out_of_memory_error(span, "picture", elem.path.view(), StoppedIn::Layout)
                                   : file_stopped_error(span, "picture", elem.path.view(), StoppedIn::Layout));
  };
  std::optional<StrResult<Image>> decoded = [&]() -> std::optional<StrResult<Image>> {
    // Outside a compilation (an evaluation with a deadline of its own) an SVG picture is parsed
    // within that deadline too, as it would be within the compilation's.
    std::optional<WorkAccount> evaluation;
    if (format == ImageFormat::Svg && !current_work_account() && engine && engine->deadline)
      evaluation.emplace(kMaxDocumentMemoryBytes, engine->deadline);
    const WorkAccountScope scope(evaluation ? &*evaluation : current_work_account());
    try {
      return image_from_data(data, format, image::alt.get(elem, styles), families, fonts ? &*fonts : nullptr);
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }();
  if (!decoded) return stopped(true);
  StrResult<Image>& loaded = *decoded;
  if (!loaded && loaded.error().view() == kImageDecodeStopped) return stopped(false);
  if (!loaded) return std::unexpected(message_at_span(span, loaded.error().view()));
  // A decoder that runs without meeting a check (a parse in a library of its own) may have
  // taken the time or the memory that was left: the picture is what reached the limit.
  if (engine ? deadline_passed(*engine) : work_must_stop()) return stopped(false);
  if (budget && !budget->charge_image(decoded_image_id(*loaded), decoded_image_bytes(*loaded))) return over_budget();
  if (loaded->kind() == ImageKind::Svg) {
    const SvgImage& svg = loaded->as_svg();
    // Left out for the share this compilation gave it: a layout that holds it is not one for a
    // compilation with more room.
    if (svg.left_out() && engine) never_reuse_enclosing(*engine);
    // Text that no font can draw is never dropped silently, in a picture as in the document.
    if (!svg.uncovered_chars().empty() && engine && engine->tracer) {
      Diagnostic warning;
      warning.severity = Severity::Warning;
      warning.span = span;
      warning.message = Str(uncovered_chars_message(svg.uncovered_chars()));
      warning.hints.push_back(Str("install a font that covers them"));
      tracer_warn_tracked(*engine->tracer, std::move(warning));
    }
  }
  // The picture keeps its path, so that the writing of the PDF can name it too.
  if (!elem.path.view().empty()) *loaded = loaded->from_file(elem.path);

  // 6. The region, and the axes that are fixed.
  const Size base = regions.base();
  const Axes<AutoOr<Rel>> sizing{image::width.get(elem, styles), image::height.get(elem, styles)};
  const Axes<AutoOr<Abs>> given = resolve_rel_axes_relative_to(sizing, base, text_size);
  ImageLayoutInput in;
  in.base = base;
  in.regions_expand = regions.expand;
  if (given.x.is_custom()) in.given.x = given.x.get();
  if (given.y.is_custom()) in.given.y = given.y.get();
  in.fit = image::fit.get(elem, styles);
  in.span = span;
  // 7.-11.
  return image_frame(*loaded, in);
}

}  // namespace zarvo
