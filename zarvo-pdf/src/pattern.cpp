// Tiling patterns: the tile's own content stream (built like a page) repeated on a grid
// anchored at the painted item or at its container.

#include <algorithm>

#include "page.h"
#include "zarvo/layout/frame_record.h"
#include "zarvo/visualize/pattern.h"

namespace zarvo::pdf {

namespace {

// A pattern as both its forms hash it: placement, tile, spacing and the tile's stream.
Hash128 pattern_hash(const Transform& transform, const Value& pattern, double spacing_x, double spacing_y,
                     std::string_view content) {
  // Size, resources and fixups take part in equality but not in the hash. Patterns that differ
  // only there collide, which costs a comparison but does not make them equal.
  Hasher h;
  hash_transform(h, transform);
  h.write_u128(pattern_data(pattern).tile.hash);
  h.write_f64(spacing_x);
  h.write_f64(spacing_y);
  h.write_bytes(content);
  return h.finish();
}

}  // namespace

bool PdfPattern::operator==(const PdfPattern& o) const {
  return transform == o.transform && pattern_data(pattern).tile.hash == pattern_data(o.pattern).tile.hash &&
         size == o.size && spacing_x == o.spacing_x && spacing_y == o.spacing_y && *content == *o.content &&
         resources == o.resources;
}

Hash128 PdfPattern::hash() const { return pattern_hash(transform, pattern, spacing_x, spacing_y, *content); }

// Fixups are compared as well as bytes, because they hold the kind and index of the resource a
// name in the stream stands for. Their counts are checked first, as std::equal reads as many
// entries from the second list as the first one has.
bool DraftPattern::operator==(const DraftPattern& o) const {
  return transform == o.transform && pattern_data(pattern).tile.hash == pattern_data(o.pattern).tile.hash &&
         size == o.size && spacing_x == o.spacing_x && spacing_y == o.spacing_y &&
         content.bytes == o.content.bytes && content.fixups.size() == o.content.fixups.size() &&
         std::equal(content.fixups.begin(), content.fixups.end(), o.content.fixups.begin(),
                    [](const NameFixup& a, const NameFixup& b) {
                      return a.offset == b.offset && a.kind == b.kind && a.index == b.index;
                    });
}

Hash128 DraftPattern::hash() const { return pattern_hash(transform, pattern, spacing_x, spacing_y, content.bytes); }

bool pattern_tiles(const Paint& paint) {
  if (paint.kind() != PaintKind::Pattern) return true;
  const PatternData& d = paint.as_pattern();
  if (!frame_of_record(d.tile.frame)) return false;
  const double xs = d.tile.width + d.spacing_x;
  const double ys = d.tile.height + d.spacing_y;
  // Negative spacing is allowed as long as a step remains: a width of 10 with a spacing of -4
  // steps by 6, while -10 gives 0 and fails.
  return xs != 0 && ys != 0 && std::isfinite(xs) && std::isfinite(ys);
}

std::optional<std::size_t> register_pattern(PdfPageContext& page, const Value& pattern, OnText on_text,
                                            const PaintTransforms& pt) {
  const PatternData& d = pattern_data(pattern);
  const Frame* tile = frame_of_record(d.tile.frame);
  // Leaves before the event and the walk, so a pattern that cannot tile adds nothing to the page's
  // resources.
  if (!tile || !pattern_tiles(Paint::pattern(pattern))) return std::nullopt;
  const RelativeTo rel = d.relative.value_or(on_text == OnText::Yes ? RelativeTo::Parent : RelativeTo::Self);
  const Transform anchor = rel == RelativeTo::Self ? pt.transform : pt.container_transform;
  page.res.events.push_back(WalkResources::Event::Tile);
  // The tile is walked with the page's own resource tables, and its pattern is inserted only after
  // the walk. A pattern registered while walking the tile therefore goes in before the one that
  // encloses it.
  DraftPage encoded = walk_page(page.res, *tile);
  DraftPattern p;
  p.transform = anchor;
  p.pattern = pattern;
  p.content = std::move(encoded.content);
  p.size = Size::of(d.tile.width, d.tile.height);
  p.spacing_x = d.spacing_x;
  p.spacing_y = d.spacing_y;
  return page.res.patterns.insert(p);
}

// The image, font, gradient and graphics state references must be filled before this runs, since
// they are looked up here by index.
void write_patterns(PdfContext& ctx) {
  for (const PdfPattern& p : ctx.pattern_map.items()) {
    const Ref r = ctx.next_ref();
    ctx.pattern_refs.push_back(r);
    StreamDict s = ctx.pdf.stream(r, *p.content);
    const double w = p.size.x.pt.get(), h = p.size.y.pt.get();
    s.pair_name("Type", "Pattern").pair_i32("PatternType", 1);
    s.pair_i32("TilingType", 1).pair_i32("PaintType", 1);
    s.insert("BBox").array().item_i32(0).item_i32(0).item_f32(static_cast<float>(w)).item_f32(static_cast<float>(h));
    s.insert("XStep").f64(w + p.spacing_x);
    s.insert("YStep").f64(h + p.spacing_y);
    {
      Dict res = s.insert("Resources").dict();
      auto refs_of = [&](ResourceKind kind, const std::vector<Ref>& refs, Dict& into) {
        for (const auto& [resource, index] : p.resources) {
          // The bound leaves out entries that have no reference yet. As pattern_refs grows with
          // this loop, a tile's dictionary can name patterns only up to its own place in
          // pattern_map, so inner patterns have to come first.
          if (resource.kind == kind && index < refs.size()) into.pair_ref(resource.name, refs[index]);
        }
      };
      {
        // The block matters: a dictionary writes its closing bracket when destroyed, so each one
        // must end before the next key goes into res.
        Dict x = res.insert("XObject").dict();
        refs_of(ResourceKind::XObject, ctx.image_refs, x);
      }
      {
        Dict f = res.insert("Font").dict();
        refs_of(ResourceKind::Font, ctx.font_refs, f);
      }
      {
        Dict cs = res.insert("ColorSpace").dict();
        write_color_space_entries(ctx.colors, cs);
      }
      {
        Dict pat = res.insert("Pattern").dict();
        refs_of(ResourceKind::Pattern, ctx.pattern_refs, pat);
        // Gradients go into the same dictionary as tilings, because set_pattern_name selects both
        // through the Pattern space.
        refs_of(ResourceKind::Gradient, ctx.gradient_refs, pat);
      }
      {
        Dict gs = res.insert("ExtGState").dict();
        refs_of(ResourceKind::ExtGState, ctx.ext_gs_refs, gs);
      }
    }
    const Transform flip{Ratio::of(1), Ratio{}, Ratio{}, Ratio::of(-1), Abs{}, Abs{}};
    const Transform m =
        pre_concat(pre_concat(Transform::translate(Abs{}, Abs::points(p.spacing_y)), p.transform), flip);
    write_transform(s.insert("Matrix"), m);
    // Only names the filter. The stream's bytes are copied as they are, so the content must
    // already be deflated.
    s.filter_flate();
    s.finish();
  }
}

}  // namespace zarvo::pdf
