// Font embedding: each font becomes a Type 0 font with one CID font, a descriptor, a subset of
// its program (glyph ids kept) and a ToUnicode map.

#include "font.h"

#include <hb-subset.h>
#include <hb.h>

#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

#include "cff_charset.h"
#include "work_pool.h"
#include "zarvo/utils/utf8.h"

namespace zarvo::pdf {

namespace {

// Writes the five objects that embed each font and prepares what goes into them. write_fonts first
// starts one subsetting job per font on the pool, then writes the dictionaries font by font and
// waits for a font's program only when its stream is due. Subset programs are shared between
// exports through a locked process-wide cache. Content codes, widths and the ToUnicode map all go
// through glyph_cid, so they must keep agreeing on it. Table values are read big-endian, and a
// read past a table's end gives 0.
std::uint16_t be16(std::string_view t, std::size_t at) {
  if (at + 2 > t.size()) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(t[at]) << 8 | static_cast<unsigned char>(t[at + 1]));
}
// The cast brings back the sign: 0xFFF4 reads as -12.
std::int16_t bei16(std::string_view t, std::size_t at) { return static_cast<std::int16_t>(be16(t, at)); }
std::uint32_t be32(std::string_view t, std::size_t at) {
  return static_cast<std::uint32_t>(be16(t, at)) << 16 | be16(t, at + 2);
}

// Table tags are four bytes long, hence the space that fills up the first.
constexpr std::uint32_t kCff = font_tag("CFF ");
constexpr std::uint32_t kCff2 = font_tag("CFF2");

// ---- subsetting (memoised on the font and the glyph list) ----------------------------------

// A font program as embedded: compressed, and the glyph count of its own tables (its glyphs
// keep their ids, so a glyph shown must lie below it).
struct SubsetProgram {
  std::string compressed;
  std::uint32_t glyph_count = 0;
};

// The mutex guards both the entries and the byte count. Entries are shared pointers, so emptying
// the table leaves programs that an export still holds alive.
struct SubsetCache {
  std::shared_mutex mutex;
  std::unordered_map<Hash128, std::shared_ptr<const SubsetProgram>, Hash128Hasher> entries;
  std::size_t bytes = 0;
};
// Counts compressed bytes. When a new program would pass the budget, the whole table is emptied
// first and the program is then stored, even if it is larger than the budget by itself.
constexpr std::size_t kSubsetCacheBudget = 64u << 20;

// The program comes from one of three places: the bare `CFF ` table if the face has one, else the
// whole subset file, else, when subsetting failed, the font's original file. A failed subset
// therefore makes the PDF larger but does not stop the export.
SubsetProgram subset_program(const Font& font, const std::vector<std::uint16_t>& ids) {
  std::string program;
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  hb_face_t* subset = nullptr;
  if (input) {
    // This set, like `drop` below, belongs to the input and goes with it, so neither is destroyed
    // here.
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    for (std::uint16_t id : ids) hb_set_add(glyphs, id);
    // The content, the widths and the ToUnicode map all use the font's own glyph ids. Layout
    // tables are of no use to a PDF reader.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                         HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "DSIG", "vhea", "vmtx"}) {
      hb_set_add(drop, hb_tag_from_string(tag, 4));
    }
    subset = hb_subset_or_fail(font.hb_face(), input);
    hb_subset_input_destroy(input);
  }
  // After a failure the extra reference on the font's own face lets hb_face_destroy below serve
  // both cases without releasing the font's reference.
  hb_face_t* face = subset ? subset : hb_face_reference(font.hb_face());
  // Taken from the face that is really embedded, since write_fonts checks its glyph ids against
  // this count.
  const std::uint32_t glyph_count = hb_face_get_glyph_count(face);
  // A missing table comes back as an empty blob, so a length of 0 is what sends TrueType and CFF2
  // fonts to the branches below.
  hb_blob_t* cff = hb_face_reference_table(face, kCff);
  unsigned len = 0;
  const char* data = hb_blob_get_data(cff, &len);
  if (len > 0) {
    program.assign(data, len);
  } else if (subset) {
    hb_blob_t* whole = hb_face_reference_blob(subset);
    data = hb_blob_get_data(whole, &len);
    program.assign(data, len);
    hb_blob_destroy(whole);
  } else {
    program = std::string(font.data().view());
  }
  // `data` may point into this blob, so it is released only after the bytes have been copied.
  hb_blob_destroy(cff);
  hb_face_destroy(face);
  return SubsetProgram{deflate_zlib(program), glyph_count};
}

