/*
 * Reads an OpenType file held in memory: it picks one face, finds its tables, decodes strings of
 * the name table and lists the code points the character map covers. Face::parse checks the table
 * directory and keeps a view of each table, so the file's bytes must outlive the face. The two
 * readers below work on the bytes of a single table. For coverage, each Unicode subtable adds to
 * one shared bit set, which is turned into gap and run lengths at the end.
 */
#include "sfnt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "zarvo/utils/utf8.h"

namespace zarvo::sfnt {
namespace {

// Makes a tag readable for error messages, highest byte first. Bytes outside printable ASCII
// become '?', and padding spaces are dropped, so the tag of the 'cvt ' table reads "cvt".
std::string tag_text(std::uint32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((tag >> shift) & 0xFF);
    s.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// Finds the face's table directory and records every table in it. In a collection, `index` selects
// one of the offsets after the 12-byte header: index 2 is read at 12 + 4 * 2 = 20. A file with a
// single face accepts only index 0.
std::expected<Face, std::string> Face::parse(std::string_view data, std::uint32_t index) {
  std::size_t offset = 0;
  if (data.size() >= 12 && data.substr(0, 4) == "ttcf") {
    const std::uint32_t count = u32(data, 8);
    if (index >= count) return std::unexpected("the collection has no face " + std::to_string(index));
    const std::uint64_t at = 12 + std::uint64_t{4} * index;
    if (at + 4 > data.size()) return std::unexpected("the collection header is truncated");
    offset = u32(data, static_cast<std::size_t>(at));
  } else if (index != 0) {
    return std::unexpected("the file holds a single face");
  }
  if (offset + 12 > data.size()) return std::unexpected("not an OpenType font (file too short)");
  const std::uint32_t version = u32(data, offset);
  if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565 /* true */) {
    return std::unexpected("not an OpenType font");
  }
  const std::uint16_t num_tables = u16(data, offset + 4);
  if (offset + 12 + std::uint64_t{16} * num_tables > data.size()) {
    return std::unexpected("the table directory is truncated");
  }
  Face face;
  face.data_ = data;
  face.tables_.reserve(num_tables);
  for (std::uint16_t i = 0; i < num_tables; ++i) {
    const std::size_t rec = offset + 12 + 16 * std::size_t{i};
    const std::uint32_t tag = u32(data, rec);
    // Table offsets count from the start of the file, also in a collection. The sum is done in 64
    // bits, since two 32-bit values could wrap and slip under the file size.
    const std::uint64_t start = u32(data, rec + 8), length = u32(data, rec + 12);
    if (start + length > data.size()) {
      return std::unexpected("the " + tag_text(tag) + " table lies outside the file");
    }
    face.tables_.push_back({tag, data.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length))});
  }
  return face;
}

// The first entry wins when a tag occurs twice. A table that is present but empty gives an empty
// view, not nullopt.
std::optional<std::string_view> Face::table(std::uint32_t tag) const noexcept {
  for (const TableEntry& t : tables_) {
    if (t.tag == tag) return t.bytes;
  }
  return std::nullopt;
}

namespace {

// Rejects the whole string on an odd length or an unpaired surrogate, which lets find_name try
// another record.
std::optional<std::string> decode_utf16be(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = u16(bytes, i);
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 4 > bytes.size()) return std::nullopt;
      const char32_t lo = u16(bytes, i + 2);
      if (lo < 0xDC00 || lo >= 0xE000) return std::nullopt;
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra step of 2 below skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return std::nullopt;
    }
    utf8_append(out, c);
  }
  return out;
}

// Holds only the upper half of the encoding, indexed by byte minus 0x80; lower bytes are ASCII and
// stand for themselves.
constexpr std::array<char16_t, 128> kMacRoman = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Every byte has a meaning in this encoding, so unlike the UTF-16 decoder it cannot fail.
std::string decode_mac_roman(std::string_view bytes) {
  std::string out;
  for (char b : bytes) {
    // Without the cast, a byte from 0x80 up could be negative and index before the table.
    const auto u = static_cast<std::uint8_t>(b);
    utf8_append(out, u < 0x80 ? char32_t{u} : char32_t{kMacRoman[u - 0x80]});
  }
  return out;
}

}  // namespace

