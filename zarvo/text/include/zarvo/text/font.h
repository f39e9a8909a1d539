#pragma once

// One usable face of a font file: the file's bytes (shared, never copied), the face's index in
// the file, its description for the font book, its vertical metrics, raw table access and the
// shaping engine's face and font. A `Font` is a shared, immutable handle (8 bytes); copies
// share one record. Two fonts are equal when their bytes are equal (the same buffer, or the
// same content) and their face indices are equal; hashing follows the same identity.
//
// The shaping engine's objects are reached through opaque pointers: include <hb.h> only in the
// source files that shape.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/foundations/geom.h"
#include "zarvo/foundations/record.h"
#include "zarvo/foundations/value.h"
#include "zarvo/text/font_book.h"

struct hb_face_t;
struct hb_font_t;
struct hb_shape_plan_t;

namespace zarvo {

// A decoration line: its distance from the baseline (positive upwards) and its thickness.
struct LineMetrics {
  Em position;
  Em thickness;
  friend bool operator==(const LineMetrics&, const LineMetrics&) = default;
};

// The vertical metrics of a face, in em (design units divided by units per em).
struct FontMetrics {
  double units_per_em = 1000;
  Em ascender;
  Em cap_height;
  Em x_height;
  Em descender;  // negative below the baseline
  LineMetrics strikethrough;
  LineMetrics underline;
  LineMetrics overline;
};

// The four-byte tag of an OpenType table or feature, as the big-endian number of its letters.
constexpr std::uint32_t font_tag(const char (&s)[5]) noexcept {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// A glyph's bounding box in design units, y upwards.
struct GlyphBounds {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// Receives a glyph outline in design units, y upwards; contours start with move_to and end with
// close.
class OutlineSink {
 public:
  virtual void move_to(double x, double y) = 0;
  virtual void line_to(double x, double y) = 0;
  virtual void quad_to(double x1, double y1, double x, double y) = 0;
  virtual void cubic_to(double x1, double y1, double x2, double y2, double x, double y) = 0;
  virtual void close() = 0;

 protected:
  ~OutlineSink() = default;
};

struct FontRecord;  // the shared record, private to the text library

class Font {
 public:
  Font(const Font&) noexcept;
  Font(Font&&) noexcept;
  Font& operator=(const Font&) noexcept;
  Font& operator=(Font&&) noexcept;
  ~Font();

  const Bytes& data() const noexcept;
  std::uint32_t index() const noexcept;
  const FontInfo& info() const noexcept;
  const FontMetrics& metrics() const noexcept;
  double units_per_em() const noexcept;
  // Design units in em; a result that is not finite is 0.
  Em to_em(double units) const noexcept;

  // The raw bytes of a table (inside `data()`), absent when the face has none.
  std::optional<std::string_view> table(std::uint32_t tag) const noexcept;
  bool has_table(std::uint32_t tag) const noexcept { return table(tag).has_value(); }
  // The first decodable record of a `name` table id (1 family, 4 full name, 6 PostScript name).
  std::optional<std::string> find_name(std::uint16_t name_id) const;

  std::uint32_t glyph_count() const noexcept;
  // The glyph of a character through the face's own character map; none when unmapped.
  std::optional<std::uint16_t> glyph_of(char32_t c) const noexcept;
  // The horizontal advance of a glyph in em; none when the face has no such glyph.
  std::optional<Em> x_advance(std::uint16_t glyph) const noexcept;
  // The advance in design units (0 for a glyph the face does not have).
  double x_advance_units(std::uint16_t glyph) const noexcept;
  // The bounding box of a glyph; none for a glyph without an outline (a space).
  std::optional<GlyphBounds> glyph_bounds(std::uint16_t glyph) const noexcept;
  // Draws a glyph's outline into the sink; false when it has none.
  bool glyph_outline(std::uint16_t glyph, OutlineSink& sink) const;

  // The shaping engine's face and font of this face (scale: design units). Both are immutable
  // and may be used from any thread; they live as long as the font.
  hb_face_t* hb_face() const noexcept;
  hb_font_t* hb_font() const noexcept;

  friend bool operator==(const Font& a, const Font& b) noexcept;
  // The content digest of the data, then the face index.
  void hash_into(HashSink& sink) const;
  void hash_into(Hasher& h) const;
  // Same record (not merely equal).
  static bool ptr_eq(const Font& a, const Font& b) noexcept { return a.rec_ == b.rec_; }

 private:
  friend struct FontAccess;
  explicit Font(const FontRecord* rec) noexcept : rec_(rec) {}
  std::optional<GlyphBounds> glyph_bounds_uncached(std::uint16_t glyph) const noexcept;
  const FontRecord* rec_;
};

bool font_eq(const Font& a, const Font& b) noexcept;

// The face at `index` of the file, or the reason it cannot be used (not a font, a damaged
// table, no family name).
std::expected<Font, std::string> font_load(Bytes data, std::uint32_t index);
// The same without the reason.
std::optional<Font> font_new(Bytes data, std::uint32_t index);
// The number of faces of a file: the count of a collection header, else 1.
std::uint32_t font_face_count(std::string_view data) noexcept;
// The usable faces of a file in index order; faces that cannot be used are skipped.
std::vector<Font> font_collection_faces(const Bytes& data);
// The description of one face, read from its tables without building a font (what a font set
// files in its book); the reason when the face cannot be used.
std::expected<FontInfo, std::string> font_info_of(std::string_view data, std::uint32_t index);

// A shaping plan for (font, direction, script, language, features), built once per font and
// shared. Feature settings are (tag, value, start, end) with byte offsets into the run.
struct FeatureSetting {
  std::uint32_t tag = 0;
  std::uint32_t value = 1;
  std::uint32_t start = 0;
  std::uint32_t end = UINT32_MAX;
  friend bool operator==(const FeatureSetting&, const FeatureSetting&) = default;
};
enum class ShapeDirection : std::uint8_t { Ltr = 0, Rtl = 1 };

class ShapePlan {
 public:
  ShapePlan() noexcept = default;
  ShapePlan(const ShapePlan&) noexcept;
  ShapePlan(ShapePlan&&) noexcept;
  ShapePlan& operator=(ShapePlan) noexcept;
  ~ShapePlan();
  // Takes over one reference.
  static ShapePlan adopt(hb_shape_plan_t* plan) noexcept;
  hb_shape_plan_t* get() const noexcept { return plan_; }
  explicit operator bool() const noexcept { return plan_ != nullptr; }

 private:
  hb_shape_plan_t* plan_ = nullptr;
};

// `script` is the four-byte ISO 15924 tag (0: let the engine guess), `language` an optional
// BCP 47 tag ("en", "de-CH").
ShapePlan shape_plan_cached(const Font& font, ShapeDirection dir, std::uint32_t script,
                            std::optional<std::string_view> language,
                            const std::vector<FeatureSetting>& features);
// How many plans a font has built (for tests and statistics).
std::size_t font_plan_count(const Font& font) noexcept;

}  // namespace zarvo

template <>
struct std::hash<zarvo::Font> {
  std::size_t operator()(const zarvo::Font& font) const noexcept;
};
