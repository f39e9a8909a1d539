// Fonts whose tables were damaged by flipped bits: a document set in them compiles to a file
// that draws no glyph its embedded font programs lack. Every glyph id of every text operator is
// read back with qpdf and checked against the glyph count of the program embedded for its
// font; a damaged MATH table is warned of at the equations that meet it. A text font whose
// glyph tables disagree is left out with a warning naming it (the text falls back), and one
// whose composite glyphs loop is embedded with the loops broken.

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "zarvo/driver/compile.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/pdf/pdf.h"
#include "zarvo/text/font.h"
#include "zarvo/text/font_set.h"

namespace zarvo {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t be(std::string_view d, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | (at + i < d.size() ? static_cast<std::uint8_t>(d[at + i]) : 0);
  return v;
}

struct TableRange {
  std::size_t offset = 0, length = 0;
};

// The tables of a single-face font file by tag.
std::map<std::string, TableRange> table_directory(std::string_view font) {
  std::map<std::string, TableRange> tables;
  const std::uint32_t count = be(font, 4, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 12 + i * 16;
    tables[std::string(font.substr(at, 4))] = {be(font, at + 8, 4), be(font, at + 12, 4)};
  }
  return tables;
}

struct Flip {
  std::size_t byte = 0;
  int bit = 0;
  std::string table;
};

// `count` places drawn with the seed over the bytes of the named tables together (so each table
// gets places in proportion to its size).
std::vector<Flip> flip_places(const std::string& font, const std::vector<std::string>& tags, std::size_t count,
                              std::uint64_t seed) {
  const auto tables = table_directory(font);
  std::vector<std::pair<std::string, TableRange>> chosen;
  std::size_t total = 0;
  for (const std::string& tag : tags) {
    const auto it = tables.find(tag);
    if (it == tables.end()) continue;
    chosen.emplace_back(tag, it->second);
    total += it->second.length;
  }
  std::mt19937_64 random(seed);
  std::vector<Flip> flips;
  for (std::size_t i = 0; i < count && total > 0; ++i) {
    std::size_t at = std::uniform_int_distribution<std::size_t>(0, total - 1)(random);
    const int bit = std::uniform_int_distribution<int>(0, 7)(random);
    for (const auto& [tag, range] : chosen) {
      if (at < range.length) {
        flips.push_back({range.offset + at, bit, tag});
        break;
      }
      at -= range.length;
    }
  }
  return flips;
}

// ---- reading the file back -----------------------------------------------------------------

// The glyphs of a bare CFF program (its CharStrings index), and whether it is CID-keyed (its
// codes are then CIDs, not glyph ids).
struct CffGlyphs {
  std::uint32_t count = 0;
  bool cid_keyed = false;
};

// The end of the CFF index at `at`.
std::size_t skip_index(std::string_view d, std::size_t at) {
  const std::uint32_t count = be(d, at, 2);
  if (count == 0) return at + 2;
  const int off_size = static_cast<int>(be(d, at + 2, 1));
  const std::size_t offsets = at + 3;
  return offsets + (count + 1) * off_size - 1 + be(d, offsets + count * off_size, off_size);
}

std::optional<CffGlyphs> cff_glyphs(std::string_view d) {
  const std::size_t names = be(d, 2, 1);
  const std::size_t top = skip_index(d, names);
  // The first Top DICT of the Top DICT index.
  const std::uint32_t count = be(d, top, 2);
  if (count == 0) return std::nullopt;
  const int off_size = static_cast<int>(be(d, top + 2, 1));
  const std::size_t data = top + 3 + (count + 1) * off_size - 1;
  std::size_t at = data + be(d, top + 3, off_size);
  const std::size_t end = data + be(d, top + 3 + off_size, off_size);
  CffGlyphs out;
  std::optional<std::uint32_t> charstrings;
  std::int64_t operand = 0;
  while (at < end && at < d.size()) {
    const std::uint32_t b = be(d, at, 1);
    if (b <= 21) {
      if (b == 12) {
        if (be(d, at + 1, 1) == 30) out.cid_keyed = true;
        at += 2;
      } else {
        if (b == 17) charstrings = static_cast<std::uint32_t>(operand);
        at += 1;
      }
    } else if (b == 28) {
      operand = static_cast<std::int16_t>(be(d, at + 1, 2));
      at += 3;
    } else if (b == 29) {
      operand = static_cast<std::int32_t>(be(d, at + 1, 4));
      at += 5;
    } else if (b == 30) {
      ++at;
      while (at < end && (be(d, at, 1) & 0x0F) != 0x0F && (be(d, at, 1) >> 4) != 0x0F) ++at;
      ++at;
    } else if (b >= 32 && b <= 246) {
      operand = static_cast<std::int64_t>(b) - 139;
      at += 1;
    } else if (b >= 247 && b <= 250) {
      operand = (static_cast<std::int64_t>(b) - 247) * 256 + be(d, at + 1, 1) + 108;
      at += 2;
    } else if (b >= 251 && b <= 254) {
      operand = -(static_cast<std::int64_t>(b) - 251) * 256 - be(d, at + 1, 1) - 108;
      at += 2;
    } else {
      return std::nullopt;
    }
  }
  if (!charstrings) return std::nullopt;
  out.count = be(d, *charstrings, 2);
  return out;
}

// The glyph count of an OpenType file (its maxp table).
std::uint32_t sfnt_glyph_count(std::string_view d) {
  const auto tables = table_directory(d);
  const auto maxp = tables.find("maxp");
  return maxp == tables.end() ? 0 : be(d, maxp->second.offset + 4, 2);
}

// What the font resource `font` embeds: its glyph count, and whether its codes are glyph ids.
struct EmbeddedProgram {
  std::uint32_t glyph_count = 0;
  bool codes_are_glyphs = true;
};

std::string stream_bytes(QPDFObjectHandle stream) {
  const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

EmbeddedProgram embedded_program(QPDFObjectHandle font) {
  QPDFObjectHandle descriptor = font.getKey("/DescendantFonts").getArrayItem(0).getKey("/FontDescriptor");
  EmbeddedProgram out;
  if (QPDFObjectHandle tt = descriptor.getKey("/FontFile2"); tt.isStream()) {
    out.glyph_count = sfnt_glyph_count(stream_bytes(tt));
  } else if (QPDFObjectHandle cff = descriptor.getKey("/FontFile3"); cff.isStream()) {
    const std::string bytes = stream_bytes(cff);
    if (cff.getDict().getKey("/Subtype").isNameAndEquals("/CIDFontType0C")) {
      if (const auto glyphs = cff_glyphs(bytes)) {
        out.glyph_count = glyphs->count;
        out.codes_are_glyphs = !glyphs->cid_keyed;
      }
    } else {
      out.glyph_count = sfnt_glyph_count(bytes);
    }
  }
  return out;
}

// Walks a content stream's text operators and checks the codes they show.
class GlyphCheck : public QPDFObjectHandle::ParserCallbacks {
 public:
  GlyphCheck(QPDFObjectHandle fonts, std::vector<std::string>& problems, std::size_t& drawn)
      : fonts_(fonts), problems_(problems), drawn_(drawn) {}

  void handleObject(QPDFObjectHandle object) override {
    if (!object.isOperator()) {
      operands_.push_back(object);
      return;
    }
    const std::string op = object.getOperatorValue();
    if (op == "Tf" && !operands_.empty() && operands_[0].isName()) {
      font_ = &program_of(operands_[0].getName());
    } else if (op == "Tj" || op == "'" || op == "\"") {
      if (!operands_.empty()) show(operands_.back());
    } else if (op == "TJ" && !operands_.empty() && operands_[0].isArray()) {
      for (QPDFObjectHandle item : operands_[0].aitems()) show(item);
    }
    operands_.clear();
  }
  void handleEOF() override {}

 private:
  const EmbeddedProgram& program_of(const std::string& name) {
    auto it = programs_.find(name);
    if (it == programs_.end()) it = programs_.emplace(name, embedded_program(fonts_.getKey(name))).first;
    return it->second;
  }
  void show(QPDFObjectHandle text) {
    if (!text.isString() || !font_ || !font_->codes_are_glyphs) return;
    const std::string codes = text.getStringValue();
    for (std::size_t i = 0; i + 1 < codes.size(); i += 2) {
      const std::uint32_t glyph = be(codes, i, 2);
      ++drawn_;
      if (glyph >= font_->glyph_count)
        problems_.push_back("glyph " + std::to_string(glyph) + " of " + std::to_string(font_->glyph_count));
    }
  }

  QPDFObjectHandle fonts_;
  std::vector<std::string>& problems_;
  std::size_t& drawn_;
  std::vector<QPDFObjectHandle> operands_;
  std::map<std::string, EmbeddedProgram> programs_;
  const EmbeddedProgram* font_ = nullptr;
};

struct FileCheck {
  std::vector<std::string> problems;  // glyphs past their program's count, repairs qpdf made
  std::size_t drawn = 0;
  std::map<std::string, std::string> truetype;  // embedded TrueType programs by base font name
};

FileCheck check_file(const std::string& pdf) {
  FileCheck out;
  QPDF document;
  document.setSuppressWarnings(true);
  try {
    document.processMemoryFile("damaged.pdf", pdf.data(), pdf.size());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
      QPDFObjectHandle fonts = page.getAttribute("/Resources", false).getKey("/Font");
      GlyphCheck check(fonts, out.problems, out.drawn);
      page.parseContents(&check);
      for (auto& [name, font] : fonts.ditems()) {
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        if (!descendants.isArray()) continue;
        QPDFObjectHandle tt = descendants.getArrayItem(0).getKey("/FontDescriptor").getKey("/FontFile2");
        if (tt.isStream()) out.truetype[font.getKey("/BaseFont").getName()] = stream_bytes(tt);
      }
    }
  } catch (const std::exception& e) {
    out.problems.push_back(std::string("does not load: ") + e.what());
  }
  for (const QPDFExc& w : document.getWarnings()) out.problems.push_back(std::string("repaired: ") + w.what());
  return out;
}

// The glyphs the components of a TrueType glyph name (none for a simple or an empty glyph).
std::vector<std::uint32_t> components_of(std::string_view font, std::uint32_t glyph) {
  const auto tables = table_directory(font);
  const bool long_loca = be(font, tables.at("head").offset + 50, 2) == 1;
  const std::size_t loca = tables.at("loca").offset;
  const std::size_t at = tables.at("glyf").offset +
                         (long_loca ? be(font, loca + glyph * 4, 4) : be(font, loca + glyph * 2, 2) * 2);
  std::vector<std::uint32_t> out;
  if (static_cast<std::int16_t>(be(font, at, 2)) >= 0) return out;
  for (std::size_t c = at + 10;;) {
    const std::uint32_t flags = be(font, c, 2);
    out.push_back(be(font, c + 2, 2));
    c += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
    if (!(flags & 0x20)) return out;
  }
}

// ---- compiling with a font -----------------------------------------------------------------

std::filesystem::path engine_font(const char* name) {
  return std::filesystem::path(FOLIVRA_TEST_SOURCE_DIR) / "resources" / "engine-fonts" / name;
}
constexpr const char* kTextFont = "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf";

struct Outcome {
  std::optional<std::string> error;  // the first error of the compile or the export
  std::vector<std::string> warnings;
  std::vector<std::string> detached;  // the warnings without a place
  std::string pdf;
};

// The document compiled in a world of the given font and the text face (for fallback).
Outcome compile_with(const std::string& font, const std::string& source) {
  auto fonts = std::make_shared<FontSet>();
  (void)fonts->add_data(Bytes::copy_of(font), "the font under test");
  (void)fonts->add_file(kTextFont);
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of(source));
  world.set_fonts(fonts);
  Tracer tracer;
  Outcome out;
  auto document = compile(world, tracer, {});
  for (const Diagnostic& w : tracer.warnings()) {
    out.warnings.emplace_back(w.message.view());
    if (w.span.is_detached()) out.detached.emplace_back(w.message.view());
  }
  if (!document) {
    out.error = std::string(document.error().front().message.view());
    return out;
  }
  auto pdf = pdf_export(document->paged, *document->introspector);
  if (!pdf) {
    out.error = std::string(pdf.error().front().message.view());
    return out;
  }
  out.pdf = std::move(pdf->bytes);
  return out;
}

