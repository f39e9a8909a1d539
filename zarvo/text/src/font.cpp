/*
 * Loads one face of a font file into a reference-counted record and answers questions about it:
 * metrics, glyph ids, advances, boxes, outlines and shaping plans. Loading parses the tables,
 * checks the glyph tables, reads metrics and description, and only then builds the HarfBuzz
 * objects over the same bytes. Copies of a Font point at one record, whose loaded fields stay as
 * they are afterwards; what still changes is the count and the two caches. Glyph boxes and plans
 * are looked up under a shared lock, computed with no lock held, then stored under an exclusive
 * one.
 */
#include "zarvo/text/font.h"

#include <cmath>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>

#include <hb-ot.h>
#include <hb.h>

#include "font_internal.h"
#include "glyph_tables.h"
#include "zarvo/utils/hash_into.h"

namespace zarvo {

namespace {

// Owns one reference to a HarfBuzz object and drops it on destruction. Copying is deleted because
// two handles would drop the same reference twice. Null is skipped, so a record given up before
// all its objects were made can still be destroyed.
template <class T, void (*Destroy)(T*)>
struct HbHandle {
  T* p = nullptr;
  HbHandle() = default;
  explicit HbHandle(T* p) : p(p) {}
  HbHandle(const HbHandle&) = delete;
  HbHandle& operator=(const HbHandle&) = delete;
  ~HbHandle() {
    if (p) Destroy(p);
  }
};

// Past this many plans a font builds further plans without keeping them, so a document that
// asks for ever new feature sets cannot grow the cache without bound.
constexpr std::size_t kMaxPlansPerFont = 256;

}  // namespace

// What the copies of one Font share. Readers take the loaded fields without a lock, so they must
// not change once the record has been handed out; a new mutable member needs its own lock.
struct FontRecord {
  // Every thread that lays out text copies fonts, and every copy counts here: the count has a
  // cache line of its own, so that the fields that glyph after glyph reads (the metrics, the
  // shaping engine's font) stay in every thread's cache instead of going with the count.
  alignas(64) mutable detail::RefCount rc;
  alignas(64) Bytes data;
  // data.digest(), when it was known before the font was made (so the bytes of a face that is
  // used only in part need not all be read to hash them).
  std::optional<Hash128> data_digest;
  std::uint32_t index = 0;
  FontInfo info;
  FontMetrics metrics;
  sfnt::Face face;
  // Members are destroyed in reverse order, so the HarfBuzz font, face and blob go before the data
  // they read. Keep these three declared after data.
  HbHandle<hb_blob_t, hb_blob_destroy> blob;
  HbHandle<hb_face_t, hb_face_destroy> hb_face;
  HbHandle<hb_font_t, hb_font_destroy> hb_font;
  std::uint32_t glyph_count = 0;

  // (The locks, taken for reading by every thread, have lines of their own as well.)
  alignas(64) mutable std::shared_mutex plans_mutex;
  // Keyed by a hash of the shaping parameters alone; the parameters themselves are not kept for
  // comparison.
  mutable std::unordered_map<Hash128, ShapePlan, Hash128Hasher> plans;

