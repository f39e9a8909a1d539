#include "zarvo/text/font.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "font_fixture.h"
#include "zarvo/text/font_set.h"
#include "zarvo/utils/hash_into.h"

namespace zarvo {
namespace {

using test::engine_fonts_dir;
using test::kDejaVuDir;
using test::load_font;
using test::read_bytes;

double em(Em e) { return e.v.get(); }

TEST(Font, FacesOfInstalledFiles) {
  struct Case {
    std::filesystem::path file;
    const char* family;
    FontStyle style;
    std::uint16_t weight;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {kDejaVuDir / "DejaVuSans.ttf", "DejaVu Sans", FontStyle::Normal, 400, 0},
      // Its fsSelection marks it italic, which outranks the "Oblique" of its name.
      {kDejaVuDir / "DejaVuSans-BoldOblique.ttf", "DejaVu Sans", FontStyle::Italic, 700, 0},
      {kDejaVuDir / "DejaVuSansMono.ttf", "DejaVu Sans Mono", FontStyle::Normal, 400, kFontMonospace},
      {kDejaVuDir / "DejaVuSerif-Italic.ttf", "DejaVu Serif", FontStyle::Italic, 400, kFontSerif},
      {kDejaVuDir / "DejaVuSansCondensed.ttf", "DejaVu Sans", FontStyle::Normal, 400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    auto font = load_font(c.file);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->info().family, c.family);
    EXPECT_EQ(font->info().variant.style, c.style);
    EXPECT_EQ(font->info().variant.weight, c.weight);
    EXPECT_EQ(font->info().flags, c.flags);
    EXPECT_TRUE(coverage_contains(font->info().coverage, 'g'));
    EXPECT_FALSE(coverage_contains(font->info().coverage, 0x4E00));  // no Han
  }
  EXPECT_EQ(load_font(kDejaVuDir / "DejaVuSansCondensed.ttf")->info().variant.stretch, 875);
}

// A face's coverage is read from its character map as runs: the same runs as every code point
// the shaping library finds mapped, one at a time, gives.
TEST(Font, CoverageIsTheCharacterMapsCodePoints) {
  // The math face maps code points beyond the first plane (its alphanumerics).
  std::vector<std::filesystem::path> files = {kDejaVuDir / "DejaVuSans.ttf", kDejaVuDir / "DejaVuSerif-Italic.ttf",
                                              kDejaVuDir / "DejaVuSansMono.ttf"};
  if (std::filesystem::exists(engine_fonts_dir() / "NewCMMath-Regular.otf")) {
    files.push_back(engine_fonts_dir() / "NewCMMath-Regular.otf");
  }
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    auto font = load_font(file);
    ASSERT_TRUE(font);
    hb_set_t* set = hb_set_create();
    hb_face_collect_unicodes(font->hb_face(), set);
    std::vector<std::uint32_t> codepoints;
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(set, &c);) codepoints.push_back(c);
    hb_set_destroy(set);
    ASSERT_GT(codepoints.size(), 1000u);
    EXPECT_EQ(font->info().coverage, coverage_from_codepoints(std::move(codepoints)));
  }
}

