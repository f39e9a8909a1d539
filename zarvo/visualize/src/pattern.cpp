// The pattern value and its constructor.

#include "zarvo/visualize/pattern.h"

#include <atomic>
#include <cmath>
#include <string>

#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/repr.h"
#include "src/pair_arg.h"

namespace zarvo {

namespace {

// Holds the pattern data behind a Value. The constructor is defined further down because it needs
// kPatternOps, whose functions in turn cast back to this type.
struct PatternRecord final : Record {
  explicit PatternRecord(PatternData d);
  PatternData data;
};

void hash_pattern(const Record& r, HashSink& sink) {
  const PatternData& d = static_cast<const PatternRecord&>(r).data;
  // The frame's stored hash stands for its items.
  sink.write_u128(d.tile.hash);
  // The sizes are hashed apart from the frame because a given `size` replaces the measured one
  // after layout. An unset `relative` is written as 2, so that this byte is always there.
  for (double x : {d.tile.width, d.tile.height, d.spacing_x, d.spacing_y}) sink.write_f64(x);
  sink.write_u8(d.relative ? static_cast<std::uint8_t>(*d.relative) : 2);
}

// Patterns made from the same arguments are equal: tiles compare by the content they were laid
// out from (equal content gives equal tiles, wherever in the source it stands), and tiles made
// without one by their frames' content hashes.
bool pattern_equals(const Record& a, const Record& b) {
  const PatternData& x = static_cast<const PatternRecord&>(a).data;
  const PatternData& y = static_cast<const PatternRecord&>(b).data;
  // The bodies decide only when both patterns have one; if either lacks it, both are compared by
  // their frame hashes.
  const bool same_tile = x.body && y.body ? content_eq(x.body, y.body) : x.tile.hash == y.tile.hash;
  return same_tile && x.tile.width == y.tile.width && x.tile.height == y.tile.height && x.spacing_x == y.spacing_x &&
         x.spacing_y == y.spacing_y && x.relative == y.relative;
}

Str repr_pattern(const Record& r) { return pattern_repr(static_cast<const PatternRecord&>(r).data); }

constexpr RecordOps kPatternOps{
    .kind = "pattern",
    .destroy = &destroy_record<PatternRecord>,
    .hash = &hash_pattern,
    .repr = &repr_pattern,
    .equals = &pattern_equals,
};

PatternRecord::PatternRecord(PatternData d) : Record(&kPatternOps), data(std::move(d)) {}

// Null until install_pattern_layout runs; until then pattern_call fails instead of making a
// pattern without a tile.
std::atomic<PatternLayout> installed_layout{nullptr};

// Reads all arguments, checks size and spacing, and only then lays out the body, so a bad setting
// is reported without paying for a layout. The measured tile is checked again afterwards, since an
// automatic size isn't known before.
SourceResult<Value> pattern_call(Engine* engine, Context*, Arguments& args) {
  // `auto` and a missing size both come back empty and leave the size to the layout. Spacing has
  // no such form, hence the `false` below.
  ZARVO_TRY(size, args_named_pair<Length>(args, "size", true));
  ZARVO_TRY(spacing, args_named_pair<Length>(args, "spacing", false));
  ZARVO_TRY(relative, args_named(args, "relative", CastTo<AutoOr<RelativeTo>>()));
  ZARVO_TRY(body, args_expect(args, "body", CastTo<Content>()));
  ZARVO_TRY_VOID(args_finish_moved(args));

  // 1., 2. The tile size and the spacing.
  if (size) {
    const auto& [x, y] = size->v;
    // An em part depends on a font size, and the tile's size is kept as plain points, so 10pt +
    // 1em is turned down.
    if (!x.em.is_zero() || !y.em.is_zero()) return error_at(size->span, "pattern tile size must be absolute");
    const double w = x.abs.pt.get(), h = y.abs.pt.get();
    if (w == 0 || h == 0 || !std::isfinite(w) || !std::isfinite(h)) {
      return error_at(size->span, "pattern tile size must be non-zero and non-infinite");
    }
  }
  const auto [gap_x, gap_y] = spacing ? spacing->v : std::pair(Length::zero(), Length::zero());
  if (spacing) {
    if (!gap_x.em.is_zero() || !gap_y.em.is_zero()) {
      return error_at(spacing->span, "pattern tile spacing must be absolute");
    }
    // Negative spacing passes here and makes tiles overlap; how far it may go is settled once the
    // tile's size is known.
    if (!std::isfinite(gap_x.abs.pt.get()) || !std::isfinite(gap_y.abs.pt.get())) {
      return error_at(spacing->span, "pattern tile spacing must be finite");
    }
  }

  // 3. to 6. The layout of the tile.
  const PatternLayout layout = installed_layout.load(std::memory_order_acquire);
  if (!layout) return not_yet_available(args, "the layout of `pattern` tiles");
  std::optional<std::pair<double, double>> region;
  if (size) region = std::pair(size->v.first.abs.pt.get(), size->v.second.abs.pt.get());
  ZARVO_TRY(tile, layout(engine, body, region));
  // A given size wins over whatever the layout reports for the frame, so the grid follows the
  // request exactly.
  if (region) std::tie(tile.width, tile.height) = *region;

  // 7.
  if (tile.width == 0 || tile.height == 0) {
    return std::unexpected(hinted_error_at_span(
        args.span, HintedError{Str("pattern tile size must be non-zero"), {Str("try setting the size manually")}}));
  }
  // A step of zero or less on an axis would tile without end.
  PatternData data{std::move(tile), gap_x.abs.pt.get(), gap_y.abs.pt.get(), std::nullopt, body};
  // Written as a negated test so that a sum that is not a number fails too. A 10pt tile with -4pt
  // spacing steps by 6pt and passes, while -10pt gives a step of 0 and fails.
  if (!(data.tile.width + data.spacing_x > 0) || !(data.tile.height + data.spacing_y > 0)) {
    // Blames the spacing if there is one, then the size, and the whole call only when neither was
    // given.
    const Span at = spacing ? spacing->span : (size ? size->span : args.span);
    return error_at(at, "pattern tile size plus spacing must be positive on both axes");
  }
  // 8.
  if (relative && relative->is_custom()) data.relative = relative->get();
  return make_pattern(std::move(data));
}

// The documented default, matching the zero pair that pattern_call falls back to.
Value no_spacing() {
  Array a;
  a.push_back(Value::length(Length::zero()));
  a.push_back(Value::length(Length::zero()));
  return Value::array(std::move(a));
}
Value default_auto() { return Value::auto_(); }

ParamList pattern_params() {
  return param_list(
      {param_named("size", "The bounding box of each cell of the pattern.",
                   InputSpec::of(kAutoType) | InputSpec::of(kArrayType), &default_auto),
       param_named("spacing", "The spacing between cells of the pattern.", InputSpec::of(kArrayType), &no_spacing),
       param_named("relative",
                   "The [relative placement](#relativeness) of the pattern.\n\nFor an element placed at the root "
                   "of the document, the parent is the page itself; for other elements, the parent is the "
                   "innermost block, box, column, grid, or stack that contains the element.",
                   describe<AutoOr<RelativeTo>>(), &default_auto),
       param_positional("body", "The content of each cell of the pattern.", InputSpec::of(kContentType))});
}
InputSpec returns_pattern() { return InputSpec::of(kPatternType); }

}  // namespace

// The release store pairs with the acquire load in pattern_call, as the layout may be installed on
// another thread.
void install_pattern_layout(PatternLayout layout) noexcept { installed_layout.store(layout, std::memory_order_release); }

// The value must hold a pattern, as the cast isn't checked. The reference points into the shared
// record and is good only while some value keeps that record alive.
const PatternData& pattern_data(const Value& pattern) noexcept {
  return static_cast<const PatternRecord*>(pattern.record())->data;
}

Value make_pattern(PatternData data) { return Value::pattern(Rc<PatternRecord>::make(std::move(data))); }

// Spacing is shown, on both axes, as soon as one of them isn't zero. The body and `relative` are
// not printed; the closing dots stand in for them, so the text can't be read back as a pattern.
Str pattern_repr(const PatternData& d) {
  std::string out = "pattern((" + points_repr(d.tile.width).str() + ", " + points_repr(d.tile.height).str() + ")";
  if (d.spacing_x != 0 || d.spacing_y != 0) {
    out += ", spacing: (" + points_repr(d.spacing_x).str() + ", " + points_repr(d.spacing_y).str() + ")";
  }
  out += ", ..)";
  return Str(out);
}

const FuncDescriptor kPatternFunc{.call = &pattern_call,
                                  .name = "pattern",
                                  .qualified_name = "pattern",
                                  .title = "Pattern",
                                  .docs = "A repeating pattern fill: the body is laid out once into a tile, which "
                                          "repeats in a grid over the painted area.",
                                  .scope = Lazy(&scope_new),
                                  .params = Lazy(&pattern_params),
                                  .returns = Lazy(&returns_pattern)};

}  // namespace zarvo
