#include "print/chapter_html.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "lib/chapter_notes.h"
#include "print/chapter_table.h"
#include "print/html_entities.h"
#include "print/markup_text.h"
#include "print/payload.h"
#include "print/unicode_text.h"

namespace folivra {

namespace {

bool closing_p_at(std::u32string_view s, std::size_t k) {
  return k + 3 < s.size() && s[k] == '<' && s[k + 1] == '/' && (s[k + 2] == 'p' || s[k + 2] == 'P') &&
         s[k + 3] == '>';
}

bool closing_h2_at(std::u32string_view s, std::size_t k) {
  return k + 4 < s.size() && s[k] == '<' && s[k + 1] == '/' && (s[k + 2] == 'h' || s[k + 2] == 'H') &&
         s[k + 3] == '2' && s[k + 4] == '>';
}

std::size_t find_char(std::u32string_view s, char32_t c, std::size_t from) {
  const auto at = s.find(c, from);
  return at == std::u32string_view::npos ? s.size() : at;
}

bool blank(std::string_view text) {
  for (std::size_t at = 0; at < text.size();)
    if (!is_white_space(next_scalar(text, at))) return false;
  return true;
}

// The scene-break test from the first visible character on: at most three visible
// characters before "</p>" or the end, and no letter among them.
bool short_ornament_from(std::u32string_view s, std::size_t k) {
  std::size_t count = 0;
  bool letter = false;
  const auto collect = [&](char32_t c) {
    if (is_white_space(c)) return true;
    if (++count > 3) return false;
    letter = letter || is_alphabetic(c);
    return true;
  };
  while (k < s.size() && !closing_p_at(s, k)) {
    const char32_t c = s[k];
    if (is_white_space(c)) {
      ++k;
    } else if (c == '<') {
      k = find_char(s, '>', k + 1) + 1;
    } else if (c == '&') {
      const EntityMatch m = entity_at(s, k);
      if (m.row)
        for (std::size_t at = 0; at < m.row->look_ahead.size();)
          if (!collect(next_scalar(m.row->look_ahead, at))) return false;
      k += m.length;
    } else {
      if (!collect(c)) return false;
      ++k;
    }
  }
  return count >= 1 && !letter;
}

bool opening_punctuation(char32_t c) {
  switch (c) {
    case '"': case '\'': case '(': case '-': case '[': case '{':
    case 0x00AB: case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x2039:
      return true;
    default:
      return false;
  }
}

// One character of converted text: a plain character, or a backslash and the character it
// escapes.
struct Unit {
  char32_t c;
  std::size_t length;
};
Unit unit_at(const std::u32string& t, std::size_t k) {
  if (t[k] == '\\' && k + 1 < t.size()) return {t[k + 1], 2};
  return {t[k], 1};
}

// The paragraph text with its first letter set as a drop cap, or nothing when the text has
// no letter to take one.
std::optional<std::string> with_drop_cap(std::string_view paragraph) {
  const std::u32string t = decode_utf8(paragraph);
  const std::size_t n = t.size();
  // Skip white space (the no-break space "~" included), emphasis marks, line breaks and the
  // openers of inline calls; the openers and line breaks are kept for the body, the blanks
  // are dropped so that the letter starts the paragraph.
  std::u32string kept;
  std::size_t k = 0;
  while (k < n) {
    if (is_ascii_white_space(t[k]) || t[k] == '~') {
      ++k;
    } else if (t[k] == '*' || t[k] == '_') {
      kept.push_back(t[k++]);
    } else if (t[k] == '\\' && k + 1 < n && is_ascii_white_space(t[k + 1])) {
      kept.append(t, k, 2);
      k += 2;
    } else if (t[k] == '#') {
      std::size_t j = k + 1;
      while (j < n && is_ascii_letter(t[j])) ++j;
      if (j >= n || t[j] != '[') break;
      kept.append(t, k, j + 1 - k);
      k = j + 1;
    } else {
      break;
    }
  }
  if (k == n) return std::nullopt;
  const std::size_t start = k;
  // Generated markup (an image, a quote call, a heading or list marker) cannot be cut into a
  // drop cap without breaking it.
  if (t[start] == '#') return std::nullopt;
  if ((t[start] == '+' || t[start] == '-') && start + 1 < n && t[start + 1] == ' ') return std::nullopt;
  if (t[start] == '=') {
    std::size_t j = start;
    while (j < n && t[j] == '=') ++j;
    if (j < n && t[j] == ' ') return std::nullopt;
  }
  bool punctuation = false;
  while (k < n) {
    const Unit u = unit_at(t, k);
    if (!opening_punctuation(u.c)) break;
    k += u.length;
    punctuation = true;
  }
  if (k == n) return std::nullopt;
  const Unit letter = unit_at(t, k);
  if (punctuation && !is_alphabetic(letter.c)) return std::nullopt;
  const std::size_t after = k + letter.length;
  // Opening punctuation stays at the size of the text, before the letter. A paragraph that may
  // end before the letter does is marked short: what follows it is then kept below the letter.
  constexpr std::size_t kShortParagraph = 200;
  const bool short_paragraph = n < kShortParagraph;
  std::string out = "#dropcap";
  if (punctuation || short_paragraph) {
    out += "(";
    if (punctuation) out += "lead: [" + encode_utf8(std::u32string_view(t).substr(start, k - start)) + "]";
    if (punctuation && short_paragraph) out += ", ";
    if (short_paragraph) out += "short: true";
    out += ")";
  }
  out += "[";
  out += encode_utf8(std::u32string_view(t).substr(k, after - k));
  out += "][";
  out += encode_utf8(kept);
  out += encode_utf8(std::u32string_view(t).substr(after));
  out += "]";
  return out;
}

// The inline and block constructs whose closing bracket the conversion owes.
enum class Construct : std::uint8_t { Strong, Emph, Strike, Underline, Quote, Super, Table, Cell, HeaderCell };
constexpr std::size_t kConstructKinds = 9;
constexpr bool is_table_part(Construct c) {
  return c == Construct::Table || c == Construct::Cell || c == Construct::HeaderCell;
}
// Deeper nesting than this is dropped rather than handed to the typesetter.
constexpr std::size_t kMaxOpen = 32;

struct TagRule {
  std::string_view name;
  Construct construct;
  std::string_view opener;
};
constexpr std::array<TagRule, 8> kInlineTags{{
    {"b", Construct::Strong, "#strong["},
    {"strong", Construct::Strong, "#strong["},
    {"i", Construct::Emph, "#emph["},
    {"em", Construct::Emph, "#emph["},
    {"s", Construct::Strike, "#strike["},
    {"del", Construct::Strike, "#strike["},
    {"strike", Construct::Strike, "#strike["},
    // A note's marker in the text.
    {"sup", Construct::Super, "#super["},
}};

constexpr std::array<std::string_view, 10> kPartNumberWords{
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};

class Converter {
 public:
  Converter(std::string_view html, ImageFileMap& images, const ImageHelpers& helpers, DropCap drop_cap,
            ConversionNotes* conversion_notes)
      : s_(decode_utf8(html)), images_(images), helpers_(helpers), notes_out_(conversion_notes), pending_(drop_cap == DropCap::Pending) {
    out_.reserve(html.size() + 64);
    const ChapterNotes notes = find_chapter_notes(html);
    if (notes.heading != std::string_view::npos) {
      notes_ = notes.items.size();
      // Where the notes and each of their items begin in the decoded text: the characters
      // before them (an item's tag text begins after its "<").
      const auto chars = [&](std::size_t from, std::size_t to) {
        return static_cast<std::size_t>(std::ranges::count_if(html.substr(from, to - from), [](char c) {
          return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
      };
      notes_begin_ = chars(0, notes.heading);
      std::size_t counted = notes.heading;
      std::size_t before = notes_begin_;
      note_items_.reserve(notes.items.size());
      for (const std::size_t item : notes.items) {
        const std::size_t tag_text = item - 2;  // after "<", at "li"
        before += chars(counted, tag_text);
        counted = tag_text;
        note_items_.push_back(before);
      }
    }
  }

  std::string run() {
    std::size_t i = 0;
    const std::size_t n = s_.size();
    while (i < n) {
      const char32_t c = s_[i];
      if (c != '<' && c != '&') {
        std::size_t j = i;
        while (j < n && s_[j] != '<' && s_[j] != '&') ++j;
        const std::u32string_view text = std::u32string_view(s_).substr(i, j - i);
        // A table holds text in its cells only: what stands between them is said, not printed.
        if (!between_cells()) {
          emit_text(escape_markup_content(encode_utf8(text)));
        } else {
          between_cells_text(text);
        }
        i = j;
      } else if (c == '&') {
        const EntityMatch m = entity_at(s_, i);
        if (between_cells()) {
          if (m.row) between_cells_text(decode_utf8(m.row->plain));
          i += m.length;
        } else if (m.row) {
          if (m.row->markup) {
            emit_markup(m.row->text);
          } else {
            emit_text(escape_markup_content(m.row->text));
          }
          i += m.length;
        } else {
          emit_text("&");
          i += 1;
        }
      } else {
        const std::size_t gt = s_.find(U'>', i + 1);
        if (gt == std::u32string::npos) break;  // the rest of the HTML is dropped
        i = tag(i + 1, gt);
      }
    }
    while (!open_.empty()) close_top();
    if (notes_out_) notes_out_->text_between_cells = std::move(between_cells_);
    return std::move(out_);
  }

 private:
  // Handles the tag whose text is [begin, end) and returns where the scan goes on.
  std::size_t tag(std::size_t begin, std::size_t end) {
    const std::size_t after = end + 1;
    const std::string text = encode_utf8(std::u32string_view(s_).substr(begin, end - begin));
    const std::string lower = to_lower(text);
    const bool closing = lower.starts_with('/');
    const std::string_view name = html_tag_name(lower);
    const auto contains = [&](std::string_view part) { return lower.find(part) != std::string::npos; };

    // Between the cells of a table only its own tags count; any tag parts words there.
    if (between_cells()) between_cells_space_ = true;
    if (table_tag(name, closing, after)) return after;
    if (between_cells()) return after;

    if (!closing && lower == "sup" && begin < notes_begin_)
      if (const std::optional<std::size_t> past = note_marker(after)) return *past;
    for (const TagRule& rule : kInlineTags)
      if (name == rule.name) {
        closing ? close(rule.construct) : open(rule.construct, rule.opener);
        return after;
      }
    if (name == "u") {
      closing ? close(Construct::Underline) : open(Construct::Underline, "#underline[");
    } else if (name == "br") {
      line_break();
    } else if (name == "hr" || name == "div") {
      // The editor writes a break as a classed div with its glyph; imported text as a classed
      // rule or paragraph.
      if (contains("scene-break") && !(closing && name == "div")) scene_break(text);
    } else if (name == "p") {
      if (contains("scene-break")) {
        scene_break(text);
        return after;
      }
      paragraph(closing, after);
    } else if (name == "ol" || name == "ul") {
      const bool ordered = name == "ol";
      if (closing) {
        emit_markup("\n");
        // The innermost open list of its kind ends, and those opened inside it.
        const auto open = std::find(lists_.rbegin(), lists_.rend(), ordered);
        if (open != lists_.rend()) lists_.erase(std::next(open).base(), lists_.end());
      } else if (lists_.size() < kMaxOpen) {
        lists_.push_back(ordered);
      }
    } else if (name == "li") {
      if (const std::size_t n = closing ? 0 : note_at(begin)) {
        // One of the chapter's notes, where its markers link to, under the number they show
        // (whatever else the list holds).
        emit_markup("\n" + std::to_string(n) + ". #metadata(none)" + note_label(n));
      } else if (!closing && !lists_.empty()) {
        // An item of the innermost list, indented under the item of the list around it.
        emit_markup("\n" + std::string(2 * (lists_.size() - 1), ' ') + (lists_.back() ? "+ " : "- "));
      }
    } else if (name == "h2") {
      if (closing) {
        emit_markup("\n\n");
      } else if (auto part = part_heading(after)) {
        emit_markup("\n#part-heading(title: \"" + escape_string_literal(part->first) + "\")\n\n");
        return part->second;
      } else {
        emit_markup("\n== ");
      }
    } else if (name == "h3") {
      emit_markup(closing ? "\n\n" : "\n=== ");
    } else if (name == "blockquote") {
      if (closing) {
        close(Construct::Quote);
      } else {
        const bool verse = contains("\"verse\"") || contains("'verse'");
        open(Construct::Quote, verse ? "\n#verse-block[" : "\n#quote(block: true)[");
      }
    } else if (name == "img") {
      if (!closing) image(text);
    }
    return after;
  }

  // A marker of one of the chapter's notes at the "<sup>" that ends before `from`: a link to
  // the note; the position after its "</sup>", or nothing when it is no such marker.
  std::optional<std::size_t> note_marker(std::size_t from) {
    std::size_t k = from;
    std::size_t n = 0;
    while (k < s_.size() && k - from < 5 && s_[k] >= U'0' && s_[k] <= U'9') n = n * 10 + (s_[k++] - U'0');
    static constexpr std::u32string_view kClose = U"</sup>";
    if (k == from || n == 0 || n > notes_ || std::u32string_view(s_).substr(k, kClose.size()) != kClose)
      return std::nullopt;
    const std::string number = std::to_string(n);
    emit_markup("#link(" + note_label(n) + ")[#super[" + number + "]]");
    after_call_ = true;
    return k + kClose.size();
  }

  // The number of the note whose item's tag text begins at `begin`, or 0.
  std::size_t note_at(std::size_t begin) const {
    const auto it = std::ranges::lower_bound(note_items_, begin);
    return it != note_items_.end() && *it == begin ? static_cast<std::size_t>(it - note_items_.begin()) + 1 : 0;
  }

  // The label of note n, made unique in the book when the chapter is placed in it.
  static std::string note_label(std::size_t n) {
    return std::string(kNoteLabelPrefix) + std::to_string(n) + ">";
  }

  // A scene break. One that carries a glyph of its own prints it; the editor gives every new
  // break its default glyph, and those print the theme's, as the imported breaks do, so that
  // one book shows one kind of break.
  void scene_break(std::string_view tag_text) {
    const std::optional<std::string> glyph = html_attribute(tag_text, "data-glyph");
    if (!glyph || blank(*glyph)) return emit_markup("\n#scene-break()\n\n");
    const std::u32string raw = decode_utf8(*glyph);
    std::string decoded;
    for (std::size_t k = 0; k < raw.size();) {
      if (raw[k] == '&') {
        const EntityMatch m = entity_at(raw, k);
        if (m.row) {
          decoded += m.row->plain;
          k += m.length;
          continue;
        }
      }
      append_utf8(decoded, raw[k++]);
    }
    if (decoded == default_scene_break()) return emit_markup("\n#scene-break()\n\n");
    emit_markup("\n#scene-break(glyph: \"" + escape_string_literal(decoded) + "\")\n\n");
  }

  // A stanza of verse: a paragraph that holds a line break. A stanza and the paragraph right
  // before or after it are set apart, as the e-book sets every paragraph; prose keeps the
  // book's rule, and other blocks bring their own space. (In a list item the gap would end the
  // item, so a list's stanzas stay as they are.) Whether a paragraph is a stanza is known at
  // its first line break: the gap then goes in before the paragraph's text so far.
  static constexpr std::string_view kStanzaGap = "#stanza-gap()\n\n";

  void line_break() {
    if (in_paragraph_ && !stanza_ && lists_.empty()) {
      stanza_ = true;
      if (follows_paragraph_ && !last_stanza_) {
        out_.insert(paragraph_start_, kStanzaGap);
        if (drop_cap_paragraph_) mark_ += kStanzaGap.size();
      }
    }
    emit_markup(" \\\n");
  }

  void paragraph(bool closing, std::size_t after) {
    if (!closing) {
      in_paragraph_ = true;
      stanza_ = false;
      follows_paragraph_ = out_.size() == paragraph_end_ && lists_.empty();
      if (follows_paragraph_ && last_stanza_) emit_markup(kStanzaGap);
      paragraph_start_ = out_.size();
      // A drop cap is for the chapter's text, not for a table's cell.
      if (pending_ && tables_.empty() && plain_tables_ == 0) {
        const auto visible = first_visible(after);
        if (visible && !short_ornament(*visible)) {
          mark_ = out_.size();
          mark_depth_ = open_.size();
          lowest_depth_ = open_.size();
          drop_cap_paragraph_ = true;
        }
      }
      return;
    }
    if (drop_cap_paragraph_) {
      write_drop_cap();
    } else if (in_paragraph_) {
      emit_markup("\n\n");
    }
    if (in_paragraph_) {
      last_stanza_ = stanza_;
      paragraph_end_ = out_.size();
    }
    drop_cap_paragraph_ = false;
    in_paragraph_ = false;
    stanza_ = false;
  }

  void write_drop_cap() {
    const std::string paragraph = out_.substr(mark_);
    out_.resize(mark_);
    // Only a paragraph whose own brackets are balanced can be cut apart and wrapped.
    const bool balanced = open_.size() == mark_depth_ && lowest_depth_ >= mark_depth_;
    std::optional<std::string> dropped = balanced ? with_drop_cap(paragraph) : std::nullopt;
    if (dropped) {
      out_ += *dropped;
      pending_ = false;
    } else {
      out_ += paragraph;
    }
    emit_markup("\n\n");
  }

  // From the character after a paragraph's opening tag: the first visible character, or
  // nothing when the paragraph is empty or the text ends first. Results are remembered by
  // the tag ends the walk passed, so nested empty tags are not walked again and again.
  std::optional<std::size_t> first_visible(std::size_t from) {
    std::vector<std::size_t> passed;
    std::optional<std::size_t> result;
    std::size_t k = from;
    for (;;) {
      if (auto known = visible_memo_.find(k); known != visible_memo_.end()) {
        result = known->second;
        break;
      }
      passed.push_back(k);
      while (k < s_.size() && is_white_space(s_[k])) ++k;
      if (k >= s_.size() || closing_p_at(s_, k)) break;
      if (s_[k] == '<') {
        const std::size_t gt = s_.find(U'>', k + 1);
        if (gt == std::u32string::npos) break;
        k = gt + 1;
        continue;
      }
      if (s_[k] == '&') {
        const EntityMatch m = entity_at(s_, k);
        if (!m.row || blank(m.row->look_ahead)) {
          k += m.length;
          continue;
        }
      }
      result = k;
      break;
    }
    for (std::size_t p : passed) visible_memo_.emplace(p, result);
    return result;
  }

  bool short_ornament(std::size_t visible) {
    if (auto known = ornament_memo_.find(visible); known != ornament_memo_.end()) return known->second;
    const bool answer = short_ornament_from(s_, visible);
    ornament_memo_.emplace(visible, answer);
    return answer;
  }

  // The heading text of an h2 that names a part ("Part Two", "Part 3: Storm", "Part IV"),
  // with the position after its "</h2>"; nothing for any other h2.
  std::optional<std::pair<std::string, std::size_t>> part_heading(std::size_t from) {
    const std::size_t close = next_h2_close(from);
    if (close == std::u32string::npos) return std::nullopt;
    const std::size_t start = heading_start(from, close);
    if (start >= close) return std::nullopt;
    auto known = part_memo_.find(start);
    if (known == part_memo_.end()) known = part_memo_.emplace(start, names_part(start, close)).first;
    if (!known->second) return std::nullopt;
    return std::pair{heading_text(start, close), close + 5};
  }

  // The first "</h2>" at or after `from`. Searches start after the last one found, so the
  // whole text is searched once.
  std::size_t next_h2_close(std::size_t from) {
    if (!h2_searched_ || (close_h2_ != std::u32string::npos && close_h2_ < from)) {
      h2_searched_ = true;
      close_h2_ = std::u32string::npos;
      for (std::size_t k = from; k < s_.size(); ++k)
        if (closing_h2_at(s_, k)) {
          close_h2_ = k;
          break;
        }
    }
    return close_h2_;
  }

  // The first character of an h2's text, tags dropped and white space skipped.
  std::size_t heading_start(std::size_t from, std::size_t close) {
    std::vector<std::size_t> passed;
    std::size_t k = from;
    std::size_t result = close;
    for (;;) {
      if (auto known = heading_memo_.find(k); known != heading_memo_.end()) {
        result = known->second;
        break;
      }
      passed.push_back(k);
      while (k < close && is_white_space(s_[k])) ++k;
      if (k < close && s_[k] == '<') {
        k = std::min(find_char(s_, '>', k + 1), close - 1) + 1;
        continue;
      }
      result = k;
      break;
    }
    for (std::size_t p : passed) heading_memo_.emplace(p, result);
    return result;
  }

  // Walks the heading text from `start`: tags dropped, entities decoded (a part title is a
  // string, where "&amp;" would show as written), white-space runs as single spaces.
  template <class Visit>
  void walk_heading(std::size_t start, std::size_t close, Visit visit) {
    bool started = false;
    bool space = false;
    const auto put = [&](char32_t c) {
      if (is_white_space(c)) {
        space = started;
        return true;
      }
      if (space && !visit(U' ')) return false;
      space = false;
      started = true;
      return visit(c);
    };
    for (std::size_t k = start; k < close;) {
      const char32_t c = s_[k];
      if (c == '<') {
        k = std::min(find_char(s_, '>', k + 1), close - 1) + 1;
        continue;
      }
      if (c == '&') {
        const EntityMatch m = entity_at(s_, k);
        if (m.row && k + m.length <= close) {
          for (std::size_t at = 0; at < m.row->plain.size();)
            if (!put(next_scalar(m.row->plain, at))) return;
          k += m.length;
          continue;
        }
      }
      ++k;
      if (!put(c)) return;
    }
  }

  // "part" (any letter case), white space, and a first word that is a number: ASCII digits,
  // a roman number of i, v and x, or one of the words one to ten.
  bool names_part(std::size_t start, std::size_t close) {
    const auto ascii_lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    static constexpr std::u32string_view kPart = U"part";
    std::u32string head;
    walk_heading(start, close, [&](char32_t c) {
      if (head.size() < kPart.size()) {
        head.push_back(ascii_lower(c));
        return head.back() == kPart[head.size() - 1];
      }
      if (head.size() == kPart.size()) {
        head.push_back(c);
        return c == U' ';
      }
      if (!is_alphabetic(c) && !is_numeric(c)) return false;
      head.push_back(ascii_lower(c));
      return true;
    });
    if (head.size() <= kPart.size() + 1 || head.substr(0, kPart.size()) != kPart || head[kPart.size()] != U' ')
      return false;
    const std::u32string_view word = std::u32string_view(head).substr(kPart.size() + 1);
    if (std::all_of(word.begin(), word.end(), [](char32_t c) { return is_ascii_digit(c); })) return true;
    if (std::all_of(word.begin(), word.end(), [](char32_t c) { return c == 'i' || c == 'v' || c == 'x'; }))
      return true;
    const std::string ascii = encode_utf8(word);
    return std::find(kPartNumberWords.begin(), kPartNumberWords.end(), ascii) != kPartNumberWords.end();
  }

  std::string heading_text(std::size_t start, std::size_t close) {
    std::string text;
    walk_heading(start, close, [&](char32_t c) {
      append_utf8(text, c);
      return true;
    });
    return text;
  }

  static void note(std::vector<std::string>* list, std::string reason) {
    if (list && std::find(list->begin(), list->end(), reason) == list->end()) list->push_back(std::move(reason));
  }
  void drop(std::string reason) { note(notes_out_ ? &notes_out_->dropped_images : nullptr, std::move(reason)); }

  // ---- tables --------------------------------------------------------------------------------

  // Whether the scan stands inside a table but outside its cells.
  bool between_cells() const { return !tables_.empty() && !tables_.back().in_cell; }

  // Handles the tags of tables; whether `name` is one of them.
  bool table_tag(std::string_view name, bool closing, std::size_t after) {
    const bool cell = name == "td" || name == "th" || name == "caption";
    const bool part = cell || name == "tr" || name == "thead" || name == "tbody" || name == "tfoot" ||
                      name == "colgroup" || name == "col";
    if (name == "table") {
      closing ? close_table() : open_table(after);
      return true;
    }
    if (!part) return false;
    if (plain_tables_ > 0) {
      // Cells printed as paragraphs, one after another: each begins a paragraph of its own.
      if (cell) end_plain_cell();
    } else if (!tables_.empty()) {
      if (cell && !closing) {
        open_cell(name == "th");
      } else if (cell || name == "tr") {
        close_cell();  // a row's end ends its last cell
      }
    }
    return true;
  }

  // Text that stands between the cells of a table printed as a table, which has no place to
  // print it: the chapter's first such text is kept to be named, and the tables that hold any
  // are counted.
  void between_cells_text(std::u32string_view text) {
    OpenTable& table = tables_.back();
    for (const char32_t c : text) {
      if (is_white_space(c)) {
        between_cells_space_ = true;
        continue;
      }
      if (!table.text_between_cells) {
        table.text_between_cells = true;
        ++between_cells_.tables;
      }
      if (between_cells_.tables > 1 || between_cells_.cut) return;
      if (between_cells_.first_characters == kTextBetweenCellsShown) {
        between_cells_.first += "\u2026";
        between_cells_.cut = true;
        return;
      }
      if (between_cells_space_ && !between_cells_.first.empty()) {
        between_cells_.first += ' ';
        ++between_cells_.first_characters;
      }
      between_cells_space_ = false;
      append_utf8(between_cells_.first, c);
      ++between_cells_.first_characters;
    }
  }

  // The end of a cell printed as a paragraph.
  void end_plain_cell() {
    if (!between_cells() && !out_.empty() && !out_.ends_with("\n\n")) emit_markup("\n\n");
  }

  void open_table(std::size_t after) {
    const auto plain = [&](std::string reason) {
      // What stands before it in the cell around it is a paragraph of its own.
      end_plain_cell();
      ++plain_tables_;
      if (!reason.empty()) note(notes_out_ ? &notes_out_->plain_tables : nullptr, std::move(reason));
    };
    // Within a table printed as paragraphs, or where its cells could not be opened.
    if (plain_tables_ > 0 || between_cells() || open_.size() + 2 > kMaxOpen) return plain("");
    if (tables_.size() >= kMaxPrintTableNesting)
      return plain("it is nested inside " + std::to_string(kMaxPrintTableNesting) + " other tables");
    TablePlan plan = plan_table(s_, after);
    if (plan.columns > kMaxPrintTableColumns)
      return plain("it has more columns than the " + std::to_string(kMaxPrintTableColumns) + " a page can hold");
    if (plan.too_many_cells)
      return plain("it has more than " + std::to_string(kMaxPrintTableCells) + " cells");
    if (plan.cells.empty()) return plain("");
    // A paragraph that holds a table is not cut into a drop cap.
    drop_cap_paragraph_ = false;
    const std::size_t columns = plan.columns;
    tables_.push_back(OpenTable{std::move(plan)});
    // Thin rules and a close inset: a row reads as one line of text.
    open(Construct::Table, "\n#table(columns: " + std::to_string(columns) + ", stroke: 0.5pt, inset: (x: 4pt, y: 3pt)");
  }

  void close_table() {
    if (plain_tables_ > 0) {
      --plain_tables_;
      end_plain_cell();
      return;
    }
    if (tables_.empty()) return;
    close_through(std::find(open_.rbegin(), open_.rend(), Construct::Table));
  }

  // A cell at its place on the table's grid (a cell the plan did not see goes below the rest).
  void open_cell(bool header) {
    close_cell();
    OpenTable& table = tables_.back();
    const TablePlan& plan = table.plan;
    const TableCellPlace at = table.next < plan.cells.size()
                                  ? plan.cells[table.next]
                                  : TableCellPlace{0, plan.rows + (table.next - plan.cells.size()), 1, 1};
    ++table.next;
    std::string opener = ", table.cell(x: " + std::to_string(at.x) + ", y: " + std::to_string(at.y);
    if (at.colspan > 1) opener += ", colspan: " + std::to_string(at.colspan);
    if (at.rowspan > 1) opener += ", rowspan: " + std::to_string(at.rowspan);
    opener += header ? ")[#strong[" : ")[";
    table.in_cell = true;
    table.lists = lists_.size();
    open(header ? Construct::HeaderCell : Construct::Cell, opener);
  }

  void close_cell() {
    if (tables_.empty() || !tables_.back().in_cell) return;
    close_through(std::find_if(open_.rbegin(), open_.rend(),
                               [](Construct c) { return c == Construct::Cell || c == Construct::HeaderCell; }));
  }

  void image(const std::string& tag_text) {
    if (!helpers_.parse_data_url || !helpers_.flatten || !helpers_.file_name) return;
    const std::optional<std::string> src = html_attribute(tag_text, "src");
    if (!src || src->size() < 5 || !src->starts_with("data:"))
      return drop("the picture is not stored in the book");
    std::optional<DataUrlImage> decoded = helpers_.parse_data_url(*src);
    if (!decoded) return drop("its data cannot be read");
    auto flattened = helpers_.flatten(decoded->bytes, decoded->mime);
    if (!flattened) return drop(flattened.error());
    std::string_view extension;
    if (decoded->mime == "image/jpeg") {
      extension = "jpg";
    } else if (decoded->mime == "image/png" || decoded->mime == "image/webp") {
      extension = "png";
    } else if (decoded->mime == "image/gif") {
      extension = "gif";
    } else {
      return drop("the picture type " + decoded->mime + " cannot be printed");
    }
    const std::string path = "/img/" + helpers_.file_name(*flattened, extension);
    emit_markup("\n\n#image(\"" + escape_string_literal(path) + "\", width: auto)\n\n");
    images_.insert_or_assign(path, std::move(*flattened));
  }


  void open(Construct construct, std::string_view opener) {
    if (open_.size() >= kMaxOpen) {
      ++ignored_[static_cast<std::size_t>(construct)];
      return;
    }
    emit_markup(opener);
    open_.push_back(construct);
  }

  // Closes `construct` and whatever was opened inside it; a closing tag with nothing open to
  // match produces nothing.
  void close(Construct construct) {
    std::size_t& ignored = ignored_[static_cast<std::size_t>(construct)];
    if (ignored > 0) {
      --ignored;
      return;
    }
    // Nothing is closed across a table's cell: what a closing tag in a cell ends was opened in it.
    const auto found =
        std::find_if(open_.rbegin(), open_.rend(), [&](Construct c) { return c == construct || is_table_part(c); });
    if (found == open_.rend() || *found != construct) return;
    close_through(found);
  }

  // Closes the open construct at `found` and every one opened after it.
  void close_through(std::vector<Construct>::reverse_iterator found) {
    const std::size_t depth = static_cast<std::size_t>(open_.rend() - found) - 1;
    while (open_.size() > depth) close_top();
  }

  void close_top() {
    const Construct top = open_.back();
    open_.pop_back();
    lowest_depth_ = std::min(lowest_depth_, open_.size());
    switch (top) {
      case Construct::Quote: emit_markup("\n\n]"); break;
      case Construct::Table:
        tables_.pop_back();
        emit_markup(")\n\n");
        break;
      case Construct::Cell:
      case Construct::HeaderCell: {
        OpenTable& table = tables_.back();
        table.in_cell = false;
        // A list left open in the cell ends with it.
        if (lists_.size() > table.lists) lists_.resize(table.lists);
        emit_markup(top == Construct::HeaderCell ? "]]" : "]");
        break;
      }
      default: emit_markup("]");
    }
    after_call_ = true;
  }

  void emit_markup(std::string_view markup) {
    if (markup.empty()) return;
    out_ += markup;
    after_call_ = false;
  }

  // Converted text. Right after the "]" of an embedded call, a "(" or "[" would continue the
  // call with more arguments, a "." before a name would access a field and a ";" would be
  // taken as the call's terminator, so such a first character is escaped. A "." that ends
  // the text is escaped too, since the next text may start with a name.
  void emit_text(std::string_view text) {
    if (text.empty()) return;
    if (after_call_ && continues_call(text)) out_ += '\\';
    out_ += text;
    after_call_ = false;
  }

  static bool continues_call(std::string_view text) {
    switch (text[0]) {
      case '(': case '[': case ';':
        return true;
      case '.': {
        if (text.size() == 1) return true;
        std::size_t at = 1;
        return is_identifier_start(next_scalar(text, at));
      }
      default:
        return false;
    }
  }

  std::u32string s_;
  std::string out_;
  ImageFileMap& images_;
  const ImageHelpers& helpers_;
  ConversionNotes* notes_out_;
  bool pending_;
  bool drop_cap_paragraph_ = false;
  std::size_t mark_ = 0;
  std::size_t mark_depth_ = 0;
  std::size_t lowest_depth_ = 0;
  bool in_paragraph_ = false;
  bool stanza_ = false;
  // Where the last paragraph's markup ended, and whether it was a stanza; where the open one's
  // began, and whether it follows that one directly.
  std::size_t paragraph_end_ = std::string::npos;
  bool last_stanza_ = false;
  std::size_t paragraph_start_ = 0;
  bool follows_paragraph_ = false;
  // The lists open, the outermost first: whether each is ordered.
  std::vector<bool> lists_;
  // The chapter's notes: how many, where they begin, and where each one's item begins.
  std::size_t notes_ = 0;
  std::size_t notes_begin_ = std::u32string::npos;
  std::vector<std::size_t> note_items_;
  std::vector<Construct> open_;
  std::array<std::size_t, kConstructKinds> ignored_{};
  // The tables open that print as tables, the outermost first, and how many tables printed as
  // paragraphs are open inside them.
  struct OpenTable {
    TablePlan plan;
    std::size_t next = 0;  // the plan's next cell
    bool in_cell = false;
    std::size_t lists = 0;  // the lists open where the cell began
    bool text_between_cells = false;
  };
  TextBetweenCells between_cells_;
  bool between_cells_space_ = false;  // a word of it has ended
  std::vector<OpenTable> tables_;
  std::size_t plain_tables_ = 0;
  bool after_call_ = false;
  bool h2_searched_ = false;
  std::size_t close_h2_ = 0;
  std::unordered_map<std::size_t, std::optional<std::size_t>> visible_memo_;
  std::unordered_map<std::size_t, bool> ornament_memo_;
  std::unordered_map<std::size_t, std::size_t> heading_memo_;
  std::unordered_map<std::size_t, bool> part_memo_;
};

}  // namespace

bool is_scene_break_text(std::u32string_view characters, std::size_t start) {
  return short_ornament_from(characters, std::min(start, characters.size()));
}

std::string chapter_html_to_markup(std::string_view html, ImageFileMap& images, const ImageHelpers& helpers,
                                   DropCap drop_cap, ConversionNotes* notes) {
  return Converter(html, images, helpers, drop_cap, notes).run();
}

}  // namespace folivra
