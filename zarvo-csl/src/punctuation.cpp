// Punctuation where rendered pieces meet.

#include "punctuation.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::csl::detail {

// What two marks of punctuation become where one piece ends with `p` and the next begins with
// `c`: the first alone, both, or the second in place of the first.
enum class Meet { KeepFirst, KeepBoth, Replace };

Meet punctuation_meet(char p, char c) {
  if (p == c) return Meet::KeepFirst;
  switch (c) {
    case ':': return std::strchr(";!?", p) ? Meet::KeepFirst : Meet::KeepBoth;
    case '.': return std::strchr(":;!?", p) ? Meet::KeepFirst : Meet::KeepBoth;
    case '!':
    case '?': return p == ':' || p == ';' ? Meet::Replace : Meet::KeepBoth;
    default: return Meet::KeepBoth;
  }
}

bool is_mark(char c) { return c && std::strchr(".,;:!?", c); }

// An affix that opens with a mark and a space, after a suffix that ends in a space: no mark
// stands after a space, so the first suffix's spaces give way where a mark ends it (". " and ". "
// give ". "), and where the affix's is a comma or period that belongs after the word itself
// ("editor " and ", " give "editor, "). Returns whether the spaces went, so that the marks now
// meet as touching pieces do. A delimiter keeps the space before it ("Alpha. ; 1–5"): it is
// written to stand between whole pieces, which keep their affixes as written. Text typed as a
// cite's affix is left as is.
template <typename Before>
bool separator_after_space(std::vector<Out*>& leaves, const std::vector<char>& typed, std::ptrdiff_t pi,
                           std::size_t i, const Before& before) {
  const Out& next = *leaves[i];
  if (next.piece == Piece::Text || next.piece == Piece::Delimiter || leaves[pi]->piece != Piece::Suffix || typed[i])
    return false;
  if (next.text.size() < 2 || next.text[1] != ' ' || !is_mark(next.text[0])) return false;
  std::ptrdiff_t wi = pi;
  while (wi >= 0 && leaves[wi]->text.find_first_not_of(' ') == std::string::npos) {
    if (typed[wi]) return false;
    wi = before(static_cast<std::size_t>(wi));
  }
  if (wi < 0 || typed[wi]) return false;
  std::string& word = leaves[wi]->text;
  const std::size_t end = word.find_last_not_of(' ');
  const char last = word[end], c = next.text[0];
  if (!is_mark(last) && c != ',' && c != '.') return false;
  word.erase(end + 1);
  for (std::size_t k = static_cast<std::size_t>(wi) + 1; k < i; ++k) leaves[k]->text.clear();
  return true;
}

// A cite's typed affix before the delimiter or suffix the style sets after it: the two marks that
// meet there (spaces between them or not) are one piece of punctuation written twice. A mark that
// the typed one already gives goes from the style's piece ("ch. 2, " and ", " give "ch. 2, "). Of
// a comma and a semicolon or colon the stronger stands, whichever side wrote it ("ch. 2," and "; "
// give "ch. 2; ", "ch. 2;" and ", " give "ch. 2; "), and a typed comma gives way to a period or
// other closing mark of the style. Other marks stand: a typed period may end an abbreviation.
bool typed_before_style_mark(Out& typed, Out& next) {
  std::string& t = typed.text;
  const std::size_t end = t.find_last_not_of(' ');
  if (end == std::string::npos || !is_mark(t[end])) return false;
  const char p = t[end], c = next.text.front();
  if (punctuation_meet(p, c) == Meet::KeepFirst || (c == ',' && (p == ';' || p == ':'))) {
    t.erase(end + 1);
    next.text.erase(0, 1);
  } else if (p == ',') {
    t.erase(end);
  } else {
    return false;
  }
  return true;
}

