#pragma once

// The language an SVG's conditional content is tested against. The renderer tests
// `systemLanguage` against the process's locale, so that one document would print differently
// on differently set up machines; the engine fixes the language to "en" instead, by deciding
// each condition itself before the renderer sees the document.

#include <optional>
#include <string>
#include <string_view>

namespace zarvo::svg {

// Whether a `systemLanguage` value (a comma-separated list of language tags) holds for "en":
// one of its tags is "en" or begins with "en-", in any letter case.
bool system_language_matches(std::string_view value) noexcept;

// The document with every `systemLanguage` attribute decided for "en": one that holds is
// renamed to an attribute the renderer ignores, one that fails names a language no locale has.
// Nothing when the document has no such attribute.
std::optional<std::string> with_language_decided(std::string_view svg);

}  // namespace zarvo::svg
