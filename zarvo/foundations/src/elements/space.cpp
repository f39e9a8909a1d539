#include "zarvo/foundations/elements/space.h"

#include "zarvo/foundations/element_decl.h"

namespace zarvo {

namespace {

constexpr auto kSpaceDecl = element_decl<SpaceElem>();
using SpaceGlue = ElementGlue<kSpaceDecl>;

void space_plain_text(const ElementRecord&, std::string& out) { out += ' '; }
constexpr PlainTextCapability kSpacePlainText{&space_plain_text};
constexpr NoLabelCapability kSpaceNoLabel{};
constexpr Capability kSpaceCapabilities[] = {{PlainTextCapability::kId, &kSpacePlainText},
                                             {NoLabelCapability::kId, &kSpaceNoLabel}};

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

Content pack_space() { return pack(SpaceElem{}); }

}  // namespace zarvo
