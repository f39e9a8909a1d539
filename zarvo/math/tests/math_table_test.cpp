// The MATH and GSUB readers against the shaping library's own readers on the engine's math
// fonts, and on small hand-made tables for the cases real fonts do not show (damage, wrap-around,
// missing alternates).

#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zarvo/math/glyph_substitution.h"
#include "zarvo/math/math_table.h"

namespace zarvo::math {
namespace {

std::filesystem::path font_path(const char* name) {
  return std::filesystem::path(FOLIVRA_TEST_SOURCE_DIR) / "resources" / "engine-fonts" / name;
}

// A face and font of the shaping library (scale: design units), with its table bytes.
class HbFont {
 public:
  explicit HbFont(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    data_.assign(std::istreambuf_iterator<char>(in), {});
    blob_.reset(hb_blob_create(data_.data(), static_cast<unsigned>(data_.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    face_.reset(hb_face_create(blob_.get(), 0));
    font_.reset(hb_font_create(face_.get()));
  }
  bool ok() const { return !data_.empty(); }
  std::string table(const char* tag) const {
    hb_blob_t* blob = hb_face_reference_table(face_.get(), hb_tag_from_string(tag, 4));
    unsigned size = 0;
    const char* bytes = hb_blob_get_data(blob, &size);
    std::string out(bytes ? bytes : "", size);
    hb_blob_destroy(blob);
    return out;
  }
  hb_font_t* font() const { return font_.get(); }
  unsigned glyph_count() const { return hb_face_get_glyph_count(face_.get()); }
  hb_codepoint_t glyph(char32_t c) const {
    hb_codepoint_t g = 0;
    hb_font_get_nominal_glyph(font_.get(), c, &g);
    return g;
  }
  // The glyph that shaping gives one character with the feature set to `value`.
  hb_codepoint_t shaped(char32_t c, const char* feature, unsigned value) const {
    std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(), hb_buffer_destroy);
    const uint32_t text[] = {static_cast<uint32_t>(c)};
    hb_buffer_add_utf32(buffer.get(), text, 1, 0, 1);
    // Math fonts file their script forms under the math script.
    hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer.get(), HB_SCRIPT_MATH);
    hb_feature_t f{hb_tag_from_string(feature, 4), value, 0, UINT_MAX};
    hb_shape(font_.get(), buffer.get(), &f, 1);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &n);
    return n == 1 ? info[0].codepoint : 0;
  }

 private:
  std::string data_;
  std::unique_ptr<hb_blob_t, decltype(&hb_blob_destroy)> blob_{nullptr, hb_blob_destroy};
  std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)> face_{nullptr, hb_face_destroy};
  std::unique_ptr<hb_font_t, decltype(&hb_font_destroy)> font_{nullptr, hb_font_destroy};
};

class MathFonts : public ::testing::TestWithParam<const char*> {};

TEST_P(MathFonts, TablesReadAsTheShapingLibraryReadsThem) {
  HbFont hb(font_path(GetParam()));
  if (!hb.ok()) GTEST_SKIP() << "engine fonts not laid out (scripts/install-deps)";
  const std::string bytes = hb.table("MATH");
  auto table = MathTable::read(bytes, hb.glyph_count());
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->damaged()) << "a sound font names no glyph past its own and no offset outside";

  for (std::size_t c = 0; c < kMathConstantCount; ++c)
    EXPECT_EQ(table->constant(static_cast<MathConstant>(c)),
              hb_ot_math_get_constant(hb.font(), static_cast<hb_ot_math_constant_t>(c)))
        << "constant " << c;
  EXPECT_EQ(table->min_connector_overlap(), hb_ot_math_get_min_connector_overlap(hb.font(), HB_DIRECTION_BTT));

