/*
 * Defines the element for a space between words, which has no fields and gets its behaviour from
 * three capabilities. They make it yield one blank in plain text, refuse labels and take part in
 * spacing collapse.
 */
#include "zarvo/foundations/elements/space.h"

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/spacing_behaviour.h"

namespace zarvo {

namespace {

constexpr auto kSpaceDecl = element_decl<SpaceElem>();
using SpaceGlue = ElementGlue<kSpaceDecl>;

// Appends to the caller's buffer instead of replacing it, since the buffer may already hold the
// text of earlier elements.
void space_plain_text(const ElementRecord&, std::string& out) { out += ' '; }
constexpr PlainTextCapability kSpacePlainText{&space_plain_text};
constexpr NoLabelCapability kSpaceNoLabel{};
// Spaces collapse into one and vanish beside breaks.
SpacingBehaviour space_behaviour(const ElementRecord&) { return SpacingBehaviour::weak(2); }
constexpr SpacingBehaviourCapability kSpaceSpacing{&space_behaviour, nullptr};
// Each capability is found by its id, so every id must stay paired with data of its own type.
constexpr Capability kSpaceCapabilities[] = {{PlainTextCapability::kId, &kSpacePlainText},
                                             {NoLabelCapability::kId, &kSpaceNoLabel},
                                             {SpacingBehaviourCapability::kId, &kSpaceSpacing}};

}  // namespace

constinit const ElementDescriptor SpaceElem::kElem{
    .name = "space",
    .qualified_name = SpaceElem::kKey.key,
    .title = "Space",
    .docs = "A text space.",
    .capabilities = kSpaceCapabilities,
    .scope = Lazy(&scope_new),
    .routines = SpaceGlue::kRoutines,
    .params = Lazy(&SpaceGlue::params),
};

// Gives other code a ready-made space without going through argument parsing.
Content pack_space() { return pack(SpaceElem{}); }

}  // namespace zarvo