TEST(Font, MetricsAndGlyphsOfDejaVuSans) {
  auto font = load_font(kDejaVuDir / "DejaVuSans.ttf");
  ASSERT_TRUE(font);
  const FontMetrics& m = font->metrics();
  EXPECT_EQ(m.units_per_em, 2048);
  EXPECT_NEAR(em(m.ascender), 1556.0 / 2048, 1e-9);  // sTypoAscender
  EXPECT_LT(em(m.descender), 0);
  // Its OS/2 table is of version 1, without capital and x heights: both are the ascender.
  EXPECT_EQ(m.cap_height, m.ascender);
  EXPECT_EQ(m.x_height, m.ascender);
  EXPECT_NEAR(em(m.overline.position), em(m.cap_height) + 0.1, 1e-9);
  EXPECT_EQ(m.overline.thickness, m.underline.thickness);
  EXPECT_LT(em(m.underline.position), 0);
  EXPECT_GT(em(m.strikethrough.position), 0);

  const auto g = font->glyph_of('g');
  ASSERT_TRUE(g);
  EXPECT_FALSE(font->glyph_of(0x4E00));
  EXPECT_GT(em(*font->x_advance(*g)), 0.4);
  EXPECT_FALSE(font->x_advance(0xFFFF));
  const auto box = font->glyph_bounds(*g);
  ASSERT_TRUE(box);
  EXPECT_LT(box->y_min, 0);  // a descender
  EXPECT_FALSE(font->glyph_bounds(*font->glyph_of(' ')));

  struct Count final : OutlineSink {
    int moves = 0, segments = 0, closes = 0;
    void move_to(double, double) override { ++moves; }
    void line_to(double, double) override { ++segments; }
    void quad_to(double, double, double, double) override { ++segments; }
    void cubic_to(double, double, double, double, double, double) override { ++segments; }
    void close() override { ++closes; }
  } count;
  EXPECT_TRUE(font->glyph_outline(*g, count));
  EXPECT_EQ(count.moves, 2);  // the bowl and the outer contour
  EXPECT_EQ(count.closes, 2);
  EXPECT_GT(count.segments, 4);

  EXPECT_EQ(font->find_name(6), "DejaVuSans");
  EXPECT_TRUE(font->has_table(font_tag("GSUB")));
  EXPECT_FALSE(font->has_table(font_tag("CFF ")));
  EXPECT_NE(font->hb_face(), nullptr);
  EXPECT_NE(font->hb_font(), nullptr);
}

TEST(Font, IdentityIsContentAndIndex) {
  const auto path = kDejaVuDir / "DejaVuSans.ttf";
  auto a = load_font(path), b = load_font(path), other = load_font(kDejaVuDir / "DejaVuSerif.ttf");
  ASSERT_TRUE(a && b && other);
  EXPECT_FALSE(Font::ptr_eq(*a, *b));
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(hash_of(*a), hash_of(*b));
  EXPECT_EQ(std::hash<Font>()(*a), std::hash<Font>()(*b));
  EXPECT_NE(*a, *other);
  EXPECT_NE(hash_of(*a), hash_of(*other));
  Font copy = *a;
  EXPECT_TRUE(Font::ptr_eq(copy, *a));
}

TEST(Font, EngineFontSet) {
  if (!std::filesystem::exists(engine_fonts_dir() / "LinLibertine_R.otf")) GTEST_SKIP() << "run scripts/install-deps";
  FontSet set;
  EXPECT_TRUE(set.add_dir(engine_fonts_dir()).empty());
  EXPECT_GE(set.size(), 8u);
  // The Debian files say "Linux Libertine O"; the book answers to the engine's name too.
  const auto regular = set.book().select("linux libertine", {});
  ASSERT_TRUE(regular);
  EXPECT_EQ(set.book().info(*regular)->family, "Linux Libertine O");
  const auto bold_italic = set.book().select("linux libertine", {FontStyle::Italic, 700, 1000});
  ASSERT_TRUE(bold_italic);
  auto font = set.font(*bold_italic);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->has_table(font_tag("CFF ")));
  EXPECT_GT(em(font->metrics().cap_height), em(font->metrics().x_height));
  EXPECT_GT(em(font->metrics().x_height), 0.3);
  EXPECT_EQ(font->info().variant.weight, 700);
  EXPECT_EQ(font->info().variant.style, FontStyle::Italic);
  // Built once: a second request gives the same record.
  EXPECT_TRUE(Font::ptr_eq(*font, *set.font(*bold_italic)));
  EXPECT_FALSE(set.font(set.size()));

  // The exception table names the New Computer Modern faces when they are installed.
  if (auto ncm = set.book().select("new computer modern", {})) {
    EXPECT_EQ(set.book().info(*ncm)->family, "New Computer Modern");
  }
  EXPECT_TRUE(set.book().select("dejavu sans mono", {}));
}

