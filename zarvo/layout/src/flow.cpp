/*
 * Declares the elements for paragraphs, flows, pages, spacing, column breaks and placement, and
 * converts the settings given for them. Each `element_decl` table feeds `ElementGlue`, whose
 * routines and parameter lists go into the `kElem` descriptors; page, paragraph and vertical
 * spacing add construction code of their own around the generated routines. The setting casts
 * refuse a bad value where it is written, before layout sees it. Margins and paper names also
 * depend on two lookups shared through atomic pointers: until the install functions have run,
 * margins are checked by type alone and `paper` is not expanded. The behaviour functions classify
 * spacing for collapsing.
 */
#include "zarvo/layout/elements/flow.h"

#include <atomic>
#include <string>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/elements/page_paper.h"

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/spacing_behaviour.h"

namespace zarvo {

namespace {

// `body` is listed as a parameter without being a field, so the generated code has no place to
// store it; `ParElem::construct` takes it from the arguments itself.
constexpr auto kParDecl = element_decl<ParElem>(
    field(par::leading, "leading", "The spacing between lines."),
    field(par::justify, "justify", "Whether to justify text in its line."),
    field(par::linebreaks, "linebreaks", "How to determine line breaks."),
    field(par::first_line_indent, "first-line-indent", "The indent the first line of a paragraph should have."),
    field(par::hanging_indent, "hanging-indent", "The indent all but the first line of a paragraph should have."),
    param_only({.name = "body",
                .docs = "The contents of the paragraph.",
                .input_fn = [] { return InputSpec::of(kContentType); },
                .positional = true,
                .required = true}),
    field(par::shrink, "shrink"),
    field(par::children, "children"),
    field(par::hanging_lines, "hanging-lines",
          "How many lines after the first take the hanging indent; none: all of them."));
using ParGlue = ElementGlue<kParDecl>;

constexpr auto kFlowDecl = element_decl<FlowElem>(field(flow::children, "children"));

// Null until `install_margin_lookup` runs. Its release store pairs with the acquire loads below,
// so a reader that sees the pointer also sees the filled lookup behind it.
std::atomic<const MarginLookup*> g_margin_lookup{nullptr};

// A margin is auto, a relative length or a dictionary of sides, checked as it is given; the
// settings are kept as given and folded where the page is laid out.
InputSpec margin_input();
// Accepts one margin value and returns it as a list of one entry, the form in which `margin_value`
// later receives a whole chain of settings.
StrResult<CowVec<Value>> margin_setting(Value v) {
  if (!(v.is(Tag::Auto) || v.is(Tag::Dict) || CastTraits<Rel>::castable(v))) {
    return std::unexpected(input_spec_error(margin_input(), v));
  }
  // The type test above lets any dictionary through; its contents are judged by the lookup. With
  // no lookup installed, a dictionary is accepted whatever it holds.
  if (const MarginLookup* lookup = g_margin_lookup.load(std::memory_order_acquire)) {
    if (auto checked = lookup->check(v); !checked) return std::unexpected(std::move(checked.error()));
  }
  return CowVec<Value>{std::move(v)};
}
InputSpec margin_input() {
  return InputSpec::of(kAutoType) | CastTraits<Rel>::input() | InputSpec::of(kDictType);
}
// Turns the stored chain back into a single value. An empty chain reads as auto; without a lookup
// the last entry stands for the chain, and earlier entries do not show.
Value margin_value(const CowVec<Value>& chain) {
  if (chain.empty()) return Value::auto_();
  const MarginLookup* lookup = g_margin_lookup.load(std::memory_order_acquire);
  return lookup ? lookup->value_form(chain.as_span()) : chain.as_span().back();
}

// `binding` is left or right; the vertical part of `number-align` top or bottom.
// A value of another type fails with the type-mismatch error, before any conversion.
StrResult<AutoOr<Alignment>> binding_setting(Value v) {
  if (!CastTraits<AutoOr<Alignment>>::castable(v)) {
    return std::unexpected(input_spec_error(CastTraits<AutoOr<Alignment>>::input(), v));
  }
  ZARVO_TRY(binding, CastTraits<AutoOr<Alignment>>::convert(std::move(v)));
  // Auto names no side, so the alignment check applies to a given alignment alone.
  if (binding.is_custom()) {
    const Alignment a = binding.get();
    // The printed form is passed as a callable, so no text has to be built here for a value that
    // passes.
    ZARVO_TRY_VOID(check_alignment(AlignTarget::Binding, AlignParts{a.x, a.y}, [&] { return alignment_repr(a); }));
  }
  return binding;
}
// Same two steps as `binding_setting`, type first and permitted alignment second, but auto is not
// among the accepted values.
StrResult<Alignment> number_align_setting(Value v) {
  if (!CastTraits<Alignment>::castable(v)) return std::unexpected(input_spec_error(CastTraits<Alignment>::input(), v));
  ZARVO_TRY(a, CastTraits<Alignment>::convert(std::move(v)));
  ZARVO_TRY_VOID(check_alignment(AlignTarget::PageNumber, AlignParts{a.x, a.y}, [&] { return alignment_repr(a); }));
  return a;
}

// A page of negative size would give a page box turned inside out; an em part counts as the
// sign it has, since the text size it is taken of is positive.
bool surely_negative(const Length& l) {
  // True when the sum is below zero at whatever positive text size. `-5pt` and `-2em` both
  // qualify; `1em - 5pt` does not, since it is positive for text larger than 5pt, and neither does
  // plain zero.
  const double abs = l.abs.pt.get(), em = l.em.v.get();
  return (abs < 0 && em <= 0) || (em < 0 && abs <= 0);
}
// A side of a page as given: not negative, not zero (a page without width or height holds
// nothing and makes an empty page box in the file), and not larger than readers take (a side
// given partly in em is checked once it is laid out; an infinite one is refused by the cast).
StrResult<AutoOr<Length>> page_side_setting(Value v, std::string_view side) {
  ZARVO_TRY(length, CastTraits<AutoOr<Length>>::convert(std::move(v)));
  // Auto has no length to measure and skips the checks below.
  if (!length.is_custom()) return length;
  const Length l = length.get();
  if (surely_negative(l)) return fail("page " + std::string(side) + " must not be negative");
  // Both parts have to be zero. A mixed length such as `1em - 10pt` could come out as zero for one
  // text size, which can't be known at this point.
  if (l.abs.pt.get() == 0 && l.em.v.get() == 0) return fail("page " + std::string(side) + " must not be zero");
  // Written as a negated `<=` so that a value which compares false with everything, a NaN, is
  // refused as well. A length with an em part passes, its size in points being unknown here.
  if (l.em.v.get() == 0 && !(l.abs.pt.get() <= kMaxPageSidePoints)) {
    return fail("page " + std::string(side) + " must be at most " + page_side_bound_text() +
                ", the largest page PDF readers take");
  }
  return length;
}
// A field cast is a plain function of the value, so these two wrappers supply the side's name for
// the error messages.
StrResult<AutoOr<Length>> page_width_setting(Value v) { return page_side_setting(std::move(v), "width"); }
StrResult<AutoOr<Length>> page_height_setting(Value v) { return page_side_setting(std::move(v), "height"); }

// The fill is a paint or none, checked as it is given (the paint itself is made at layout).
InputSpec page_fill_input() {
  return InputSpec::of(kColorType) | InputSpec::of(kGradientType) | InputSpec::of(kPatternType) |
         InputSpec::of(kNoneType);
}
// Returns the value unchanged: the test narrows the type but converts nothing. Keep it in step
// with `page_fill_input`, which supplies the expected types for the error.
StrResult<Value> page_fill_setting(Value v) {
  if (!(v.is(Tag::None) || v.is(Tag::Color) || v.is(Tag::Gradient) || v.is(Tag::Pattern))) {
    return std::unexpected(input_spec_error(page_fill_input(), v));
  }
  return v;
}

// `cast` checks and converts a value on its way in, `input` describes what is accepted, and `into`
// makes a value from the stored form. Margin needs all three because it is stored as a list of
// settings rather than as the value that was written.
constexpr auto kPageDecl = element_decl<PageElem>(
    field(page::width, "width", "The width of the page.").cast(&page_width_setting),
    field(page::height, "height", "The height of the page.").cast(&page_height_setting),
    field(page::flipped, "flipped", "Whether the page is flipped into landscape orientation."),
    field(page::margin, "margin", "The page's margins.").cast(&margin_setting).input(&margin_input).into(&margin_value),
    field(page::binding, "binding", "On which side the pages will be bound.").cast(&binding_setting),
    field(page::columns, "columns", "How many columns the page has."),
    field(page::fill, "fill", "The page's background color.").cast(&page_fill_setting).input(&page_fill_input),
    field(page::numbering, "numbering", "How to [number]($numbering) the pages."),
    field(page::number_align, "number-align", "The alignment of the page numbering.").cast(&number_align_setting),
    field(page::header, "header", "The page's header. Fills the top margin of each page."),
    field(page::header_ascent, "header-ascent", "The amount the header is raised into the top margin."),
    field(page::footer, "footer", "The page's footer. Fills the bottom margin of each page."),
    field(page::footer_descent, "footer-descent", "The amount the footer is lowered into the bottom margin."),
    field(page::background, "background", "Content in the page's background."),
    field(page::foreground, "foreground", "Content in the page's foreground."),
    field(page::body, "body", "The contents of the page(s)."), field(page::clear_to, "clear-to"));

using PageGlue = ElementGlue<kPageDecl>;

// Null until `install_paper_lookup` runs; `spread_paper` and `page_params` both cope with that
// state.
std::atomic<const PaperLookup*> g_paper_lookup{nullptr};

// `paper` (named, the last one winning; else the first positional paper name) stands for
// whichever of `width` and `height` is not given itself.
SourceResult<void> spread_paper(Arguments& args) {
  // Works by rewriting the argument list: the paper's size is appended as ordinary named `width`
  // and `height` arguments, which the generated routines then read like written ones. Without a
  // lookup the arguments stay untouched.
  const PaperLookup* lookup = g_paper_lookup.load(std::memory_order_acquire);
  if (!lookup) return {};
  auto cast = [&](Value v) { return lookup->paper_size(std::move(v)); };
  ZARVO_TRY(size, args_named_or_find(args, "paper", lookup->is_paper_name, cast));
  // No paper was named, so width and height are left to whatever else sets them.
  if (!size) return {};
  bool width_given = false, height_given = false;
  // Looks at names alone, so `width: auto` counts as given too. With paper `a5` and `width: 10cm`,
  // the width stays as written and just the height of `a5` is appended.
  for (const ArgItem& item : args.items) {
    width_given = width_given || (item.name && item.name->view() == "width");
    height_given = height_given || (item.name && item.name->view() == "height");
  }
  // The new items carry the span of the whole argument list, since no source text of their own
  // exists for an error to point at.
  if (!width_given) args.items.push_back(ArgItem{args.span, Str("width"), Value::length(size->first), args.span});
  if (!height_given) args.items.push_back(ArgItem{args.span, Str("height"), Value::length(size->second), args.span});
  return {};
}
// The paper has to be spread first, because the generated constructor reads width and height from
// the same argument list.
SourceResult<Content> page_construct(Engine* engine, Arguments& args) {
  ZARVO_TRY_VOID(spread_paper(args));
  return PageGlue::generated_construct(engine, args);
}
// The set rule needs the same order as construction: paper into sides, then the generated reading
// of the sides.
SourceResult<Styles> page_set(Engine* engine, Arguments& args) {
  ZARVO_TRY_VOID(spread_paper(args));
  return PageGlue::generated_set(engine, args);
}
// Puts `paper` ahead of the generated parameters, as it is not a field in `kPageDecl`. The default
// listed here describes the parameter; `spread_paper` does not apply it when no paper is given.
ParamList page_params() {
  ParamList list;
  const PaperLookup* lookup = g_paper_lookup.load(std::memory_order_acquire);
  list.push_back({.name = "paper",
                  .docs = "A standard paper size to set width and height.",
                  .input = lookup ? lookup->input() : InputSpec::of(kStrType),
                  .default_value = [] { return Value::str(Str("a4")); },
                  .named = true,
                  .settable = true});
  for (const ParamSpec& p : PageGlue::params()) list.push_back(p);
  return list;
}

constexpr auto kHDecl = element_decl<HElem>(
    field(h_elem::amount, "amount", "How much spacing to insert."),
    field(h_elem::weak, "weak",
          "If `{true}`, the spacing collapses at the start or end of a paragraph. Moreover, from multiple "
          "adjacent weak spacings all but the largest one collapse."));

// `weak` is a parameter without a field: the element stores a numeric `weakness` instead, which
// `VElem::construct` fills from the flag.
constexpr auto kVDecl = element_decl<VElem>(
    field(v_elem::amount, "amount", "How much spacing to insert."),
    param_only({.name = "weak",
                .docs = "If true, the spacing collapses at the start or end of a flow.",
                .input_fn = [] { return InputSpec::of(kBoolType); },
                .default_value = [] { return Value::boolean(false); },
                .named = true,
                .settable = true}),
    field(v_elem::weakness, "weakness"));
using VGlue = ElementGlue<kVDecl>;

constexpr auto kColbreakDecl = element_decl<ColbreakElem>(
    field(colbreak::weak, "weak", "If `{true}`, the column break is skipped if the current column is already empty."));

constexpr auto kPlaceDecl = element_decl<PlaceElem>(
    field(place::alignment, "alignment", "Relative to which position in the parent container to place the content.")
        .positional(),
    field(place::floating, "float", "Whether the placed element has floating layout."),
    field(place::clearance, "clearance", "The amount of clearance the placed element has in a floating layout."),
    field(place::dx, "dx", "The horizontal displacement of the placed content."),
    field(place::dy, "dy", "The vertical displacement of the placed content."),
    field(place::body, "body", "The content to place."));

// Spacing behaviours: fractions take all remaining space and so swallow weak spacing; weak
// spacing collapses; other spacing is kept but looked through.
SpacingBehaviour v_behaviour(const ElementRecord& r) {
  // Fractional amounts are tested first, so a fraction is destructive even when it is weak. An
  // unset weakness counts as 0 and gives ignorant spacing; a level of 3 gives `weak(3)`.
  const VElem& v = VGlue::elem(r);
  if (std::holds_alternative<Fr>(v.amount)) return SpacingBehaviour::destructive();
  const std::int64_t level = v.weakness.is_set() ? v.weakness.get()->v : 0;
  return level > 0 ? SpacingBehaviour::weak(static_cast<std::uint64_t>(level)) : SpacingBehaviour::ignorant();
}
// Compares this spacing with an earlier one, each amount under its own styles, because an em
// length depends on the text size in force where it stands. If the earlier content is not vertical
// spacing, the answer is false.
bool v_larger(const ElementRecord& r, const Content& previous, const StyleChain& previous_styles,
              const StyleChain& styles) {
  const VElem* prev = content_to<VElem>(previous);
  return prev && spacing_amount_larger(VGlue::elem(r).amount, styles, prev->amount, previous_styles);
}
constexpr SpacingBehaviourCapability kVSpacing{&v_behaviour, &v_larger};
constexpr Capability kVCapabilities[] = {{SpacingBehaviourCapability::kId, &kVSpacing}};

// An unset flag counts as false, so an ordinary break is destructive and swallows weak spacing
// next to it, while a weak one can itself collapse.
SpacingBehaviour colbreak_behaviour(const ElementRecord& r) {
  const ColbreakElem& c = ElementGlue<kColbreakDecl>::elem(r);
  return c.weak.is_set() && *c.weak.get() ? SpacingBehaviour::weak(1) : SpacingBehaviour::destructive();
}
// The null comparison means that column breaks have no amount by which one could be larger than
// another.
constexpr SpacingBehaviourCapability kColbreakSpacing{&colbreak_behaviour, nullptr};
constexpr Capability kColbreakCapabilities[] = {{SpacingBehaviourCapability::kId, &kColbreakSpacing}};

// Placed content is looked through, so weak spacings on either side of it still meet.
SpacingBehaviour place_behaviour(const ElementRecord&) { return SpacingBehaviour::ignorant(); }
constexpr SpacingBehaviourCapability kPlaceSpacing{&place_behaviour, nullptr};
constexpr Capability kPlaceCapabilities[] = {{SpacingBehaviourCapability::kId, &kPlaceSpacing}};

// A flow lays out into regions.
constexpr Capability kBlockCapabilities[] = {{kRegionsLayoutCapability, nullptr}};

}  // namespace

// `constinit` has the descriptor ready before any dynamic initialisation. Scope and parameters are
// given as functions wrapped in `Lazy`, which keeps the initialiser constant.
constinit const ElementDescriptor ParElem::kElem{
    .name = "par", .qualified_name = ParElem::kKey.key, .title = "Paragraph",
    .docs = "Arranges text, spacing and inline-level elements into a paragraph.", .scope = Lazy(&scope_new),
    .routines = ParGlue::kRoutines, .params = Lazy(&ParGlue::params)};

// The result holds no `ParElem`: it is a sequence of paragraph break, styled body and paragraph
// break.
SourceResult<Content> ParElem::construct(Engine* engine, Arguments& args) {
  // The settings are read first, so a wrong one is reported before a missing body.
  auto settings = ParGlue::generated_set(engine, args);
  if (!settings) return std::unexpected(std::move(settings.error()));
  auto body = args_expect<Content>(args, "body");
  if (!body) return std::unexpected(std::move(body.error()));
  // The body forms paragraphs of its own under the settings, apart from the text around it.
  return content_sequence(CowVec<Content>{pack(ParbreakElem{}),
                                          content_styled_with_list(std::move(*body), std::move(*settings)),
                                          pack(ParbreakElem{})});
}

constinit const ElementDescriptor FlowElem::kElem{
    .name = "flow", .qualified_name = FlowElem::kKey.key, .title = "Flow",
    .docs = "A flow of block-level content.", .capabilities = kBlockCapabilities, .scope = Lazy(&scope_new),
    .routines = ElementGlue<kFlowDecl>::kRoutines, .params = Lazy(&ElementGlue<kFlowDecl>::params)};

constinit const ElementDescriptor PageElem::kElem{
    .name = "page", .qualified_name = PageElem::kKey.key, .title = "Page",
    .docs = "Layouts its child onto one or multiple pages.", .scope = Lazy(&scope_new),
    .routines = [] {
      // Starts from a copy of the generated routines and replaces two, so the others stay as
      // generated. Dropping either replacement would leave `paper` unexpanded for that use.
      ElementRoutines r = PageGlue::kRoutines;
      r.construct = &page_construct;
      r.set = &page_set;
      return r;
    }(),
    .params = Lazy(&page_params)};

// The lookup is copied into static storage, so the published pointer outlives the caller's object.
// Each call writes to that same storage, so installation belongs before the threads that read it.
void install_margin_lookup(const MarginLookup& lookup) noexcept {
  static MarginLookup stored;
  stored = lookup;
  g_margin_lookup.store(&stored, std::memory_order_release);
}

// Follows the pattern of `install_margin_lookup`: fill the static copy first, then publish its
// address.
void install_paper_lookup(const PaperLookup& lookup) noexcept {
  static PaperLookup stored;
  stored = lookup;
  g_paper_lookup.store(&stored, std::memory_order_release);
}

namespace {
// Differs from `v_behaviour` in that weakness is a flag here, so weak horizontal spacing has the
// single level 1.
SpacingBehaviour h_behaviour(const ElementRecord& r) {
  const HElem& h = ElementGlue<kHDecl>::elem(r);
  if (std::holds_alternative<Fr>(h.amount)) return SpacingBehaviour::destructive();
  return h.weak.is_set() && *h.weak.get() ? SpacingBehaviour::weak(1) : SpacingBehaviour::ignorant();
}
// Horizontal counterpart of `v_larger`; content other than horizontal spacing compares as false.
bool h_larger(const ElementRecord& r, const Content& previous, const StyleChain& previous_styles,
              const StyleChain& styles) {
  const HElem* prev = content_to<HElem>(previous);
  return prev && spacing_amount_larger(ElementGlue<kHDecl>::elem(r).amount, styles, prev->amount, previous_styles);
}
constexpr SpacingBehaviourCapability kHSpacing{&h_behaviour, &h_larger};
constexpr Capability kHCapabilities[] = {{SpacingBehaviourCapability::kId, &kHSpacing}};
}  // namespace

constinit const ElementDescriptor HElem::kElem{
    .name = "h",
    .qualified_name = HElem::kKey.key,
    .title = "Spacing (H)",
    .docs = "Inserts horizontal spacing into a paragraph.",
    .capabilities = kHCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kHDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kHDecl>::params),
};

