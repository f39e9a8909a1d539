#pragma once

// The clean-up rules applied to chapter HTML. Each rule is keyed by a regular-expression
// text but runs as a dedicated scanning routine; no regular-expression engine is used.

#include <string>
#include <string_view>

namespace folivra::epub {

// Applies the routine that `pattern` names; an unknown pattern leaves the text unchanged.
// Only the scene-break rule uses `replacement`; the others write their own fixed text.
std::string replace_html_pattern(std::string_view text, std::string_view pattern,
                                 std::string_view replacement);

std::string remove_script_elements(std::string_view text);
std::string remove_style_attributes(std::string_view text, char quote);
std::string replace_scene_break_blocks(std::string_view text, std::string_view replacement);
std::string replace_void_tags(std::string_view text, std::string_view name,
                              std::string_view replacement);
std::string close_img_tags(std::string_view text);

enum class EmptyParagraphMode { Blank, NonBreakingSpace };
std::string remove_empty_paragraphs(std::string_view text, EmptyParagraphMode mode);

}  // namespace folivra::epub
