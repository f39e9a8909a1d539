/*
 * Implements the structural elements for emphasis, headings, links, references and paragraph
 * breaks, together with the value types their fields use. Supplement and LinkTarget are variants
 * that convert to and from script values, and their hashing writes the chosen alternative before
 * its payload. Script arguments for a link arrive in LinkElem::construct, where the cast to
 * LinkTarget picks label, URL, page position or location, and a URL can also supply the missing
 * body. The remaining elements are driven by their field declarations and by capability tables
 * that the descriptors point to.
 */
#include "zarvo/foundations/elements/model.h"

#include <array>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/dictionary.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/elements/text.h"

namespace zarvo {

// ---- supplements -----------------------------------------------------------------------------

Value Supplement::into_value() const {
  if (const Content* c = std::get_if<Content>(&v)) return Value::content(*c);
  return Value::func(std::get<Function>(v));
}

// The index separates a content supplement from a function supplement before either payload is
// hashed.
void Supplement::hash_into(HashSink& sink) const {
  sink.write_u64(v.index());
  if (const Content* c = std::get_if<Content>(&v)) {
    FieldOps<Content>::hash(sink, *c);
  } else {
    FieldOps<Function>::hash(sink, std::get<Function>(v));
  }
}

// The deferred list is passed on to the field comparison, so a true result is final only after the
// caller has also settled the pairs queued there.
bool Supplement::equals(const Supplement& other, ContentPairs& deferred) const {
  if (v.index() != other.v.index()) return false;
  if (const Content* c = std::get_if<Content>(&v)) return FieldOps<Content>::eq(*c, std::get<Content>(other.v), deferred);
  return FieldOps<Function>::eq(std::get<Function>(v), std::get<Function>(other.v), deferred);
}

void Supplement::visit_content(ContentVisitor visit) const {
  if (const Content* c = std::get_if<Content>(&v)) visit(*c);
}

// Content is tried before functions, so a value that could be cast to both becomes content.
StrResult<Supplement> supplement_from_value(Value v) {
  if (CastTraits<Content>::castable(v)) {
    ZARVO_TRY(c, content_from_value(std::move(v)));
    return Supplement{std::move(c)};
  }
  if (CastTraits<Function>::castable(v)) {
    ZARVO_TRY(f, func_from_value(std::move(v)));
    return Supplement{std::move(f)};
  }
  // The value is still intact here for the error message, because it is moved only inside branches
  // that return.
  return std::unexpected(input_spec_error(CastTraits<Supplement>::input(), v));
}

// ---- link destinations -----------------------------------------------------------------------

Value position_to_dict(const Position& position) {
  // Mirror image of position_from_value. A position on page 2 at x 10pt and y 20pt becomes a
  // dictionary with page 2, x 10pt and y 20pt, each length with a zero em part, and reading that
  // back gives the same position.
  Dict out;
  out.insert(Str("page"), Value::integer(static_cast<std::int64_t>(position.page)));
  out.insert(Str("x"), Value::length(Length{position.x, Em::zero()}));
  out.insert(Str("y"), Value::length(Length{position.y, Em::zero()}));
  return Value::dict(std::move(out));
}

// Takes the three keys out of the dictionary one at a time and stops at the first one that is
// missing or has the wrong type. The key names must match those written by position_to_dict.
StrResult<Position> position_from_value(Value v) {
  ZARVO_TRY(dict, dict_from_value(std::move(v)));
  ZARVO_TRY(page_value, dict_take(dict, "page"));
  // Pages count from one, so zero and negative numbers fail here. That also makes the later cast
  // to an unsigned type lossless.
  ZARVO_TRY(page, positive_int_from_value(std::move(page_value)));
  ZARVO_TRY(x_value, dict_take(dict, "x"));
  ZARVO_TRY(x, length_from_value(std::move(x_value)));
  ZARVO_TRY(y_value, dict_take(dict, "y"));
  ZARVO_TRY(y, length_from_value(std::move(y_value)));
  static constexpr std::array<std::string_view, 3> kValid = {"page", "x", "y"};
  // Must follow the three takes: they remove the known keys, so whatever is left is unexpected.
  // The list of valid names serves the error report.
  ZARVO_TRY_VOID(dict_finish(dict, std::span<const std::string_view>(kValid)));
  // Only the absolute part of each length is kept, so an x of 2pt + 1em is stored as 2pt.
  return Position{static_cast<std::uint64_t>(page.v), x.abs, y.abs};
}

Value LinkTarget::into_value() const {
  // The variant is nested: a label sits at the outer level, while URL, position and location are
  // alternatives of the inner Destination.
  if (const Label* l = std::get_if<Label>(&v)) return Value::label(*l);
  const Destination& d = std::get<Destination>(v);
  if (const Str* url = std::get_if<Str>(&d)) return Value::str(*url);
  if (const Position* p = std::get_if<Position>(&d)) return position_to_dict(*p);
  return location_value(std::get<Location>(d));
}

// Writes the outer index, and for a destination the inner one as well. A label and a URL with the
// same characters therefore hash different data.
void LinkTarget::hash_into(HashSink& sink) const {
  sink.write_u64(v.index());
  if (const Label* l = std::get_if<Label>(&v)) {
    FieldOps<Label>::hash(sink, *l);
    return;
  }
  const Destination& d = std::get<Destination>(v);
  sink.write_u64(d.index());
  if (const Str* url = std::get_if<Str>(&d)) {
    sink.write_str(url->view());
  } else if (const Position* p = std::get_if<Position>(&d)) {
    sink.write_u64(p->page);
    sink.write_f64(p->x.pt.get());
    sink.write_f64(p->y.pt.get());
  } else {
    FieldOps<Location>::hash(sink, std::get<Location>(d));
  }
}

// Null for labels, positions and locations. The pointer refers into this object, so it must not be
// used after the target is moved or destroyed.
const Str* LinkTarget::url() const noexcept {
  const Destination* d = std::get_if<Destination>(&v);
  return d ? std::get_if<Str>(d) : nullptr;
}

// Has to accept the same kinds of value that link_target_from_value has a branch for, and input
// below has to name them; a new kind of destination means changing all three.
bool CastTraits<LinkTarget>::castable(const Value& v) noexcept {
  return CastTraits<Str>::castable(v) || v.is(Tag::Dict) || v.is(Tag::Label) || location_of(v) != nullptr;
}

InputSpec CastTraits<LinkTarget>::input() {
  return InputSpec::of(kStrType) | InputSpec::of(kDictType) | InputSpec::of(kLocationType) |
         InputSpec::of(kLabelType);
}

StrResult<LinkTarget> link_target_from_value(Value v) {
  if (v.is(Tag::Label)) return LinkTarget{v.as_label()};
  if (CastTraits<Str>::castable(v)) {
    ZARVO_TRY(url, str_from_value(std::move(v)));
    return LinkTarget{Destination(std::move(url))};
  }
  // A dictionary is committed to being a position from here on, so a malformed one reports the
  // missing or wrong key and not the general type mismatch.
  if (v.is(Tag::Dict)) {
    ZARVO_TRY(position, position_from_value(std::move(v)));
    return LinkTarget{Destination(position)};
  }
  // location_of gives a pointer, so the location is copied into the target before the value goes
  // out of scope.
  if (const Location* l = location_of(v)) return LinkTarget{Destination(*l)};
  return std::unexpected(input_spec_error(CastTraits<LinkTarget>::input(), v));
}

// Strips the scheme so that the link shows only what follows it: "tel:123" displays as 123. The
// loops remove repeated prefixes too, so "tel:tel:5" gives 5. The mailto loop runs first, so
// "mailto:tel:5" also gives 5, while "tel:mailto:x" keeps its inner prefix and gives "mailto:x".
// The link's destination itself is not changed.
Content link_body_from_url(std::string_view url) {
  while (url.starts_with("mailto:")) url.remove_prefix(7);
  while (url.starts_with("tel:")) url.remove_prefix(4);
  return pack_text(Str(url));
}

// ---- elements --------------------------------------------------------------------------------

namespace {

constexpr auto kStrongDecl = element_decl<StrongElem>(
    field(strong::delta, "delta", "The delta to apply on the font weight."),
    field(strong::body, "body", "The content to strongly emphasize."));

constexpr auto kEmphDecl = element_decl<EmphElem>(field(emph::body, "body", "The content to emphasize."));

// The level and depth texts describe two ways to place a heading: an absolute level, or a relative
// depth added to the offset. With offset 1 and depth 2, an automatic level comes out as 3.
constexpr auto kHeadingDecl = element_decl<HeadingElem>(
    field(heading::level, "level",
          "The absolute nesting depth of the heading, starting from one. If set\n"
          "to `{auto}`, it is computed from `{offset + depth}`."),
    field(heading::depth, "depth",
          "The relative nesting depth of the heading, starting from one. This is\n"
          "combined with `{offset}` to compute the actual `{level}`."),
    field(heading::offset, "offset",
          "The starting offset of each heading's `{level}`, used to turn its\n"
          "relative `{depth}` into its absolute `{level}`."),
    field(heading::numbering, "numbering", "How to number the heading. Accepts a\n[numbering pattern or function]($numbering)."),
    field(heading::supplement, "supplement",
          "A supplement for the heading.\n\n"
          "For references to headings, this is added before the referenced number."),
    field(heading::outlined, "outlined", "Whether the heading should appear in the [outline]."),
    field(heading::bookmarked, "bookmarked",
          "Whether the heading should appear as a bookmark in the exported PDF's\noutline. "
          "With `{auto}`, the heading is bookmarked only when `outlined` is true; `{true}` or "
          "`{false}` bypasses that behavior."),
    field(heading::body, "body", "The heading's title."));

constexpr auto kLinkDecl = element_decl<LinkElem>(field(link::dest, "dest", "The destination the link points to."),
                                                  field(link::body, "body", "The content that should become a link."));

constexpr auto kRefDecl = element_decl<RefElem>(
    field(ref::target, "target", "The target label that should be referenced."),
    field(ref::supplement, "supplement", "A supplement for the reference."), field(ref::citation, "citation"),
    field(ref::element, "element"));

constexpr auto kParbreakDecl = element_decl<ParbreakElem>();
// A label after a blank line attaches to the element before the break, as after a space.
constexpr NoLabelCapability kParbreakNoLabel{};
// Each entry pairs a capability id with a pointer to its data. The data are namespace-level
// constants, so their addresses can be used in the constant-initialized descriptor.
constexpr Capability kParbreakCapabilities[] = {{NoLabelCapability::kId, &kParbreakNoLabel}};

// Headings and references receive a location when they are laid out.
constexpr LocatableCapability kLocatable{};
// One table serves both headings and references, so an entry added here affects both elements.
constexpr Capability kLocatableCapabilities[] = {{LocatableCapability::kId, &kLocatable}};

}  // namespace

constinit const ElementDescriptor StrongElem::kElem{
    .name = "strong",
    .qualified_name = StrongElem::kKey.key,
    .title = "Strong Emphasis",
    .docs = "Strongly emphasizes content by increasing the font weight.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kStrongDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kStrongDecl>::params),
};

constinit const ElementDescriptor EmphElem::kElem{
    .name = "emph",
    .qualified_name = EmphElem::kKey.key,
    .title = "Emphasis",
    .docs = "Emphasizes content by toggling italics.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kEmphDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kEmphDecl>::params),
};

constinit const ElementDescriptor HeadingElem::kElem{
    .name = "heading",
    .qualified_name = HeadingElem::kKey.key,
    .title = "Heading",
    .docs = "A section heading.",
    .capabilities = kLocatableCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kHeadingDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kHeadingDecl>::params),
};