constinit const ElementDescriptor VElem::kElem{
    .name = "v", .qualified_name = VElem::kKey.key, .title = "Spacing (V)",
    .docs = "Inserts vertical spacing into a flow of blocks.", .capabilities = kVCapabilities,
    .scope = Lazy(&scope_new), .routines = VGlue::kRoutines, .params = Lazy(&VGlue::params)};

// Takes `weak` out of the arguments before the generated constructor runs, since that one has no
// field for it. `weak: true` stores level 1 and `weak: false` level 0; with no flag the weakness
// stays unset, which `v_behaviour` treats like 0.
SourceResult<Content> VElem::construct(Engine* engine, Arguments& args) {
  auto weak = args_named<bool>(args, "weak");
  if (!weak) return std::unexpected(std::move(weak.error()));
  auto made = VGlue::generated_construct(engine, args);
  if (!made) return made;
  if (*weak) content_payload_mut<VElem>(*made).weakness = NonNegInt{**weak ? 1 : 0};
  return made;
}

// Lets code choose a weakness level directly, including levels above the 1 that the `weak` flag
// can give. The level must not be negative.
Content pack_v(Spacing amount, std::int64_t weakness) {
  return pack(VElem{std::move(amount), Settable<NonNegInt>(NonNegInt{weakness})});
}