constexpr const char* kFormulas = R"(#set page(width: 16cm, height: auto, margin: 1cm)
Formulas set in the font under test.
$ a/b + 1/(x + 1) + sqrt(x) + root(3, x^2 + 1) + x_i^2 + e^(-x^2) + sum_(i=0)^n a_i + integral_0^oo f(x) dif x $
$ lr(( a/b ), size: #400%) quad lr([ x ], size: #1000%) quad lr(\{ 1/2 \}, size: #300%) quad lr(| y |, size: #700%) $
$ mat(1, 2, 3; 4, 5, 6; 7, 8, 9) quad vec(a, b/c, d) quad cases(x & "if" x >= 0, -x & "otherwise") $
$ hat(x) + tilde(a + b + c) + arrow(P Q R) + overline(x y) + dot(x) + accent(A B, macron, size: #200%) $
$ overbrace(a + b + c + d, "four") quad underbrace(x + y + z, "three") quad overbracket(1 + 2 + 3, n) $
$ binom(n, k) + binom(n + 1, k - 1) + product_(j=1)^m b_j + x^(y^z) + lim_(n -> oo) 1/n $
)";

constexpr const char* kParagraph = R"(#set page(width: 12cm, height: auto, margin: 1cm)
#set text(font: "DejaVu Serif")
The office staff offered fluffy waffles and affable fjord tours. AVATAR, WAVE, Tom, Yves,
To, Ta, LT, AV, VA, "quoted" text, efficient affluent ruffians shuffled off, fi fl ff ffi ffl.
)";

