#pragma once

// The fully determined stroke that laid-out shapes and text carry and the PDF writer draws.
// The user-facing, partly automatic `stroke` value resolves into it.

#include <cstdint>
#include <optional>
#include <vector>

#include "zarvo/foundations/enum_cast.h"  // LineCap, LineJoin
#include "zarvo/foundations/geom.h"
#include "zarvo/visualize/paint.h"

namespace zarvo {


// Alternating dash and gap lengths, starting with a dash, and the offset into the pattern at
// which drawing starts. Nothing guarantees positive lengths or an even count.
struct FixedDashPattern {
  std::vector<Abs> array;
  Abs phase;
  friend bool operator==(const FixedDashPattern&, const FixedDashPattern&) = default;
};

struct FixedStroke {
  Paint paint;  // solid black
  Abs thickness = Abs::points(1.0);
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  std::optional<FixedDashPattern> dash;  // absent: solid
  double miter_limit = 4.0;
  friend bool operator==(const FixedStroke&, const FixedStroke&) = default;
  void hash_into(HashSink& sink) const;
};

}  // namespace zarvo
