#include "epub/chapter_notes.h"

#include <cstddef>
#include <vector>

#include "lib/chapter_notes.h"

namespace folivra::epub {
namespace {

constexpr auto npos = std::string_view::npos;

std::string note_id(std::size_t n) { return "note-" + std::to_string(n); }
std::string marker_id(std::size_t n) { return "note-ref-" + std::to_string(n); }

}  // namespace

std::string link_chapter_notes(std::string_view text) {
  const ChapterNotes notes = find_chapter_notes(text);
  if (notes.heading == npos) return std::string(text);
  const std::size_t count = notes.items.size();
  std::vector<bool> marked(count + 1, false);
  std::string out;
  out.reserve(text.size() + 96 * count);
  // The text: each marker a link to its note (one already inside a link stays as it is).
  int in_link = 0;
  std::size_t copied = 0;
  for (std::size_t p = text.find('<'); p < notes.heading; p = text.find('<', p + 1)) {
    if (text.compare(p, 3, "<a ") == 0 || text.compare(p, 3, "<a>") == 0) ++in_link;
    else if (text.compare(p, 4, "</a>") == 0 && in_link > 0) --in_link;
    std::size_t end = 0;
    const std::size_t n = in_link == 0 ? note_marker_at(text, p, end) : 0;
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
