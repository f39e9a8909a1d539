#include "shaping.h"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "script_code.h"
#include "word_map.h"
#include "zarvo/text/engine/utf16_text.h"
#include "zarvo/text/text_style.h"
#include "zarvo/utils/work_account.h"

namespace zarvo {
namespace {

double nan0(double v) { return std::isnan(v) ? 0.0 : v; }
Em em(double v) { return Em::of(nan0(v)); }
double ev(Em e) { return e.v.get(); }

bool is_space(char32_t c) { return c == U' ' || c == U'\u00A0' || c == U'\u3000'; }

std::int16_t script_of(char32_t c) { return script_code(c); }

// Below the middle dot no character is CJK punctuation or of a CJK script.
bool below_cjk(char32_t c) { return c < U'\u00B7'; }

bool justifiable_beyond_latin(const RunGlyph& g) {
  return is_space(g.c) || is_cjk_script(g) || is_cjk_left_aligned_punctuation(g, CjkPunctStyle::ChineseMainland) ||
         is_cjk_right_aligned_punctuation(g) || is_cjk_center_aligned_punctuation(g, CjkPunctStyle::ChineseMainland);
}
inline bool justifiable_glyph(const RunGlyph& g) {
  if (below_cjk(g.c)) return g.c == U' ' || g.c == U'\u00A0';
  return justifiable_beyond_latin(g);
}

bool one_em(Em advance, Em stretch) { return std::fabs(ev(advance) + ev(stretch) - 1.0) < 1e-9; }

hb_buffer_t* thread_buffer() {
  thread_local struct Holder {
    hb_buffer_t* buf = hb_buffer_create();
    ~Holder() { hb_buffer_destroy(buf); }
  } holder;
  hb_buffer_clear_contents(holder.buf);
  return holder.buf;
}


// ---- shaping word by word ------------------------------------------------------------------
// Body text repeats its words over and over. Where no lookup of the font can reach across a
// space (none of its substitutions or positionings involves the space glyph), shaping a run
// gives the same glyphs as shaping each of its words (with the spaces after it) on its own,
// with the run's direction, script and language; so the words are shaped once each and
// served from a table of the thread.

constexpr std::size_t kMaxCachedWords = 1 << 16;
constexpr std::size_t kMaxCachedWordBytes = 64;
// The fonts (with their settings) a thread keeps words for.
constexpr std::size_t kMaxWordTables = 8;

bool lookups_touch_glyph(hb_face_t* face, hb_tag_t table, hb_codepoint_t glyph) {
  const unsigned count = hb_ot_layout_table_get_lookup_count(face, table);
  hb_set_t* sets[4] = {hb_set_create(), hb_set_create(), hb_set_create(), hb_set_create()};
  bool touched = false;
  for (unsigned i = 0; i < count && !touched; ++i) {
    for (hb_set_t* set : sets) hb_set_clear(set);
    hb_ot_layout_lookup_collect_glyphs(face, table, i, sets[0], sets[1], sets[2], sets[3]);
    for (hb_set_t* set : sets) touched = touched || hb_set_has(set, glyph);
  }
  for (hb_set_t* set : sets) hb_set_destroy(set);
  return touched;
}

// Whether the font's tables let a run be shaped word by word (worked out once per font, known
// by its data's digest and face: holding the font itself would keep its file in memory).
bool font_shapes_words_alone(const Font& font) {
  static std::mutex mutex;
  static std::vector<std::pair<Hash128, bool>> known;
  Hasher hasher;
  font.hash_into(hasher);
  const Hash128 id = hasher.finish();
  {
    std::lock_guard lock(mutex);
    for (const auto& [f, ok] : known)
      if (f == id) return ok;
  }
  bool ok = false;
  if (const auto space = font.glyph_of(U' ')) {
    hb_face_t* face = font.hb_face();
    const bool gpos = font.has_table(HB_TAG('G', 'P', 'O', 'S'));
    // Tables the check below does not read: legacy kerning (used without positioning
    // lookups) and the state-machine layouts.
    const bool other = font.has_table(HB_TAG('m', 'o', 'r', 'x')) || font.has_table(HB_TAG('m', 'o', 'r', 't')) ||
                       font.has_table(HB_TAG('k', 'e', 'r', 'x')) || font.has_table(HB_TAG('t', 'r', 'a', 'k')) ||
                       (!gpos && font.has_table(HB_TAG('k', 'e', 'r', 'n')));
    ok = !other && !lookups_touch_glyph(face, HB_OT_TAG_GSUB, *space) && !lookups_touch_glyph(face, HB_OT_TAG_GPOS, *space);
  }
  std::lock_guard lock(mutex);
  if (known.size() < 256) known.emplace_back(id, ok);
  return ok;
}

bool word_shaping_applies(const Font& font, hb_buffer_t* buf) {
  if (hb_buffer_get_direction(buf) != HB_DIRECTION_LTR) return false;
  // Scripts whose shaping needs no context beyond the word (no joining, no reordering).
  switch (hb_buffer_get_script(buf)) {
    case HB_SCRIPT_LATIN: case HB_SCRIPT_GREEK: case HB_SCRIPT_CYRILLIC: case HB_SCRIPT_COMMON:
    case HB_SCRIPT_INVALID:
      break;
    default:
      return false;
  }
  return font_shapes_words_alone(font);
}

struct ShapedWord {
  std::vector<hb_glyph_info_t> info;  // clusters from the word's start
  std::vector<hb_glyph_position_t> position;
};

struct WordTable {
  Font font;
  hb_segment_properties_t props;
  std::vector<hb_feature_t> features;
  WordMap<ShapedWord> words;
};

struct WordTables {
  std::vector<std::unique_ptr<WordTable>> tables;
  std::size_t words = 0;
};

WordTables& word_tables() {
  thread_local WordTables tables;
  return tables;
}

bool same_features(const std::vector<hb_feature_t>& a, const std::vector<hb_feature_t>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const hb_feature_t& x, const hb_feature_t& y) {
           return x.tag == y.tag && x.value == y.value && x.start == y.start && x.end == y.end;
         });
}

