#include "zarvo/math/math_table.h"

#include <bitset>

#include "zarvo/text/font_bytes.h"

namespace zarvo::math {
namespace {

using sfnt::i16;
using sfnt::u16;

// The subtable at a 16-bit offset read at `at` inside `base`, to the end of `base`; empty for a
// null offset or one outside.
std::string_view sub_at(std::string_view base, std::size_t at) noexcept {
  if (at > base.size() || base.size() - at < 2) return {};
  const std::uint16_t offset = u16(base, at);
  if (offset == 0 || offset >= base.size()) return {};
  return base.substr(offset);
}

// Whether `count` records of `size` bytes fit after `at`.
bool fits(std::string_view d, std::size_t at, std::size_t count, std::size_t size) noexcept {
  return at <= d.size() && count <= (d.size() - at) / size;
}

// A per-glyph value record list (italics corrections, top accent attachments): a coverage
// offset, a count and that many 4-byte value records.
std::optional<std::int16_t> glyph_value(std::string_view info, std::uint16_t glyph) noexcept {
  if (info.size() < 4) return std::nullopt;
  const auto index = coverage_index(sub_at(info, 0), glyph);
  if (!index) return std::nullopt;
  const std::size_t count = u16(info, 2);
  if (*index >= count || !fits(info, 4, count, 4)) return std::nullopt;
  return i16(info, 4 + *index * 4);
}

// The MathConstants subtable's size: four 16-bit fields, 51 value records and one more field.
constexpr std::size_t kConstantsSize = 214;

// Whether a MATH table holds what its reader leaves out: every offset, count and glyph id of the
// parts it reads, checked once when the table is read. The first damage found ends the search
// (the reader drops each damaged entry on its own), so that a damaged table costs no more to
// look at than a sound one.
class DamageScan {
 public:
  explicit DamageScan(std::uint32_t glyph_count) noexcept : glyphs_(glyph_count) {}
  bool damaged() const noexcept { return damaged_; }
  void damage() noexcept { damaged_ = true; }

  // The subtable at the 16-bit offset read at `at`; a null offset gives none, one outside the
  // table is damage.
  std::string_view sub(std::string_view base, std::size_t at) noexcept {
    if (at > base.size() || base.size() - at < 2) return mark();
    const std::string_view s = sub_at(base, at);
    if (s.empty() && u16(base, at) != 0) mark();
    return s;
  }

  void coverage(std::string_view c) noexcept {
    if (c.size() < 4) return void(mark());
    const std::size_t count = u16(c, 2);
    switch (u16(c, 0)) {
      case 1:
        if (!fits(c, 4, count, 2)) return void(mark());
        for (std::size_t i = 0; i < count && !damaged_; ++i) glyph(u16(c, 4 + i * 2));
        return;
      case 2:
        if (!fits(c, 4, count, 6)) return void(mark());
        for (std::size_t i = 0; i < count && !damaged_; ++i) {
          const std::uint16_t start = u16(c, 4 + i * 6), end = u16(c, 6 + i * 6);
          if (start > end) mark();
          glyph(end);
        }
        return;
      default:
        mark();
    }
  }

  // Italics corrections and top accent attachments: a coverage and its value records.
  void glyph_values(std::string_view info) noexcept {
    if (info.empty()) return;
    if (info.size() < 4) return void(mark());
    if (const std::string_view c = sub(info, 0); !c.empty()) coverage(c);
    if (!fits(info, 4, u16(info, 2), 4)) mark();
  }

  void variants(std::string_view v) noexcept {
    if (v.empty()) return;
    if (v.size() < 10) return void(mark());
    for (std::size_t at : {2, 4})
      if (const std::string_view c = sub(v, at); !c.empty()) coverage(c);
    const std::size_t count = std::size_t{u16(v, 6)} + u16(v, 8);
    if (!fits(v, 10, count, 2)) return void(mark());
    // Glyphs share constructions (a variant is covered like its base): each is looked at once.
    std::bitset<65536> seen;
    for (std::size_t i = 0; i < count && !damaged_; ++i) {
      const std::uint16_t offset = u16(v, 10 + i * 2);
      if (seen[offset]) continue;
      seen[offset] = true;
      if (const std::string_view c = sub(v, 10 + i * 2); !c.empty()) construction(c);
    }
  }

 private:
  std::string_view mark() noexcept {
    damage();
    return {};
  }
  void glyph(std::uint16_t id) noexcept {
    if (id >= glyphs_) mark();
  }
  void construction(std::string_view d) noexcept {
    if (d.size() < 4) return void(mark());
    const std::size_t variants = u16(d, 2);
    if (!fits(d, 4, variants, 4)) return void(mark());
    for (std::size_t i = 0; i < variants && !damaged_; ++i) glyph(u16(d, 4 + i * 4));
    const std::string_view a = sub(d, 0);
    if (a.empty()) return;
    if (a.size() < 6) return void(mark());
    const std::size_t parts = u16(a, 4);
    if (!fits(a, 6, parts, 10)) return void(mark());
    for (std::size_t i = 0; i < parts && !damaged_; ++i) glyph(u16(a, 6 + i * 10));
  }

