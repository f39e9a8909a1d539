#pragma once

// The inside of an ordinary chapter page: number line, title, ornament and the chapter's
// HTML cleaned into well-formed XHTML (with the drop-cap paragraph marked).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "epub/payload.h"
#include "epub/xhtml_fragment.h"

namespace folivra::epub {

enum class BodyChapter { No, Yes };

// Fails only when the chapter's markup cannot be made into XHTML (nesting too deep).
// `pictures` are the package's picture files, the only ones a page may show; a picture
// that is none of them is left out with a warning in the log.
std::expected<std::string, std::string> render_chapter_body(const Chapter& chapter,
                                                            const ThemeInput& theme,
                                                            BodyChapter body,
                                                            std::uint32_t number,
                                                            const PackagePictures& pictures = {});

// The steps of the body preparation, exposed for their own tests.
std::string apply_chapter_cleanup_rules(std::string_view content);
std::string repair_attribute_quotes(std::string_view html);
std::string mark_drop_cap_target(std::string_view html);

}  // namespace folivra::epub