// Returns the first record with this id that can be decoded, in table order; the record's language
// is not looked at.
std::optional<std::string> find_name(std::string_view name, std::uint16_t name_id) {
  const std::uint16_t count = u16(name, 2);
  const std::size_t storage = u16(name, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 6 + 12 * i;
    // Later records lie further on still, so the search ends here. A record whose string lies
    // outside the table is only skipped.
    if (rec + 12 > name.size()) break;
    if (u16(name, rec + 6) != name_id) continue;
    const std::uint16_t platform = u16(name, rec), encoding = u16(name, rec + 2);
    const std::size_t length = u16(name, rec + 8), offset = u16(name, rec + 10);
    if (storage + offset + length > name.size()) continue;
    const std::string_view bytes = name.substr(storage + offset, length);
    if (platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1))) {
      // A string that fails to decode does not end the search.
      if (auto s = decode_utf16be(bytes)) return s;
    }
    if (platform == 1 && encoding == 0) return decode_mac_roman(bytes);
  }
  return std::nullopt;
}

namespace {

constexpr std::uint32_t kMaxCodepoint = 0x10FFFF;

// The set of covered code points, bounded by the Unicode range whatever a table claims. Its
// words are a buffer the thread keeps, clear between uses: a face sets few of them, and only
// those between the first and the last it set are read and cleared again.
class CodepointSet {
 public:
  // Counts on the thread's buffer being all zero, which the destructor restores. Two sets alive at
  // once on one thread would share the same words and mix their contents.
  CodepointSet() : words_(buffer()) {}
  ~CodepointSet() {
    if (lo_ < hi_) std::fill(words_.begin() + static_cast<std::ptrdiff_t>(lo_), words_.begin() + static_cast<std::ptrdiff_t>(hi_), 0);
  }
  // A copy would share the words, and the first of the two to be destroyed would clear them for
  // the other.
  CodepointSet(const CodepointSet&) = delete;
  CodepointSet& operator=(const CodepointSet&) = delete;

  void add(std::uint32_t c) {
    if (c > kMaxCodepoint) return;
    // Code point 0x41 is 65, so it sets bit 1 of word 1.
    words_[c / 64] |= std::uint64_t{1} << (c % 64);
    touch(c / 64);
  }
  // Fills whole words where it can and single bits at the ends: 0 to 200 writes words 0 to 2 at
  // once and then adds 192 to 200 one by one. A range with first above last adds nothing.
  void add_range(std::uint32_t first, std::uint32_t last) {  // inclusive
    last = std::min(last, kMaxCodepoint);
    for (std::uint32_t c = first; c <= last;) {
      if (c % 64 == 0 && last - c >= 63) {
        words_[c / 64] = ~std::uint64_t{0};
        touch(c / 64);
        c += 64;
      } else {
        add(c++);
      }
    }
  }
  // The runs of covered code points as a coverage lists them: the length of each gap, then of
  // each run, in code point order (a word at a time, not a code point at a time).
  std::vector<std::uint32_t> runs() const {
    // For 0x41 to 0x43 and 0x61 the result is 65, 3, 29, 1: a gap of 65, a run of 3, a gap from 68
    // to 97 and a run of 1. The uncovered tail is not listed.
    std::vector<std::uint32_t> out;
    // An empty set must leave here, because `lo_` still holds its huge starting value.
    if (lo_ >= hi_) return out;
    std::uint32_t cursor = 0;  // the end of the last run written
    for (std::uint32_t c = next(static_cast<std::uint32_t>(lo_ * 64), true); c < limit(); c = next(cursor, true)) {
      const std::uint32_t end = next(c, false);
      out.push_back(c - cursor);
      out.push_back(end - c);
      cursor = end;
    }
    return out;
  }

