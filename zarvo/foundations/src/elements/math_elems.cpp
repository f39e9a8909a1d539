/*
 * Declares six math elements (attachments, primes, fractions, roots, scaled delimiters and
 * alignment points) and publishes a descriptor for each. A compile-time field declaration in the
 * unnamed namespace feeds an ElementGlue instantiation, and the descriptor takes its routines and
 * parameter list from that glue. A field's place in its declaration is the index the glue reads it
 * by, as LrGlue::read<0> does for size, so reordering fields changes what such calls read. LrElem
 * also has a handwritten constructor, which folds several content arguments into one body.
 */
#include "zarvo/foundations/elements/math_elems.h"

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/elements/text.h"

namespace zarvo {

namespace {

constexpr auto kAttachDecl = element_decl<AttachElem>(
    field(attach::base, "base", "The base to which things are attached."),
    field(attach::t, "t", "The top attachment, smartly positioned at top-right or above the base."),
    field(attach::b, "b", "The bottom attachment, smartly positioned at the bottom-right or below the base."),
    field(attach::tl, "tl", "The top-left attachment (before the base)."),
    field(attach::bl, "bl", "The bottom-left attachment (before base)."),
    field(attach::tr, "tr", "The top-right attachment (after the base)."),
    field(attach::br, "br", "The bottom-right attachment (after the base)."));

constexpr auto kPrimesDecl = element_decl<PrimesElem>(field(primes::count, "count", "The number of grouped primes."));

constexpr auto kFracDecl = element_decl<FracElem>(field(frac::num, "num", "The fraction's numerator."),
                                                  field(frac::denom, "denom", "The fraction's denominator."));

constexpr auto kRootDecl = element_decl<RootElem>(
    field(root::index, "index", "Which root of the radicand to take.").positional(),
    field(root::radicand, "radicand", "The expression to take the root of."));

constexpr auto kLrDecl = element_decl<LrElem>(
    field(lr::size, "size", "The size of the brackets, relative to the height of the wrapped content."),
    field(lr::body, "body", "The delimited content, including the delimiters."));

// The declaration has no fields but is still needed, because the descriptor gets its routines and
// parameter list from glue instantiated on it.
constexpr auto kAlignPointDecl = element_decl<AlignPointElem>();

using LrGlue = ElementGlue<kLrDecl>;

}  // namespace

// constinit makes the compiler reject this descriptor unless it can be initialized at compile
// time, so static initializers elsewhere can refer to it in any order. The scope and the
// parameters are given as function addresses wrapped in Lazy, which keeps their run-time
// construction out of that initializer.
constinit const ElementDescriptor AttachElem::kElem{
    .name = "attach",
    .qualified_name = AttachElem::kKey.key,
    .title = "Attach",
    .docs = "A base with optional attachments.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kAttachDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kAttachDecl>::params),
};

constinit const ElementDescriptor PrimesElem::kElem{
    .name = "primes",
    .qualified_name = PrimesElem::kKey.key,
    .title = "Primes",
    .docs = "Grouped primes.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kPrimesDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kPrimesDecl>::params),
};

constinit const ElementDescriptor FracElem::kElem{
    .name = "frac",
    .qualified_name = FracElem::kKey.key,
    .title = "Fraction",
    .docs = "A mathematical fraction.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kFracDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kFracDecl>::params),
};

constinit const ElementDescriptor RootElem::kElem{
    .name = "root",
    .qualified_name = RootElem::kKey.key,
    .title = "Root",
    .docs = "A general root.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kRootDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kRootDecl>::params),
};

constinit const ElementDescriptor LrElem::kElem{
    .name = "lr",
    .qualified_name = LrElem::kKey.key,
    .title = "Left/Right",
    .docs = "Scales delimiters.",
    .scope = Lazy(&scope_new),
    .routines = LrGlue::kRoutines,
    .params = Lazy(&LrGlue::params),
};

constinit const ElementDescriptor AlignPointElem::kElem{
    .name = "align-point",
    .qualified_name = AlignPointElem::kKey.key,
    .title = "Alignment Point",
    .docs = "A math alignment point: `&`, `&&`.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kAlignPointDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kAlignPointDecl>::params),
};

// Reads size first, then gathers the content arguments into the body. Any failed read returns its
// errors before an element is packed.
SourceResult<Content> LrElem::construct(Engine*, Arguments& args) {
  LrElem e;
  ZARVO_TRY(size, LrGlue::read<0>(args));
  // The field is touched only when a size was passed, so an omitted size stays unset instead of
  // being fixed to some value.
  if (size) e.size.set(std::move(*size));
  // Every cast failure among the arguments is reported, not only the first.
  ZARVO_TRY(items, args_all<Content>(args));
  CowVec<Content> parts;
  // n items need n - 1 commas, so three items give five parts. Zero is handled apart because the
  // size is unsigned and 2 * 0 - 1 would wrap to a huge reservation.
  parts.reserve(items.empty() ? 0 : 2 * items.size() - 1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The commas that separated the arguments belong to no item, so they are put back as text:
    // items a and b give the parts a, comma, b.
    if (i > 0) parts.push_back(pack_text(Str(",")));
    parts.push_back(std::move(items[i].v));
  }
  e.body = content_sequence(std::move(parts));
  return pack(std::move(e));
}

}  // namespace zarvo