constinit const ElementDescriptor ColbreakElem::kElem{
    .name = "colbreak", .qualified_name = ColbreakElem::kKey.key, .title = "Column Break",
    .docs = "Forces a column break.", .capabilities = kColbreakCapabilities, .scope = Lazy(&scope_new),
    .routines = ElementGlue<kColbreakDecl>::kRoutines, .params = Lazy(&ElementGlue<kColbreakDecl>::params)};

constinit const ElementDescriptor PlaceElem::kElem{
    .name = "place", .qualified_name = PlaceElem::kKey.key, .title = "Place",
    .docs = "Places content relative to its parent container.", .capabilities = kPlaceCapabilities,
    .scope = Lazy(&scope_new), .routines = ElementGlue<kPlaceDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kPlaceDecl>::params)};

// Both conversions cut off fractions. At 72 points to the inch, a bound of 720 points would read
// `720pt (10in)`.
std::string page_side_bound_text() {
  const auto points = static_cast<long long>(kMaxPageSidePoints);
  return std::to_string(points) + "pt (" + std::to_string(points / 72) + "in)";
}

// Sets the body and nothing else; the remaining fields keep their default-constructed state.
Content pack_page(Content body) {
  PageElem p;
  p.body = std::move(body);
  return pack(std::move(p));
}

