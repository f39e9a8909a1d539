// Text items: one text object per shaped run, glyphs shown by their two-byte codes, and the
// record of what each glyph stands for.

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cff_charset.h"
#include "copied_text.h"
#include "pdf_writer.h"
#include "zarvo/utils/immortal.h"
#include "font.h"
#include "page.h"
#include "work_pool.h"
#include "zarvo/text/text_item.h"

#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

namespace zarvo::pdf {

bool pattern_tiles(const Paint& paint);

namespace {

// The advances of one font's glyphs as its tables give them, looked up once each: a page of
// text asks for the same few dozen glyphs over and over.
class AdvanceTable {
 public:
  // Makes the table the font's.
  void hold(const Font& font) {
    if (font_ && Font::ptr_eq(*font_, font)) return;
    font_.emplace(font);
    advances_.assign(font.glyph_count() + std::size_t{1}, kUnknown);
  }
  // The advance of a glyph of the font last held; none when the font has no such glyph.
  std::optional<double> of(std::uint16_t glyph) {
    if (glyph >= advances_.size()) return std::nullopt;  // beyond the glyph count
    double& slot = advances_[glyph];
    if (slot == kUnknown) {
      const auto advance = lookup(*font_, glyph);
      slot = advance ? *advance : kNone;
    }
    if (slot == kNone) return std::nullopt;
    return slot;
  }

 bool holds(const Font& font) const { return font_ && Font::ptr_eq(*font_, font); }