WordTable& word_table(const Font& font, const hb_segment_properties_t& props, const std::vector<hb_feature_t>& features) {
  WordTables& tables = word_tables();
  if (tables.words > kMaxCachedWords) {
    tables.tables.clear();
    tables.words = 0;
  }
  for (const auto& t : tables.tables)
    if (Font::ptr_eq(t->font, font) && hb_segment_properties_equal(&t->props, &props) && same_features(t->features, features))
      return *t;
  // A table holds its font, and so the font's file: fonts that come and go (read again with
  // each set of fonts, or one for each of many documents) are let go with the oldest tables.
  if (tables.tables.size() >= kMaxWordTables) {
    tables.words -= std::min(tables.words, tables.tables.front()->words.size() + 1);
    tables.tables.erase(tables.tables.begin());
  }
  tables.tables.push_back(std::make_unique<WordTable>(WordTable{font, props, features, {}}));
  ++tables.words;  // the tables count against the bound too
  return *tables.tables.back();
}

constexpr std::size_t kWordPieceBytes = std::size_t{1} << 16;

void shape_by_words(hb_buffer_t* buf, std::string_view text, const Font& font, const ShapePlan& plan,
                    const std::vector<hb_feature_t>& features, std::vector<hb_glyph_info_t>& info,
                    std::vector<hb_glyph_position_t>& position) {
  hb_segment_properties_t props;
  hb_buffer_get_segment_properties(buf, &props);
  WordTable& table = word_table(font, props, features);
  info.reserve(text.size());
  position.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    // A word and the spaces after it.
    std::size_t end = text.find(' ', at);
    end = end == std::string_view::npos ? text.size() : text.find_first_not_of(' ', end);
    if (end == std::string_view::npos) end = text.size();
    // A "word" of a whole long paragraph (text without spaces) goes to the shaper in pieces,
    // so that the compilation can stop between them; their seams are far apart.
    if (end - at > kWordPieceBytes) {
      if (work_must_stop()) return;
      end = at + kWordPieceBytes;
      while (end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    }
    const std::string_view word = text.substr(at, end - at);
    const ShapedWord* shaped = table.words.find(word);
    ShapedWord fresh;  // a word too long for the table
    if (!shaped) {
      hb_buffer_clear_contents(buf);
      hb_buffer_add_utf8(buf, word.data(), static_cast<int>(word.size()), 0, static_cast<int>(word.size()));
      hb_buffer_set_segment_properties(buf, &props);
      hb_shape_plan_execute(plan.get(), font.hb_font(), buf, features.data(), static_cast<unsigned>(features.size()));
      unsigned got = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buf, &got);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &got);
      fresh.info.assign(infos, infos + got);
      fresh.position.assign(pos, pos + got);
      if (word.size() <= kMaxCachedWordBytes) {
        shaped = &table.words.insert(word, std::move(fresh));
        ++word_tables().words;
      } else {
        shaped = &fresh;
      }
    }
    const std::size_t from = info.size();
    info.insert(info.end(), shaped->info.begin(), shaped->info.end());
    position.insert(position.end(), shaped->position.begin(), shaped->position.end());
    for (std::size_t i = from; i < info.size(); ++i) info[i].cluster += static_cast<std::uint32_t>(at);
    at = end;
  }
}

// The end of the first bytes of a text that its properties are guessed from: a character
// boundary at or past kGuessBytes, or the text's end.
constexpr std::size_t kGuessBytes = 24;
std::size_t guess_prefix_end(std::string_view text) {
  std::size_t end = std::min(text.size(), kGuessBytes);
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end;
}

// How many fallback faces that fail to load a piece of text passes over before it goes without.
constexpr std::size_t kFallbackTries = 8;

