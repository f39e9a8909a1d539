#pragma once

// Oniguruma regexes as grammars use them: compiled on first use, searched with retry limits so
// that a pattern that backtracks without end fails instead.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo::highlight {

// The group ranges of a match (byte offsets; -1 for a group that took no part).
using Groups = std::vector<std::pair<int, int>>;

enum class SearchOutcome { Found, None, Limit };

class Regex {
 public:
  explicit Regex(std::string source);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  const std::string& source() const { return source_; }
  // Compiles now if not done yet; the error text when the pattern is not valid.
  std::string check() const;
  // The leftmost match at or after `start` in `text` (the whole text is the subject, so
  // look-behinds see before `start`). A pattern that does not compile matches nothing.
  SearchOutcome search(std::string_view text, std::size_t start, Groups& groups) const;
  // Whether the pattern anchors at the search start (\G), so results cannot be reused.
  bool anchored_at_start() const { return source_.find("\\G") != std::string::npos; }
  // Whether it refers to groups of the match that pushed its context (\1 to \9).
  bool refers_back() const { return refers_back_; }
  // The pattern with each such reference replaced by that group's text, escaped.
  std::string with_groups(const std::vector<std::string>& groups) const;

 private:
  struct Compiled;
  void compile() const;
  std::string source_;
  bool refers_back_ = false;
  mutable std::once_flag once_;
  mutable std::unique_ptr<Compiled> compiled_;
  mutable std::string error_;
};

// The retry limits of every search.
inline constexpr unsigned long kRetryLimitInMatch = 20'000;
inline constexpr unsigned long kRetryLimitInSearch = 200'000;

}  // namespace zarvo::highlight
