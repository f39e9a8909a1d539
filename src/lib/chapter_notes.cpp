#include "lib/chapter_notes.h"

namespace folivra {
namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::string_view kHeading = "<h3>Notes</h3>";
// More notes than this in one chapter are left as they are.
constexpr std::size_t kMostNotes = 9999;

bool is_blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == npos; }

bool starts_tag(std::string_view text, std::size_t at, std::string_view name) {
  if (text.compare(at, 1, "<") != 0 || text.compare(at + 1, name.size(), name) != 0) return false;
  const std::size_t after = at + 1 + name.size();
  return after < text.size() && (text[after] == '>' || text[after] == ' ' || text[after] == '/');
}

}  // namespace

ChapterNotes find_chapter_notes(std::string_view text) {
  ChapterNotes notes;
  const std::size_t heading = text.rfind(kHeading);
  if (heading == npos) return notes;
  const std::size_t at = text.find_first_not_of(" \t\r\n", heading + kHeading.size());
  if (at == npos || !starts_tag(text, at, "ol")) return notes;
  // The list's items at its own level, up to its end, which must end the text. Items end as
  // HTML parsing ends them: at their end tag, at the next item's start tag (one written inside
  // the item before, in a paragraph say, starts the next note), or at the end of the list; an
  // end tag with no item open ends nothing.
  int depth = 0;
  bool open = false;  // an item is open at the list's level
  std::vector<std::size_t> items;
  std::vector<std::size_t> ends;
  for (std::size_t p = at; p < text.size(); ++p) {
    if (text[p] != '<') continue;
    if (starts_tag(text, p, "ol") || starts_tag(text, p, "ul")) {
      ++depth;
    } else if (text.compare(p, 5, "</ol>") == 0 || text.compare(p, 5, "</ul>") == 0) {
      if (--depth > 0) continue;
      if (open) ends.push_back(p);
      if (!is_blank(text.substr(p + 5)) || items.empty() || items.size() > kMostNotes) return notes;
      notes.heading = heading;
      notes.items = std::move(items);
      notes.item_ends = std::move(ends);
      return notes;
    } else if (depth == 1 && starts_tag(text, p, "li")) {
      if (open) ends.push_back(p);
      items.push_back(p + 3);
      open = true;
    } else if (depth == 1 && text.compare(p, 5, "</li>") == 0 && open) {
      ends.push_back(p);
      open = false;
    }
  }
  return notes;
}

std::size_t note_marker_at(std::string_view text, std::size_t at, std::size_t& end) {
  constexpr std::string_view kOpen = "<sup>";
  constexpr std::string_view kClose = "</sup>";
  if (text.compare(at, kOpen.size(), kOpen) != 0) return 0;
  std::size_t p = at + kOpen.size();
  std::size_t n = 0;
  const std::size_t first = p;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9' && p - first < 5)
    n = n * 10 + static_cast<std::size_t>(text[p++] - '0');
  if (p == first || text.compare(p, kClose.size(), kClose) != 0) return 0;
  end = p + kClose.size();
  return n;
}

}  // namespace folivra