struct Shaper {
  const ShapeContext& ctx;
  const TextStyle& style;
  bool rtl;
  std::vector<RunGlyph> glyphs;
  std::vector<Font> in_use;
  // A long text (and one of many pieces that no font covers, each shaped again on its own)
  // stops with the compilation: the caller reports it.
  std::uint32_t pieces = 0;
  bool stopped = false;

  bool stop_now() {
    stopped = stopped || work_must_stop();
    return stopped;
  }

  std::optional<Font> font_of_family(std::string_view family) const {
    const auto index = ctx.fonts.book().select(family, style.variant);
    if (!index) return std::nullopt;
    return ctx.fonts.font(*index);
  }
  bool used(const Font& f) const {
    return std::any_of(in_use.begin(), in_use.end(), [&](const Font& u) { return font_eq(u, f); });
  }

  void tofus(std::uint32_t base, std::string_view text) {
    const Font& font = in_use.front();
    const Font* pinned = ctx.pin(font);
    const Em advance = font.x_advance(0).value_or(Em::zero());
    std::vector<RunGlyph> chars;
    for (std::size_t i = 0; i < text.size();) {
      const auto [c, len] = decode_utf8_at(text, i);
      // A line or paragraph separator (a justified line break) or a control character is no
      // glyph to draw: it takes no room and no font is missing for it.
      const auto type = u_charType(static_cast<UChar32>(c));
      const bool invisible = type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
      RunGlyph g(pinned);
      g.glyph_id = 0;
      g.x_advance = invisible ? Em::zero() : advance;
      g.start = base + static_cast<std::uint32_t>(i);
      g.end = g.start + static_cast<std::uint32_t>(len);
      g.c = c;
      std::tie(g.span, g.span_offset) = ctx.spans.lookup(g.start);
      g.script = script_of(c);
      g.safe_to_break = true;
      g.justifiable = justifiable_glyph(g);
      chars.push_back(g);
      if (ctx.missing && !invisible) ctx.missing->push_back(c);
      i += len;
    }
    if (rtl) std::reverse(chars.begin(), chars.end());
    glyphs.insert(glyphs.end(), chars.begin(), chars.end());
  }

  // `family` is the position in the family list (own families, then the built-in fallbacks).
  void shape_with_fonts(std::uint32_t base, std::string_view text, std::size_t family) {
    if (stopped || text.find_first_not_of("\t\n") == std::string_view::npos) return;
    if (++pieces % 64 == 0 && stop_now()) return;
    const std::size_t total = style.families.size();
    std::optional<Font> font;
    while (family < total && !font) {
      const std::string_view name = style.families[family];
      ++family;
      if (auto f = font_of_family(name); f && !used(*f)) font = std::move(f);
    }
    if (!font && style.fallback) {
      const FontInfo* like = in_use.empty() ? nullptr : &in_use.front().info();
      // A face that fails to load (a damaged file) gives way to the next best, a few times over.
      std::vector<std::size_t> unusable;
      while (unusable.size() < kFallbackTries) {
        const auto index = ctx.fonts.book().select_fallback(like, style.variant, text, unusable);
        if (!index) break;
        auto f = ctx.fonts.font(*index);
        if (f && !used(*f)) font = std::move(f);
        if (f) break;
        unusable.push_back(*index);
      }
    }
    if (!font) {
      if (in_use.empty()) {
        // Not even a first font: the text cannot be drawn at all.
        if (ctx.missing)
          for (std::size_t i = 0; i < text.size();) {
            const auto d = decode_utf8_at(text, i);
            ctx.missing->push_back(d.c);
            i += d.len;
          }
        return;
      }
      tofus(base, text);
      return;
    }
    in_use.push_back(*font);
    shape_one(base, text, family, *font);
    in_use.pop_back();
  }

