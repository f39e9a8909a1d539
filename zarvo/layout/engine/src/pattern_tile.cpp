#include "container_layouts.h"
#include "zarvo/layout/frame_record.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/visualize/pattern.h"

namespace zarvo::layout_engine {

// A pattern's tile: the body with the default styles only, in a region of the given size
// (expanding to it) or in an unbounded one. The digest covers what decides the frame.
SourceResult<PatternTile> pattern_tile_layout(Engine* engine, const Content& body,
                                              std::optional<std::pair<double, double>> size) {
  Engine fallback;
  Engine& e = engine ? *engine : fallback;
  const StyleChain styles;
  const Regions regions =
      size ? Regions::one(Size::of(size->first, size->second), Axes<bool>{true, true})
           : Regions::one(Size{{abs_inf(), abs_inf()}}, Axes<bool>{false, false});
  ZARVO_TRY(frame, layout_frame(e, body, styles, regions));
  // A given size is the tile's, whatever the body takes: the tile is drawn and flipped in a box
  // of that size, the body keeping its place at the top-left.
  if (size) frame.set_size(Size::of(size->first, size->second));
  Hasher hasher;
  hasher.write_u128(content_hash128(body));
  hasher.write_u8(size ? 1 : 0);
  if (size) {
    hasher.write_f64(size->first);
    hasher.write_f64(size->second);
  }
  PatternTile tile;
  tile.width = frame.width().pt.get();
  tile.height = frame.height().pt.get();
  tile.hash = hasher.finish();
  tile.frame = frame_record(std::move(frame), tile.hash);
  return tile;
}

}  // namespace zarvo::layout_engine
