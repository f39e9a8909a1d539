#pragma once

// The descriptor of an element kind of this library, made from its declaration (used by the
// source files that declare kinds, after element_decl.h).

#define ZARVO_LAYOUT_ELEM(Type, decl, caps, ename, etitle, edocs)                                        \
  constinit const ElementDescriptor Type::kElem{.name = ename,                                           \
                                                .qualified_name = Type::kKey.key,                        \
                                                .title = etitle,                                         \
                                                .docs = edocs,                                           \
                                                .capabilities = caps,                                    \
                                                .scope = Lazy(&scope_new),                               \
                                                .routines = ElementGlue<decl>::kRoutines,                \
                                                .params = Lazy(&ElementGlue<decl>::params)};
