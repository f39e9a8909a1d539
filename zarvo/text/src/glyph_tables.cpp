/*
 * Checks that a face's metrics and TrueType outline tables agree with its glyph count, and breaks
 * composite glyphs that contain themselves. The tables are checked in order of dependence: the
 * glyph count bounds the metrics and the glyph locations, and the checked locations let each glyph
 * be cut out and its components listed. A walk over those components finds the glyphs that close a
 * loop, which are then emptied in a copy of the data. The result is an error for unusable tables,
 * nothing when the data can stay as it is, or the changed copy.
 */
#include "glyph_tables.h"

#include <cstdint>
#include <vector>

#include "zarvo/text/font.h"
#include "zarvo/text/font_bytes.h"

namespace zarvo::sfnt {
namespace {

// Returns the problem, or nothing if there is none; a face lacking either table also passes.
std::optional<std::string> check_metrics(const Face& face, std::uint32_t glyphs) {
  const auto hhea = face.table(font_tag("hhea"));
  const auto hmtx = face.table(font_tag("hmtx"));
  if (!hhea || !hmtx) return std::nullopt;
  if (hhea->size() < 36) return "its hhea table is cut short";
  const std::uint32_t long_metrics = u16(*hhea, 34);
  if (long_metrics == 0) return "its hhea table gives no horizontal metrics";
  // Long entries take 4 bytes and each remaining glyph 2: with 100 glyphs and 3 long entries, 12 +
  // 194 = 206 bytes.
  const std::uint64_t needed =
      std::uint64_t{4} * long_metrics + std::uint64_t{2} * (glyphs > long_metrics ? glyphs - long_metrics : 0);
  if (hmtx->size() < needed) return "its hmtx table is shorter than its hhea table gives";
  return std::nullopt;
}

// The glyphs' places in the glyph data, or why they cannot be trusted.
std::expected<std::vector<std::uint32_t>, std::string> glyph_offsets(std::string_view head, std::string_view loca,
                                                                     std::string_view glyf, std::uint32_t glyphs) {
  if (head.size() < 54) return std::unexpected("its head table is cut short");
  const std::int16_t format = i16(head, 50);
  if (format != 0 && format != 1) return std::unexpected("its head table names no known glyph location format");
  const std::size_t entry = format == 0 ? 2 : 4;
  // There is one location more than there are glyphs, because a glyph ends where the next begins.
  if (loca.size() < (std::size_t{glyphs} + 1) * entry)
    return std::unexpected("its loca table holds fewer locations than it has glyphs");
  std::vector<std::uint32_t> offsets(std::size_t{glyphs} + 1);
  for (std::size_t g = 0; g <= glyphs; ++g) {
    // The short format stores half the offset, so a stored 50 means byte 100.
    offsets[g] = format == 0 ? std::uint32_t{u16(loca, g * 2)} * 2 : u32(loca, g * 4);
    if (offsets[g] > glyf.size()) return std::unexpected("its loca table points past its glyf table");
    // Equal neighbours are fine and mean an empty glyph. A falling offset would make the length
    // computed by the caller wrap around.
    if (g > 0 && offsets[g] < offsets[g - 1]) return std::unexpected("its loca table runs backwards");
  }
  return offsets;
}

// The glyphs a composite glyph's components name (as far as its records lie inside it).
std::vector<std::uint32_t> components(std::string_view glyph) {
  std::vector<std::uint32_t> out;
  // A glyph header takes 10 bytes, and a negative contour count marks a composite.
  if (glyph.size() < 10 || i16(glyph, 0) >= 0) return out;
  constexpr std::uint16_t kWords = 0x0001, kScale = 0x0008, kMore = 0x0020, kXyScale = 0x0040, kTwoByTwo = 0x0080;
  std::size_t at = 10;
  for (;;) {
    if (at + 4 > glyph.size()) break;
    const std::uint16_t flags = u16(glyph, at);
    out.push_back(u16(glyph, at + 2));
    // A record's length depends on its flags: with word arguments and a single scale it is 4 + 4 +
    // 2 = 10 bytes.
    at += 4 + ((flags & kWords) ? 4 : 2);
    if (flags & kScale) at += 2;
    else if (flags & kXyScale) at += 4;
    else if (flags & kTwoByTwo) at += 8;
    if (!(flags & kMore)) break;
  }
  return out;
}

// The composites whose component leads back to a glyph on the way to it, in a walk over every
// glyph (kept on a stack of its own: the components of 65535 glyphs may nest that deep).
std::vector<std::uint32_t> loop_closers(const std::vector<std::vector<std::uint32_t>>& parts) {
  enum : std::uint8_t { kNew, kOnPath, kDone };
  std::vector<std::uint8_t> state(parts.size(), kNew);
  std::vector<std::uint32_t> closers;
  struct Step {
    std::uint32_t glyph;
    std::size_t next;
  };
  std::vector<Step> path;
  for (std::uint32_t root = 0; root < parts.size(); ++root) {
    if (state[root] != kNew || parts[root].empty()) continue;
    state[root] = kOnPath;
    path.push_back({root, 0});
    while (!path.empty()) {
      // This reference dies when path grows, so nothing may use it after the push_back below.
      Step& step = path.back();
      const auto& children = parts[step.glyph];
      if (step.next == children.size()) {
        state[step.glyph] = kDone;
        path.pop_back();
        continue;
      }
      const std::uint32_t child = children[step.next++];
      if (child >= parts.size()) continue;
      if (state[child] == kOnPath) {
        // If glyph 5 uses 7 and 7 uses 5, the walk from 5 records 7. Emptying each recorded glyph
        // removes every link that leads back, so no loop remains.
        if (closers.empty() || closers.back() != step.glyph) closers.push_back(step.glyph);
      } else if (state[child] == kNew) {
        state[child] = kOnPath;
        path.push_back({child, 0});
      }
    }
  }
  return closers;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> check_glyph_tables(const Face& face) {
  const auto maxp = face.table(font_tag("maxp"));
  if (!maxp || maxp->size() < 6) return std::unexpected("it has no usable maxp table");
  const std::uint32_t glyphs = u16(*maxp, 4);
  if (auto problem = check_metrics(face, glyphs)) return std::unexpected(*problem);

  const auto glyf = face.table(font_tag("glyf"));
  if (!glyf) return std::nullopt;  // outlines of another kind
  const auto loca = face.table(font_tag("loca"));
  const auto head = face.table(font_tag("head"));
  if (!loca || !head) return std::unexpected("it has glyph outlines but no loca or head table");
  auto offsets = glyph_offsets(*head, *loca, *glyf, glyphs);
  if (!offsets) return std::unexpected(offsets.error());

  std::vector<std::vector<std::uint32_t>> parts(glyphs);
  for (std::uint32_t g = 0; g < glyphs; ++g)
    parts[g] = components(glyf->substr((*offsets)[g], (*offsets)[g + 1] - (*offsets)[g]));
  const std::vector<std::uint32_t> closers = loop_closers(parts);
  if (closers.empty()) return std::nullopt;

  // A glyph of no contours is an empty glyph: its place in the file is kept, so no other table
  // moves.
  const std::string_view data = face.data();
  std::string mended(data);
  // The table is a view into the same bytes as data, so the pointer difference is its offset in
  // the copy too.
  const std::size_t glyf_at = static_cast<std::size_t>(glyf->data() - data.data());
  for (const std::uint32_t g : closers) {
    const std::size_t at = glyf_at + (*offsets)[g];
    // Clears the two-byte contour count. Both bytes exist, since a glyph with components has
    // passed the 10-byte check.
    mended[at] = 0;
    mended[at + 1] = 0;
  }
  return mended;
}

}  // namespace zarvo::sfnt
