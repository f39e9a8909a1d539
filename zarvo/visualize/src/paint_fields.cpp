#include "zarvo/visualize/paint_fields.h"

#include "zarvo/foundations/library_slots.h"

namespace zarvo {

InputSpec CastTraits<Stroke>::input() { return stroke_input_spec(kStrokeType); }

void FieldOps<Stroke>::hash(HashSink& sink, const Stroke& s) { value_hash(stroke_into_value(s), sink); }

ShapeStroke fold_shape_stroke(ShapeStroke inner, ShapeStroke outer) {
  // An explicit auto inside stands, as does any value over an outer auto.
  if (inner.is_auto() || outer.is_auto()) return inner;
  return ShapeStroke::custom(fold_optional_stroke(std::move(inner.get_mut()), outer.get()));
}

}  // namespace zarvo