  // Glyph boxes as asked for: a CFF outline is interpreted to find one, and math layout
  // measures the same few glyphs over and over.
  alignas(64) mutable std::shared_mutex bounds_mutex;
  // An empty optional is an answer too: it remembers that the glyph has no box, so blank glyphs
  // are not measured again.
  mutable std::unordered_map<std::uint16_t, std::optional<GlyphBounds>> bounds;
};

// The free functions below go through this to wrap a finished record in a Font and to reach the
// record behind one.
struct FontAccess {
  static Font adopt(FontRecord* rec) noexcept { return Font(rec); }
  static const FontRecord& rec(const Font& f) noexcept { return *f.rec_; }
};

// Prefers the digest given at load, and reads the whole buffer only when there was none or the
// glyph tables had to be mended.
static Hash128 data_digest_of(const FontRecord& rec) { return rec.data_digest ? *rec.data_digest : rec.data.digest(); }

Font::Font(const Font& o) noexcept : rec_(o.rec_) { rec_->rc.retain(); }
Font::Font(Font&& o) noexcept : rec_(o.rec_) { rec_->rc.retain(); }  // a moved-from font stays valid
// Retains the new record before releasing the old one. On self-assignment the other order could
// bring the count to zero and delete the record that is about to be kept.
Font& Font::operator=(const Font& o) noexcept {
  o.rec_->rc.retain();
  if (rec_->rc.release()) delete rec_;
  rec_ = o.rec_;
  return *this;
}
Font& Font::operator=(Font&& o) noexcept { return *this = static_cast<const Font&>(o); }
// Needs no null check: moving retains instead of stealing the pointer, so a moved-from Font still
// has a count to give back here.
Font::~Font() {
  if (rec_->rc.release()) delete rec_;
}

const Bytes& Font::data() const noexcept { return rec_->data; }
std::uint32_t Font::index() const noexcept { return rec_->index; }
const FontInfo& Font::info() const noexcept { return rec_->info; }
const FontMetrics& Font::metrics() const noexcept { return rec_->metrics; }
double Font::units_per_em() const noexcept { return rec_->metrics.units_per_em; }
// Divides by the units per em: at 2000 units per em, 500 units give 0.25. An infinite or NaN
// result becomes 0, so it cannot spread through layout.
Em Font::to_em(double units) const noexcept {
  const double v = units / rec_->metrics.units_per_em;
  return Em::of(std::isfinite(v) ? v : 0.0);
}

std::optional<std::string_view> Font::table(std::uint32_t tag) const noexcept { return rec_->face.table(tag); }
std::optional<std::string> Font::find_name(std::uint16_t name_id) const { return face_name(rec_->face, name_id); }
std::uint32_t Font::glyph_count() const noexcept { return rec_->glyph_count; }

// Glyph 0 is the font's missing-glyph shape, so it counts as unmapped, the same as a character
// that the map does not list.
std::optional<std::uint16_t> Font::glyph_of(char32_t c) const noexcept {
  hb_codepoint_t glyph = 0;
  // (A damaged character map may name a glyph past the glyph count: the character is then unmapped.)
  if (!hb_font_get_nominal_glyph(rec_->hb_font.p, c, &glyph) || glyph == 0 || glyph >= rec_->glyph_count)
    return std::nullopt;
  return static_cast<std::uint16_t>(glyph);
}

// A glyph id past the end advances by 0 here, while x_advance gives nullopt for it. Use that one
// where a missing glyph must be told from a glyph of zero width.
double Font::x_advance_units(std::uint16_t glyph) const noexcept {
  if (glyph >= rec_->glyph_count) return 0;
  return hb_font_get_glyph_h_advance(rec_->hb_font.p, glyph);
}

std::optional<Em> Font::x_advance(std::uint16_t glyph) const noexcept {
  if (glyph >= rec_->glyph_count) return std::nullopt;
  return to_em(x_advance_units(glyph));
}

std::optional<GlyphBounds> Font::glyph_bounds(std::uint16_t glyph) const noexcept {
  {
    std::shared_lock lock(rec_->bounds_mutex);
    if (auto it = rec_->bounds.find(glyph); it != rec_->bounds.end()) return it->second;
  }
  // Measured without a lock, so a slow outline does not hold up other threads. Two threads may
  // measure the same glyph at once; emplace then keeps the first entry, and both results are
  // equal.
  const std::optional<GlyphBounds> b = glyph_bounds_uncached(glyph);
  try {
    std::unique_lock lock(rec_->bounds_mutex);
    rec_->bounds.emplace(glyph, b);
  } catch (const std::bad_alloc&) {
    // Not remembered: asked again, it is measured again.
  }
  return b;
}

std::optional<GlyphBounds> Font::glyph_bounds_uncached(std::uint16_t glyph) const noexcept {
  hb_glyph_extents_t e{};
  if (glyph >= rec_->glyph_count || !hb_font_get_glyph_extents(rec_->hb_font.p, glyph, &e)) return std::nullopt;
  // A box with no extent either way, such as that of a space, is reported as no box. A glyph that
  // is flat in one direction only keeps its box.
  if (e.width == 0 && e.height == 0) return std::nullopt;
  GlyphBounds b;
  // HarfBuzz measures from the top left with y pointing up, so height is normally negative. With
  // y_bearing 700 and height -710 the box runs from -10 to 700; min and max order the edges
  // whatever the signs.
  b.x_min = std::min(e.x_bearing, e.x_bearing + e.width);
  b.x_max = std::max(e.x_bearing, e.x_bearing + e.width);
  b.y_min = std::min(e.y_bearing, e.y_bearing + e.height);
  b.y_max = std::max(e.y_bearing, e.y_bearing + e.height);
  return b;
}

namespace {

// Passed through HarfBuzz as the untyped draw data and cast back in each callback. Only move_to
// sets drawn, which is enough because a contour begins with one.
struct DrawState {
  OutlineSink* sink;
  bool drawn = false;
};

hb_draw_funcs_t* outline_funcs() {
  // Built once, on first use, which C++ makes safe between threads. The table is then immutable
  // and shared by later calls, and it is not freed; per-call state travels in DrawState instead.
  static hb_draw_funcs_t* const funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(
        f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
          auto* s = static_cast<DrawState*>(d);
          s->drawn = true;
          s->sink->move_to(x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(
        f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
          static_cast<DrawState*>(d)->sink->line_to(x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(
        f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
          static_cast<DrawState*>(d)->sink->quad_to(cx, cy, x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
           float y, void*) { static_cast<DrawState*>(d)->sink->cubic_to(c1x, c1y, c2x, c2y, x, y); },
        nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(
        f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { static_cast<DrawState*>(d)->sink->close(); },
        nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace

// Sends the outline to the sink in font units. False means that nothing was drawn, either because
// the id is past the glyph count or because the glyph is blank.
bool Font::glyph_outline(std::uint16_t glyph, OutlineSink& sink) const {
  if (glyph >= rec_->glyph_count) return false;
  DrawState state{&sink};
  hb_font_get_glyph_shape(rec_->hb_font.p, glyph, outline_funcs(), &state);
  return state.drawn;
}

hb_face_t* Font::hb_face() const noexcept { return rec_->hb_face.p; }
hb_font_t* Font::hb_font() const noexcept { return rec_->hb_font.p; }

// Equal means the same face index and the same bytes, the cheap tests coming first: same record,
// index, same buffer, size. Digests are compared only when the sizes match, since finding one may
// mean reading the whole file.
bool operator==(const Font& a, const Font& b) noexcept {
  if (a.rec_ == b.rec_) return true;
  if (a.rec_->index != b.rec_->index) return false;
  const Bytes& x = a.rec_->data;
  const Bytes& y = b.rec_->data;
  return x.same_buffer(y) || (x.size() == y.size() && data_digest_of(*a.rec_) == data_digest_of(*b.rec_));
}
bool font_eq(const Font& a, const Font& b) noexcept { return a == b; }

// Writes the digest and the index, the two values equality rests on, so the same face loaded twice
// from separate buffers hashes alike. A new field in one must go into the other.
void Font::hash_into(HashSink& sink) const {
  sink.write_u128(data_digest_of(*rec_));
  sink.write_u32(rec_->index);
}
void Font::hash_into(Hasher& h) const {
  HashSinkFor<Hasher> sink(h);
  hash_into(static_cast<HashSink&>(sink));
}

// ---- building ------------------------------------------------------------------------------

std::expected<FontMetrics, std::string> font_metrics_from_face(const sfnt::Face& face) {
  const auto head = face.table(font_tag("head"));
  // The units per em are read from this table and everything below is divided by them, so without
  // it the load fails. Other tables may be missing and have fallbacks.
  if (!head || head->size() < 54) return std::unexpected("the face has no usable head table");
  const double upem = sfnt::u16(*head, 18);
  if (upem < 16 || upem > 16384) return std::unexpected("the face's units per em are out of range");
  const auto os2 = face.table(font_tag("OS/2"));
  const auto hhea = face.table(font_tag("hhea"));
  const auto post = face.table(font_tag("post"));
  auto em = [&](double units) {
    const double v = units / upem;
    return Em::of(std::isfinite(v) ? v : 0.0);
  };
  // Reads a signed 16-bit value, or 0 when the table ends before it, so a short table does not
  // lead to a read past its end.
  auto s16 = [](std::string_view t, std::size_t at) { return at + 2 <= t.size() ? double(sfnt::i16(t, at)) : 0.0; };

  FontMetrics m;
  m.units_per_em = upem;
  // OS/2 is used whenever it is present, and hhea only in its absence. With 1000 units per em, an
  // ascender of 750 becomes 0.75 em.
  const double ascender = os2 ? s16(*os2, 68) : hhea ? s16(*hhea, 4) : 0.0;
  const double descender = os2 ? s16(*os2, 70) : hhea ? s16(*hhea, 6) : 0.0;
  const std::uint16_t version = os2 ? sfnt::u16(*os2, 0) : 0;
  double cap = os2 && version >= 2 && os2->size() >= 90 ? s16(*os2, 88) : 0.0;
  double x = os2 && version >= 2 && os2->size() >= 88 ? s16(*os2, 86) : 0.0;
  // Cap height and x-height are read only from OS/2 version 2 or later. Where they are absent,
  // zero or negative, the ascender stands in.
  if (cap <= 0) cap = ascender;
  if (x <= 0) x = ascender;
  m.ascender = em(ascender);
  m.descender = em(descender);
  m.cap_height = em(cap);
  m.x_height = em(x);

  const double strike_size = os2 && os2->size() >= 28 ? s16(*os2, 26) : 0.0;
  const double strike_pos = os2 && os2->size() >= 30 ? s16(*os2, 28) : 0.0;
  const bool has_post = post && post->size() >= 12;
  const double under_pos = has_post ? s16(*post, 8) : 0.0;
  const double under_size = has_post ? s16(*post, 10) : 0.0;
  m.strikethrough.position = os2 ? em(strike_pos) : Em::of(0.25);
  m.strikethrough.thickness = os2 ? em(strike_size) : has_post ? em(under_size) : Em::of(0.06);
  m.underline.position = has_post ? em(under_pos) : Em::of(-0.2);
  m.underline.thickness = has_post ? em(under_size) : os2 ? em(strike_size) : Em::of(0.06);
  // Placed a tenth of an em above the capitals: a cap height of 0.7 em puts the line at 0.8. It
  // must follow the cap height and the underline, whose thickness it takes.
  m.overline.position = Em::of(m.cap_height.v.get() + 0.1);
  m.overline.thickness = m.underline.thickness;
  return m;
}

// For a collection this is the count its header states, not checked against the size of the data.
// Other data counts as one face, whether or not it can be parsed.
std::uint32_t font_face_count(std::string_view data) noexcept {
  if (data.size() >= 12 && data.substr(0, 4) == "ttcf") return sfnt::u32(data, 8);
  return 1;
}

std::expected<FontInfo, std::string> font_info_of(std::string_view data, std::uint32_t index) {
  auto face = sfnt::Face::parse(data, index);
  if (!face) return std::unexpected(face.error());
  return font_info_from_face(*face);
}

std::expected<Font, std::string> font_load(Bytes data, std::uint32_t index) {
  return font_load_with_digest(std::move(data), index, std::nullopt);
}

std::expected<Font, std::string> font_load_with_digest(Bytes data, std::uint32_t index,
                                                       std::optional<Hash128> data_digest) {
  auto face = sfnt::Face::parse(data.view(), index);
  if (!face) return std::unexpected(face.error());
  // A face whose glyph tables disagree is never drawn; one whose composite glyphs loop is used
  // in a mended copy (another file than the one the digest was made of).
  auto glyph_tables = sfnt::check_glyph_tables(*face);
  if (!glyph_tables) return std::unexpected(glyph_tables.error());
  // A filled optional holds the mended file. Its bytes replace the buffer, so the old digest no
  // longer describes them and the face must be parsed again from the new buffer.
  if (*glyph_tables) {
    data = Bytes::adopt(std::move(**glyph_tables));
    data_digest = std::nullopt;
    face = sfnt::Face::parse(data.view(), index);
    if (!face) return std::unexpected(face.error());
  }
  const std::string_view bytes = data.view();
  auto metrics = font_metrics_from_face(*face);
  if (!metrics) return std::unexpected(metrics.error());
  auto info = font_info_from_face(*face);
  if (!info) return std::unexpected(info.error());

  auto rec = std::make_unique<FontRecord>();
  rec->data = std::move(data);
  rec->data_digest = data_digest;
  rec->index = index;
  rec->info = std::move(*info);
  rec->metrics = *metrics;
  rec->face = std::move(*face);
  // The blob borrows the buffer, which the record keeps alive for as long as the font lives.
  rec->blob.p = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                               nullptr, nullptr);
  rec->hb_face.p = hb_face_create(rec->blob.p, index);
  hb_face_make_immutable(rec->hb_face.p);
  rec->glyph_count = hb_face_get_glyph_count(rec->hb_face.p);
  if (rec->glyph_count == 0) return std::unexpected("the face has no glyphs");
  // No scale is set, so HarfBuzz uses the units per em as its scale. Advances, boxes and outlines
  // therefore come back in font units, which to_em relies on.
  rec->hb_font.p = hb_font_create(rec->hb_face.p);
  hb_font_make_immutable(rec->hb_font.p);
  return FontAccess::adopt(rec.release());
}

std::optional<Font> font_new(Bytes data, std::uint32_t index) {
  auto font = font_load(std::move(data), index);
  if (!font) return std::nullopt;
  return std::move(*font);
}

// Faces that fail to load are left out, so a position in the result may differ from the face's
// index in the file; ask Font::index() for that.
std::vector<Font> font_collection_faces(const Bytes& data) {
  std::vector<Font> fonts;
  const std::uint32_t count = font_face_count(data.view());
  for (std::uint32_t i = 0; i < count; ++i) {
    // A collection header cannot hold more faces than four bytes of offsets each allow.
    if (12 + std::uint64_t{4} * i >= data.size() && i > 0) break;
    if (auto font = font_new(data, i)) fonts.push_back(std::move(*font));
  }
  return fonts;
}

// ---- shaping plans -------------------------------------------------------------------------

ShapePlan::ShapePlan(const ShapePlan& o) noexcept : plan_(o.plan_ ? hb_shape_plan_reference(o.plan_) : nullptr) {}
ShapePlan::ShapePlan(ShapePlan&& o) noexcept : plan_(std::exchange(o.plan_, nullptr)) {}
// Takes its argument by value: the copy or move is made first, the swap hands over the old plan,
// and the parameter's destructor drops it. Self-assignment needs no special case.
ShapePlan& ShapePlan::operator=(ShapePlan o) noexcept {
  std::swap(plan_, o.plan_);
  return *this;
}
ShapePlan::~ShapePlan() {
  if (plan_) hb_shape_plan_destroy(plan_);
}
// Takes over the caller's reference without adding one, as fits a plan fresh from
// hb_shape_plan_create.
ShapePlan ShapePlan::adopt(hb_shape_plan_t* plan) noexcept {
  ShapePlan p;
  p.plan_ = plan;
  return p;
}

// Returns the plan for these parameters, building it on a miss. Whatever changes a plan must go
// into the key, or a call could get the plan of another setting. Features are hashed in order, so
// the same ones in another order make a second plan.
ShapePlan shape_plan_cached(const Font& font, ShapeDirection dir, std::uint32_t script,
                            std::optional<std::string_view> language,
                            const std::vector<FeatureSetting>& features) {
  Hasher h;
  hash_into(h, static_cast<std::uint8_t>(dir));
  hash_into(h, script);
  hash_into(h, language);
  hash_into(h, features.size());
  for (const FeatureSetting& f : features) {
    hash_into(h, f.tag);
    hash_into(h, f.value);
    hash_into(h, f.start);
    hash_into(h, f.end);
  }
  const Hash128 key = h.finish();
  const FontRecord& rec = FontAccess::rec(font);
  {
    std::shared_lock lock(rec.plans_mutex);
    if (auto it = rec.plans.find(key); it != rec.plans.end()) return it->second;
  }

  hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
  props.direction = dir == ShapeDirection::Rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
  // No script is what the shaper leaves for text of no particular script (spaces, symbols): the
  // plan must carry the same, or the shaper refuses it.
  props.script = script != 0 ? hb_script_from_iso15924_tag(script) : HB_SCRIPT_INVALID;
  props.language = language ? hb_language_from_string(language->data(), static_cast<int>(language->size()))
                            : HB_LANGUAGE_INVALID;
  std::vector<hb_feature_t> hb_features;
  hb_features.reserve(features.size());
  for (const FeatureSetting& f : features) hb_features.push_back({f.tag, f.value, f.start, f.end});
  ShapePlan plan = ShapePlan::adopt(hb_shape_plan_create(rec.hb_face.p, &props, hb_features.data(),
                                                         static_cast<unsigned>(hb_features.size()), nullptr));
  std::unique_lock lock(rec.plans_mutex);
  // The shared lock was dropped before building, so another thread may have stored this plan
  // since. Its plan is returned, and the one built here is destroyed.
  if (auto it = rec.plans.find(key); it != rec.plans.end()) return it->second;  // built meanwhile
  // Checked under the exclusive lock, so the map cannot pass the limit. Nothing is evicted: once
  // 256 plans are stored, those are still found, while a further setting is built anew on each
  // call.
  if (rec.plans.size() < kMaxPlansPerFont) rec.plans.emplace(key, plan);
  return plan;
}

std::size_t font_plan_count(const Font& font) noexcept {
  const FontRecord& rec = FontAccess::rec(font);
  std::shared_lock lock(rec.plans_mutex);
  return rec.plans.size();
}

}  // namespace zarvo

std::size_t std::hash<zarvo::Font>::operator()(const zarvo::Font& font) const noexcept {
  const zarvo::Hash128 h = zarvo::data_digest_of(zarvo::FontAccess::rec(font));
  // Multiplying one half before the XOR keeps equal halves from cancelling out. Mixing in the
  // index separates the faces of one collection, which share a digest.
  return static_cast<std::size_t>(h.lo ^ (h.hi * 0x9E3779B97F4A7C15ull) ^ font.index());
}
