#include "epub/chapter_notes.h"

#include <cstddef>
#include <vector>

namespace folivra::epub {
namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::string_view kHeading = "<h3>Notes</h3>";
// More notes than this in one chapter are left as they are (an id is made for each).
constexpr std::size_t kMostNotes = 9999;

bool is_blank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == npos;
}

bool starts_tag(std::string_view text, std::size_t at, std::string_view name) {
  if (text.compare(at, 1, "<") != 0 || text.compare(at + 1, name.size(), name) != 0) return false;
  const std::size_t after = at + 1 + name.size();
  return after < text.size() && (text[after] == '>' || text[after] == ' ' || text[after] == '/');
}

struct Notes {
  std::size_t heading = npos;                  // where the heading begins
  std::vector<std::size_t> items;              // after each item's "<li"
  std::vector<std::size_t> item_ends;          // where each item's "</li>" begins
};

// The notes section: the heading, then one ordered list that runs to the end of the text.
Notes find_notes(std::string_view text) {
  Notes notes;
  const std::size_t heading = text.rfind(kHeading);
  if (heading == npos) return notes;
  std::size_t at = text.find_first_not_of(" \t\r\n", heading + kHeading.size());
  if (at == npos || !starts_tag(text, at, "ol")) return notes;
  // The list's items at its own level, up to its end.
  int depth = 0;
  std::vector<std::size_t> items;
  std::vector<std::size_t> ends;
  for (std::size_t p = at; p < text.size(); ++p) {
    if (text[p] != '<') continue;
    if (starts_tag(text, p, "ol") || starts_tag(text, p, "ul")) {
      ++depth;
    } else if (text.compare(p, 5, "</ol>") == 0 || text.compare(p, 5, "</ul>") == 0) {
      if (--depth == 0) {
        if (!is_blank(text.substr(p + 5)) || items.empty() || items.size() > kMostNotes ||
            items.size() != ends.size())
          return notes;
        notes.heading = heading;
        notes.items = std::move(items);
        notes.item_ends = std::move(ends);
        return notes;
      }
    } else if (depth == 1 && starts_tag(text, p, "li")) {
      items.push_back(p + 3);
    } else if (depth == 1 && text.compare(p, 5, "</li>") == 0) {
      ends.push_back(p);
    }
  }
  return notes;
}

// The number a "<sup>" at `at` holds alone, or 0.
std::size_t marker_number(std::string_view text, std::size_t at, std::size_t& end) {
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

std::string note_id(std::size_t n) { return "note-" + std::to_string(n); }
std::string marker_id(std::size_t n) { return "note-ref-" + std::to_string(n); }

}  // namespace

std::string link_chapter_notes(std::string_view text) {
  const Notes notes = find_notes(text);
  if (notes.heading == npos) return std::string(text);
  const std::size_t count = notes.items.size();
  std::vector<bool> marked(count + 1, false);
  std::string out;
  out.reserve(text.size() + 96 * count);
  // The text: each marker a link to its note (one already inside a link stays as it is).
  int in_link = 0;
  std::size_t copied = 0;
  for (std::size_t p = text.find('<'); p < notes.heading; p = text.find('<', p + 1)) {
    if (starts_tag(text, p, "a")) ++in_link;
    else if (text.compare(p, 4, "</a>") == 0 && in_link > 0) --in_link;
    std::size_t end = 0;
    const std::size_t n = in_link == 0 ? marker_number(text, p, end) : 0;
    if (n == 0 || n > count) continue;
    out.append(text.substr(copied, p - copied));
    out += "<a epub:type=\"noteref\" href=\"#" + note_id(n) + "\"";
    if (!marked[n]) out += " id=\"" + marker_id(n) + "\"";
    out += ">";
    out.append(text.substr(p, end - p));
    out += "</a>";
    marked[n] = true;
    copied = end;
    p = end - 1;
  }
  out.append(text.substr(copied, notes.heading - copied));
  // The notes: a section of endnotes, each note named, and linked back to its marker.
  out += "<section epub:type=\"endnotes\">";
  copied = notes.heading;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t n = i + 1;
    out.append(text.substr(copied, notes.items[i] - copied));
    out += " id=\"" + note_id(n) + "\" epub:type=\"endnote\"";
    copied = notes.items[i];
    if (!marked[n]) continue;
    // The link back goes at the end of the note's last paragraph, or of the note itself.
    std::size_t at = notes.item_ends[i];
    const std::string_view inside = text.substr(copied, at - copied);
    if (inside.ends_with("</p>")) at -= 4;
    out.append(text.substr(copied, at - copied));
    out += " <a href=\"#" + marker_id(n) + "\" class=\"note-back\">\u21a9</a>";
    copied = at;
  }
  const std::size_t last = text.find_last_not_of(" \t\r\n") + 1;
  out.append(text.substr(copied, last - copied));
  out += "</section>";
  out.append(text.substr(last));
  return out;
}

}  // namespace folivra::epub
