#pragma once

// The writer of one content stream: it walks a frame, tracks the PDF graphics state so that
// settings already in effect are not written again, and registers every resource it names.

#include <optional>
#include <vector>

#include "context.h"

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

class PdfPageContext {
 public:
  PdfPageContext(PdfContext& ctx, Ref id, Size size);

  PdfContext& ctx;
  ContentBuilder content;
  std::vector<PdfGraphicsState> saves;
  std::vector<PdfLink> links;
  PdfGraphicsState state;
  ResourceMap resources;
  Ref id;
  bool uses_opacities = false;

  void save_state();
  void restore_state();
  void transform(const Transform& t);
  // Names the resource in this stream and returns its name.
  std::string use_resource(ResourceKind kind, std::size_t index);
  void set_opacities(const FixedStroke* stroke, const Paint* fill);
  PaintTransforms paint_transforms(Point pos, Size item_size) const;
};

// One content stream for a frame (a page or a pattern tile).
EncodedPage construct_page(PdfContext& ctx, const Frame& frame);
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
