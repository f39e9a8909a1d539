/*
 * Maps each syntax kind to a display name and a debug name through two tables expanded from the
 * same macro list. The kind's numeric value is the index, so the enum must follow the order of
 * that list.
 */
#include "zarvo/syntax/kind.h"

#include <array>

namespace zarvo::syntax {
namespace {

constexpr std::array<std::string_view, kSyntaxKindCount> kDisplayNames = {
#define ZARVO_KIND_DISPLAY(name, display) display,
    ZARVO_SYNTAX_KINDS(ZARVO_KIND_DISPLAY)
#undef ZARVO_KIND_DISPLAY
};

constexpr std::array<std::string_view, kSyntaxKindCount> kDebugNames = {
#define ZARVO_KIND_DEBUG(name, display) #name,
    ZARVO_SYNTAX_KINDS(ZARVO_KIND_DEBUG)
#undef ZARVO_KIND_DEBUG
};

}  // namespace

std::string_view syntax_kind_name(SyntaxKind kind) { return kDisplayNames[static_cast<std::size_t>(kind)]; }
std::string_view syntax_kind_debug_name(SyntaxKind kind) { return kDebugNames[static_cast<std::size_t>(kind)]; }

}  // namespace zarvo::syntax
