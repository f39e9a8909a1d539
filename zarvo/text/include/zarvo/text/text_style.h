#pragma once

// The text settings in effect, resolved into what shaping and line building use. Each is a
// pure function of the style chain.

#include <string_view>
#include <vector>

#include "zarvo/foundations/direction.h"
#include "zarvo/foundations/geom.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/text/font.h"
#include "zarvo/text/font_book.h"

namespace zarvo {

// The families tried after the document's own when `fallback` is on, in this order.
inline constexpr std::string_view kFallbackFamilies[] = {
    "linux libertine", "twitter color emoji", "noto color emoji", "apple color emoji", "segoe ui emoji"};

// The folded `size` (11pt when nothing sets it); never an em amount.
Abs resolve_text_size(const StyleChain& styles);
// An em amount at the text size in effect (0 stays 0; a result that is not finite is 0).
Abs resolve_text_em(Em em, const StyleChain& styles);
// The `font` families (lower case) then, with `fallback` on, the fallback families.
std::vector<std::string_view> families_from_styles(const StyleChain& styles);
// Style, weight and stretch, with the weight changes of strong emphasis and the italic toggle
// of emphasis applied.
FontVariant variant_from_styles(const StyleChain& styles);
// The OpenType features the settings ask for, each over the whole run.
std::vector<FeatureSetting> features_from_styles(const StyleChain& styles);
// `dir` when set, else the direction of `lang`.
Direction text_dir_from_styles(const StyleChain& styles);
// `hyphenate` when set, else whether the paragraph is justified.
bool hyphenate_from_styles(const StyleChain& styles, bool justified);

}  // namespace zarvo
