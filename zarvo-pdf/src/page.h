#pragma once

// The writer of one content stream: it walks a frame, tracks the PDF graphics state so that
// settings already in effect are not written again, and registers every resource it names in
// the tables of its walk (merged into the export's in page order).

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cff_charset.h"
#include "context.h"
#include "font.h"
#include "image.h"

namespace zarvo::pdf {

// a · b: b first, then a.
inline Transform pre_concat(const Transform& a, const Transform& b) { return b.then(a); }

inline void write_transform(Obj obj, const Transform& t) {
  write_matrix(obj, t.sx.v.get(), t.ky.v.get(), t.kx.v.get(), t.sy.v.get(), t.tx.pt.get(), t.ty.pt.get());
}
// A transform's six values fed into a hash.
inline void hash_transform(Hasher& h, const Transform& t) {
  for (double v : {t.sx.v.get(), t.ky.v.get(), t.kx.v.get(), t.sy.v.get(), t.tx.pt.get(), t.ty.pt.get()}) h.write_f64(v);
}

// The font last set with Tf: its index in the font remapper and the size.
struct FontState {
  std::size_t index = 0;
  Abs size;
  friend bool operator==(const FontState&, const FontState&) = default;
};

struct PdfGraphicsState {
  std::optional<FixedStroke> stroke;
  std::optional<Paint> fill;
  Transform transform;
  Transform container_transform;
  Size size;
  std::optional<FontState> font;
  std::optional<NamedSpace> fill_space;
  std::optional<NamedSpace> stroke_space;
  std::optional<PdfExtGState> external_graphics_state;
  std::uint8_t text_rendering_mode = 0;
};

// What a gradient or pattern needs of the item it paints.
struct PaintTransforms {
  Transform transform;
  Transform container_transform;
  Size container_size;
  Size size;
};

// A resource named in a content stream under its index among the resources of the walk that
// wrote it; renamed when the walk's resources get their indices in the whole file.
struct NameFixup {
  std::uint32_t offset = 0;  // of the name's slash
  ResourceKind kind = ResourceKind::XObject;
  std::uint32_t index = 0;
};

// A content stream as a walk wrote it: resource names are the walk's own until renamed.
struct DraftContent {
  std::string bytes;
  std::vector<NameFixup> fixups;
};

// A tiling pattern as a walk registers it: like PdfPattern, with its tile's content still a
// draft.
struct DraftPattern {
  Transform transform;
  Value pattern;
  DraftContent content;
  Size size;
  double spacing_x = 0, spacing_y = 0;
  bool operator==(const DraftPattern& o) const;
  Hash128 hash() const;
};

// A font as a walk uses it: the glyphs it shows with the text each stands for at its first
// use in the walk, and what the text writer looks up for every run of it.
struct DraftFont {
  Font font;
  const CffCharset* charset = nullptr;
  std::vector<std::uint64_t> seen;  // one bit per glyph id already listed
  std::vector<std::pair<std::uint16_t, std::string>> glyphs;
};

// ---- text runs already written ---------------------------------------------------------------
//
// A text run's TJ array and the glyphs it shows depend on the run alone, and runs are
// immutable records that one compilation shares with the next: a re-export finds most of them
// by the record's address in a table the export before it left. The table holds the records,
// so an address names no other run while the table lives. It is read without locks by every
// walk; each export leaves a new one with the runs it met.

struct GlyphUse {
  std::uint16_t id, start, end;  // a glyph and its text range at its first use in the run
};

struct WrittenRuns {
  struct Slot {
    const Record* key = nullptr;
    std::uint32_t arena = 0;
    std::uint32_t uses_at = 0, uses = 0;  // in the arena's glyph uses
    std::uint32_t tj_at = 0, tj = 0;      // in the arena's TJ bytes
  };
  struct Arena {
    std::vector<GlyphUse> uses;
    std::string tj;
  };
  std::vector<Slot> slots;  // open addressing, a power of two long
  std::vector<Arena> arenas;
  std::vector<Rc<Record>> keep;

  static std::size_t home(const Record* key, std::size_t mask) noexcept {
    std::uint64_t v = reinterpret_cast<std::uintptr_t>(key);
    v ^= v >> 29;
    v *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(v >> 32) & mask;
  }
  // The slot of a run, or null.
  const Slot* find(const Record* key) const noexcept {
    if (slots.empty()) return nullptr;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = home(key, mask);; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.key == key) return &s;
      if (!s.key) return nullptr;
    }
  }
  std::span<const GlyphUse> uses_of(const Slot& s) const noexcept {
    return {arenas[s.arena].uses.data() + s.uses_at, s.uses};
  }
  std::string_view tj_of(const Slot& s) const noexcept {
    return std::string_view(arenas[s.arena].tj).substr(s.tj_at, s.tj);
  }
};

// The runs a walk wrote, for the next export's table: each names its glyph uses and TJ array
// in the walk's own arenas.
struct NewRuns {
  struct Run {
    Rc<Record> record;
    std::uint32_t uses_at = 0, uses = 0, tj_at = 0, tj = 0;
  };
  std::vector<Run> runs;
  std::vector<GlyphUse> uses;
  std::string tj;
};