  void shape_one(std::uint32_t base, std::string_view text, std::size_t family, const Font& font) {
    hb_buffer_t* buf = thread_buffer();
    std::string language(style.lang.as_str());
    if (style.region) {
      language += '-';
      language += style.region->as_str();
    }
    const hb_language_t hb_language = hb_language_from_string(language.c_str(), static_cast<int>(language.size()));
    const std::uint32_t style_script = style.script ? style.script->tag() : 0;
    const auto fill = [&](std::string_view part) {
      hb_buffer_clear_contents(buf);
      hb_buffer_add_utf8(buf, part.data(), static_cast<int>(part.size()), 0, static_cast<int>(part.size()));
      hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      hb_buffer_set_language(buf, hb_language);
      if (style_script) hb_buffer_set_script(buf, hb_script_from_iso15924_tag(style_script));
      hb_buffer_guess_segment_properties(buf);
    };
    // Of the buffer, shaping word by word reads only the properties the text gives it: its
    // script is that of its first character with a script of its own, which the first bytes
    // nearly always hold. The whole text goes in when they do not, or for shaping it whole.
    const std::string_view head = text.substr(0, guess_prefix_end(text));
    fill(head);
    bool whole = head.size() == text.size();
    if (!whole && hb_buffer_get_script(buf) == HB_SCRIPT_INVALID) {
      fill(text);
      whole = true;
    }
    const std::uint32_t script_tag = style_script ? style_script : hb_script_to_iso15924_tag(hb_buffer_get_script(buf));
    const ShapePlan plan = shape_plan_cached(font, rtl ? ShapeDirection::Rtl : ShapeDirection::Ltr, script_tag,
                                             language, style.features);
    std::vector<hb_feature_t> features;
    features.reserve(style.features.size());
    for (const FeatureSetting& f : style.features) features.push_back({f.tag, f.value, f.start, f.end});
    const auto n = static_cast<unsigned>(features.size());
    // The shaper's output is copied out first: shaping the uncovered text below reuses the
    // thread's buffer.
    std::vector<hb_glyph_info_t> info;
    std::vector<hb_glyph_position_t> position;
    if (plan && word_shaping_applies(font, buf)) {
      shape_by_words(buf, text, font, plan, features, info, position);
    } else {
      if (!whole) fill(text);
      if (plan) {
        hb_shape_plan_execute(plan.get(), font.hb_font(), buf, features.data(), n);
      } else {
        hb_shape(font.hb_font(), buf, features.data(), n);
      }
      unsigned got = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buf, &got);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &got);
      info.assign(infos, infos + got);
      position.assign(pos, pos + got);
    }
    // A damaged character map or substitution may give a glyph past the font's glyph count: it
    // is a missing glyph, and its text goes to the next fonts like any other.
    const std::uint32_t font_glyphs = font.glyph_count();
    for (hb_glyph_info_t& g : info)
      if (g.codepoint >= font_glyphs) g.codepoint = 0;
    const auto count = static_cast<unsigned>(info.size());
    // Grown as push_back grows it: the text of the missing glyphs comes back here piece by
    // piece, and an exact reserve for each would copy the glyphs so far every time.
    if (glyphs.capacity() < glyphs.size() + count) glyphs.reserve(std::max(glyphs.size() + count, 2 * glyphs.capacity()));
    const Font* pinned = ctx.pin(font);
    const double upem = font.units_per_em();
    const auto cluster_end = [&](std::size_t i) -> std::uint32_t {
      if (!rtl) return i + 1 < count ? info[i + 1].cluster : static_cast<std::uint32_t>(text.size());
      return i > 0 ? info[i - 1].cluster : static_cast<std::uint32_t>(text.size());
    };
    for (std::size_t i = 0; i < count; ++i) {
      if (stopped || (i % 4096 == 4095 && stop_now())) return;
      if (info[i].codepoint != 0) {
        RunGlyph& g = glyphs.emplace_back(pinned);
        g.glyph_id = static_cast<std::uint16_t>(info[i].codepoint);
        g.start = base + info[i].cluster;
        g.end = base + cluster_end(i);
        g.c = decode_utf8_at(text, info[i].cluster).c;
        g.x_advance = em(position[i].x_advance / upem);
        // Most glyphs sit where their advance puts them (a zero offset stays a positive zero).
        if (position[i].x_offset != 0) g.x_offset = em(position[i].x_offset / upem);
        if (position[i].y_offset != 0) g.y_offset = em(position[i].y_offset / upem);
        g.safe_to_break = !(hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK);
        std::tie(g.span, g.span_offset) = ctx.spans.lookup(g.start);
        g.script = script_of(g.c);
        g.justifiable = justifiable_glyph(g);
        continue;
      }
      // A sequence of missing glyphs: its text goes to the next fonts.
      const std::size_t k = i;
      while (i + 1 < count && info[i + 1].codepoint == 0) ++i;
      std::uint32_t start = 0, end = 0;
      if (!rtl) {
        start = info[k].cluster;
        end = i + 1 < count ? info[i + 1].cluster : static_cast<std::uint32_t>(text.size());
      } else {
        start = info[i].cluster;
        end = k > 0 ? info[k - 1].cluster : static_cast<std::uint32_t>(text.size());
      }
      if (end < start) std::swap(start, end);
      // Glyphs this font did make of the same clusters are dropped.
      while (!glyphs.empty() && glyphs.back().start >= base + start && glyphs.back().start < base + end)
        glyphs.pop_back();
      shape_with_fonts(base + start, text.substr(start, end - start), family);
    }
  }
};

// The room a glyph gives justification, from its advance.
void assign_adjustability(RunGlyph& g, CjkPunctStyle cjk) {
  const double w = ev(g.x_advance);
  Adjustability& a = g.adjustability;
  if (is_space(g.c)) {
    a.stretch_right = em(w / 2);
    a.shrink_right = em(w / 3);
  } else if (below_cjk(g.c)) {
    return;
  } else if (is_cjk_left_aligned_punctuation(g, cjk)) {
    a.shrink_right = em(w / 2);
  } else if (is_cjk_right_aligned_punctuation(g)) {
    a.shrink_left = em(w / 2);
  } else if (is_cjk_center_aligned_punctuation(g, cjk)) {
    a.shrink_left = em(w / 4);
    a.shrink_right = em(w / 4);
  }
}