 private:
  static std::optional<double> lookup(const Font& font, std::uint16_t glyph) {
    const std::optional<Em> advance = font.x_advance(glyph);
    if (!advance) return std::nullopt;
    return advance->v.get();
  }
  // Markers no advance takes (advances are finite).
  static constexpr double kUnknown = std::numeric_limits<double>::infinity();
  static constexpr double kNone = -std::numeric_limits<double>::infinity();
  std::optional<Font> font_;
  std::vector<double> advances_;
};

AdvanceTable& advance_table(const Font& font) {
  // A few tables per thread, one per font last seen, so runs that alternate fonts keep theirs.
  thread_local std::array<AdvanceTable, 4> tables;
  thread_local std::size_t next = 0;
  for (AdvanceTable& t : tables)
    if (t.holds(font)) return t;
  return tables[next++ % tables.size()];
}

// A glyph code's byte inside a literal string.
inline char* put_code_byte(char* w, char c) {
  switch (c) {
    case '(': case ')': case '\\': *w++ = '\\'; *w++ = c; break;
    case '\r': *w++ = '\\'; *w++ = 'r'; break;
    case '\n': *w++ = '\\'; *w++ = 'n'; break;
    default: *w++ = c;
  }
  return w;
}

// ---- runs already written ----------------------------------------------------------------

struct RunsHolder {
  std::mutex mutex;
  std::shared_ptr<const WrittenRuns> current;
  std::uint64_t epoch = 0;  // a clear starts a new one; a table made before it is dropped
};

RunsHolder& runs_holder() {
  static Immortal<RunsHolder> h;  // pool jobs may use it until the process ends
  return h.value;
}

std::atomic<bool> keep_for_next{true};

// The runs met again are copied out of the old table; the new ones keep the arenas their walks
// wrote them into.
std::shared_ptr<const WrittenRuns> build_runs(const std::shared_ptr<const WrittenRuns>& old,
                                              std::vector<std::uint32_t> hits, std::vector<NewRuns> fresh) {
  auto t = std::make_shared<WrittenRuns>();
  std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  std::size_t count = hits.size();
  for (const NewRuns& f : fresh) count += f.runs.size();
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  t->slots.resize(size);
  t->keep.reserve(count);
  t->arenas.reserve(fresh.size() + 1);
  const std::size_t mask = size - 1;
  // The free slot of a run not placed yet, or null.
  auto slot_for = [&](const Record* key) -> WrittenRuns::Slot* {
    std::size_t i = WrittenRuns::home(key, mask);
    while (t->slots[i].key && t->slots[i].key != key) i = (i + 1) & mask;
    return t->slots[i].key ? nullptr : &t->slots[i];  // (a run met twice is placed once)
  };
  if (!hits.empty()) {
    WrittenRuns::Arena& copy = t->arenas.emplace_back();
    for (std::uint32_t h : hits) {
      const WrittenRuns::Slot& o = old->slots[h];
      WrittenRuns::Slot* s = slot_for(o.key);
      if (!s) continue;
      const std::span<const GlyphUse> uses = old->uses_of(o);
      const std::string_view tj = old->tj_of(o);
      *s = WrittenRuns::Slot{o.key, 0, static_cast<std::uint32_t>(copy.uses.size()), o.uses,
                             static_cast<std::uint32_t>(copy.tj.size()), o.tj};
      copy.uses.insert(copy.uses.end(), uses.begin(), uses.end());
      copy.tj.append(tj);
      t->keep.push_back(Rc<Record>::share(o.key));
    }
  }
  for (NewRuns& f : fresh) {
    const auto arena = static_cast<std::uint32_t>(t->arenas.size());
    for (NewRuns::Run& r : f.runs) {
      WrittenRuns::Slot* s = slot_for(r.record.record());
      if (!s) continue;
      *s = WrittenRuns::Slot{r.record.record(), arena, r.uses_at, r.uses, r.tj_at, r.tj};
      t->keep.push_back(std::move(r.record));
    }
    t->arenas.push_back(WrittenRuns::Arena{std::move(f.uses), std::move(f.tj)});
  }
  return t;
}

}  // namespace

std::shared_ptr<const WrittenRuns> written_runs() {
  RunsHolder& h = runs_holder();
  std::lock_guard lock(h.mutex);
  return h.current;
}

void leave_written_runs(const std::shared_ptr<const WrittenRuns>& old, std::vector<std::uint32_t> hits,
                        std::vector<NewRuns> fresh) {
  if (!keep_for_next.load(std::memory_order_relaxed)) return;
  // A re-export that met every run of the table and no other keeps it as it is.
  const bool none_new = std::all_of(fresh.begin(), fresh.end(), [](const NewRuns& f) { return f.runs.empty(); });
  if (none_new && old && hits.size() >= old->keep.size()) {
    std::vector<bool> met(old->slots.size(), false);
    std::size_t n = 0;
    for (std::uint32_t i : hits) n += !met[i] ? (met[i] = true, 1) : 0;
    if (n == old->keep.size()) return;
  }
  RunsHolder& h = runs_holder();
  std::uint64_t epoch;
  {
    std::lock_guard lock(h.mutex);
    epoch = h.epoch;
  }
  // Made on the pool: the export does not wait for it; the next one uses it once it is there.
  pool_spawn_unaccounted([old, hits = std::move(hits), fresh = std::move(fresh), epoch]() mutable {
    std::shared_ptr<const WrittenRuns> t = build_runs(old, std::move(hits), std::move(fresh));
    RunsHolder& h = runs_holder();
    std::lock_guard lock(h.mutex);
    if (h.epoch == epoch) h.current = std::move(t);
  });
}

void keep_written_runs(bool keep) noexcept {
  keep_for_next.store(keep, std::memory_order_relaxed);
  if (!keep) {
    forget_written_runs();
    forget_kept_walks();
  }
}

bool keeping_for_next_export() noexcept { return keep_for_next.load(std::memory_order_relaxed); }

void forget_written_runs() {
  RunsHolder& h = runs_holder();
  std::shared_ptr<const WrittenRuns> old;
  std::lock_guard lock(h.mutex);
  ++h.epoch;
  old = std::move(h.current);
}

namespace {

// A glyph left out of the text, to be drawn as its outline: where its origin lies on the run's
// baseline, in em from the run's start.
struct Apart {
  std::uint16_t id;
  double x;
};

// The run as TJ arrays: strings of two-byte codes, broken by an adjustment wherever the run's
// advances or offsets depart from the font's, and each stretch in `copied` (in glyph order) in
// a TJ of its own inside marked content that holds its text. The glyphs in `apart` (ascending)
// are left out; where they go is appended to `placed`.
// Returns whether each glyph takes up the run's text where the one before it left off, none of
// them the missing glyph: then the glyphs read as the text.
// (Without stretches, as nearly every run is first written, the loop has nothing of them.)
// A first glyph in `apart` with a stand-in is shown by the stand-in, invisibly, in its place.
template <bool kStretches>
bool write_glyphs(PdfPageContext& page, const TextItem& text, const CffCharset* charset,
                  std::span<const CopiedText> copied, std::span<const std::uint32_t> apart,
                  std::optional<std::uint16_t> stand_in, std::vector<Apart>& placed) {
  std::string& out = page.content.buffer();
  AdvanceTable& advances = advance_table(text.font);
  advances.hold(text.font);
  // At most, per glyph: a closed string, an adjustment, a new string and an escaped code.
  constexpr std::size_t kPerGlyph = 6 + kMaxF32Chars;
  constexpr std::string_view kCloseArray = "] TJ\n", kEndStretch = "EMC\n";
  std::size_t room = kPerGlyph * text.glyphs.size() + 32;
  thread_local std::vector<std::string> opens;  // what begins each stretch
  if constexpr (kStretches) {
    if (opens.size() < copied.size()) opens.resize(copied.size());
    const std::string_view all = text.text.view();
    for (std::size_t s = 0; s < copied.size(); ++s) {
      std::string& open = opens[s];
      open.assign("/Span << /ActualText ");
      const std::size_t from = std::min<std::size_t>(copied[s].text_start, all.size());
      write_text_string(open, all.substr(from, std::clamp<std::size_t>(copied[s].text_end, from, all.size()) - from));
      open += " >> BDC\n";
      room += open.size() + 2 * kCloseArray.size() + kEndStretch.size();
    }
  }
  std::uint32_t miss = 0;  // not 0: a glyph that does not take up the text where the one before left off
  const std::size_t start = out.size();
  out.resize_and_overwrite(start + room, [&](char* base, std::size_t) {
    char* w = base + start;
    const auto put = [&](std::string_view s) { w = std::copy(s.begin(), s.end(), w); };
    // The glyph's two-byte code, escaped for a string.
    const auto put_code = [&](std::uint16_t id) {
      const std::uint16_t code = charset ? charset->cid(id) : id;
      w = put_code_byte(w, static_cast<char>(code >> 8));
      w = put_code_byte(w, static_cast<char>(code & 0xFF));
    };
    double adjust = 0;  // in em
    bool array = false;    // a TJ array is open
    bool written = false;  // one was
    bool first = true;     // no element in the open array yet
    bool open = false;     // a string is being written
    const auto close_array = [&] {
      if (!array) return;
      if (open) *w++ = ')';
      open = false;
      put(kCloseArray);
      array = false;
    };
    // Writes an adjustment of `move` em (none for 0), then the glyph's code.
    const auto show = [&](double move, std::uint16_t id) {
      if (!array) {
        *w++ = '[';
        array = written = true;
        first = true;
      }
      if (move != 0) {
        if (open) {
          *w++ = ')';
          open = false;
        }
        if (!first) *w++ = ' ';
        first = false;
        w = write_f32(w, static_cast<float>(move) * -1000.0f);
      }
      if (!open) {
        if (!first) *w++ = ' ';
        first = false;
        *w++ = '(';
        open = true;
      }
      put_code(id);
    };
    std::size_t next = 0;  // the stretch that begins or ends next
    std::size_t next_apart = 0;
    double pen = 0;        // in em, where the glyph's advance starts
    bool inside = false;
    std::uint32_t at = 0;  // where the text goes on
    std::uint32_t k = 0;
    for (const Glyph& g : text.glyphs) {
      page.prefetch_step();
      if (kStretches && next < copied.size()) {
        if (inside && k == copied[next].end) {
          close_array();
          put(kEndStretch);
          inside = false;
          ++next;
        }
        if (!inside && next < copied.size() && k == copied[next].begin) {
          close_array();
          put(opens[next]);
          inside = true;
        }
      }
      if (kStretches) {
        const double advance = std::isfinite(g.x_advance.v.get()) ? g.x_advance.v.get() : 0.0;
        if (next_apart < apart.size() && apart[next_apart] == k) {
          ++next_apart;
          ++k;
          const double offset = std::isfinite(g.x_offset.v.get()) ? g.x_offset.v.get() : 0.0;
          placed.push_back(Apart{g.id, pen + offset});
          pen += advance;
          adjust += advance;
          if (stand_in && k == 1) {
            // (its text, for readers, where the glyph is; drawn as nothing)
            close_array();
            put("3 Tr\n[(");
            put_code(*stand_in);
            put(")] TJ\n0 Tr\n");
            if (const std::optional<double> shown = advances.of(*stand_in)) adjust -= *shown;
          }
          continue;
        }
        ++k;
        pen += advance;
      }
      // (Left to right only, without branches: this runs for every glyph of a book. A run that
      // misses is looked at again, right to left as well.)
      const std::uint32_t from = g.range_start, to = g.range_end;
      miss |= static_cast<std::uint32_t>(g.id == 0) | static_cast<std::uint32_t>(to <= from) | (from ^ at);
      at = to;
      adjust += g.x_offset.v.get();
      show(adjust, g.id);
      adjust = 0;
      if (const std::optional<double> advance = advances.of(g.id)) adjust += g.x_advance.v.get() - *advance;
      adjust -= g.x_offset.v.get();
      if (std::isnan(adjust) || std::isinf(adjust)) adjust = 0;
    }
    if (!written) put("[] TJ\n");
    close_array();
    if (inside) put(kEndStretch);
    return static_cast<std::size_t>(w - base);
  });
  return miss == 0;
}

// The run's glyphs, with the stretches that a reader would not copy out as written set off with
// their text, and, when `apart_ok`, those that stand for none of the text left out and appended
// to `placed`. Returns where they start in the content.
std::size_t write_tj(PdfPageContext& page, const TextItem& text, const CffCharset* charset, bool apart_ok,
                     std::optional<std::uint16_t> stand_in, std::vector<Apart>& placed) {
  const std::size_t at = page.content.begin_operand();
  // Nearly every run reads as its text: it is written once, and looked at again only when not.
  const bool reads = write_glyphs<false>(page, text, charset, {}, {}, std::nullopt, placed);
  if ((!reads || stand_in) && text.text.size() <= 0xFFFF) {
    thread_local std::vector<CopiedText> copied;
    thread_local std::vector<std::uint32_t> apart;
    copied.clear();
    apart.clear();
    if (stand_in) apart.push_back(0);  // (it has text: not among those below)
    if (apart_ok) glyphs_apart(text, apart);
    copied_text_stretches(text, apart, copied);
    if (!copied.empty() || !apart.empty()) {
      page.content.buffer().resize(at);
      write_glyphs<true>(page, text, charset, copied, apart, stand_in, placed);
    }
  }
  page.content.mark_fresh();
  return at;
}

// Writes a glyph's outline as a path in the page's space: design units scaled by `scale`, y
// upwards from (x, y).
class PathSink final : public OutlineSink {
 public:
  PathSink(ContentBuilder& out, float x, float y, float scale) : out_(out), x_(x), y_(y), scale_(scale) {}
  void move_to(double x, double y) override {
    point(x, y).op("m");
    at(x, y);
  }
  void line_to(double x, double y) override {
    point(x, y).op("l");
    at(x, y);
  }
  void quad_to(double x1, double y1, double x, double y) override {
    // (as the cubic that draws the same curve)
    point(cx_ + 2.0 / 3.0 * (x1 - cx_), cy_ + 2.0 / 3.0 * (y1 - cy_));
    point(x + 2.0 / 3.0 * (x1 - x), y + 2.0 / 3.0 * (y1 - y));
    point(x, y).op("c");
    at(x, y);
  }
  void cubic_to(double x1, double y1, double x2, double y2, double x, double y) override {
    point(x1, y1);
    point(x2, y2);
    point(x, y).op("c");
    at(x, y);
  }
  void close() override { out_.op("h"); }