// The table the last export left (none at first).
std::shared_ptr<const WrittenRuns> written_runs();
// Whether this export's tables are kept for the next (see pdf_keep_for_next_export).
bool keeping_for_next_export() noexcept;
// Drops the page walks kept from the last export.
void forget_kept_walks();
// Leaves the table for the next export: the runs of `old` that this export met (`hits`,
// slot indices) and the runs its walks wrote.
void leave_written_runs(const std::shared_ptr<const WrittenRuns>& old, std::vector<std::uint32_t> hits,
                        std::vector<NewRuns> fresh);

// What one walk over a run of consecutive pages registers, each kind in the walk's own
// first-use order. Walks run in parallel; merging their resources into the export's tables
// in page order gives every resource the index and every object the number that writing the
// pages one after the other gives it (see merge in page.cpp).
struct WalkResources {
  Remapper<FontKey> font_map;
  std::vector<DraftFont> fonts;
  Remapper<PdfGradient> gradients;
  Remapper<DraftPattern> patterns;
  Remapper<PdfExtGState> ext_gs;
  Remapper<ImageKey> images;
  std::vector<DeferredImage> image_jobs;  // by image index
  std::vector<Span> image_spans;          // by image index: where it was first placed
  std::vector<std::pair<std::string, std::uint64_t>> languages;  // glyphs per language
  std::vector<std::string> warnings;
  // Text runs found in the last export's table (slot indices) and written afresh.
  std::shared_ptr<const WrittenRuns> written;
  std::vector<std::uint32_t> run_hits;
  NewRuns new_runs;
  // Whether the runs written afresh are recorded in `new_runs` (only for a next export).
  bool record_runs = true;
  // What takes an object number, in walk order: a page or a tile starts; a named colour
  // space is first used (listed once per walk).
  enum class Event : std::uint8_t { Page, Tile, Oklab, Srgb, D65Gray, LinearRgb };
  std::vector<Event> events;

  // The font's index; runs of one font skip the remapper.
  DraftFont& font(const Font& f, std::size_t& index);
  void mark_space(NamedSpace space);
  void count_language(std::string_view lang, std::uint64_t glyphs);
  void warn(std::string_view message) { warnings.emplace_back(message); }

 private:
  std::optional<Font> last_font_;
  std::size_t last_font_index_ = 0;
  std::size_t last_language_ = 0;
  bool spaces_[4] = {};
};

class PdfPageContext {
 public:
  PdfPageContext(WalkResources& res, Size size);

  WalkResources& res;
  ContentBuilder content;
  std::vector<NameFixup> fixups;
  std::vector<PdfGraphicsState> saves;
  std::vector<PdfLink> links;
  PdfGraphicsState state;
  bool uses_opacities = false;
  // Bytes of the frame to be read soon, asked for a line at a time (see write_frame).
  const char* prefetch_at = nullptr;
  const char* prefetch_end = nullptr;

  // Asks for the next line of what is read soon.
  void prefetch_step() {
    if (prefetch_at < prefetch_end) {
      __builtin_prefetch(prefetch_at);
      prefetch_at += 64;
    }
  }
  void save_state();
  void restore_state();
  void transform(const Transform& t);
  // Writes the resource's name as an operand.
  void resource_operand(ResourceKind kind, std::size_t index);
  void set_opacities(const FixedStroke* stroke, const Paint* fill);
  PaintTransforms paint_transforms(Point pos, Size item_size) const;
  void warn(std::string_view message) { res.warn(message); }
};

// What a walk gives for one page (or pattern tile).
struct DraftPage {
  Size size;
  DraftContent content;
  std::vector<PdfLink> links;
  bool uses_opacities = false;
};

// One content stream for a frame (a page or a pattern tile), with room for `reserve` bytes.
DraftPage walk_page(WalkResources& res, const Frame& frame, std::size_t reserve = 0);
void write_frame(PdfPageContext& page, const Frame& frame);

// Paints (fills and strokes).
enum class OnText : bool { No = false, Yes = true };
void set_fill(PdfPageContext& page, const Paint& paint, OnText on_text, const PaintTransforms& pt);
void set_stroke_paint(PdfPageContext& page, const Paint& paint, OnText on_text, const PaintTransforms& pt);
void set_stroke(PdfPageContext& page, const FixedStroke& stroke, OnText on_text, const PaintTransforms& pt);
// A stroke that draws: present with a positive thickness.
bool stroke_is_drawn(const FixedStroke* stroke);

std::size_t register_gradient(PdfPageContext& page, const Gradient& g, OnText on_text, const PaintTransforms& pt);
// The pattern's index, or nothing when it cannot tile (a zero step), with a warning.
std::optional<std::size_t> register_pattern(PdfPageContext& page, const Value& pattern, OnText on_text,
                                            const PaintTransforms& pt);

// Items of the modules above frames.
void write_text_item(PdfPageContext& page, Point pos, const FrameItem& item);
void write_shape_item(PdfPageContext& page, Point pos, const FrameItem& item);
void write_image_item(PdfPageContext& page, Point pos, const FrameItem& item);
// The clip path of a group (a path record of the shape library).
void write_clip_path(PdfPageContext& page, const Rc<Record>& path);

}  // namespace zarvo::pdf