constinit const ElementDescriptor LinkElem::kElem{
    .name = "link",
    .qualified_name = LinkElem::kKey.key,
    .title = "Link",
    .docs = "Links to a URL or a location in the document.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kLinkDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kLinkDecl>::params),
};

constinit const ElementDescriptor RefElem::kElem{
    .name = "ref",
    .qualified_name = RefElem::kKey.key,
    .title = "Reference",
    .docs = "A reference to a label or bibliography.",
    .capabilities = kLocatableCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kRefDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kRefDecl>::params),
};

// The capability table is what carries the no-label rule for breaks; dropping it would let a label
// attach to the break itself.
constinit const ElementDescriptor ParbreakElem::kElem{
    .name = "parbreak",
    .qualified_name = ParbreakElem::kKey.key,
    .title = "Paragraph Break",
    .docs = "A paragraph break.",
    .capabilities = kParbreakCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kParbreakDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kParbreakDecl>::params),
};

// The destination is required and read first, because whether the body may be omitted depends on
// its kind.
SourceResult<Content> LinkElem::construct(Engine*, Arguments& args) {
  // The argument is called `dest`, but a missing one is reported as the destination.
  ZARVO_TRY(dest, args_expect<LinkTarget>(args, "destination"));
  // An absent body is not an error at this point and leaves given empty, whereas a failed read
  // returns at once.
  ZARVO_TRY(given, args_eat<Content>(args));
  Content body;
  if (given) {
    body = std::move(*given);
  } else if (const Str* url = dest.url()) {
    // The body gets its own text from the URL, so it stays valid when dest is moved into the
    // element below.
    body = link_body_from_url(url->view());
  } else {
    // Labels, positions and locations offer no text to display, so for them the body is mandatory.
    return std::unexpected(args_missing_argument(args, "body"));
  }
  return pack(LinkElem{std::move(dest), std::move(body)});
}

}  // namespace zarvo