 private:
  static std::vector<std::uint64_t>& buffer() {
    thread_local std::vector<std::uint64_t> words((kMaxCodepoint + 64) / 64, 0);
    return words;
  }
  // Must follow each write to a word: a word outside these bounds would be missed by runs() and
  // left dirty for the next set. `hi_` is one past the last word.
  void touch(std::size_t w) noexcept {
    lo_ = std::min(lo_, w);
    hi_ = std::max(hi_, w + 1);
  }
  // Past the last word set: every code point from here on is uncovered.
  std::uint32_t limit() const noexcept { return static_cast<std::uint32_t>(hi_ * 64); }
  // The first code point from `c` on that is covered (`covered`) or not; limit() when none is.
  std::uint32_t next(std::uint32_t c, bool covered) const noexcept {
    if (c >= limit()) return limit();
    std::size_t w = c / 64;
    // The mask drops the bits below `c` in the first word; later words are looked at whole.
    // Inverting a word turns the search for an uncovered point into a search for a set bit.
    std::uint64_t bits = (covered ? words_[w] : ~words_[w]) & (~std::uint64_t{0} << (c % 64));
    while (bits == 0) {
      if (++w == hi_) return limit();
      bits = covered ? words_[w] : ~words_[w];
    }
    return static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits));
  }

  std::vector<std::uint64_t>& words_;
  std::size_t lo_ = std::numeric_limits<std::size_t>::max();
  std::size_t hi_ = 0;
};

const std::string kMalformed = "malformed cmap table";