  std::size_t corrected = 0, attached = 0, extended = 0, constructed = 0, assembled = 0;
  for (unsigned g = 0; g < hb.glyph_count(); ++g) {
    const auto glyph = static_cast<std::uint16_t>(g);
    const auto italics = table->italics_correction(glyph);
    EXPECT_EQ(italics.value_or(0), hb_ot_math_get_glyph_italics_correction(hb.font(), g)) << g;
    corrected += italics.has_value();
    // Where the font gives no attachment the shaping library answers half the advance.
    const auto accent = table->top_accent_attachment(glyph);
    if (accent) {
      EXPECT_EQ(*accent, hb_ot_math_get_glyph_top_accent_attachment(hb.font(), g)) << g;
      ++attached;
    }
    EXPECT_EQ(table->is_extended_shape(glyph), bool(hb_ot_math_is_glyph_extended_shape(hb_font_get_face(hb.font()), g)))
        << g;
    extended += table->is_extended_shape(glyph);

    for (auto [axis, direction] : {std::pair{MathAxis::Vertical, HB_DIRECTION_BTT}, {MathAxis::Horizontal, HB_DIRECTION_LTR}}) {
      hb_ot_math_glyph_variant_t variants[64];
      unsigned variant_count = 64;
      const unsigned total = hb_ot_math_get_glyph_variants(hb.font(), g, direction, 0, &variant_count, variants);
      const auto construction = table->construction(glyph, axis);
      ASSERT_EQ(construction ? construction->variant_count() : 0u, total) << g;
      for (unsigned i = 0; i < variant_count; ++i) {
        ASSERT_TRUE(construction->variant(i)) << g;
        EXPECT_EQ(construction->variant(i)->glyph, variants[i].glyph) << g;
        EXPECT_EQ(construction->variant(i)->advance, variants[i].advance) << g;
      }
      constructed += construction.has_value();

      hb_ot_math_glyph_part_t parts[32];
      unsigned part_count = 32;
      hb_position_t italics_of_assembly = 0;
      const unsigned part_total =
          hb_ot_math_get_glyph_assembly(hb.font(), g, direction, 0, &part_count, parts, &italics_of_assembly);
      const auto assembly = construction ? construction->assembly() : std::nullopt;
      ASSERT_EQ(assembly ? assembly->part_count() : 0u, part_total) << g;
      if (!assembly) continue;
      ++assembled;
      EXPECT_EQ(assembly->italics_correction(), italics_of_assembly) << g;
      for (unsigned i = 0; i < part_count; ++i) {
        const GlyphPart part = assembly->part(i);
        EXPECT_EQ(part.glyph, parts[i].glyph);
        EXPECT_EQ(part.start_connector, parts[i].start_connector_length);
        EXPECT_EQ(part.end_connector, parts[i].end_connector_length);
        EXPECT_EQ(part.full_advance, parts[i].full_advance);
        EXPECT_EQ(part.extender, (parts[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0);
      }
    }
  }
  // The fonts hold each kind of data, so the comparisons above compared something.
  EXPECT_GT(corrected, 100u);
  EXPECT_GT(attached, 100u);
  EXPECT_GT(extended, 10u);
  EXPECT_GT(constructed, 50u);
  EXPECT_GT(assembled, 10u);
}

// Script sizes: the alternates of "ssty" are what shaping with ssty=1 and ssty=2 gives.
TEST_P(MathFonts, ScriptAlternatesAreTheScriptForms) {
  HbFont hb(font_path(GetParam()));
  if (!hb.ok()) GTEST_SKIP() << "engine fonts not laid out (scripts/install-deps)";
  const std::string gsub = hb.table("GSUB");
  auto alternates = script_alternates(gsub);
  ASSERT_TRUE(alternates);
  std::size_t with_forms = 0;
  for (char32_t c : {U'x', U'1', U'\U0001D465', U'\u2032', U'(', U'\u2211', U'a', U'\u03B1'}) {
    const auto g = static_cast<std::uint16_t>(hb.glyph(c));
    if (alternates->alternate_count(g) == 0) continue;
    ++with_forms;
    EXPECT_EQ(alternates->alternate(g, 0).value_or(0), hb.shaped(c, "ssty", 1)) << std::hex << unsigned(c);
    if (alternates->alternate_count(g) > 1) {
      EXPECT_EQ(alternates->alternate(g, 1).value_or(0), hb.shaped(c, "ssty", 2)) << std::hex << unsigned(c);
    }
  }
  EXPECT_GT(with_forms, 2u);
}

// A damaged table is never read outside its bytes: every truncation of a real table reads as
// absent data, and the readers stay inside it.
TEST_P(MathFonts, TruncatedTablesReadAsAbsent) {
  HbFont hb(font_path(GetParam()));
  if (!hb.ok()) GTEST_SKIP() << "engine fonts not laid out (scripts/install-deps)";
  const std::string bytes = hb.table("MATH");
  const std::string gsub = hb.table("GSUB");
  const auto paren = static_cast<std::uint16_t>(hb.glyph(U'('));
  for (std::size_t size = 0; size < bytes.size(); size += 1 + size / 16) {
    // A copy of exactly `size` bytes, so that a read past it would leave the allocation.
    const auto cut = std::make_unique<char[]>(size + 1);
    std::copy_n(bytes.data(), size, cut.get());
    auto table = MathTable::read(std::string_view(cut.get(), size));
    if (!table) continue;
    for (std::size_t c = 0; c < kMathConstantCount; ++c) {
      const std::size_t end = math_constant_offset(static_cast<MathConstant>(c)) + 2;
      if (table->constants().size() < end) {
        EXPECT_EQ(table->constant(static_cast<MathConstant>(c)), 0) << size;
      }
    }
    for (auto axis : {MathAxis::Vertical, MathAxis::Horizontal})
      if (auto construction = table->construction(paren, axis)) {
        for (std::size_t i = 0; i < construction->variant_count(); ++i) (void)construction->variant(i);
        if (auto assembly = construction->assembly())
          for (std::size_t i = 0; i < assembly->part_count(); ++i) (void)assembly->part(i);
      }
    (void)table->italics_correction(paren);
    (void)table->top_accent_attachment(paren);
  }
  for (std::size_t size = 0; size < gsub.size(); size += 1 + size / 8) {
    const auto cut = std::make_unique<char[]>(size + 1);
    std::copy_n(gsub.data(), size, cut.get());
    if (auto sub = script_alternates(std::string_view(cut.get(), size))) (void)sub->apply(paren);
  }
}

INSTANTIATE_TEST_SUITE_P(EngineFonts, MathFonts, ::testing::Values("NewCMMath-Regular.otf", "NewCMMath-Book.otf"));

// Big-endian table bytes, written field by field.
struct Bytes {
  std::string s;
  Bytes& u16(unsigned v) {
    s += char(v >> 8);
    s += char(v & 0xFF);
    return *this;
  }
  Bytes& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Bytes& tag(const char* t) {
    s.append(t, 4);
    return *this;
  }
  std::size_t size() const { return s.size(); }
};

// A GSUB table with one feature whose one lookup has one subtable: `subtable` (as the lookup
// type says), optionally wrapped in an extension lookup.
std::string gsub_with(const char* feature, unsigned lookup_type, const std::string& subtable, bool extension = false) {
  // Header (10) | feature list: count, record (tag, offset) | feature: params, count, index |
  // lookup list: count, offset | lookup: type, flag, count, offset | [extension] | subtable.
  const unsigned features = 10, feature_table = features + 2 + 6, lookups = feature_table + 6;
  const unsigned lookup = lookups + 4, after_lookup = lookup + 8;
  Bytes b;
  b.u16(1).u16(0).u16(0).u16(features).u16(lookups);
  b.u16(1).tag(feature).u16(feature_table - features);
  b.u16(0).u16(1).u16(0);
  b.u16(1).u16(lookup - lookups);
  b.u16(extension ? 7 : lookup_type).u16(0).u16(1).u16(after_lookup - lookup);
  if (extension) b.u16(1).u16(lookup_type).u32(8);
  b.s += subtable;
  return b.s;
}

Bytes coverage_of(std::initializer_list<unsigned> glyphs) {
  Bytes c;
  c.u16(1).u16(static_cast<unsigned>(glyphs.size()));
  for (unsigned g : glyphs) c.u16(g);
  return c;
}

TEST(GlyphSubstitution, AppliesSingleAndAlternateSubstitutions) {
  // Single, format 1: coverage {0, 5}, delta -1 (wraps around 65536).
  Bytes single1;
  single1.u16(1).u16(6).u16(0xFFFF);
  single1.s += coverage_of({0, 5}).s;
  // Single, format 2: coverage {3, 4} → 30, 40.
  Bytes single2;
  single2.u16(2).u16(10).u16(2).u16(30).u16(40);
  single2.s += coverage_of({3, 4}).s;
  // Alternate: coverage {7, 8}; 7 has alternates 70, 71; 8 has only 80.
  Bytes alternate;
  const unsigned sets = 10;
  alternate.u16(1).u16(sets + 6 + 4).u16(2).u16(sets).u16(sets + 6);
  alternate.u16(2).u16(70).u16(71).u16(1).u16(80);  // set of 7 at 10, set of 8 at 16
  alternate.s += coverage_of({7, 8}).s;

  struct Case {
    const char* what;
    std::string gsub;
    std::uint32_t value;
    std::uint16_t glyph;
    std::optional<std::uint16_t> result;
  } cases[] = {
      {"delta wraps", gsub_with("ss01", 1, single1.s), 1, 0, 65535},
      {"delta", gsub_with("ss01", 1, single1.s), 0, 5, 4},
      {"not covered", gsub_with("ss01", 1, single1.s), 1, 6, std::nullopt},
      {"list", gsub_with("ss01", 1, single2.s), 1, 4, 40},
      {"list, not covered", gsub_with("ss01", 1, single2.s), 1, 5, std::nullopt},
      {"alternate 0", gsub_with("salt", 3, alternate.s), 0, 7, 70},
      {"alternate 1 is the second", gsub_with("salt", 3, alternate.s), 1, 7, 71},
      {"alternate beyond the set", gsub_with("salt", 3, alternate.s), 1, 8, std::nullopt},
      {"value's low 16 bits count", gsub_with("salt", 3, alternate.s), 0x10001, 7, 71},
      {"through an extension", gsub_with("salt", 3, alternate.s, true), 0, 8, 80},
  };
  for (const auto& c : cases) {
    auto sub = glyph_substitution_new(c.gsub, c.gsub.substr(12, 4) == "ss01" ? 0x73733031 : 0x73616C74, c.value);
    ASSERT_TRUE(sub) << c.what;
    EXPECT_EQ(sub->apply(c.glyph), c.result) << c.what;
  }
  EXPECT_FALSE(glyph_substitution_new(gsub_with("ss01", 1, single1.s), 0x73733032, 1)) << "no such feature";
  EXPECT_FALSE(glyph_substitution_new(gsub_with("ss01", 4, single1.s), 0x73733031, 1)) << "a ligature lookup";
  EXPECT_FALSE(glyph_substitution_new("", 0x73733031, 1));

  // Script alternates need an alternate substitution as the ssty feature's first lookup.
  EXPECT_TRUE(script_alternates(gsub_with("ssty", 3, alternate.s)));
  EXPECT_FALSE(script_alternates(gsub_with("ssty", 1, single1.s)));
  // The substitution reads the table in place: the table outlives it.
  const std::string ssty = gsub_with("ssty", 3, alternate.s);
  auto forms = script_alternates(ssty);
  EXPECT_EQ(forms->alternate_count(7), 2u);
  EXPECT_EQ(forms->alternate_count(8), 1u);
  EXPECT_EQ(forms->alternate_count(9), 0u);
}

TEST(MathTable, ReadsConstantsAndRefusesWhatIsNoMathTable) {
  // Header with constants right after it; the constants end after axisHeight's value.
  Bytes b;
  b.u16(1).u16(0).u16(10).u16(0).u16(0);
  b.u16(70).u16(50).u16(1500).u16(0xFFFF).u16(5).u16(0).u16(250);
  auto table = MathTable::read(b.s);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->constant(MathConstant::ScriptPercentScaleDown), 70);
  EXPECT_EQ(table->constant(MathConstant::ScriptScriptPercentScaleDown), 50);
  EXPECT_EQ(table->constant(MathConstant::DelimitedSubFormulaMinHeight), 1500);
  EXPECT_EQ(table->constant(MathConstant::DisplayOperatorMinHeight), 65535) << "unsigned";
  EXPECT_EQ(table->constant(MathConstant::MathLeading), 5);
  EXPECT_EQ(table->constant(MathConstant::AxisHeight), 250);
  EXPECT_EQ(table->constant(MathConstant::AccentBaseHeight), 0) << "beyond the data";
  EXPECT_EQ(table->constant(MathConstant::RadicalDegreeBottomRaisePercent), 0);
  EXPECT_FALSE(table->has_variants());
  EXPECT_FALSE(table->construction(1, MathAxis::Vertical));
  EXPECT_EQ(table->min_connector_overlap(), 0);
  EXPECT_FALSE(table->italics_correction(1));

  Bytes no_constants;
  no_constants.u16(1).u16(0).u16(0).u16(0).u16(0);
  EXPECT_FALSE(MathTable::read(no_constants.s));
  Bytes version2 = b;
  version2.s[1] = 2;
  EXPECT_FALSE(MathTable::read(version2.s));
  EXPECT_FALSE(MathTable::read(""));
  Bytes outside;
  outside.u16(1).u16(0).u16(400).u16(0).u16(0);
  EXPECT_FALSE(MathTable::read(outside.s));
}

TEST(MathTable, CoverageFormats) {
  Bytes ranges;  // format 2: 10–12 → 0–2, 20–20 → 3
  ranges.u16(2).u16(2).u16(10).u16(12).u16(0).u16(20).u16(20).u16(3);
  const std::pair<unsigned, std::optional<std::size_t>> cases[] = {{9, {}}, {10, 0}, {12, 2}, {13, {}}, {20, 3}, {21, {}}};
  for (auto [glyph, index] : cases) EXPECT_EQ(coverage_index(ranges.s, glyph), index) << glyph;
  EXPECT_EQ(coverage_index(coverage_of({2, 4, 8}).s, 8), 2u);
  EXPECT_EQ(coverage_index(coverage_of({2, 4, 8}).s, 5), std::nullopt);
  Bytes short_list;  // claims three glyphs, holds one
  short_list.u16(1).u16(3).u16(2);
  EXPECT_EQ(coverage_index(short_list.s, 2), std::nullopt);
  Bytes other;
  other.u16(3).u16(0);
  EXPECT_EQ(coverage_index(other.s, 0), std::nullopt);
}

// A MATH table of a font with 100 glyphs whose one vertical construction (of glyph 1) lists
// the variants 5, 900 and 7 and an assembly of the parts `parts`; its constants are complete.
std::string math_with_construction(std::initializer_list<unsigned> parts, unsigned construction_offset = 0) {
  const unsigned constants = 10, variants = constants + 214;
  Bytes b;
  b.u16(1).u16(0).u16(constants).u16(0).u16(variants);
  b.s.append(214, '\0');
  // MathVariants: overlap, vertical coverage, horizontal coverage (none), counts, one offset.
  const unsigned coverage = 12, construction = coverage + 6, assembly = 4 + 3 * 4;
  b.u16(0).u16(coverage).u16(0).u16(1).u16(0).u16(construction_offset ? construction_offset : construction);
  b.s += coverage_of({1}).s;
  b.u16(assembly).u16(3).u16(5).u16(100).u16(900).u16(200).u16(7).u16(300);
  b.u16(0).u16(0).u16(static_cast<unsigned>(parts.size()));  // italics correction, part count
  for (unsigned g : parts) b.u16(g).u16(10).u16(10).u16(100).u16(g == parts.begin()[1] ? 1 : 0);
  return b.s;
}

// What names a glyph past the font's glyph count is left out, and the table says it is damaged;
// read without a glyph count (every id allowed) the same table is sound.
TEST(MathTable, GlyphsPastTheGlyphCountAreLeftOut) {
  const std::string damaged = math_with_construction({8, 9, 450});
  auto table = MathTable::read(damaged, 100);
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->damaged());
  auto construction = table->construction(1, MathAxis::Vertical);
  ASSERT_TRUE(construction);
  ASSERT_EQ(construction->variant_count(), 3u);
  EXPECT_EQ(construction->variant(0), (GlyphVariant{5, 100}));
  EXPECT_FALSE(construction->variant(1)) << "glyph 900 of 100";
  EXPECT_EQ(construction->variant(2), (GlyphVariant{7, 300}));
  EXPECT_FALSE(construction->assembly()) << "a part is glyph 450: no assembly";

