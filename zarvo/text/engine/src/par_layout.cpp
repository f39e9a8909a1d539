#include "zarvo/text/par_layout.h"

#include <atomic>

#include "line_commit.h"
#include "par_driver.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/elements/flow.h"
#include "zarvo/text/font_book.h"

namespace zarvo {
namespace {

std::atomic<InlineBoxLayout> box_layout{nullptr};
std::atomic<ParagraphFontLoader> font_loader{nullptr};

// The world's fonts: its book, and the fonts the host installed a loader for.
class WorldFonts final : public FontSource {
 public:
  explicit WorldFonts(const Engine& engine) : engine_(engine) {}
  const FontBook& book() const override {
    static const FontBook empty;
    return engine_.world ? world_book_tracked(*engine_.world) : empty;
  }
  std::optional<Font> font(std::size_t index) const override {
    const ParagraphFontLoader loader = font_loader.load(std::memory_order_acquire);
    if (!loader || !engine_.world) return std::nullopt;
    return loader(*engine_.world, index);
  }

 private:
  const Engine& engine_;
};

}  // namespace

void install_inline_box_layout(InlineBoxLayout routine) noexcept { box_layout.store(routine, std::memory_order_release); }
void install_paragraph_font_loader(ParagraphFontLoader loader) noexcept {
  font_loader.store(loader, std::memory_order_release);
}

SourceResult<Frame> layout_inline_box(const Content& box, Engine& engine, const StyleChain& styles, Size region) {
  const InlineBoxLayout routine = box_layout.load(std::memory_order_acquire);
  if (!routine) return frame_new(Size{}, FrameKind::Soft);
  return routine(box, engine, styles, region);
}

std::vector<ParLine> break_paragraph(const ShapeContext& ctx, const PreparedPar& par, Abs width) {
  const ParLineSource source(ctx, par);
  std::vector<ParLine> lines;
  for (const LineBreak& b : linebreak_paragraph(source, par.linebreaks, width))
    lines.push_back(build_line(ctx, par, b.start, b.end, b.kind));
  return lines;
}

SourceResult<Fragment> layout_paragraph(std::span<const Content> children, Engine& engine, const FontSource& fonts,
                                        const StyleChain& styles, bool consecutive, Size region, bool expand) {
  // 2.-3. Collect and prepare.
  auto prepared = prepare_paragraph(engine, fonts, PrepareInput{children, &styles, consecutive, region});
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const PreparedPar& par = **prepared;
  // 4. The width of the lines.
  const Abs width = region.x - par.hanging_indent;
  // 5. Break.
  const ShapeContext ctx{fonts, par.spans, nullptr};
  const std::vector<ParLine> lines = break_paragraph(ctx, par, width);
  // 6.-7. Finalize.
  return finalize_paragraph(engine, par, lines, region, expand, par.shrink);
}

SourceResult<Fragment> layout_par(const Content& par, Engine& engine, const StyleChain& styles,
                                  Consecutive consecutive, Size region, ExpandWidth expand) {
  const ParElem* elem = content_to<ParElem>(par);
  if (!elem) throw LayoutFault("paragraph layout was given another element");
  return layout_inline(elem->children.as_span(), engine, styles, consecutive, region, expand);
}

SourceResult<Fragment> layout_inline(std::span<const Content> children, Engine& engine, const StyleChain& styles,
                                     Consecutive consecutive, Size region, ExpandWidth expand) {
  const WorldFonts fonts(engine);
  return layout_paragraph(children, engine, fonts, styles, consecutive == Consecutive::Yes, region,
                          expand == ExpandWidth::Yes);
}

}  // namespace zarvo