struct Summary {
  std::size_t copies = 0, compiled = 0, warned = 0, silent = 0, refused = 0, drawn = 0;
  // Per table of a copy's first flip: copies, and those of them that warned.
  std::map<std::string, std::pair<std::size_t, std::size_t>> by_table;
};

// How a font is damaged: `places` seeded places in the tables, `per_copy` of them flipped in
// each copy.
struct Damage {
  std::vector<std::string> tables;
  std::size_t places = 200;
  std::size_t per_copy = 1;
  std::uint64_t seed = 20261217;
};

// Damaged copies of the font compiled with the source; every file must draw only glyphs its
// programs have.
Summary run_damaged_copies(const std::string& font, const Damage& damage, const char* source, const char* warning) {
  const std::vector<Flip> flips = flip_places(font, damage.tables, damage.places, damage.seed);
  EXPECT_EQ(flips.size(), damage.places);
  const std::size_t per_copy = damage.per_copy;
  Summary s;
  for (std::size_t first = 0; first < flips.size(); first += per_copy) {
    std::string copy = font;
    std::string where;
    for (std::size_t i = first; i < std::min(flips.size(), first + per_copy); ++i) {
      copy[flips[i].byte] = static_cast<char>(copy[flips[i].byte] ^ (1 << flips[i].bit));
      where += flips[i].table + "@" + std::to_string(flips[i].byte) + "." + std::to_string(flips[i].bit) + " ";
    }
    SCOPED_TRACE(where);
    ++s.copies;
    const Outcome out = compile_with(copy, source);
    const auto warned = std::count(out.warnings.begin(), out.warnings.end(), warning);
    // Said at each equation that meets the damage, never without a place.
    EXPECT_EQ(std::count(out.detached.begin(), out.detached.end(), warning), 0);
    if (out.error) {
      // A table damaged past use (no MATH table left, say) is an error with its message, never
      // an internal fault and never a broken file.
      EXPECT_EQ(out.error->find("internal error"), std::string::npos) << *out.error;
      ++s.refused;
      continue;
    }
    ++s.compiled;
    (warned ? s.warned : s.silent) += 1;
    auto& [in_table, warned_in_table] = s.by_table[flips[first].table];
    ++in_table;
    warned_in_table += warned ? 1 : 0;
    const FileCheck check = check_file(out.pdf);
    s.drawn += check.drawn;
    for (const std::string& p : check.problems) ADD_FAILURE() << p;
  }
  return s;
}

