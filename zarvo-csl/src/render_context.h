// What an element renders against: the cite, the name options in effect, the request's budget of
// steps and the small helpers that build names, labels and sort keys.

#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "out_tree.h"
#include "zarvo/utils/work_account.h"

namespace zarvo::csl::detail {

struct Cite {
  const Item* item = nullptr;
  const CitationItem* ci = nullptr;  // null in the bibliography
  std::size_t index = 0;             // within its citation
  int citation_number = 0;
  std::string position;              // "first", "subsequent", "ibid", "ibid-with-locator"
  bool near_note = false;
  int first_note = 0;  // the note of the work's first cite, for a later cite in a note
  std::string year_suffix;  // "a", "b", ... when the work's cite needs one to stand apart
  bool implicit_year_suffix = false;  // the style names no year-suffix: it follows the first year
  bool disambiguate = false;  // the cite reads like another's: the `disambiguate` condition holds
  // Rendered to be compared with other works' cites: the accessed date says when a work was read,
  // not which work it is, so it is left out and cites differing only by it read alike.
  bool telling_apart = false;
  int add_names = 0;          // names shown beyond et-al-use-first to tell the cite apart
  // In the bibliography: the names an entry shows at least, as many as its cites needed.
  int least_names = 0;
  // Names shown more fully to tell the cite apart, by `name_key`: 1 with the given name as the
  // style initializes it, 2 with the whole given name.
  const std::unordered_map<std::string, int>* given_levels = nullptr;
};

// Who a name is: given names that differ only in the spacing or periods of their initials
// ("J. J.", "J.J.") name the same person.
std::string name_key(const Name& n);

bool same_names(const std::vector<Name>& a, const std::vector<Name>& b);

struct Inherit {  // the name options in effect
  std::map<std::string, std::string, std::less<>> opts;
  std::string_view get(std::string_view k, std::string_view d = {}) const {
    auto it = opts.find(k);
    return it == opts.end() ? d : std::string_view(it->second);
  }
  void take(const XNode& n) {
    for (const auto& [k, v] : n.attrs) opts[k] = v;
  }
};

inline const std::set<std::string, std::less<>> kNameOptions = {
    "and", "delimiter-precedes-et-al", "delimiter-precedes-last", "et-al-min", "et-al-use-first",
    "et-al-use-last", "et-al-subsequent-min", "et-al-subsequent-use-first", "initialize",
    "initialize-with", "name-as-sort-order", "sort-separator", "name-form", "name-delimiter",
    "names-delimiter", "demote-non-dropping-particle", "initialize-with-hyphen"};

// Stands between the names of a list rendered for a sort key, in place of delimiters and "and".
constexpr std::string_view kNameSortSeparator = "\x1e";

constexpr int kMaxRenderDepth = 200;

// Macros that call others several times can expand without end in time though never in depth.
// One budget of rendering steps serves a whole request: every layout, form, sort key and
// disambiguation pass draws on it, and so does every walk through the macros. One cite may take
// at most kMaxStepsPerCite of it; a request that overruns either fails.
constexpr long kMaxStepsPerCite = 200000;

// The clock is read once in this many steps (a step is far below a microsecond).
constexpr unsigned kStepsPerClockRead = 1024;

struct Budget {
  long left = 0;
  bool overrun = false;
  // The request's deadline, or the compilation's time or memory limit, has been reached.
  enum class Stop { No, Time, Memory } stopped = Stop::No;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  unsigned ticks = 0;
  // Takes one step; false once the budget is spent or the work must stop.
  bool spend() {
    if (overrun || stopped != Stop::No) return false;
    if (--left < 0) overrun = true;
    if (++ticks % kStepsPerClockRead == 0) check_limits();
    return !overrun && stopped == Stop::No;
  }
  // Reads the clock (and the compilation's account) now; true once the work must stop.
  bool must_stop() {
    if (stopped == Stop::No) check_limits();
    return stopped != Stop::No;
  }

 private:
  void check_limits() {
    if (deadline && std::chrono::steady_clock::now() > *deadline) stopped = Stop::Time;
    else if (const WorkAccount* account = current_work_account(); account && account->spent()) stopped = Stop::Memory;
    else if (account && account->deadline_passed()) stopped = Stop::Time;
  }
};

inline constinit thread_local Budget* g_budget = nullptr;

inline bool spend_step() { return g_budget && g_budget->spend(); }

// Reads the clock now, for work of few but long steps (sort keys, initials of a long text):
// true once the request must stop.
inline bool must_stop_now() { return g_budget && g_budget->must_stop(); }

// Whether `pred` holds for `root` or for an element below it, the macros it calls followed, each
// once. The walk spends steps of the request's budget: a budget run out ends it with false.
template <typename Pred>
bool reaches(const XNode& root, Pred pred) {
  std::set<const XNode*> seen;
  std::vector<const XNode*> todo{&root};
  while (!todo.empty() && spend_step()) {
    const XNode* n = todo.back();
    todo.pop_back();
    if (pred(*n)) return true;
    if (n->macro && seen.insert(n->macro).second) todo.push_back(n->macro);
    for (const XNode& c : n->children) todo.push_back(&c);
  }
  return false;
}

inline void mark_overrun() {
  if (g_budget) g_budget->overrun = true;
}

// A label made of the authors' names and the year when the item brings none ("Knut99", "KnPl81").
std::string citation_label(const Item& item);

// Dates sort as digits: year (shifted so that dates before the common era sort first), month,
// day, then the end of a range.
std::string date_key(const Date& d);

// A number sorts by its first run of digits, padded.
std::string number_key(std::string_view v);

// Given names as initials: "John Roland" → "J. R.", "Jean-Paul" → "J.-P.", "Guo-ping" → "G.-p.", "J.R." → "J. R."
// (with ". "). A part written as an abbreviation ("Ph.", "Me.") keeps its letters, and so does a
// lower-case particle among capitalised names ("Maria de los Angeles" → "M. de los A."). With `all`
// false only parts that already are initials or abbreviations take the text; the others stay
// whole. Inline markup around a part stays around what it becomes: "<b>J</b> Q" → "<b>J.</b> Q.".
std::string initialize(std::string_view given, std::string_view with, bool all, bool hyphen);

// Where a printed URL or DOI links to: web and mail addresses only (a "javascript:" or file
// address from a bibliography file stays text), a DOI resolved through doi.org with the
// characters that may not stand in an address escaped.
std::string link_target(std::string_view var, std::string_view v);

// A piece of a name as output: its apostrophes typographic and its inline markup ("<b>Doe</b>")
// read as formatting.
Out name_text(const std::string& s);

// The names of the entry before, for the bibliography's subsequent-author-substitute, and those
// of the entry being rendered.
struct RepeatedNames {
  const std::string* substitute = nullptr;
  std::string_view rule;  // "complete-all", "complete-each", "partial-each", "partial-first"
  std::string previous_text, text;
  std::vector<Name> previous_list, list;
};

}  // namespace zarvo::csl::detail