// Adds the code points that one subtable maps to a glyph other than 0. On false the set may
// already hold part of the subtable, so the caller must give up the result.
bool read_subtable(std::string_view t, std::uint16_t format, CodepointSet& set) {
  switch (format) {
    case 0: {
      if (t.size() < 6 + 256) return false;
      for (std::uint32_t c = 0; c < 256; ++c) {
        if (t[6 + c] != 0) set.add(c);
      }
      return true;
    }
    case 4: {
      // Twice the segment count, which is also the byte length of each of the four parallel
      // arrays. With two segments it is 4, and the arrays start at 14, 20, 24 and 28.
      const std::size_t seg2 = u16(t, 6);
      if (seg2 % 2 != 0 || 16 + 4 * seg2 > t.size()) return false;
      const std::size_t ends = 14, starts = 16 + seg2, deltas = 16 + 2 * seg2, ranges = 16 + 3 * seg2;
      // A table's segments cover the Basic Multilingual Plane at most once; more work than
      // that is a damaged (overlapping) table and must not hang the reader.
      std::size_t budget = 0x10000;
      for (std::size_t s = 0; s < seg2; s += 2) {
        // 0xFFFF is kept out because the closing segment uses it as an end mark; a segment holding
        // only that value then has start above end and is skipped.
        const std::uint32_t end = std::min<std::uint32_t>(u16(t, ends + s), 0xFFFE), start = u16(t, starts + s);
        const std::uint16_t delta = u16(t, deltas + s), range = u16(t, ranges + s);
        if (start > end) continue;
        if (end - start + 1 > budget) return false;
        budget -= end - start + 1;
        if (range == 0) {
          // Every code point maps to itself plus delta; the one that lands on glyph 0 is left out.
          const std::uint32_t zero = (0x10000u - delta) & 0xFFFF;
          // With delta 0xFFE0, code point 0x20 lands on glyph 0, so a segment from 0x20 to 0x7E
          // adds only 0x21 to 0x7E.
          if (zero >= start && zero <= end) {
            if (zero > start) set.add_range(start, zero - 1);
            if (zero < end) set.add_range(zero + 1, end);
          } else {
            set.add_range(start, end);
          }
          continue;
        }
        for (std::uint32_t c = start; c <= end; ++c) {
          // The range offset counts in bytes from its own slot in the array, hence the slot's
          // position `ranges + s` in the sum.
          const std::size_t at = ranges + s + range + 2 * std::size_t{c - start};
          if (at + 2 > t.size()) return false;
          const std::uint16_t glyph = u16(t, at);
          // Glyph 0 means missing before delta is applied; the cast then wraps the sum to 16 bits,
          // which may give 0 as well.
          if (glyph != 0 && static_cast<std::uint16_t>(glyph + delta) != 0) set.add(c);
        }
      }
      return true;
    }
    case 6: {
      const std::uint32_t first = u16(t, 6), count = u16(t, 8);
      if (10 + 2 * std::size_t{count} > t.size()) return false;
      for (std::uint32_t i = 0; i < count; ++i) {
        if (u16(t, 10 + 2 * i) != 0) set.add(first + i);
      }
      return true;
    }
    case 10: {
      const std::uint32_t first = u32(t, 12), count = u32(t, 16);
      if (20 + 2 * std::uint64_t{count} > t.size()) return false;
      // The count is a full 32-bit value, so the loop also stops at the end of Unicode; the 64-bit
      // sum cannot wrap before that test.
      for (std::uint32_t i = 0; i < count && first + std::uint64_t{i} <= kMaxCodepoint; ++i) {
        if (u16(t, 20 + 2 * std::size_t{i}) != 0) set.add(first + i);
      }
      return true;
    }
    case 12:
    case 13: {
      const std::uint32_t groups = u32(t, 12);
      if (16 + 12 * std::uint64_t{groups} > t.size()) return false;
      // Groups are sorted and disjoint, so together they cover each code point at most once;
      // more than that is a damaged table.
      std::uint64_t budget = kMaxCodepoint + 1;
      for (std::uint32_t g = 0; g < groups; ++g) {
        const std::size_t at = 16 + 12 * std::size_t{g};
        std::uint32_t start = u32(t, at);
        const std::uint32_t end = u32(t, at + 4), glyph = u32(t, at + 8);
        if (start > end || start > kMaxCodepoint) continue;
        // Counted after cutting the group at the end of Unicode, so an oversized end does not use
        // up the budget by itself.
        const std::uint64_t span = std::uint64_t{std::min(end, kMaxCodepoint)} - start + 1;
        if (span > budget) return false;
        budget -= span;
        if (glyph == 0) {
          // In format 13 the whole group shares one glyph, so glyph 0 covers nothing. In format 12
          // glyphs count up along the group: 0x30 to 0x39 from glyph 0 still covers 0x31 to 0x39.
          if (format == 13 || start == end) continue;
          ++start;  // only the group's first code point maps to glyph 0
        }
        set.add_range(start, end);
      }
      return true;
    }
    default:
      return true;  // formats that map no single code points to glyphs (variation sequences)
  }
}

}  // namespace

// Gives the union of all Unicode subtables as gap and run lengths. One malformed Unicode subtable
// fails the whole table, while a table without any gives an empty list.
std::expected<std::vector<std::uint32_t>, std::string> cmap_coverage(std::string_view cmap) {
  if (cmap.size() < 4) return std::unexpected(kMalformed);
  const std::uint16_t count = u16(cmap, 2);
  if (4 + 8 * std::size_t{count} > cmap.size()) return std::unexpected(kMalformed);
  CodepointSet set;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 4 + 8 * i;
    const std::uint16_t platform = u16(cmap, rec), encoding = u16(cmap, rec + 2);
    const std::uint32_t offset = u32(cmap, rec + 4);
    if (offset + std::uint64_t{4} > cmap.size()) return std::unexpected(kMalformed);
    const std::string_view sub = cmap.substr(offset);
    const std::uint16_t format = u16(sub, 0);
    // Platform 3 with encoding 10 counts only in formats 12 and 13; subtables for other encodings
    // are left out, as their codes are not Unicode code points.
    const bool unicode = platform == 0 || (platform == 3 && encoding == 1) ||
                         (platform == 3 && encoding == 10 && (format == 12 || format == 13));
    if (!unicode) continue;
    if (!read_subtable(sub, format, set)) return std::unexpected(kMalformed);
  }
  return set.runs();
}

}  // namespace zarvo::sfnt