std::ostream& operator<<(std::ostream& o, const Summary& s) {
  o << s.copies << " copies: " << s.compiled << " compiled (" << s.warned << " with the warning, " << s.silent
    << " without), " << s.refused << " refused with an error; " << s.drawn << " glyphs drawn;";
  for (const auto& [table, counts] : s.by_table) o << " " << table << " " << counts.second << "/" << counts.first;
  return o;
}

TEST(DamagedFonts, MathFontDrawsOnlyGlyphsItHas) {
  const std::string font = read_file(engine_font("NewCMMath-Regular.otf"));
  if (font.empty()) GTEST_SKIP() << "engine fonts not laid out (scripts/install-deps)";
  const char* warning = "font New Computer Modern Math has a damaged MATH table; some math glyphs are left out";

  // The sound font: a file whose glyphs all check, and no warning.
  const Outcome clean = compile_with(font, kFormulas);
  ASSERT_FALSE(clean.error) << *clean.error;
  EXPECT_TRUE(clean.warnings.empty()) << clean.warnings.front();
  const FileCheck sound = check_file(clean.pdf);
  EXPECT_TRUE(sound.problems.empty()) << sound.problems.front();
  EXPECT_GT(sound.drawn, 100u) << "the check saw the formulas' glyphs";

  // 200 places, one flipped in each copy: what each single flip does.
  const Summary single = run_damaged_copies(font, {{"MATH", "GSUB", "GPOS", "cmap"}}, kFormulas, warning);
  std::cout << "math font, one flip a copy: " << single << "\n";
  EXPECT_GT(single.warned, 0u) << "some flips name glyphs past the count";
  EXPECT_GT(single.compiled, single.copies / 2);
  // Copies with 200 flips each in the tables that the formulas' glyphs come through (a damaged
  // character map mostly makes the font unusable, which the single flips above show): the
  // formulas then do reach the damaged entries.
  const Summary heavy = run_damaged_copies(font, {{"MATH", "GSUB", "GPOS"}, 4000, 200, 78}, kFormulas, warning);
  std::cout << "math font, 200 flips a copy: " << heavy << "\n";
  EXPECT_EQ(heavy.warned, heavy.copies);
}