// Tracking and word spacing, then each glyph's room for justification (in one pass over the
// glyphs: a glyph's changes read only its own advance and the next glyph's cluster).
void apply_spacing_and_adjustability(const TextStyle& style, std::vector<RunGlyph>& glyphs) {
  const double size = style.size.pt.get();
  const double tracking = std::isfinite(style.tracking.pt.get() / size) ? style.tracking.pt.get() / size : 0.0;
  const double spacing_l = std::isfinite(style.spacing_abs.pt.get() / size) ? style.spacing_abs.pt.get() / size : 0.0;
  const double spacing_r = style.spacing_ratio.v.get();
  const CjkPunctStyle cjk = cjk_punct_style(style.lang, style.region);
  bool beyond_latin = false;  // a glyph at or above the middle dot
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    RunGlyph& g = glyphs[i];
    if (g.c == U'\u00A0') {
      // A no-break space is exactly as wide as a space of its font.
      const auto nbsp = g.font->glyph_of(U'\u00A0');
      const auto space = g.font->glyph_of(U' ');
      if (nbsp && space) {
        const auto a = g.font->x_advance(*nbsp), b = g.font->x_advance(*space);
        if (a && b) g.x_advance = em(ev(g.x_advance) - (ev(*a) - ev(*b)));
      }
    }
    if (is_space(g.c)) {
      const double scaled = spacing_r * ev(g.x_advance);
      g.x_advance = em((std::isfinite(scaled) ? scaled : 0.0) + spacing_l);
    }
    if (tracking != 0 && i + 1 < glyphs.size() && glyphs[i + 1].start != g.start)
      g.x_advance = em(ev(g.x_advance) + tracking);
    assign_adjustability(g, cjk);
    beyond_latin = beyond_latin || !below_cjk(g.c);
  }
  if (!beyond_latin) return;
  // Two CJK punctuation marks in a row share the space of one.
  for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) {
    RunGlyph& g = glyphs[i];
    if (below_cjk(g.c) || below_cjk(glyphs[i + 1].c)) continue;
    if (cjk == CjkPunctStyle::ChineseTraditional && is_cjk_punctuation(g, cjk)) continue;
    RunGlyph& next = glyphs[i + 1];
    if (!is_cjk_punctuation(g, cjk) || !is_cjk_punctuation(next, cjk)) continue;
    const double delta = ev(g.x_advance) / 2;
    if (ev(g.adjustability.shrink_right) + ev(next.adjustability.shrink_left) < delta) continue;
    const double left = std::min(ev(g.adjustability.shrink_right), delta);
    g.x_advance = em(ev(g.x_advance) - left);
    g.adjustability.shrink_right = em(ev(g.adjustability.shrink_right) - left);
    const double right = delta - left;
    next.x_offset = em(ev(next.x_offset) - right);
    next.x_advance = em(ev(next.x_advance) - right);
    next.adjustability.shrink_left = em(ev(next.adjustability.shrink_left) - right);
  }
}

}  // namespace

CjkPunctStyle cjk_punct_style(Lang lang, std::optional<Region> region) noexcept {
  if (lang.as_str() == "zh" && region && (region->as_str() == "TW" || region->as_str() == "HK"))
    return CjkPunctStyle::ChineseTraditional;
  if (lang.as_str() == "ja") return CjkPunctStyle::Japanese;
  return CjkPunctStyle::ChineseMainland;
}


bool is_cjk_left_aligned_punctuation(const RunGlyph& g, CjkPunctStyle style) noexcept {
  const char32_t c = g.c;
  if ((c == U'\u2019' || c == U'\u201D') && one_em(g.x_advance, g.adjustability.stretch_right)) return true;
  switch (c) {
    case U'\u3009': case U'\u300B': case U'\u300D': case U'\u300F': case U'\u3011': case U'\u3015':
    case U'\u3017': case U'\uFF09': case U'\uFF3D': case U'\uFF5D':
      return true;
    case U'\u3001': case U'\u3002': case U'\uFF0C': case U'\uFF0E': case U'\uFF1A': case U'\uFF1B':
      return style == CjkPunctStyle::ChineseMainland || style == CjkPunctStyle::Japanese;
    case U'\uFF01': case U'\uFF1F':
      return style == CjkPunctStyle::ChineseMainland;
    default:
      return false;
  }
}

bool is_cjk_right_aligned_punctuation(const RunGlyph& g) noexcept {
  const char32_t c = g.c;
  if ((c == U'\u2018' || c == U'\u201C') && one_em(g.x_advance, g.adjustability.stretch_left)) return true;
  switch (c) {
    case U'\u3008': case U'\u300A': case U'\u300C': case U'\u300E': case U'\u3010': case U'\u3014':
    case U'\u3016': case U'\uFF08': case U'\uFF3B': case U'\uFF5B':
      return true;
    default:
      return false;
  }
}