// The weakness is left out of the value but goes into the hash, so two spacings that look equal as
// values can still hash differently.
Value BlockSpacing::into_value() const { return FieldOps<Spacing>::into(amount); }
void BlockSpacing::hash_into(HashSink& sink) const {
  FieldOps<Spacing>::hash(sink, amount);
  sink.write_i64(weakness);
}
// A converted value gets weakness 3. Going through a value and back therefore resets the level: an
// amount of `1em` with weakness 2 returns as `1em` with weakness 3.
StrResult<BlockSpacing> CastTraits<BlockSpacing>::convert(Value v) {
  auto amount = CastTraits<Spacing>::convert(std::move(v));
  if (!amount) return std::unexpected(std::move(amount.error()));
  return BlockSpacing{std::move(*amount), 3};
}

// Connects the slots with the descriptors above, so code that knows just a slot can reach the
// element.
void install_flow_elements() noexcept {
  provide_element(kParElem, ParElem::kElem);
  provide_element(kPageElem, PageElem::kElem);
  provide_element(kVElem, VElem::kElem);
  provide_element(kHElem, HElem::kElem);
  provide_element(kColbreakElem, ColbreakElem::kElem);
  provide_element(kPlaceElem, PlaceElem::kElem);
}

}  // namespace zarvo
