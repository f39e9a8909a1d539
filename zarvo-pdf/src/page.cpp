#include "page.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "zarvo/visualize/color.h"

namespace zarvo::pdf {

PdfPageContext::PdfPageContext(PdfContext& c, Ref page_id, Size size) : ctx(c), id(page_id) { state.size = size; }

void PdfPageContext::save_state() {
  saves.push_back(state);
  content.op("q");
}

void PdfPageContext::restore_state() {
  content.op("Q");
  if (saves.empty()) throw std::logic_error("missing state save");
  state = std::move(saves.back());
  saves.pop_back();
}

void PdfPageContext::transform(const Transform& t) {
  state.transform = pre_concat(state.transform, t);
  if (state.container_transform.is_identity()) state.container_transform = state.transform;
  content.f(static_cast<float>(t.sx.v.get()))
      .f(static_cast<float>(t.ky.v.get()))
      .f(static_cast<float>(t.kx.v.get()))
      .f(static_cast<float>(t.sy.v.get()))
      .f(static_cast<float>(t.tx.pt.get()))
      .f(static_cast<float>(t.ty.pt.get()))
      .op("cm");
}

std::string PdfPageContext::use_resource(ResourceKind kind, std::size_t index) {
  std::string name = resource_name(kind, index);
  resources[PageResource{kind, name}] = index;
  return name;
}

namespace {

constexpr std::size_t kMaxGroupNesting = 1024;

std::uint8_t paint_opacity(const Paint* paint) {
  if (!paint || paint->kind() != PaintKind::Solid) return 255;
  const Color& c = paint->as_solid();
  float alpha;
  switch (color_variant(c)) {
    case ColorVariant::Luma: alpha = c.components[1]; break;
    case ColorVariant::Cmyk: return 255;
    default: alpha = c.components[3];
  }
  return unit_to_byte(alpha);
}

}  // namespace

void PdfPageContext::set_opacities(const FixedStroke* stroke, const Paint* fill) {
  const PdfExtGState gs{paint_opacity(stroke ? &stroke->paint : nullptr), paint_opacity(fill)};
  if (state.external_graphics_state == gs) return;
  const std::size_t i = ctx.ext_gs_map.insert(gs);
  content.name(use_resource(ResourceKind::ExtGState, i)).op("gs");
  state.external_graphics_state = gs;
  if (gs.stroke < 255 || gs.fill < 255) uses_opacities = true;
}

PaintTransforms PdfPageContext::paint_transforms(Point pos, Size item_size) const {
  return PaintTransforms{pre_concat(state.transform, Transform::translate(pos.x, pos.y)), state.container_transform,
                         state.size, item_size};
}

namespace {

void write_group(PdfPageContext& page, Point pos, const GroupItem& group) {
  page.save_state();
  const Transform local = pre_concat(Transform::translate(pos.x, pos.y), group.transform);
  if (group.frame.kind() == FrameKind::Hard) {
    page.state.container_transform = pre_concat(page.state.transform, local);
    page.state.size = group.frame.size();
  }
  page.transform(local);
  if (group.clip_path) {
    write_clip_path(page, group.clip_path);
    page.content.op("W");
    page.content.op("n");
  }
  write_frame(page, group.frame);
  page.restore_state();
}

void write_link(PdfPageContext& page, Point pos, Size size, const Destination& dest) {
  const Point corners[] = {pos, pos + Point{{size.x, Abs{}}}, pos + Point{{Abs{}, size.y}}, pos + to_point(size)};
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
  double max_x = -min_x, max_y = -min_x;
  for (const Point& c : corners) {
    const Point p = page.state.transform.apply(c);
    min_x = std::min(min_x, p.x.pt.get());
    min_y = std::min(min_y, p.y.pt.get());
    max_x = std::max(max_x, p.x.pt.get());
    max_y = std::max(max_y, p.y.pt.get());
  }
  page.links.push_back(PdfLink{dest, {static_cast<float>(min_x), static_cast<float>(max_y), static_cast<float>(max_x),
                                      static_cast<float>(min_y)}});
}

}  // namespace

void write_frame(PdfPageContext& page, const Frame& frame) {
  // Groups nest as deep as layout made them; far beyond that is left out rather than allowed
  // to exhaust the stack.
  if (page.saves.size() > kMaxGroupNesting) {
    page.ctx.warn("content nested too deeply was left out of the PDF");
    return;
  }
  for (const FrameEntry& entry : frame.items()) {
    const FrameItem& item = entry.item;
    switch (item.kind()) {
      case FrameItemKind::Group: write_group(page, entry.pos, item.as_group()); break;
      case FrameItemKind::Text: write_text_item(page, entry.pos, item); break;
      case FrameItemKind::Shape: write_shape_item(page, entry.pos, item); break;
      case FrameItemKind::Image: write_image_item(page, entry.pos, item); break;
      case FrameItemKind::Meta:
        if (const auto* link = std::get_if<Meta::Link>(&item.as_meta().v)) {
          write_link(page, entry.pos, item.size(), link->dest);
        }
        break;
    }
  }
}

EncodedPage construct_page(PdfContext& ctx, const Frame& frame) {
  const Ref id = ctx.next_ref();
  PdfPageContext page(ctx, id, frame.size());
  page.transform(Transform{Ratio::of(1), Ratio{}, Ratio{}, Ratio::of(-1), Abs{}, frame.height()});
  write_frame(page, frame);
  std::string& bytes = page.content.buffer();
  if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
  EncodedPage out;
  out.id = id;
  out.size = frame.size();
  out.content = deflate_deferred(std::move(bytes));
  out.links = std::move(page.links);
  out.uses_opacities = page.uses_opacities;
  out.resources = std::move(page.resources);
  return out;
}

void construct_pages(PdfContext& ctx) {
  for (const PdfPage& p : ctx.document.pages) {
    static const Frame kEmpty;
    EncodedPage page = construct_page(ctx, p.frame ? *p.frame : kEmpty);
    page.label = page_label_from_numbering(p.numbering, p.number);
    ctx.page_refs.push_back(page.id);
    ctx.pages.push_back(std::move(page));
  }
}

}  // namespace zarvo::pdf