bool is_cjk_center_aligned_punctuation(const RunGlyph& g, CjkPunctStyle style) noexcept {
  const char32_t c = g.c;
  if (c == U'\u00B7' || c == U'\u30FB') return true;
  if (style != CjkPunctStyle::ChineseTraditional) return false;
  return c == U'\u3001' || c == U'\u3002' || c == U'\uFF0C' || c == U'\uFF0E' || c == U'\uFF1A' || c == U'\uFF1B';
}

bool is_cjk_punctuation(const RunGlyph& g, CjkPunctStyle style) noexcept {
  return is_cjk_left_aligned_punctuation(g, style) || is_cjk_right_aligned_punctuation(g) ||
         is_cjk_center_aligned_punctuation(g, style);
}

const Font* FontPins::pin(const Font& font) {
  for (const Font& f : fonts_)
    if (Font::ptr_eq(f, font)) return &f;
  return &fonts_.emplace_back(font);
}

const Font* ShapeContext::pin(const Font& font) const {
  if (pins) return pins->pin(font);
  thread_local FontPins fallback;
  return fallback.pin(font);
}

std::vector<RunGlyph>& ShapedRun::glyphs_mut() {
  sums_.reset();
  if (!store_ || store_.use_count() > 1 || begin_ != 0 || end_ != store_->size()) {
    auto own = std::make_shared<std::vector<RunGlyph>>(glyphs().begin(), glyphs().end());
    store_ = std::move(own);
    begin_ = 0;
    end_ = static_cast<std::uint32_t>(store_->size());
  }
  return *store_;
}

void ShapedRun::set_glyphs(std::vector<RunGlyph> glyphs) {
  sums_.reset();
  store_ = std::make_shared<std::vector<RunGlyph>>(std::move(glyphs));
  begin_ = 0;
  end_ = static_cast<std::uint32_t>(store_->size());
}

void ShapedRun::push_glyph(const RunGlyph& glyph) {
  glyphs_mut().push_back(glyph);
  end_ = static_cast<std::uint32_t>(store_->size());
}

ShapedRun ShapedRun::slice(std::uint32_t first, std::uint32_t last) const {
  ShapedRun out = *this;
  out.begin_ = begin_ + first;
  out.end_ = begin_ + last;
  out.width = out.measure_width();
  return out;
}

void ShapedRun::seal() {
  if (!store_) return;
  auto sums = std::make_shared<Sums>();
  const auto& glyphs = *store_;
  const std::size_t n = glyphs.size();
  auto& prefix = sums->prefix;
  prefix.resize(n + 1);
  // The lookup of cuts needs the clusters in text order (ascending starts for ltr, descending
  // for rtl).
  bool ordered = true;
  Sums::Prefix sum;  // the sums so far, added in glyph order
  for (std::size_t i = 0; i < n; ++i) {
    const RunGlyph& g = glyphs[i];
    const Adjustability& a = g.adjustability;
    sum.advance = sum.advance + ev(g.x_advance);
    sum.stretch = sum.stretch + ev(a.stretch_left) + ev(a.stretch_right);
    sum.shrink = sum.shrink + ev(a.shrink_left) + ev(a.shrink_right);
    sum.justifiable += g.justifiable ? 1 : 0;
    prefix[i + 1] = sum;
    if (!(ev(g.x_advance) >= 0 && ev(a.stretch_left) >= 0 && ev(a.stretch_right) >= 0 && ev(a.shrink_left) >= 0 &&
          ev(a.shrink_right) >= 0))
      sums->monotone = false;
    if (i > 0 && (rtl ? glyphs[i - 1].start < g.start : glyphs[i - 1].start > g.start)) ordered = false;
  }
  if (ordered) {
    sums->base = base;
    sums->first_glyph.resize(text.size() + 1);
    std::size_t g = 0;  // glyphs whose cluster starts before the offset, in the run's order
    if (!rtl) {
      // Glyph g is the first for the offsets past the cluster start before it, up to its own.
      auto& first = sums->first_glyph;
      const std::int64_t last = static_cast<std::int64_t>(text.size());
      std::int64_t t = 0;
      for (; g < n; ++g) {
        const std::int64_t until = std::min(static_cast<std::int64_t>(glyphs[g].start) - base, last);
        for (; t <= until; ++t) first[static_cast<std::size_t>(t)] = static_cast<std::uint32_t>(g);
      }
      for (; t <= last; ++t) first[static_cast<std::size_t>(t)] = static_cast<std::uint32_t>(n);
    } else {
      for (std::size_t t = text.size() + 1; t-- > 0;) {
        while (g < n && glyphs[g].start > base + t) ++g;
        sums->first_glyph[t] = static_cast<std::uint32_t>(g);
      }
    }
  }
  sums_ = std::move(sums);
}

