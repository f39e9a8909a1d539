/*
 * Works out which CID each glyph of a CID-keyed CFF font has. parse_cid_charset() steps over the
 * header and the name INDEX, takes the charset offset from the Top DICT and expands the charset
 * into one CID per glyph. The reads go through Reader, whose failure flag is checked after a group
 * of reads. cff_cid_charset() puts a process-wide cache in front of the parse, keyed by the font's
 * hash and shared between threads.
 */
#include "cff_charset.h"

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

namespace zarvo::pdf {

namespace {

struct Reader {
  std::string_view data;
  std::size_t pos = 0;
  bool ok = true;
  // Reads n bytes (at most 4), high byte first: 01 2C gives 300. A read past the end returns 0,
  // leaves `pos` alone and clears `ok` for good, so callers may read several values and test once.
  std::uint32_t u(int n) {
    if (pos + n > data.size()) {
      ok = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(data[pos++]);
    return v;
  }
};

// The data of the first entry of the INDEX at the reader's position; the reader moves past it.
std::optional<std::string_view> index_first(Reader& r) {
  const std::uint32_t count = r.u(2);
  if (!r.ok) return std::nullopt;
  // An empty INDEX is just its two count bytes. It yields an empty view, which differs from the
  // nullopt of a malformed one.
  if (count == 0) return std::string_view{};
  const int off_size = static_cast<int>(r.u(1));
  if (off_size < 1 || off_size > 4) return std::nullopt;
  const std::size_t offsets = r.pos;
  // Jumps to the last of the count + 1 offsets, which tells where the INDEX ends.
  r.pos = offsets + static_cast<std::size_t>(count) * off_size;
  const std::uint32_t last = r.u(off_size);
  Reader o{r.data, offsets};
  const std::uint32_t first = o.u(off_size), second = o.u(off_size);
  // Offsets count from the byte before the data, so the first is normally 1. For an INDEX at 0
  // with one entry and one-byte offsets 1 and 11, base is 4, the entry is bytes 5 to 14 and the
  // reader ends at 15.
  const std::size_t base = r.pos - 1;
  if (!r.ok || !o.ok || first < 1 || second < first || last < second || base + last > r.data.size()) return std::nullopt;
  r.pos = base + last;
  return r.data.substr(base + first, second - first);
}

struct TopDict {
  bool cid_keyed = false;
  std::optional<std::uint32_t> charset;
};

// Operands come before their operator, so they are collected until an operator byte (0 to 21) uses
// and clears them. On damaged data it returns what was found so far.
TopDict parse_top_dict(std::string_view d) {
  TopDict top;
  std::vector<double> operands;
  Reader r{d};
  while (r.ok && r.pos < d.size()) {
    const std::uint32_t b0 = r.u(1);
    if (b0 <= 21) {
      std::uint32_t op = b0;
      // Two-byte operators map to 1200 plus the second byte: 12 30, which marks a CID-keyed font,
      // becomes 1230.
      if (b0 == 12) op = 1200 + r.u(1);
      if (op == 1230) top.cid_keyed = true;
      if (op == 15 && !operands.empty() && operands.back() >= 0) top.charset = static_cast<std::uint32_t>(operands.back());
      operands.clear();
    } else if (b0 == 28) {
      operands.push_back(static_cast<std::int16_t>(r.u(2)));
    } else if (b0 == 29) {
      operands.push_back(static_cast<std::int32_t>(r.u(4)));
    } else if (b0 == 30) {
      // A real number: skip its nibbles (no real operand matters here).
      for (;;) {
        const std::uint32_t b = r.u(1);
        if (!r.ok || (b & 0x0F) == 0x0F || (b >> 4) == 0x0F) break;
      }
      // Holds the operand's place. A charset offset given as a real thus reads as 0 and is refused
      // by the caller.
      operands.push_back(0);
    } else if (b0 >= 32 && b0 <= 246) {
      operands.push_back(static_cast<int>(b0) - 139);
    } else if (b0 >= 247 && b0 <= 250) {
      // Two-byte integers: 247 0 is 108 and 250 255 is 1131; the next branch mirrors them, from
      // -108 to -1131.
      operands.push_back((static_cast<int>(b0) - 247) * 256 + static_cast<int>(r.u(1)) + 108);
    } else if (b0 >= 251 && b0 <= 254) {
      operands.push_back(-(static_cast<int>(b0) - 251) * 256 - static_cast<int>(r.u(1)) - 108);
    } else {
      break;
    }
    if (operands.size() > 48) break;
  }
  return top;
}

}  // namespace

std::optional<CffCharset> parse_cid_charset(std::string_view cff, std::uint32_t glyph_count) {
  Reader r{cff};
  r.u(2);
  const std::uint32_t header = r.u(1);
  if (!r.ok) return std::nullopt;
  r.pos = header;
  if (!index_first(r)) return std::nullopt;  // names
  const auto top_data = index_first(r);
  if (!top_data) return std::nullopt;
  const TopDict top = parse_top_dict(*top_data);
  // Charset values 0 to 2 name predefined charsets, not offsets, and do not apply to CID-keyed
  // fonts.
  if (!top.cid_keyed || !top.charset || *top.charset < 3) return std::nullopt;
  glyph_count = std::min<std::uint32_t>(glyph_count, 65536);
  CffCharset cs;
  cs.cids.assign(glyph_count, 0);
  Reader c{cff, *top.charset};
  const std::uint32_t format = c.u(1);
  // The charset does not list glyph 0, which keeps CID 0 from the assign above.
  std::uint32_t gid = 1;
  if (format == 0) {
    for (; gid < glyph_count && c.ok; ++gid) cs.cids[gid] = static_cast<std::uint16_t>(c.u(2));
  } else if (format == 1 || format == 2) {
    while (gid < glyph_count && c.ok) {
      const std::uint32_t first = c.u(2);
      const std::uint32_t left = c.u(format == 1 ? 1 : 2);
      // `left` counts the glyphs after the first: first 10 and left 2 give CIDs 10, 11 and 12. A
      // range that runs past the glyph count is cut off.
      for (std::uint32_t k = 0; k <= left && gid < glyph_count; ++k) cs.cids[gid++] = static_cast<std::uint16_t>(first + k);
    }
  } else {
    return std::nullopt;
  }
  if (!c.ok) return std::nullopt;
  return cs;
}

const CffCharset* cff_cid_charset(const Font& font) {
  static std::shared_mutex mutex;
  // Kept for the process; one small entry per CID-keyed font ever used.
  static std::unordered_map<Hash128, std::unique_ptr<const CffCharset>, Hash128Hasher> cache;
  const std::optional<std::string_view> table = font.table(font_tag("CFF "));
  if (!table) return nullptr;
  Hasher h;
  font.hash_into(h);
  const Hash128 key = h.finish();
  {
    std::shared_lock lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();
  }
  // Parsing happens outside the lock, so two threads may both parse a font; emplace keeps the
  // first result. Failures are stored as null and not tried again.
  std::optional<CffCharset> parsed = parse_cid_charset(*table, font.glyph_count());
  std::unique_lock lock(mutex);
  auto [it, inserted] = cache.emplace(key, parsed ? std::make_unique<const CffCharset>(std::move(*parsed)) : nullptr);
  // The pointer stays valid after the lock is released: entries are never erased, and the charset
  // lives on the heap, so a rehash does not move it.
  return it->second.get();
}

}  // namespace zarvo::pdf
