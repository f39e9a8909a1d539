// Stretching glyphs of the engine's math font to many different sizes: the assembly of a tall
// delimiter and of a wide brace for 1,000 targets each, planned alone and stretched whole (the
// glyphs placed into the frame included). The time per placed part should stay flat as the
// targets grow (the repeat count is found by bisection, not by trying every count).
#include <benchmark/benchmark.h>
#include <hb.h>

#include <fstream>
#include <string>

#include "zarvo/math/glyph_assembly.h"
#include "zarvo/math/math_table.h"
#include "zarvo/math/stretch.h"

namespace {

using namespace zarvo::math;

struct Font {
  std::string math;
  std::uint16_t paren = 0, brace = 0;
};

const Font& math_font() {
  static const Font font = [] {
    Font f;
    std::ifstream in(std::string(FOLIVRA_SOURCE_DIR) + "/resources/engine-fonts/NewCMMath-Regular.otf", std::ios::binary);
    std::string data(std::istreambuf_iterator<char>(in), {});
    hb_blob_t* blob = hb_blob_create(data.data(), static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_blob_t* table = hb_face_reference_table(face, HB_TAG('M', 'A', 'T', 'H'));
    unsigned size = 0;
    const char* bytes = hb_blob_get_data(table, &size);
    f.math.assign(bytes ? bytes : "", size);
    hb_codepoint_t g = 0;
    if (hb_font_get_nominal_glyph(font, U'(', &g)) f.paren = static_cast<std::uint16_t>(g);
    if (hb_font_get_nominal_glyph(font, U'\u23DF', &g)) f.brace = static_cast<std::uint16_t>(g);  // bottom curly bracket
    hb_blob_destroy(table);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return f;
  }();
  return font;
}

// range(0): the largest target in points; the 1,000 targets spread evenly up to it.
void stretch(benchmark::State& state, MathAxis axis) {
  const Font& font = math_font();
  auto table = MathTable::read(font.math);
  auto construction = table ? table->construction(axis == MathAxis::Vertical ? font.paren : font.brace, axis) : std::nullopt;
  auto assembly = construction ? construction->assembly() : std::nullopt;
  if (!assembly) {
    state.SkipWithError("no assembly (engine fonts not laid out?)");
    return;
  }
  const double scale = 10.0 / 1000, overlap = table->min_connector_overlap() * scale;
  const double largest = static_cast<double>(state.range(0));
  std::size_t parts = 0;
  for (auto _ : state) {
    for (int i = 1; i <= 1000; ++i) {
      const AssemblyPlan plan = plan_glyph_assembly(*assembly, scale, overlap, largest * i / 1000);
      parts += plan.parts.size();
      benchmark::DoNotOptimize(plan.full);
    }
  }
  state.counters["parts"] = benchmark::Counter(static_cast<double>(parts), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole stretch: variants first, then the assembly's glyphs placed into its frame.
void stretch_glyphs(benchmark::State& state, MathAxis axis) {
  std::ifstream in(std::string(FOLIVRA_SOURCE_DIR) + "/resources/engine-fonts/NewCMMath-Regular.otf", std::ios::binary);
  std::string data(std::istreambuf_iterator<char>(in), {});
  auto face = zarvo::font_new(zarvo::Bytes::adopt(std::move(data)), 0);
  auto font = face ? MathFont::make(*face) : std::nullopt;
  if (!font) {
    state.SkipWithError("no math font (engine fonts not laid out?)");
    return;
  }
  GlyphStyle style;
  style.font_size = zarvo::Abs::points(10);
  const char32_t c = axis == MathAxis::Vertical ? U'(' : U'\u23DF';
  const GlyphFragment base = glyph_fragment_new(*font, style, c, font->glyph(c).value_or(0), zarvo::Span::detached());
  const double largest = static_cast<double>(state.range(0));
  std::size_t placed = 0;
  for (auto _ : state) {
    for (int i = 1; i <= 1000; ++i) {
      GlyphFragment glyph = base;
      VariantFragment v = stretch_glyph(*font, glyph, zarvo::Abs::points(largest * i / 1000), zarvo::Abs::zero(), axis);
      placed += v.frame.item_count();
      benchmark::DoNotOptimize(v.frame.size());
    }
  }
  state.counters["glyphs"] = benchmark::Counter(static_cast<double>(placed), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(stretch_glyphs, vertical, MathAxis::Vertical)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stretch_glyphs, horizontal, MathAxis::Horizontal)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(stretch, vertical, MathAxis::Vertical)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stretch, horizontal, MathAxis::Horizontal)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
