// Fills and strokes: a solid colour in its named colour space, a gradient or a tiling
// pattern in the pattern space.

#include "page.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/pattern.h"

namespace zarvo::pdf {

namespace {

// Picks both the case of the operator (lower for fills, upper for strokes) and the colour space
// slot of the graphics state that goes with it.
enum class Side : bool { Fill, Stroke };

struct SpaceChoice {
  std::optional<NamedSpace> named;  // none: device CMYK
  ColorSpace space;
  int components;
};

// Variants without a case of their own are written as Oklab with three components.
SpaceChoice space_of(const Color& c) {
  switch (color_variant(c)) {
    case ColorVariant::Luma: return {NamedSpace::D65Gray, ColorSpace::D65Gray, 1};
    case ColorVariant::Rgb: return {NamedSpace::Srgb, ColorSpace::Srgb, 3};
    case ColorVariant::LinearRgb: return {NamedSpace::LinearRgb, ColorSpace::LinearRgb, 3};
    case ColorVariant::Cmyk: return {std::nullopt, ColorSpace::Cmyk, 4};
    default: return {NamedSpace::Oklab, ColorSpace::Oklab, 3};
  }
}

std::optional<NamedSpace>& space_slot(PdfPageContext& page, Side side) {
  return side == Side::Fill ? page.state.fill_space : page.state.stroke_space;
}

// An empty slot never equals a space, so after a reset the operator is written again. The slot
// must follow the stream exactly: a stale one would skip cs and leave the next numbers to be read
// in the wrong space.
void set_color_space(PdfPageContext& page, Side side, NamedSpace space) {
  auto& slot = space_slot(page, side);
  if (slot == space) return;
  page.content.name(named_space_name(space)).op(side == Side::Fill ? "cs" : "CS");
  slot = space;
}

void set_solid(PdfPageContext& page, Side side, const Color& c) {
  const SpaceChoice choice = space_of(c);
  const std::array<float, 4> comps = encode_color(c, choice.space);
  if (!choice.named) {
    // The operators k and K select device CMYK along with the colour, so the remembered space no
    // longer holds. Without the reset, an sRGB colour that follows sRGB and then CMYK would leave
    // out its cs.
    space_slot(page, side).reset();
    page.content.f(comps[0]).f(comps[1]).f(comps[2]).f(comps[3]).op(side == Side::Fill ? "k" : "K");
    return;
  }
  page.res.mark_space(*choice.named);
  set_color_space(page, side, *choice.named);
  for (int i = 0; i < choice.components; ++i) page.content.f(comps[i]);
  page.content.op(side == Side::Fill ? "scn" : "SCN");
}

void set_pattern_name(PdfPageContext& page, Side side, ResourceKind kind, std::size_t index) {
  // The Pattern space has no NamedSpace value, so the slot is emptied and the next solid colour
  // selects its space anew.
  space_slot(page, side).reset();
  page.content.name("Pattern").op(side == Side::Fill ? "cs" : "CS");
  page.resource_operand(kind, index);
  page.content.op(side == Side::Fill ? "scn" : "SCN");
}

void set_paint(PdfPageContext& page, Side side, const Paint& paint, OnText on_text, const PaintTransforms& pt) {
  switch (paint.kind()) {
    case PaintKind::Solid: set_solid(page, side, paint.as_solid()); break;
    case PaintKind::Gradient: {
      const std::size_t i = register_gradient(page, paint.as_gradient(), on_text, pt);
      set_pattern_name(page, side, ResourceKind::Gradient, i);
      break;
    }
    case PaintKind::Pattern: {
      const std::optional<std::size_t> i = register_pattern(page, paint.to_value(), on_text, pt);
      if (i) {
        set_pattern_name(page, side, ResourceKind::Pattern, *i);
      } else {
        // Shapes and text leave out patterns that cannot tile before they get here; the
        // default paint keeps the stream valid should one arrive all the same.
        set_solid(page, side, make_luma(0, 1));
      }
      break;
    }
  }
}

}  // namespace

void set_fill(PdfPageContext& page, const Paint& paint, OnText on_text, const PaintTransforms& pt) {
  // A gradient is set again even when it is equal, because its registration takes the transforms
  // of the item being painted.
  if (page.state.fill && *page.state.fill == paint && paint.kind() != PaintKind::Gradient) return;
  set_paint(page, Side::Fill, paint, on_text, pt);
  page.state.fill = paint;
}

void set_stroke_paint(PdfPageContext& page, const Paint& paint, OnText on_text, const PaintTransforms& pt) {
  // No comparison is made here; set_stroke checks the whole stroke against the state, paint
  // included, before it calls.
  set_paint(page, Side::Stroke, paint, on_text, pt);
}

}  // namespace zarvo::pdf