SubsetCache& subset_cache() {
  static SubsetCache cache;
  return cache;
}

// The key covers the font and its glyph ids in order, so the same font with one glyph more is
// another entry. The lookup's shared lock ends before the subsetting starts; the slow work holds
// up no other thread, though two threads may then subset the same font at once.
std::shared_ptr<const SubsetProgram> subset_font(const Font& font, const std::vector<std::uint16_t>& ids) {
  SubsetCache& cache = subset_cache();
  Hasher h;
  font.hash_into(h);
  h.write_size(ids.size());
  for (std::uint16_t id : ids) h.write_u16(id);
  const Hash128 key = h.finish();
  {
    std::shared_lock lock(cache.mutex);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
  }
  auto result = std::make_shared<const SubsetProgram>(subset_program(font, ids));
  std::unique_lock lock(cache.mutex);
  if (cache.bytes + result->compressed.size() > kSubsetCacheBudget) {
    cache.entries.clear();
    cache.bytes = 0;
  }
  cache.bytes += result->compressed.size();
  cache.entries.emplace(key, result);
  return result;
}

// ---- names and tags ------------------------------------------------------------------------

// Six capital letters from the glyph set and the font itself: two fonts of one name with one
// glyph set still get different tags.
std::string subset_tag(const Font& font, const GlyphSet& glyphs) {
  Hasher h;
  font.hash_into(h);
  h.write_size(glyphs.size());
  for (const auto& [id, text] : glyphs) {
    h.write_u16(id);
    h.write_str(text);
  }
  const Hash128 r = h.finish_raw();
  // The hash is read as one 128-bit number, whose six lowest base-26 digits become the letters,
  // lowest first: 27 would give "BBAAAA".
  unsigned __int128 v = (static_cast<unsigned __int128>(r.hi) << 64) | r.lo;
  std::string tag(6, 'A');
  for (int k = 0; k < 6; ++k) {
    tag[k] = static_cast<char>('A' + static_cast<int>(v % 26));
    v /= 26;
  }
  return tag;
}

// PostScript names are printable ASCII without delimiters; anything else would break the
// name object.
std::string sanitize_ps_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F && c != '[' && c != ']' && c != '(' && c != ')' && c != '{' && c != '}' && c != '<' &&
        c != '>' && c != '/' && c != '%') {
      out += c;
    }
  }
  // A name with nothing left still needs some text, as BaseFont and FontName are built from it.
  // "My Font(1)" comes out as "MyFont1".
  return out.empty() ? "unknown" : out;
}

// ---- ToUnicode ----------------------------------------------------------------------------