  auto unbounded = MathTable::read(damaged);
  EXPECT_FALSE(unbounded->damaged());
  EXPECT_TRUE(unbounded->construction(1, MathAxis::Vertical)->variant(1));
  EXPECT_TRUE(unbounded->construction(1, MathAxis::Vertical)->assembly());

  const std::string sound_parts = math_with_construction({8, 9, 10});
  auto sound = MathTable::read(sound_parts, 1000);
  EXPECT_FALSE(sound->damaged());
  ASSERT_TRUE(sound->construction(1, MathAxis::Vertical)->assembly());
  EXPECT_EQ(sound->construction(1, MathAxis::Vertical)->assembly()->part(2).glyph, 10);

  // An offset outside the table: nothing to read, and damage.
  const std::string outside = math_with_construction({8, 9, 10}, 0x7000);
  auto far = MathTable::read(outside, 1000);
  EXPECT_FALSE(far->construction(1, MathAxis::Vertical));
  EXPECT_TRUE(far->damaged());
}

// Sound fonts of other makers, with MATH tables large and small, read as undamaged.
TEST(MathTable, SoundFontsAreNotDamaged) {
  std::size_t read = 0;
  for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                           "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf"}) {
    HbFont hb(path);
    if (!hb.ok()) continue;
    const std::string bytes = hb.table("MATH");
    if (auto table = MathTable::read(bytes, hb.glyph_count())) {
      EXPECT_FALSE(table->damaged()) << path;
      ++read;
    }
  }
  if (read == 0) GTEST_SKIP() << "no such fonts installed";
}

