// Letter case: the text-case attribute's conversions (title and sentence case among them) and the
// Unicode helpers they share.

#pragma once

#include <unicode/unistr.h>

#include <string>
#include <string_view>

#include "out_tree.h"

namespace zarvo::csl::detail {

std::string to_utf8(const icu::UnicodeString& u);

std::string lower(std::string_view s);

// Whether a language tag or name is English ("en-GB", "EN", "English"); none counts as English.
bool english_language(std::string_view lang);

// Whether the first (or last) letter of a text is of a script written without spaces between
// words (Chinese, Japanese), or is a full-width mark: a term like "等" or "和" then joins the
// names beside it without a space.
bool unspaced_edge(std::string_view s, bool first);

// Upper-cases the first letter of a word.
std::string cap_first(std::string_view s);

// Applies a text-case to the leaves in order, so words that span leaves are seen once.
void apply_case(Out& o, std::string_view tcase, bool english);

void strip_periods(Out& o);

}  // namespace zarvo::csl::detail