bool is_private_use(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

// The document's own text stays with each glyph (a ligature reads as its letters, a space as
// the space it was typed as); only glyphs without text take a character from the font.
void fill_text_gaps(const Font& font, GlyphSet& glyphs) {
  bool gaps = false;
  for (const auto& [id, text] : glyphs) gaps = gaps || text.empty();
  // Collecting every character of the font is the costly part, so it is skipped when each glyph
  // has text already.
  if (!gaps) return;
  hb_set_t* unicodes = hb_set_create();
  hb_face_collect_unicodes(font.hb_face(), unicodes);
  hb_codepoint_t cp = HB_SET_VALUE_INVALID;
  // Starting from the invalid value yields the smallest code point first, and a glyph once filled
  // is no longer empty, so the lowest wins: a glyph shared by U+0020 and U+00A0 gets the plain
  // space.
  while (hb_set_next(unicodes, &cp)) {
    // Surrogates are not characters by themselves, and private-use ones mean nothing outside the
    // font. A glyph with no other character stays empty and is left out of the map.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || is_private_use(cp)) continue;
    hb_codepoint_t gid = 0;
    // Glyph sets are keyed by 16 bits; a larger id would be cut by the cast below and match a
    // different glyph.
    if (!hb_font_get_nominal_glyph(font.hb_font(), cp, &gid) || gid > 0xFFFF) continue;
    auto it = glyphs.find(static_cast<std::uint16_t>(gid));
    if (it != glyphs.end() && it->second.empty()) {
      std::string s;
      utf8_append(s, cp);
      it->second = s;
    }
  }
  hb_set_destroy(unicodes);
}

std::string to_unicode_cmap(const Font& font, const GlyphSet& glyphs) {
  std::string c;
  c += "%!PS-Adobe-3.0 Resource-CMap\n%%DocumentNeededResources: procset CIDInit\n%%IncludeResource: procset CIDInit\n";
  c += "%%BeginResource: CMap Custom\n%%Title: (Custom Adobe Identity 0)\n%%Version: 1\n%%EndComments\n";
  c += "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n";
  c += "/CIDSystemInfo 3 dict dup begin\n/Registry (Adobe) def\n/Ordering (Identity) def\n/Supplement 0 def\nend def\n";
  c += "/CMapName /Custom def\n/CMapVersion 1 def\n/CMapType 0 def\n";
  c += "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<std::uint16_t, const std::string*>> entries;
  for (const auto& [id, text] : glyphs) {
    if (!text.empty()) entries.emplace_back(glyph_cid(font, id), &text);
  }
  char code[8];
  // A bfchar block may hold at most 100 entries, so 250 glyphs make blocks of 100, 100 and 50.
  for (std::size_t i = 0; i < entries.size(); i += 100) {
    const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
    c += std::to_string(n) + " beginbfchar\n";
    for (std::size_t k = i; k < i + n; ++k) {
      // Four digits match the two-byte code space declared above: CID 36 becomes <0024>. With the
      // terminator that takes 7 of the 8 bytes.
      std::snprintf(code, sizeof code, "<%04X>", entries[k].first);
      c += code;
      c += " <";
      write_utf16be_hex(c, *entries[k].second);
      c += ">\n";
    }
    c += "endbfchar\n";
  }
  c += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n%%EndResource\n%%EOF";
  return c;
}

// ---- descriptor values ---------------------------------------------------------------------

struct Descriptor {
  std::uint32_t flags = 4;
  std::array<float, 4> bbox{};
  float italic_angle = 0;
  // The value the formula in descriptor_of gives for weight 400, used when there is no OS/2 table:
  // 10 + 0.244 * 350 = 95.4.
  float stem_v = 95.4f;
};

Descriptor descriptor_of(const Font& font, std::string_view ps_name) {
  Descriptor d;
  if (auto post = font.table(font_tag("post"))) {
    // The angle is a 16.16 fixed-point number, with a signed whole part and a fraction that is
    // always added: FFF3 8000 is -13 + 0.5 = -12.5.
    const double angle = bei16(*post, 4) + be16(*post, 6) / 65536.0;
    d.italic_angle = static_cast<float>(angle);
    if (be32(*post, 12) != 0) d.flags |= 1;
  }
  if (ps_name.find("Serif") != std::string_view::npos) d.flags |= 2;
  double weight = 400;
  if (auto os2 = font.table(font_tag("OS/2"))) {
    weight = be16(*os2, 4);
    if (os2->size() >= 64 && (be16(*os2, 62) & 1)) d.flags |= 64;
  }
  // A line through the weight class, as the font tables have no stem width: weight 700 gives 10 +
  // 0.244 * 650 = 168.6.
  d.stem_v = 10.0f + 0.244f * (static_cast<float>(weight) - 50.0f);
  if (auto head = font.table(font_tag("head"))) {
    const double upem = font.units_per_em();
    for (int i = 0; i < 4; ++i) {
      // The box is four signed 16-bit values in a row from byte 36, scaled to 1000 units per em:
      // 1024 at 2048 units per em becomes 500. The finite check below keeps a zero em size from
      // putting an infinity in the file.
      const double v = bei16(*head, 36 + 2 * i) / upem * 1000.0;
      d.bbox[i] = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
    }
  }
  return d;
}

float em1000(Em e) {
  const double v = e.v.get() * 1000.0;
  return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

}  // namespace

void clear_subset_cache() {
  SubsetCache& cache = subset_cache();
  std::unique_lock lock(cache.mutex);
  cache.entries.clear();
  cache.bytes = 0;
}

// Fonts without a CID charset use the glyph id itself as the CID.
std::uint16_t glyph_cid(const Font& font, std::uint16_t glyph) {
  const CffCharset* charset = cff_cid_charset(font);
  return charset ? charset->cid(glyph) : glyph;
}

// Takes the fonts in map order, so font_refs[i] is the object of the font that pages call "F" + i.
void write_fonts(PdfContext& ctx) {
  FontResources& fonts = *ctx.fonts;
  // The programs are subset on the pool while the dictionaries are written.
  std::vector<Deferred<std::shared_ptr<const SubsetProgram>>> programs;
  programs.reserve(fonts.map.size());
  for (std::size_t i = 0; i < fonts.map.size(); ++i) {
    std::vector<std::uint16_t> ids;
    ids.reserve(fonts.glyph_sets[i].size());
    for (const auto& [g, text] : fonts.glyph_sets[i]) ids.push_back(g);
    // The job owns copies of the font and the ids, so it reads nothing of the glyph sets, whose
    // texts fill_text_gaps changes while jobs may still be running.
    programs.push_back(Deferred<std::shared_ptr<const SubsetProgram>>::spawn(
        [font = fonts.map.items()[i].font, ids = std::move(ids)] { return subset_font(font, ids); }));
  }
  for (std::size_t i = 0; i < fonts.map.size(); ++i) {
    check_writing_limits();
    const Font& font = fonts.map.items()[i].font;
    // All five numbers are taken up front because the dictionaries point ahead to objects written
    // later. If the next number is 10, the Type 0 font is 10 and its program 14.
    const Ref type0 = ctx.next_ref(), cid = ctx.next_ref(), descriptor = ctx.next_ref(), cmap = ctx.next_ref(),
              data = ctx.next_ref();
    ctx.font_refs.push_back(type0);
    GlyphSet& glyphs = fonts.glyph_sets[i];
    const bool is_cff = font.has_table(kCff) || font.has_table(kCff2);
    // A font with CFF2 outlines only cannot be reduced to a bare CFF program: it is embedded
    // as the OpenType file it is.
    const bool cff2_only = !font.has_table(kCff) && font.has_table(kCff2);
    const std::string ps_name = sanitize_ps_name(font.find_name(6).value_or("unknown"));
    // Must stay ahead of fill_text_gaps, as the tag hashes the glyph texts and would change with
    // them.
    const std::string base_font = subset_tag(font, glyphs) + "+" + ps_name;

    {
      Dict d = ctx.pdf.indirect_dict(type0);
      d.pair_name("Type", "Font").pair_name("Subtype", "Type0");
      // With CFF outlines the Type 0 font's name is that of its CID font followed by the
      // encoding's name; with TrueType outlines the two names are equal.
      d.pair_name("BaseFont", is_cff ? base_font + "-Identity-H" : base_font);
      d.pair_name("Encoding", "Identity-H");
      d.insert("DescendantFonts").array().item_ref(cid);
      d.pair_ref("ToUnicode", cmap);
      ctx.pdf.finish_dict(d);
    }

    // Widths by CID: glyph 0 first, then the glyph set.
    std::vector<float> widths;
    auto add_width = [&](std::uint16_t g) {
      const double w = font.x_advance_units(g) / font.units_per_em() * 1000.0;
      const std::uint16_t c = glyph_cid(font, g);
      // CIDs need not come in order, so the list grows as needed: CID 5 on a list of 3 makes it 6
      // long, with zeros for CIDs not seen.
      if (widths.size() < static_cast<std::size_t>(c) + 1) widths.resize(static_cast<std::size_t>(c) + 1, 0.0f);
      widths[c] = std::isfinite(w) ? static_cast<float>(w) : 0.0f;
    };
    add_width(0);
    for (const auto& [g, text] : glyphs) add_width(g);
    {
      Dict d = ctx.pdf.indirect_dict(cid);
      d.pair_name("Type", "Font").pair_name("Subtype", is_cff ? "CIDFontType0" : "CIDFontType2");
      d.pair_name("BaseFont", base_font);
      {
        Dict info = d.insert("CIDSystemInfo").dict();
        info.insert("Registry").string("Adobe");
        info.insert("Ordering").string("Identity");
        info.pair_i32("Supplement", 0);
      }
      d.pair_ref("FontDescriptor", descriptor);
      // With a default width of 0, the array below can leave out CIDs whose width is 0.
      d.pair_i32("DW", 0);
      // Holds because the subset keeps the font's glyph ids; CID fonts with CFF outlines take no
      // such entry.
      if (!is_cff) d.pair_name("CIDToGIDMap", "Identity");
      Array w = d.insert("W").array();
      // Equal neighbours become one range of first CID, last CID and width: 500, 500, 0, 600 is
      // written as 0 1 500 3 3 600.
      for (std::size_t s = 0; s < widths.size();) {
        std::size_t e = s;
        while (e + 1 < widths.size() && widths[e + 1] == widths[s]) ++e;
        if (widths[s] != 0) {
          w.item_i32(static_cast<std::int32_t>(s)).item_i32(static_cast<std::int32_t>(e)).item_f32(widths[s]);
        }
        s = e + 1;
      }
      w.finish();
      ctx.pdf.finish_dict(d);
    }

    {
      const Descriptor desc = descriptor_of(font, ps_name);
      const FontMetrics& m = font.metrics();
      Dict d = ctx.pdf.indirect_dict(descriptor);
      d.pair_name("Type", "FontDescriptor");
      d.pair_name("FontName", base_font);
      d.pair_i32("Flags", static_cast<std::int32_t>(desc.flags));
      d.insert("FontBBox").array().items_f32(desc.bbox);
      d.pair_f32("ItalicAngle", desc.italic_angle);
      d.pair_f32("Ascent", em1000(m.ascender));
      d.pair_f32("Descent", em1000(m.descender));
      d.pair_f32("CapHeight", em1000(m.cap_height));
      d.pair_f32("StemV", desc.stem_v);
      d.pair_ref(is_cff ? "FontFile3" : "FontFile2", data);
      ctx.pdf.finish_dict(d);
    }

    // Changes the glyph set in place. It only fills in texts, so the ids handed to the subsetting
    // job still match.
    fill_text_gaps(font, glyphs);
    const std::string cmap_text = to_unicode_cmap(font, glyphs);
    ctx.pdf.stream(cmap, cmap_text).pair_name("Type", "CMap").finish();

    const std::shared_ptr<const SubsetProgram> program = programs[i].wait();
    // The content shows glyphs by id: one that the embedded program lacks would be a broken
    // file, whatever path let it through layout.
    if (!glyphs.empty() && glyphs.rbegin()->first >= program->glyph_count)
      throw std::logic_error("glyph " + std::to_string(glyphs.rbegin()->first) + " of font " + font.info().family +
                             " is past the " + std::to_string(program->glyph_count) + " glyphs of its embedded program");
    // `program` shares ownership of the bytes, so another thread emptying the cache meanwhile does
    // not free them.
    StreamDict s = ctx.pdf.stream(data, program->compressed);
    s.filter_flate();
    // Must agree with what subset_program returned: a bare CFF table where the font has one, a
    // whole OpenType file where it has only CFF2. TrueType programs go under FontFile2 and need no
    // subtype.
    if (is_cff) s.pair_name("Subtype", cff2_only ? "OpenType" : "CIDFontType0C");
    s.finish();
  }
}

}  // namespace zarvo::pdf