TEST(DamagedFonts, TextFontDrawsOnlyGlyphsItHas) {
  const std::string font = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  if (font.empty()) GTEST_SKIP() << "DejaVu fonts not installed";
  const Outcome clean = compile_with(font, kParagraph);
  ASSERT_FALSE(clean.error) << *clean.error;
  EXPECT_TRUE(clean.warnings.empty()) << clean.warnings.front();
  const FileCheck sound = check_file(clean.pdf);
  EXPECT_TRUE(sound.problems.empty()) << sound.problems.front();
  EXPECT_GT(sound.drawn, 100u);

  const Summary single = run_damaged_copies(font, {{"cmap", "GSUB", "kern"}}, kParagraph, "");
  std::cout << "text font, one flip a copy: " << single << "\n";
  EXPECT_EQ(single.refused, 0u);
  const Summary heavy = run_damaged_copies(font, {{"GSUB", "kern"}, 4000, 200, 78}, kParagraph, "");
  std::cout << "text font, 200 flips a copy: " << heavy << "\n";
  EXPECT_EQ(heavy.refused, 0u);
}

constexpr const char* kAccented = R"(#set page(width: 12cm, height: auto, margin: 1cm)
#set text(font: "DejaVu Serif")
The office staff offered fluffy waffles and affable fjord tours: café, voilà, très, crème brûlée,
déjà vu, à la carte, père et mère, AVATAR, WAVE, Tom, Yves, fi fl ff ffi ffl.
)";