TEST(Font, FontSetIsSafeToReadFromThreads) {
  FontSet set;
  set.add_dir(kDejaVuDir);
  ASSERT_GT(set.size(), 4u);
  std::vector<std::thread> threads;
  std::vector<std::optional<Font>> got(8);
  for (int t = 0; t < 8; ++t) {
    // The first asks load the font while others read the ones already loaded.
    threads.emplace_back([&, t] {
      for (int k = 0; k < 200; ++k) (void)set.font(static_cast<std::size_t>((t + k) % 3));
      got[t] = set.font(static_cast<std::size_t>(t % 3));
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    ASSERT_TRUE(got[t]);
    EXPECT_TRUE(Font::ptr_eq(*got[t], *got[t % 3]));
  }
}

// Font files are mapped, not read: a file replaced under the same name is mapped anew for the
// sets made after, while the fonts of a set made before keep the bytes they were made from.
// A missing or empty file is a warning, as before.
TEST(Font, FontSetFilesReplacedOnDiskAndFilesThatCannotBeUsed) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zarvo-font-map-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "face.ttf";
  std::filesystem::copy_file(kDejaVuDir / "DejaVuSans.ttf", file);
  FontSet before;
  EXPECT_TRUE(before.add_dir(dir).empty());
  const std::optional<Font> sans = before.font(0);
  ASSERT_TRUE(sans);
  const Hash128 sans_digest = hash_of(*sans);

  // Replaced (a new file under the name, as a package update does), not written over in place.
  std::filesystem::remove(file);
  std::filesystem::copy_file(kDejaVuDir / "DejaVuSansMono.ttf", file);
  FontSet after;
  EXPECT_TRUE(after.add_file(file).empty());
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.book().info(0)->family, "DejaVu Sans Mono");
  EXPECT_EQ(before.book().info(0)->family, "DejaVu Sans");
  EXPECT_EQ(hash_of(*before.font(0)), sans_digest);
  EXPECT_GT(sans->glyph_count(), 0u);

  std::filesystem::remove(file);
  { std::ofstream(dir / "empty.otf"); }
  FontSet broken;
  EXPECT_EQ(broken.add_dir(dir).size(), 1u);
  EXPECT_EQ(broken.add_file(dir / "missing.ttf").size(), 1u);
  EXPECT_EQ(broken.size(), 0u);
  std::filesystem::remove_all(dir);
}

TEST(Font, ShapePlansAreBuiltOncePerSetting) {
  auto font = load_font(kDejaVuDir / "DejaVuSans.ttf");
  ASSERT_TRUE(font);
  const std::vector<FeatureSetting> kern = {{font_tag("kern"), 1}};
  const ShapePlan a = shape_plan_cached(*font, ShapeDirection::Ltr, font_tag("Latn"), "en", kern);
  const ShapePlan b = shape_plan_cached(*font, ShapeDirection::Ltr, font_tag("Latn"), "en", kern);
  EXPECT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(font_plan_count(*font), 1u);
  const ShapePlan c = shape_plan_cached(*font, ShapeDirection::Rtl, font_tag("Arab"), "ar", {});
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(font_plan_count(*font), 2u);
}

// Text of no particular script (symbols, spaces) leaves the buffer without a script; the plan
// for "no script" must match it, or the shaper aborts the process.
TEST(Font, PlanWithoutScriptShapesSymbolText) {
  auto font = load_font(kDejaVuDir / "DejaVuSans.ttf");
  ASSERT_TRUE(font);
  hb_buffer_t* buf = hb_buffer_create();
  const std::string text = "\u2550\u2550 \u2726";
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  hb_buffer_set_language(buf, hb_language_from_string("en", 2));
  hb_buffer_guess_segment_properties(buf);
  const std::uint32_t script = hb_script_to_iso15924_tag(hb_buffer_get_script(buf));
  const ShapePlan plan = shape_plan_cached(*font, ShapeDirection::Ltr, script, "en", {});
  ASSERT_TRUE(plan);
  EXPECT_TRUE(hb_shape_plan_execute(plan.get(), font->hb_font(), buf, nullptr, 0));
  EXPECT_EQ(hb_buffer_get_length(buf), 4u);
  hb_buffer_destroy(buf);
}

// ---- damaged files ---------------------------------------------------------------------------