TEST(GlyphSubstitution, SubstitutesPastTheGlyphCountAreNone) {
  Bytes single1;  // delta -1: glyph 0 becomes 65535
  single1.u16(1).u16(6).u16(0xFFFF);
  single1.s += coverage_of({0, 5}).s;
  Bytes single2;  // 3 → 30, 4 → 40
  single2.u16(2).u16(10).u16(2).u16(30).u16(40);
  single2.s += coverage_of({3, 4}).s;
  Bytes alternate;  // 7 → 70, 71
  alternate.u16(1).u16(6 + 2 + 6).u16(1).u16(8);
  alternate.u16(2).u16(70).u16(35);
  alternate.s += coverage_of({7}).s;
  const std::uint32_t ss01 = 0x73733031, salt = 0x73616C74;
  EXPECT_EQ(glyph_substitution_new(gsub_with("ss01", 1, single1.s), ss01, 1, 100)->apply(0), std::nullopt);
  EXPECT_EQ(glyph_substitution_new(gsub_with("ss01", 1, single1.s), ss01, 1, 100)->apply(5), 4);
  EXPECT_EQ(glyph_substitution_new(gsub_with("ss01", 1, single2.s), ss01, 1, 35)->apply(4), std::nullopt);
  EXPECT_EQ(glyph_substitution_new(gsub_with("ss01", 1, single2.s), ss01, 1, 35)->apply(3), 30);
  const std::string ssty = gsub_with("ssty", 3, alternate.s);
  auto forms = script_alternates(ssty, 50);
  ASSERT_TRUE(forms);
  EXPECT_EQ(forms->alternate(7, 0), std::nullopt) << "glyph 70 of 50";
  EXPECT_EQ(forms->alternate(7, 1), 35);
  EXPECT_EQ(glyph_substitution_new(gsub_with("salt", 3, alternate.s), salt, 0, 50)->apply(7), std::nullopt);
}

}  // namespace
}  // namespace zarvo::math