std::uint32_t ShapedRun::first_glyph_at(std::uint32_t text_index) const noexcept {
  const auto n = end_ - begin_;
  if (sums_ && begin_ == 0 && end_ == store_->size() && text_index >= sums_->base &&
      text_index - sums_->base < sums_->first_glyph.size())
    return sums_->first_glyph[text_index - sums_->base];
  const auto glyphs = this->glyphs();
  // Bisect by cluster start (ascending for ltr, descending for rtl).
  std::uint32_t lo = 0, hi = n;
  while (lo < hi) {
    const std::uint32_t mid = (lo + hi) / 2;
    const bool before = rtl ? glyphs[mid].start > text_index : glyphs[mid].start < text_index;
    if (before) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

Abs ShapedRun::measure_width() const noexcept {
  if (sums_) return finite_product(nan0(sums_->prefix[end_].advance - sums_->prefix[begin_].advance), size());
  double sum = 0;
  for (const RunGlyph& g : glyphs()) sum += ev(g.x_advance);
  return finite_product(nan0(sum), size());
}

Abs ShapedRun::stretchability() const noexcept {
  if (sums_) return finite_product(nan0(sums_->prefix[end_].stretch - sums_->prefix[begin_].stretch), size());
  double sum = 0;
  for (const RunGlyph& g : glyphs()) sum += ev(g.adjustability.stretch_left) + ev(g.adjustability.stretch_right);
  return finite_product(nan0(sum), size());
}

Abs ShapedRun::shrinkability() const noexcept {
  if (sums_) return finite_product(nan0(sums_->prefix[end_].shrink - sums_->prefix[begin_].shrink), size());
  double sum = 0;
  for (const RunGlyph& g : glyphs()) sum += ev(g.adjustability.shrink_left) + ev(g.adjustability.shrink_right);
  return finite_product(nan0(sum), size());
}

ShapedRun::SliceMeasures ShapedRun::slice_measures(std::uint32_t first, std::uint32_t last) const noexcept {
  // The same sums as the measures of the slice itself.
  const std::uint32_t b = begin_ + first, e = begin_ + last;
  SliceMeasures m;
  m.width = finite_product(nan0(sums_->prefix[e].advance - sums_->prefix[b].advance), size());
  m.stretch = finite_product(nan0(sums_->prefix[e].stretch - sums_->prefix[b].stretch), size());
  m.shrink = finite_product(nan0(sums_->prefix[e].shrink - sums_->prefix[b].shrink), size());
  m.justifiables = sums_->prefix[e].justifiable - sums_->prefix[b].justifiable;
  return m;
}

std::size_t ShapedRun::justifiables() const noexcept {
  if (sums_) return sums_->prefix[end_].justifiable - sums_->prefix[begin_].justifiable;
  return static_cast<std::size_t>(std::count_if(glyphs().begin(), glyphs().end(), [](const RunGlyph& g) { return g.justifiable; }));
}

ShapedRun shape_text(const ShapeContext& ctx, std::uint32_t base, std::string_view text, const TextStyle& style,
                     bool rtl) {
  ShapedRun run;
  run.base = base;
  run.text = text;
  run.rtl = rtl;
  run.style = &style;
  Shaper shaper{ctx, style, rtl, {}, {}};
  if (!text.empty()) shaper.shape_with_fonts(base, text, 0);
  apply_spacing_and_adjustability(style, shaper.glyphs);
  run.set_glyphs(std::move(shaper.glyphs));
  run.width = run.measure_width();
  return run;
}

namespace {
std::optional<std::uint32_t> find_cut(const ShapedRun& run, std::uint32_t text_index, bool towards_start, Reshape mode);
}  // namespace

std::optional<std::uint32_t> find_safe_to_break(const ShapedRun& run, std::uint32_t text_index, bool towards_start,
                                                Reshape mode) {
  // A measuring cut of a whole sealed run, from its lookup: the cut `find_cut` finds, without
  // touching the glyphs.
  if (mode == Reshape::Measure && run.sums_ && run.begin_ == 0 && run.end_ == run.store_->size() &&
      run.sums_->base == run.base && run.sums_->first_glyph.size() == run.text.size() + 1 && text_index >= run.base &&
      text_index - run.base <= run.text.size()) {
    const std::uint32_t n = run.end_;
    const std::size_t t = text_index - run.base;
    if (t == 0) return run.rtl ? n : 0;
    if (t == run.text.size()) return run.rtl ? 0 : n;
    const auto& first = run.sums_->first_glyph;
    // `first[t]` glyphs come before the offset; a glyph starts at it when the count grows at
    // the next offset (ltr) or the one before (rtl).
    const std::uint32_t lo = first[t];
    if (!run.rtl) {
      if (first[t + 1] > lo) return towards_start ? lo : first[t + 1] - 1;
      return lo;
    }
    if (first[t - 1] > lo) return towards_start ? lo + 1 : first[t - 1];
    return lo;
  }
  // The optimised breaker measures the same cuts of a prepared run over and over.
  if (mode == Reshape::Measure && run.sums_ && run.begin_ == 0 && text_index >= run.base &&
      text_index - run.base <= run.text.size()) {
    auto& cache = towards_start ? run.sums_->cut_start : run.sums_->cut_end;
    if (cache.empty()) cache.assign(run.text.size() + 1, -2);
    std::int32_t& slot = cache[text_index - run.base];
    if (slot == -2) {
      const auto found = find_cut(run, text_index, towards_start, mode);
      slot = found ? static_cast<std::int32_t>(*found) : -1;
    }
    if (slot < 0) return std::nullopt;
    return static_cast<std::uint32_t>(slot);
  }
  return find_cut(run, text_index, towards_start, mode);
}

namespace {
std::optional<std::uint32_t> find_cut(const ShapedRun& run, std::uint32_t text_index, bool towards_start, Reshape mode) {
  const auto glyphs = run.glyphs();
  const auto n = static_cast<std::uint32_t>(glyphs.size());
  if (text_index == run.base) return run.rtl ? n : 0;
  if (text_index == run.base + run.text.size()) return run.rtl ? 0 : n;
  const std::uint32_t lo = run.first_glyph_at(text_index);
  if (lo < n && glyphs[lo].start == text_index) {
    std::uint32_t i = lo;
    if (towards_start) {
      while (i > 0 && glyphs[i - 1].start == text_index) --i;
    } else {
      while (i + 1 < n && glyphs[i + 1].start == text_index) ++i;
    }
    if (!glyphs[i].safe_to_break && mode == Reshape::Exact) return std::nullopt;
    return run.rtl ? i + 1 : i;
  }
  if (lo > 0 && glyphs[lo - 1].end == text_index && text_index - run.base < run.text.size() &&
      run.text[text_index - run.base] == '\n')
    return lo;
  // Inside a cluster: a measuring cut takes the cluster whole.
  if (mode == Reshape::Measure) return lo;
  return std::nullopt;
}
}  // namespace

ShapedRun reshape_text(const ShapeContext& ctx, const ShapedRun& run, std::uint32_t start, std::uint32_t end,
                       Reshape mode) {
  const std::string_view text = run.text.substr(start - run.base, end - start);
  std::optional<std::uint32_t> left, right;
  if (!run.rtl) {
    left = find_safe_to_break(run, start, true, mode);
    right = find_safe_to_break(run, end, false, mode);
  } else {
    left = find_safe_to_break(run, end, true, mode);
    right = find_safe_to_break(run, start, false, mode);
  }
  if (left && right && *left <= *right) {
    ShapedRun out = run.slice(*left, *right);
    out.base = start;
    out.text = text;
    return out;
  }
  return shape_text(ctx, start, text, *run.style, run.rtl);
}

std::optional<RunGlyph> hyphen_glyph(const ShapeContext& ctx, const TextStyle& style, bool fallback) {
  const FontSource& fonts = ctx.fonts;
  auto qualify = [&](std::optional<std::size_t> index) -> std::optional<RunGlyph> {
    if (!index) return std::nullopt;
    auto font = fonts.font(*index);
    if (!font) return std::nullopt;
    const auto id = font->glyph_of(U'-');
    if (!id) return std::nullopt;
    const auto advance = font->x_advance(*id);
    if (!advance) return std::nullopt;
    RunGlyph g(ctx.pin(*font));
    g.glyph_id = *id;
    g.x_advance = *advance;
    g.c = U'-';
    g.script = USCRIPT_COMMON;
    return g;
  };
  for (const std::string& family : style.families)
    if (auto g = qualify(fonts.book().select(family, style.variant))) return g;
  if (fallback)
    if (auto g = qualify(fonts.book().select_fallback(nullptr, style.variant, "-"))) return g;
  return std::nullopt;
}

void push_hyphen(ShapedRun& run, const RunGlyph& hyphen) {
  const auto glyphs = run.glyphs();
  RunGlyph g = hyphen;
  g.start = g.end = glyphs.empty() ? run.base : glyphs.back().end;
  g.span = Span::detached();
  g.span_offset = 0;
  g.safe_to_break = true;
  g.justifiable = false;
  run.push_glyph(g);
  run.width = run.width + finite_product(ev(g.x_advance), run.size());
}

bool cjk_justifiable_at_last(const ShapedRun& run) noexcept {
  const auto glyphs = run.glyphs();
  if (glyphs.empty()) return false;
  return cjk_justifiable_at_last(glyphs.back(), *run.style);
}

bool cjk_justifiable_at_last(const RunGlyph& g, const TextStyle& style) noexcept {
  if (below_cjk(g.c)) return false;
  return is_cjk_script(g) || is_cjk_punctuation(g, cjk_punct_style(style.lang, style.region));
}

}  // namespace zarvo