void fix_punctuation(Out& root, bool in_quote) {
  std::vector<Out*> leaves;
  std::vector<char> typed;
  std::function<void(Out&, bool)> walk = [&](Out& o, bool as_typed) {
    if (o.transparent) return;
    as_typed = as_typed || o.as_typed;
    if (o.kids.empty()) {
      if (!o.text.empty()) leaves.push_back(&o), typed.push_back(as_typed);
      return;
    }
    for (Out& k : o.kids) walk(k, as_typed);
  };
  walk(root, false);
  // The leaf before `i` that still has text (marks dropped below may empty a leaf).
  auto before = [&](std::size_t i) -> std::ptrdiff_t {
    while (i-- > 0)
      if (!leaves[i]->text.empty()) return static_cast<std::ptrdiff_t>(i);
    return -1;
  };
  for (std::size_t i = 1; i < leaves.size(); ++i) {
    Out& next = *leaves[i];
    std::ptrdiff_t pi = before(i);
    if (pi < 0 || next.text.empty()) continue;
    Out* prev = leaves[pi];
    // Two pieces that both bring a space where they meet keep one.
    if (prev->text.back() == ' ' && next.text.front() == ' ') next.text.erase(0, 1);
    if (next.text.empty()) continue;
    char c = next.text.front();
    if (!is_mark(c)) continue;
    if (in_quote && prev->close_quote && !(typed[pi] && typed[i])) {
      // Through nested quotations to the quoted text itself: "‘The One.’”". The marks moved in
      // go right before the innermost closing mark, outside the quoted text's own formatting:
      // “<i>Physics</i>.”
      std::ptrdiff_t ci = pi;
      std::ptrdiff_t qi = before(static_cast<std::size_t>(pi));
      while (qi >= 0 && leaves[qi]->close_quote) ci = qi, qi = before(static_cast<std::size_t>(qi));
      if (qi < 0) continue;
      Out* inside = leaves[qi];
      std::string& closing = leaves[ci]->text;
      std::size_t run = 0;  // marks moved in before, at the front of the closing mark
      while (run < closing.size() && is_mark(closing[run])) ++run;
      const char p = run ? closing[run - 1] : is_mark(inside->text.back()) ? inside->text.back() : 0;
      std::string marks;
      if (!p) marks = std::string(1, c);
      else if (Meet m = punctuation_meet(p, c); m == Meet::KeepFirst) marks = std::string(1, p);
      else if (m == Meet::KeepBoth) marks = std::string{p, c};
      else marks = std::string(1, c);
      next.text.erase(0, 1);
      std::size_t in = 0;
      while (in < marks.size() && std::strchr(".,!?", marks[in])) ++in;
      std::string moved = marks.substr(0, in);
      // The mark already inside stays where it stands; one that gives way or goes out leaves.
      if (p && !moved.empty() && moved.front() == p) moved.erase(0, 1);
      else if (p && run) closing.erase(--run, 1);
      else if (p) inside->text.pop_back();
      closing.insert(run, moved);
      next.text.insert(0, marks.substr(in));
      continue;
    }
    if (typed[pi] && typed[i]) continue;
    if (typed[pi] && (next.piece == Piece::Delimiter || next.piece == Piece::Suffix)) {
      typed_before_style_mark(*prev, next);
      continue;
    }
    if (prev->close_quote) {
      // Outside the quotes, a mark that the quoted text's own last mark already gives goes:
      // "‘Why?’ The" rather than "‘Why?’. The". The quoted text itself is never changed, nor is
      // text typed as a cite's affix.
      if (typed[i]) continue;
      std::ptrdiff_t qi = before(static_cast<std::size_t>(pi));
      while (qi >= 0 && leaves[qi]->close_quote) qi = before(static_cast<std::size_t>(qi));
      const char inside = qi >= 0 ? leaves[qi]->text.back() : 0;
      if (is_mark(inside) && punctuation_meet(inside, c) == Meet::KeepFirst) next.text.erase(0, 1);
      continue;
    }
    char p = prev->text.back();
    if (p == ' ') {
      if (separator_after_space(leaves, typed, pi, i, before)) --i;  // meet again without the space
      continue;
    }
    if (!is_mark(p)) continue;
    Meet m = punctuation_meet(p, c);
    if (m == Meet::KeepFirst) next.text.erase(0, 1);
    else if (m == Meet::Replace) {
      prev->text.pop_back();
      if (prev->text.empty()) --i;  // the mark now meets what stood before the one it replaced
    }
  }
}

}  // namespace zarvo::csl::detail