// Copies of a text font whose glyph tables disagree, or whose composite glyphs loop: the first
// are left out with a warning that names the font (the text falls back to another font), the
// others are embedded with every loop broken; every file draws its text.
TEST(DamagedFonts, TextFontWithDisagreeingGlyphTables) {
  const std::string font = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  if (font.empty()) GTEST_SKIP() << "DejaVu fonts not installed";
  const auto tables = table_directory(font);
  auto loaded = font_load(Bytes::copy_of(font), 0);
  ASSERT_TRUE(loaded) << loaded.error();
  const std::uint32_t e_acute = loaded->glyph_of(U'\u00E9').value_or(0);
  const std::uint32_t a_grave = loaded->glyph_of(U'\u00E0').value_or(0);
  const std::uint32_t e_grave = loaded->glyph_of(U'\u00E8').value_or(0);
  for (const std::uint32_t g : {e_acute, a_grave, e_grave})
    ASSERT_FALSE(components_of(font, g).empty()) << "glyph " << g << " is a composite";
  const bool long_loca = be(font, tables.at("head").offset + 50, 2) == 1;

  auto put = [](std::string& f, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) f[at + i] = static_cast<char>(value & 0xFF);
  };
  // Points the first component of a composite glyph at another glyph.
  auto refer = [&](std::string& f, std::uint32_t glyph, std::uint32_t to) {
    const std::size_t loca = tables.at("loca").offset;
    const std::size_t at = tables.at("glyf").offset +
                           (long_loca ? be(f, loca + glyph * 4, 4) : be(f, loca + glyph * 2, 2) * 2);
    put(f, at + 12, to, 2);
  };
  struct Shape {
    const char* name;
    std::function<void(std::string&)> damage;
    bool left_out;
    std::vector<std::uint32_t> loop;  // the glyphs whose components must no longer loop
  };
  const std::vector<Shape> shapes = {
      {"more horizontal metrics than hmtx holds",
       [&](std::string& f) { put(f, tables.at("hhea").offset + 34, 0xFFFF, 2); }, true, {}},
      {"a glyph location past the glyph data",
       [&](std::string& f) {
         const std::size_t at = tables.at("loca").offset + (e_acute + 1) * (long_loca ? 4 : 2);
         put(f, at, long_loca ? 0x7FFFFFF0 : 0xFFF0, long_loca ? 4 : 2);
       },
       true, {}},
      {"a composite glyph that refers to itself", [&](std::string& f) { refer(f, e_acute, e_acute); }, false,
       {e_acute}},
      {"composite glyphs that refer to each other",
       [&](std::string& f) {
         refer(f, a_grave, e_grave);
         refer(f, e_grave, a_grave);
       },
       false, {a_grave, e_grave}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::string copy = font;
    shape.damage(copy);
    const Outcome out = compile_with(copy, kAccented);
    ASSERT_FALSE(out.error) << *out.error;
    const FileCheck check = check_file(out.pdf);
    for (const std::string& p : check.problems) ADD_FAILURE() << p;
    EXPECT_GT(check.drawn, 100u) << "the text is drawn";
    const auto dejavu = std::find_if(check.truetype.begin(), check.truetype.end(),
                                     [](const auto& f) { return f.first.find("DejaVuSerif") != std::string::npos; });
    if (shape.left_out) {
      EXPECT_EQ(out.warnings.size(), 1u);
      if (out.warnings.empty()) continue;
      EXPECT_EQ(out.warnings.front().rfind("font file \"the font under test\" is left out: ", 0), 0u)
          << out.warnings.front();
      EXPECT_EQ(dejavu, check.truetype.end()) << "the damaged font is not embedded";
      continue;
    }
    EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
    ASSERT_NE(dejavu, check.truetype.end()) << "the mended font is embedded";
    for (const std::uint32_t g : shape.loop) {
      // The glyphs the components lead to, a few levels deep: a loop leads back to the glyph.
      std::vector<std::uint32_t> reached = components_of(dejavu->second, g);
      for (std::size_t i = 0; i < reached.size() && i < 64; ++i) {
        EXPECT_NE(reached[i], g) << "glyph " << g << " still loops";
        if (reached[i] == g) break;
        for (const std::uint32_t part : components_of(dejavu->second, reached[i])) reached.push_back(part);
      }
    }
  }
}

}  // namespace
}  // namespace zarvo