 private:
  ContentBuilder& point(double x, double y) {
    return out_.f(x_ + static_cast<float>(x) * scale_).f(y_ - static_cast<float>(y) * scale_);
  }
  void at(double x, double y) {
    cx_ = x;
    cy_ = y;
  }
  ContentBuilder& out_;
  float x_, y_, scale_;
  double cx_ = 0, cy_ = 0;
};

// Fills the outlines of the glyphs left out of a run set at (x, y), in the fill set for it.
void fill_apart(PdfPageContext& page, const TextItem& text, float x, float y, std::span<const Apart> placed) {
  const double size = text.size.pt.get();
  const double upem = text.font.units_per_em();
  const float scale = static_cast<float>(upem > 0 ? size / upem : 0.0);
  for (const Apart& a : placed) {
    PathSink sink(page.content, x + static_cast<float>(a.x * size), y, scale);
    if (text.font.glyph_outline(a.id, sink)) page.content.op("f");
  }
}

// The face's own glyph of the character that a run's first glyph stands for, where the first
// glyph is the face's glyph of a piece of that character (a vowel that shaping draws in two
// pieces, the other drawn apart before it): that glyph copies out as its own character
// elsewhere, so here the character's own glyph carries the text in its place. None otherwise.
std::optional<std::uint16_t> stand_in_for_first(const TextItem& text) {
  // The character the run's text begins with, looked at before the glyph (most runs begin
  // with ASCII, or a character that is not drawn in pieces).
  const std::string_view all = text.text.view();
  if (all.empty() || static_cast<unsigned char>(all[0]) < 0x80) return std::nullopt;
  std::size_t i = 0;
  UChar32 c;
  U8_NEXT(all.data(), i, all.size(), c);
  if (c < 0) return std::nullopt;
  static const icu::Normalizer2* const nfkd = [] {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKDInstance(err);
    return U_FAILURE(err) ? nullptr : n;
  }();
  icu::UnicodeString pieces;
  if (!nfkd || !nfkd->getDecomposition(c, pieces) || pieces.countChar32() < 2) return std::nullopt;
  if (text.glyphs.empty()) return std::nullopt;
  const Glyph g = text.glyphs.front();
  if (g.id == 0 || g.range_start != 0 || g.range_end != i) return std::nullopt;
  const std::optional<std::uint16_t> own = text.font.glyph_of(static_cast<char32_t>(c));
  if (!own || *own == g.id || *own == 0) return std::nullopt;
  for (std::int32_t k = 0; k < pieces.length(); k = pieces.moveIndex32(k, 1))
    if (text.font.glyph_of(static_cast<char32_t>(pieces.char32At(k))) == std::optional<std::uint16_t>(g.id)) return own;
  return std::nullopt;
}

// Appends the glyphs of a run at their first use in it; returns how many.
std::size_t append_glyph_uses(const TextItem& text, std::vector<GlyphUse>& out) {
  thread_local std::vector<std::uint64_t> seen(65536 / 64, 0);
  const std::size_t start = out.size();
  for (const Glyph& g : text.glyphs) {
    std::uint64_t& word = seen[g.id >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (g.id & 63);
    if (word & bit) continue;
    word |= bit;
    out.push_back(GlyphUse{g.id, g.range_start, g.range_end});
  }
  for (std::size_t i = start; i < out.size(); ++i) seen[out[i].id >> 6] = 0;
  return out.size() - start;
}

}  // namespace

void write_text_item(PdfPageContext& page, Point pos, const FrameItem& item) {
  const TextItem* text = text_item_if(item);
  if (!text) return;
  WalkResources& res = page.res;
  if (!pattern_tiles(text->fill) || (text->stroke && !pattern_tiles(text->stroke->paint))) {
    page.warn("a tiling pattern without a tiling step was left out");
    return;
  }
  const float x = static_cast<float>(pos.x.pt.get()), y = static_cast<float>(pos.y.pt.get());

  res.count_language(text->lang.as_str(), text->glyphs.size());
  const WrittenRuns* table = res.written.get();
  const WrittenRuns::Slot* written = table ? table->find(&item.payload()) : nullptr;
  // Glyphs that stand for none of the text are drawn beside it, as paths in the same fill,
  // where no reader copies them out (a solid fill only: a gradient or pattern is placed apart
  // for text).
  const bool apart_ok = !stroke_is_drawn(text->stroke ? &*text->stroke : nullptr) && text->fill->kind() == PaintKind::Solid;
  const std::optional<std::uint16_t> stand_in = !written && apart_ok ? stand_in_for_first(*text) : std::nullopt;
  NewRuns& fresh = res.new_runs;
  NewRuns::Run run;
  std::span<const GlyphUse> fresh_uses;
  if (written) {
    res.run_hits.push_back(static_cast<std::uint32_t>(written - table->slots.data()));
  } else {
    // Without a next export to serve, the uses are needed only here.
    thread_local std::vector<GlyphUse> scratch;
    scratch.clear();
    std::vector<GlyphUse>& out = res.record_runs ? fresh.uses : scratch;
    run.uses_at = static_cast<std::uint32_t>(out.size());
    run.uses = static_cast<std::uint32_t>(append_glyph_uses(*text, out));
    if (stand_in && run.uses > 0) {
      // The first glyph's use is its stand-in's; the glyph itself is drawn apart there, and
      // counts from its next use in the run on, if any.
      out[run.uses_at].id = *stand_in;
      const std::uint16_t first = text->glyphs[0].id;
      for (std::size_t k = 1; k < text->glyphs.size(); ++k) {
        const Glyph g = text->glyphs[k];
        if (g.id != first) continue;
        out.push_back(GlyphUse{g.id, g.range_start, g.range_end});
        ++run.uses;
        break;
      }
    }
    fresh_uses = std::span<const GlyphUse>(out.data() + run.uses_at, run.uses);
  }
  std::size_t font_index = 0;
  const CffCharset* charset = nullptr;
  {
    DraftFont& font = res.font(text->font, font_index);
    charset = font.charset;
    const std::string_view all = text->text.view();
    const std::span<const GlyphUse> uses = written ? table->uses_of(*written) : fresh_uses;
    for (const GlyphUse& u : uses) {
      if (std::size_t{u.id} >> 6 >= font.seen.size()) font.seen.resize((std::size_t{u.id} >> 6) + 1, 0);
      std::uint64_t& word = font.seen[u.id >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (u.id & 63);
      if (word & bit) continue;
      word |= bit;
      const std::size_t start = std::min<std::size_t>(u.start, all.size());
      const std::size_t end = std::clamp<std::size_t>(u.end, start, all.size());
      font.glyphs.emplace_back(u.id, std::string(all.substr(start, end - start)));
    }
  }
  // (A pattern fill walks its tile, which may add fonts: `font` is not used past here.)
  const FixedStroke* stroke = text->stroke ? &*text->stroke : nullptr;
  // Only gradients and patterns are placed by the transforms.
  const bool solid = text->fill->kind() == PaintKind::Solid && (!stroke || stroke->paint.kind() == PaintKind::Solid);
  const PaintTransforms pt = solid ? PaintTransforms{} : page.paint_transforms(pos, Size{});
  set_fill(page, text->fill, OnText::Yes, pt);
  std::uint8_t mode = 0;
  if (stroke_is_drawn(stroke)) {
    set_stroke(page, *stroke, OnText::Yes, pt);
    mode = 2;
  }
  if (page.state.text_rendering_mode != mode) {
    page.content.i(mode).op("Tr");
    page.state.text_rendering_mode = mode;
  }
  const FontState font{font_index, text->size};
  if (page.state.font != font) {
    page.resource_operand(ResourceKind::Font, font_index);
    page.content.f(static_cast<float>(text->size.pt.get())).op("Tf");
    page.state.font = font;
  }
  page.set_opacities(stroke, &*text->fill);
  page.content.op("BT");
  page.content.raw("1 0 0 -1").f(x).f(y).op("Tm");
  thread_local std::vector<Apart> placed;
  placed.clear();
  if (written) {
    page.content.raw(table->tj_of(*written));
    page.content.mark_fresh();
  } else if (!res.record_runs) {
    write_tj(page, *text, charset, apart_ok, stand_in, placed);
  } else {
    const std::size_t at = write_tj(page, *text, charset, apart_ok, stand_in, placed);
    // (A run with glyphs drawn apart is written anew each time: its paths lie where it is.)
    if (placed.empty()) {
      const std::string_view tj = std::string_view(page.content.buffer()).substr(at);
      run.record = Rc<Record>::share(&item.payload());
      run.tj_at = static_cast<std::uint32_t>(fresh.tj.size());
      run.tj = static_cast<std::uint32_t>(tj.size());
      fresh.tj.append(tj);
      fresh.runs.push_back(std::move(run));
    }
  }
  page.content.op("ET");
  if (!placed.empty()) fill_apart(page, *text, x, y, placed);
}

}  // namespace zarvo::pdf

namespace zarvo {

void pdf_keep_for_next_export(bool keep) noexcept { pdf::keep_written_runs(keep); }
bool pdf_keeping_for_next_export() noexcept { return pdf::keeping_for_next_export(); }

}  // namespace zarvo