std::uint32_t be32(const std::string& d, std::size_t at) {
  return (std::uint32_t(std::uint8_t(d[at])) << 24) | (std::uint32_t(std::uint8_t(d[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(d[at + 2])) << 8) | std::uint8_t(d[at + 3]);
}
void put32(std::string& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
// The position of a table's directory record in a single-face file.
std::size_t table_record(const std::string& d, const char (&tag)[5]) {
  const std::size_t count = (std::uint8_t(d[4]) << 8) | std::uint8_t(d[5]);
  for (std::size_t i = 0; i < count; ++i) {
    if (be32(d, 12 + 16 * i) == font_tag(tag)) return 12 + 16 * i;
  }
  return 0;
}

TEST(Font, DamagedFilesGiveErrors) {
  const auto original = read_bytes(kDejaVuDir / "DejaVuSans.ttf");
  ASSERT_TRUE(original);
  struct Case {
    const char* what;
    std::string data;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", "", "not an OpenType font (file too short)"});
  cases.push_back({"not a font", std::string(100, 'x'), "not an OpenType font"});
  cases.push_back({"truncated", original->substr(0, 5000), ""});
  {
    std::string d = *original;
    put32(d, table_record(d, "cmap") + 8, static_cast<std::uint32_t>(d.size() + 10));
    cases.push_back({"cmap past the end", d, "the cmap table lies outside the file"});
  }
  {
    std::string d = *original;
    const std::size_t cmap = be32(d, table_record(d, "cmap") + 8);
    put32(d, cmap + 4 + 4, 0x7FFFFFF0);  // the first subtable's offset
    cases.push_back({"cmap subtable past the end", d, "malformed cmap table"});
  }
  {
    std::string d = *original;
    const std::size_t head = be32(d, table_record(d, "head") + 8);
    d[head + 18] = 0;
    d[head + 19] = 0;
    cases.push_back({"zero units per em", d, "the face's units per em are out of range"});
  }
  {
    std::string d = *original;
    put32(d, table_record(d, "name") + 12, 0);  // an empty name table
    cases.push_back({"no family name", d, "the face has no family name"});
  }
  cases.push_back({"short collection header", std::string("ttcf\0\0\0\3", 8), ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto font = font_load(Bytes::copy_of(c.data), 0);
    ASSERT_FALSE(font);
    if (*c.error) {
      EXPECT_EQ(font.error(), c.error);
    }
  }
  // Every prefix size gives an error or a font, never a crash.
  for (std::size_t n = 0; n < original->size(); n += 997) (void)font_new(Bytes::copy_of(original->substr(0, n)), 0);
}

TEST(Font, CollectionFaces) {
  const auto sans = read_bytes(kDejaVuDir / "DejaVuSans.ttf");
  ASSERT_TRUE(sans);
  // A collection of three faces whose middle one is not a font: faces 0 and 2 are usable.
  // Each face's offset table is a copy of the single file's, its table offsets moved along.
  const std::size_t tables = (std::uint8_t((*sans)[4]) << 8) | std::uint8_t((*sans)[5]);
  const std::size_t dir_size = 12 + 16 * tables;
  std::string ttc = "ttcf";
  ttc += std::string("\0\1\0\0\0\0\0\3", 8);
  const std::size_t header = 12 + 4 * 3;
  const std::size_t body = header + 2 * dir_size + 16;
  ttc.resize(header);
  put32(ttc, 12, static_cast<std::uint32_t>(header));
  put32(ttc, 16, static_cast<std::uint32_t>(header + dir_size));
  put32(ttc, 20, static_cast<std::uint32_t>(header + dir_size + 16));
  for (int face = 0; face < 2; ++face) {
    std::string dir = sans->substr(0, dir_size);
    for (std::size_t i = 0; i < tables; ++i) {
      put32(dir, 12 + 16 * i + 8, static_cast<std::uint32_t>(be32(dir, 12 + 16 * i + 8) + body));
    }
    ttc += dir;
    if (face == 0) ttc += std::string(16, 'z');
  }
  ttc.resize(body);
  ttc += *sans;
  EXPECT_EQ(font_face_count(ttc), 3u);
  const auto faces = font_collection_faces(Bytes::copy_of(ttc));
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].index(), 0u);
  EXPECT_EQ(faces[1].index(), 2u);
  EXPECT_NE(faces[0], faces[1]);
  EXPECT_EQ(faces[0].info().family, "DejaVu Sans");

  EXPECT_EQ(font_face_count(std::string_view("ttcf\0\0\0\0\0\0\0", 11)), 1u);
}

}  // namespace
}  // namespace zarvo
