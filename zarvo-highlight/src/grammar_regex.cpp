/*
 * Compiles grammar patterns with Oniguruma and searches text with them under retry limits. A
 * pattern is compiled once, on the first check or search, and afterwards holds either a usable
 * regex or an error text. Searches on one thread share a scratch object, and a match is copied out
 * of it into the caller's groups. Patterns that quote groups of an earlier match are first
 * rewritten as plain source text, from which the caller makes a new Regex.
 */
#include "grammar_regex.h"

#include <oniguruma.h>

namespace zarvo::highlight {

namespace {

void init_onig() {
  static std::once_flag once;
  std::call_once(once, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
  });
}

// One region and one set of match parameters per thread, reused by every search.
struct SearchScratch {
  OnigRegion* region = onig_region_new();
  OnigMatchParam* param = onig_new_match_param();
  SearchScratch() {
    onig_initialize_match_param(param);
    onig_set_retry_limit_in_match_of_match_param(param, kRetryLimitInMatch);
    onig_set_retry_limit_in_search_of_match_param(param, kRetryLimitInSearch);
  }
  ~SearchScratch() {
    onig_region_free(region, 1);
    onig_free_match_param(param);
  }
};

SearchScratch& scratch() {
  thread_local SearchScratch s;
  return s;
}

}  // namespace

struct Regex::Compiled {
  OnigRegex reg = nullptr;
  ~Compiled() {
    if (reg) onig_free(reg);
  }
};

Regex::Regex(std::string source) : source_(std::move(source)) {
  // Steps over an escape as a pair, so in `\\1` the second backslash counts as escaped and the 1
  // is not a reference.
  for (std::size_t i = 0; i + 1 < source_.size(); ++i) {
    if (source_[i] != '\\') continue;
    if (source_[i + 1] >= '1' && source_[i + 1] <= '9') refers_back_ = true;
    ++i;
  }
}

std::string Regex::with_groups(const std::vector<std::string>& groups) const {
  std::string out;
  for (std::size_t i = 0; i < source_.size(); ++i) {
    const char c = source_[i];
    if (c == '\\' && i + 1 < source_.size()) {
      const char d = source_[i + 1];
      if (d >= '1' && d <= '9') {
        const auto n = static_cast<std::size_t>(d - '0');
        // A number past the last group adds nothing. With groups {"<<A.B", "A.B"}, the source
        // `^\1$` becomes `^A\.B$`.
        if (n < groups.size()) {
          for (char g : groups[n]) {
            const bool word = (g >= '0' && g <= '9') || (g >= 'A' && g <= 'Z') || (g >= 'a' && g <= 'z') ||
                              static_cast<unsigned char>(g) >= 0x80;
            // Bytes from 0x80 up stay bare so that UTF-8 characters remain whole.
            if (!word) out += '\\';
            out += g;
          }
        }
      } else {
        out += c;
        out += d;
      }
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}
Regex::~Regex() = default;

void Regex::compile() const {
  std::call_once(once_, [this] {
    init_onig();
    auto c = std::make_unique<Compiled>();
    OnigErrorInfo info;
    const auto* p = reinterpret_cast<const OnigUChar*>(source_.data());
    // Plain groups keep their numbers even when the pattern also has named ones; Ruby syntax would
    // otherwise leave them uncaptured.
    const int r = onig_new(&c->reg, p, p + source_.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8,
                           ONIG_SYNTAX_RUBY, &info);
    if (r != ONIG_NORMAL) {
      OnigUChar buf[ONIG_MAX_ERROR_MESSAGE_LEN];
      onig_error_code_to_str(buf, r, &info);
      error_ = "invalid regex `" + source_ + "`: " + reinterpret_cast<const char*>(buf);
      c->reg = nullptr;
      return;
    }
    compiled_ = std::move(c);
  });
}

std::string Regex::check() const {
  compile();
  return error_;
}

SearchOutcome Regex::search(std::string_view text, std::size_t start, Groups& groups) const {
  compile();
  if (!compiled_) return SearchOutcome::None;
  SearchScratch& s = scratch();
  const auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
  const auto* end = begin + text.size();
  const int r = onig_search_with_param(compiled_->reg, begin, end, begin + start, end, s.region, ONIG_OPTION_NONE,
                                       s.param);
  if (r == ONIG_MISMATCH) return SearchOutcome::None;
  // Any other negative code, not just a retry limit, is reported as Limit.
  if (r < 0) return SearchOutcome::Limit;
  groups.assign(static_cast<std::size_t>(s.region->num_regs), {-1, -1});
  for (int i = 0; i < s.region->num_regs; ++i) groups[static_cast<std::size_t>(i)] = {s.region->beg[i], s.region->end[i]};
  return SearchOutcome::Found;
}

}  // namespace zarvo::highlight