  std::uint32_t glyphs_;
  bool damaged_ = false;
};

}  // namespace

std::size_t math_constant_offset(MathConstant c) noexcept {
  const auto n = static_cast<std::size_t>(c);
  // Four plain 16-bit fields, then value records of four bytes; the last field is plain again.
  if (n < 4) return n * 2;
  return 8 + (n - 4) * 4;
}

std::optional<std::size_t> coverage_index(std::string_view coverage, std::uint16_t glyph) noexcept {
  if (coverage.size() < 4) return std::nullopt;
  const std::uint16_t format = u16(coverage, 0);
  const std::size_t count = u16(coverage, 2);
  if (format == 1) {
    if (!fits(coverage, 4, count, 2)) return std::nullopt;
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      const std::uint16_t g = u16(coverage, 4 + mid * 2);
      if (g == glyph) return mid;
      if (g < glyph) lo = mid + 1;
      else hi = mid;
    }
    return std::nullopt;
  }
  if (format == 2) {
    if (!fits(coverage, 4, count, 6)) return std::nullopt;
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      const std::size_t at = 4 + mid * 6;
      const std::uint16_t start = u16(coverage, at), end = u16(coverage, at + 2);
      if (glyph < start) hi = mid;
      else if (glyph > end) lo = mid + 1;
      else return std::size_t(u16(coverage, at + 4)) + (glyph - start);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<MathTable> MathTable::read(std::string_view bytes, std::uint32_t glyph_count) noexcept {
  if (bytes.size() < 10 || u16(bytes, 0) != 1) return std::nullopt;
  MathTable table;
  table.glyph_count_ = glyph_count;
  DamageScan scan(glyph_count);
  table.constants_ = scan.sub(bytes, 4);
  if (table.constants_.empty()) return std::nullopt;
  if (table.constants_.size() < kConstantsSize) scan.damage();  // (the fields past its end read as 0)
  const std::string_view glyph_info = scan.sub(bytes, 6);
  if (!glyph_info.empty()) {
    if (glyph_info.size() < 8) scan.damage();
    table.italics_ = scan.sub(glyph_info, 0);
    table.accents_ = scan.sub(glyph_info, 2);
    table.extended_ = scan.sub(glyph_info, 4);
    scan.glyph_values(table.italics_);
    scan.glyph_values(table.accents_);
    if (!table.extended_.empty()) scan.coverage(table.extended_);
  }
  table.variants_ = scan.sub(bytes, 8);
  scan.variants(table.variants_);
  // A MathVariants subtable too short for its own header holds nothing usable.
  if (table.variants_.size() < 10) table.variants_ = {};
  table.damaged_ = scan.damaged();
  return table;
}

std::int32_t MathTable::constant(MathConstant c) const noexcept {
  const std::size_t at = math_constant_offset(c);
  if (at > constants_.size() || constants_.size() - at < 2) return 0;
  switch (c) {
    case MathConstant::DelimitedSubFormulaMinHeight:
    case MathConstant::DisplayOperatorMinHeight:
      return u16(constants_, at);
    default:
      return i16(constants_, at);
  }
}

std::optional<std::int16_t> MathTable::italics_correction(std::uint16_t glyph) const noexcept {
  return glyph_value(italics_, glyph);
}

std::optional<std::int16_t> MathTable::top_accent_attachment(std::uint16_t glyph) const noexcept {
  return glyph_value(accents_, glyph);
}

bool MathTable::is_extended_shape(std::uint16_t glyph) const noexcept {
  return coverage_index(extended_, glyph).has_value();
}

std::uint16_t MathTable::min_connector_overlap() const noexcept { return u16(variants_, 0); }

std::optional<GlyphConstruction> MathTable::construction(std::uint16_t glyph, MathAxis axis) const noexcept {
  if (variants_.empty()) return std::nullopt;
  const bool vertical = axis == MathAxis::Vertical;
  const auto index = coverage_index(sub_at(variants_, vertical ? 2 : 4), glyph);
  if (!index) return std::nullopt;
  const std::size_t vertical_count = u16(variants_, 6);
  const std::size_t count = vertical ? vertical_count : u16(variants_, 8);
  if (*index >= count) return std::nullopt;
  // The vertical offsets come first, then the horizontal ones.
  const std::size_t at = 10 + ((vertical ? 0 : vertical_count) + *index) * 2;
  const std::string_view data = sub_at(variants_, at);
  if (data.size() < 4) return std::nullopt;
  std::size_t variants = u16(data, 2);
  if (!fits(data, 4, variants, 4)) variants = 0;
  return GlyphConstruction(data, variants, glyph_count_);
}

std::optional<GlyphVariant> GlyphConstruction::variant(std::size_t i) const noexcept {
  if (i >= variants_) return std::nullopt;
  const std::size_t at = 4 + i * 4;
  const GlyphVariant v{u16(data_, at), u16(data_, at + 2)};
  if (v.glyph >= glyph_count_) return std::nullopt;
  return v;
}

std::optional<GlyphAssembly> GlyphConstruction::assembly() const noexcept {
  const std::string_view data = sub_at(data_, 0);
  if (data.size() < 6) return std::nullopt;
  const std::size_t parts = u16(data, 4);
  if (!fits(data, 6, parts, 10)) return std::nullopt;
  for (std::size_t i = 0; i < parts; ++i)
    if (u16(data, 6 + i * 10) >= glyph_count_) return std::nullopt;
  return GlyphAssembly(data, parts);
}

std::int16_t GlyphAssembly::italics_correction() const noexcept { return i16(data_, 0); }

GlyphPart GlyphAssembly::part(std::size_t i) const noexcept {
  if (i >= count_) return {};
  const std::size_t at = 6 + i * 10;
  return {u16(data_, at), u16(data_, at + 2), u16(data_, at + 4), u16(data_, at + 6), (u16(data_, at + 8) & 1) != 0};
}

}  // namespace zarvo::math
