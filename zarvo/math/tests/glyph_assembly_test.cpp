// Glyph assemblies: the repeat count found by bisection is the one that trying every count in
// turn finds, on every assembly of the engine's math fonts; the parts add up to the extent.

#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zarvo/math/glyph_assembly.h"
#include "zarvo/math/math_table.h"

namespace zarvo::math {
namespace {

std::string math_table_of(const char* name) {
  std::ifstream in(std::filesystem::path(FOLIVRA_TEST_SOURCE_DIR) / "resources" / "engine-fonts" / name,
                   std::ios::binary);
  std::string data(std::istreambuf_iterator<char>(in), {});
  if (data.empty()) return {};
  hb_blob_t* blob = hb_blob_create(data.data(), static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_t* table = hb_face_reference_table(face, HB_TAG('M', 'A', 'T', 'H'));
  unsigned size = 0;
  const char* bytes = hb_blob_get_data(table, &size);
  std::string out(bytes ? bytes : "", size);
  hb_blob_destroy(table);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

// The count as the plain rule finds it: try 0, 1, 2 … until the assembly, its overlaps opened
// as far as they can, reaches the target or the bound, measuring the whole sequence each time.
std::size_t repeats_one_by_one(const GlyphAssembly& a, double scale, double min_overlap, double target) {
  for (std::size_t r = 0;; ++r) {
    std::vector<GlyphPart> seq;
    for (std::size_t i = 0; i < a.part_count(); ++i)
      for (std::size_t k = 0; k < (a.part(i).extender ? r : 1); ++k) seq.push_back(a.part(i));
    double full = 0, growable = 0;
    for (std::size_t i = 0; i < seq.size(); ++i) {
      full += seq[i].full_advance * scale;
      if (i + 1 < seq.size()) {
        const double overlap = std::min(seq[i].end_connector, seq[i + 1].start_connector) * scale;
        full -= overlap;
        growable += overlap - min_overlap;
      }
    }
    const bool reached = full >= target || (growable > 0 && full + growable >= target);
    if (reached || r == kMaxAssemblyRepeats) return r;
  }
}

TEST(GlyphAssembly, FindsTheCountThatTryingEveryCountFinds) {
  const std::string bytes = math_table_of("NewCMMath-Regular.otf");
  if (bytes.empty()) GTEST_SKIP() << "engine fonts not laid out (scripts/install-deps)";
  auto table = MathTable::read(bytes);
  ASSERT_TRUE(table);
  const double scale = 10.0 / 1000;  // 10pt at 1000 units per em
  const double min_overlap = table->min_connector_overlap() * scale;
  std::size_t assemblies = 0;
  for (unsigned g = 0; g < 65536; ++g) {
    for (auto axis : {MathAxis::Vertical, MathAxis::Horizontal}) {
      auto construction = table->construction(static_cast<std::uint16_t>(g), axis);
      auto assembly = construction ? construction->assembly() : std::nullopt;
      if (!assembly) continue;
      ++assemblies;
      for (double target : {0.0, 5.0, 12.5, 31.0, 100.0, 377.7, 2000.0}) {
        const AssemblyPlan plan = plan_glyph_assembly(*assembly, scale, min_overlap, target);
        EXPECT_EQ(plan.repeats, repeats_one_by_one(*assembly, scale, min_overlap, target)) << g << " " << target;
        double sum = 0;
        for (const auto& part : plan.parts) sum += part.advance;
        EXPECT_NEAR(sum, plan.full, 1e-9 * std::max(1.0, plan.full)) << g;
        if (plan.repeats < kMaxAssemblyRepeats) {
          EXPECT_GE(plan.full, target - 1e-9) << g << " " << target;
        }
        EXPECT_GE(plan.ratio, 0.0);
        EXPECT_LE(plan.ratio, 1.0);
      }
    }
  }
  EXPECT_GT(assemblies, 10u);
}

// Hand-made assemblies: a bottom, an extender and a top, 100 units each with 20-unit
// connectors; the minimum overlap is 10 units.
class Bytes {
 public:
  Bytes& u16(unsigned v) {
    s_ += char(v >> 8);
    s_ += char(v & 0xFF);
    return *this;
  }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

// A MATH table whose only vertical construction (glyph 1) is the given assembly.
std::string table_with_parts(const std::vector<GlyphPart>& parts) {
  // Header (10) | constants (4) | variants: overlap, vertical coverage, horizontal (0), counts,
  // one construction offset | coverage | construction: assembly offset, no variants | assembly.
  const unsigned variants = 14, coverage = 12, construction = coverage + 6, assembly = 4;
  Bytes b;
  b.u16(1).u16(0).u16(10).u16(0).u16(variants);
  b.u16(70).u16(50);
  b.u16(10).u16(coverage).u16(0).u16(1).u16(0).u16(construction);
  b.u16(1).u16(1).u16(1);
  b.u16(assembly).u16(0);
  b.u16(0).u16(0).u16(static_cast<unsigned>(parts.size()));
  for (const GlyphPart& p : parts) b.u16(p.glyph).u16(p.start_connector).u16(p.end_connector).u16(p.full_advance).u16(p.extender);
  return b.str();
}

TEST(GlyphAssembly, RepeatsExtendersAndOpensOverlaps) {
  const std::string bytes = table_with_parts({{10, 0, 20, 100, false}, {11, 20, 20, 100, true}, {12, 20, 0, 100, false}});
  auto table = MathTable::read(bytes);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->min_connector_overlap(), 10);
  auto assembly = table->construction(1, MathAxis::Vertical)->assembly();
  ASSERT_TRUE(assembly);
  ASSERT_EQ(assembly->part_count(), 3u);
  struct Case {
    double target;
    std::size_t repeats;
    double full;
  } cases[] = {
      // No extender: 200 − 20 overlap = 180, opening to at most 190.
      {185, 0, 185},
      {190, 0, 190},
      // One extender: 300 − 40 = 260, up to 280.
      {191, 1, 260},
      {270, 1, 270},
      // Beyond reach of 1024 copies: the bound, fully opened, shorter than the target.
      {1e9, kMaxAssemblyRepeats, 200 - 20 + 1024 * 80 + 10 * 1025},
  };
  for (const auto& c : cases) {
    const AssemblyPlan plan = plan_glyph_assembly(*assembly, 1.0, 10, c.target);
    EXPECT_EQ(plan.repeats, c.repeats) << c.target;
    EXPECT_DOUBLE_EQ(plan.full, c.full) << c.target;
    EXPECT_EQ(plan.parts.size(), 2 + c.repeats) << c.target;
  }
  const AssemblyPlan opened = plan_glyph_assembly(*assembly, 1.0, 10, 270);
  // 10 of the 20 units of room open: each of the two joints by 5.
  EXPECT_DOUBLE_EQ(opened.ratio, 0.5);
  EXPECT_DOUBLE_EQ(opened.parts[0].advance, 100 - 20 + 5);
  EXPECT_DOUBLE_EQ(opened.parts[2].advance, 100);
  EXPECT_EQ(opened.parts[1].glyph, 11);

  // Without extenders the sequence never changes.
  const std::string fixed = table_with_parts({{10, 0, 20, 100, false}, {12, 20, 0, 100, false}});
  auto plain = MathTable::read(fixed)->construction(1, MathAxis::Vertical)->assembly();
  EXPECT_EQ(plan_glyph_assembly(*plain, 1.0, 10, 1000).repeats, 0u);
}

// Damaged tables: thousands of parts of no advance, extenders or not. The plan places a bounded
// number of parts (the stretching code does not assemble such a glyph at all), and extenders
// that add nothing are not repeated.
TEST(GlyphAssembly, PartsThatAddNothingAreBounded) {
  struct Case {
    std::size_t parts;
    bool extender;
    std::size_t placed;
  } cases[] = {{6000, false, 6000}, {65535, true, 0}, {3, true, 0}};
  for (const Case& c : cases) {
    const std::string bytes = table_with_parts(std::vector<GlyphPart>(c.parts, GlyphPart{7, 0, 0, 0, c.extender}));
    auto assembly = MathTable::read(bytes)->construction(1, MathAxis::Vertical)->assembly();
    ASSERT_TRUE(assembly) << c.parts;
    ASSERT_EQ(assembly->part_count(), c.parts);
    const AssemblyPlan plan = plan_glyph_assembly(*assembly, 1.0, 0, 1e6);
    EXPECT_EQ(plan.repeats, 0u) << c.parts;
    EXPECT_EQ(plan.parts.size(), c.placed) << c.parts;
  }
  // Many extenders that do add: repeated only as far as the bound of placed parts allows.
  const std::string many = table_with_parts(std::vector<GlyphPart>(100, GlyphPart{7, 0, 0, 10, true}));
  auto assembly = MathTable::read(many)->construction(1, MathAxis::Vertical)->assembly();
  const AssemblyPlan plan = plan_glyph_assembly(*assembly, 1.0, 0, 1e9);
  EXPECT_EQ(plan.repeats, kMaxAssembledParts / 100);
  EXPECT_LE(plan.parts.size(), kMaxAssembledParts);
}

}  // namespace
}  // namespace zarvo::math
