// Letter case: the text-case attribute's conversions (title and sentence case among them) and the
// Unicode helpers they share.

#pragma once

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>
#include <string_view>

#include "out_tree.h"

namespace zarvo::csl::detail {

std::string to_utf8(const icu::UnicodeString& u);

std::string lower(std::string_view s, const icu::Locale* rules = nullptr);

// The language of a text as case conversion sees it: whether title case applies (English, or no
// language given), and the letter-case rules of a language whose letters change case in their own
// way (Turkish and Azeri dotted and dotless i, Lithuanian dots); null for the common rules.
struct CaseLanguage {
  bool english = true;
  const icu::Locale* rules = nullptr;
};

// The case language of a language tag or name ("en-GB", "EN", "English", "tr").
CaseLanguage case_language(std::string_view lang);

// Whether the first (or last) letter of a text is of a script written without spaces between
// words (Chinese, Japanese), or is a full-width mark: a term like "等" or "和" then joins the
// names beside it without a space.
bool unspaced_edge(std::string_view s, bool first);

// Upper-cases the first letter of a word.
std::string cap_first(std::string_view s, const icu::Locale* rules = nullptr);

// Applies a text-case to the leaves in order, so words that span leaves are seen once.
void apply_case(Out& o, std::string_view tcase, const CaseLanguage& lang);

void strip_periods(Out& o);

}  // namespace zarvo::csl::detail
