// Values with inline markup: the few tags a value may carry and its quotation marks, read into
// output nodes.

#include "markup.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text_case.h"

namespace zarvo::csl::detail {

// Markup is read to this depth, and in values up to this size; deeper or longer, the rest is
// plain text (the scan for closing marks would otherwise grow with the square of the length).
constexpr int kMaxMarkupDepth = 16;

constexpr std::size_t kMaxMarkupValue = 64u << 10;

class MarkupReader {
 public:
  // With `keep_curly`, typographic quotation marks stay the marks they are; straight ones still
  // pair up into quoted parts.
  explicit MarkupReader(std::string_view s, bool keep_curly = false) : s_(s), keep_curly_(keep_curly) {
    pair_tags();
    pair_double_marks();
  }

  Out read(std::size_t b, std::size_t e, int depth) {
    if (depth > kMaxMarkupDepth) return leaf(std::string(s_.substr(b, e - b)));
    Out root;
    std::string cur;
    auto flush = [&] {
      if (!cur.empty()) root.kids.push_back(leaf(std::move(cur))), cur.clear();
    };
    std::size_t i = b;
    while (i < e) {
      if (s_[i] == '<') {
        auto it = close_of_.find(i);
        if (it != close_of_.end() && it->second.first + kTags[it->second.second].close.size() <= e) {
          const Tag& t = kTags[it->second.second];
          const std::size_t open_len = opening_length(i, t);
          if (it->second.first == i + open_len) {  // a tag around nothing shows nothing
            i += open_len + t.close.size();
            continue;
          }
          flush();
          Out inner = read(i + open_len, it->second.first, depth + 1);
          switch (t.kind) {
            case 0: inner.font_style = FontStyle::Italic, inner.flip = true; break;
            case 1: inner.font_weight = FontWeight::Bold, inner.flip = true; break;
            // Superscripts, subscripts and small capitals keep their case.
            case 2: inner.vertical_align = VerticalAlign::Superscript, for_leaves(inner, [](Out& l) { l.nocase = true; }); break;
            case 3: inner.vertical_align = VerticalAlign::Subscript, for_leaves(inner, [](Out& l) { l.nocase = true; }); break;
            case 4: inner.font_variant = FontVariant::SmallCaps, inner.flip = true, for_leaves(inner, [](Out& l) { l.nocase = true; }); break;
            case 5: for_leaves(inner, [](Out& l) { l.nocase = true; }); break;
            // Text set off from the formatting around it: "<i>Lessard <nodecor>v.</nodecor> Schmidt</i>".
            case 6:
              inner.font_style = FontStyle::Normal, inner.font_weight = FontWeight::Normal;
              inner.font_variant = FontVariant::Normal;
              break;
          }
          root.kids.push_back(std::move(inner));
          i = it->second.first + t.close.size();
          continue;
        }
      }
      // Quotation marks pair up into quoted parts; an apostrophe becomes a typographic one.
      int kind = -1;
      std::size_t open_len = 1;
      std::size_t close = std::string_view::npos;
      if (s_[i] == '"') {
        if (auto pair = double_close_.find(i); pair != double_close_.end()) kind = 0, close = pair->second;
      } else if (!keep_curly_ && s_.substr(i).starts_with("\u201c")) kind = 1, open_len = 3;
      else if (s_[i] == '\'' && (opening(i, 1) || inside_opening_mark(i)) && !after_word(i) && !elides_century(i)) kind = 2;
      else if (!keep_curly_ && s_.substr(i).starts_with("\u2018")) kind = 3, open_len = 3;
      if (kind > 0) close = next_close(kind, i + open_len);
      if (close != std::string_view::npos && close > i + open_len && close + kMarks[kind].size() <= e) {
        flush();
        Out q;
        q.quoted = true;
        // Straight double marks inside straight single ones are the outer or inner quotes the
        // text around both calls for, as though the single marks were not there.
        q.level_kept = kind == 2;
        q.kids.push_back(read(i + open_len, close, depth + 1));
        root.kids.push_back(std::move(q));
        i = close + kMarks[kind].size();
      } else if (s_[i] == '\'') {
        cur += "\u2019";
        ++i;
      } else {
        cur += s_[i++];
      }
    }
    if (root.kids.empty()) return leaf(std::move(cur));
    flush();
    return root;
  }

 private:
  struct Tag {
    std::string_view open, close;
    int kind;
  };
  static constexpr Tag kTags[] = {{"<i>", "</i>", 0},
                                  {"<b>", "</b>", 1},
                                  {"<sup>", "</sup>", 2},
                                  {"<sub>", "</sub>", 3},
                                  {"<sc>", "</sc>", 4},
                                  {"<span style=\"font-variant:small-caps;\">", "</span>", 4},  // kSmallCapsSpan
                                  {"<span class=\"nocase\">", "</span>", 5},
                                  {"<span class=\"nodecor\">", "</span>", 6}};
  static constexpr int kSmallCapsSpan = 5;  // the small-capitals span's place among the tags
  static constexpr std::string_view kMarks[] = {"\"", "\u201d", "'", "\u2019"};

  static bool letter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80; }

  bool opening(std::size_t i, std::size_t len) const {
    bool before = i == 0 || std::strchr(" ([{-/>", s_[i - 1]) != nullptr;
    return before && i + len < s_.size() && s_[i + len] != ' ';
  }

  // Whether the mark at `i` stands right inside an opening quotation mark of the other kind, before
  // a letter: '"Yes" she said', "'Tis", ‘"b" c’. A straight double mark opens there if it pairs.
  bool inside_opening_mark(std::size_t i) const {
    if (i + 1 >= s_.size() || s_[i + 1] == ' ') return false;
    if (i >= 3 && s_.substr(i - 3, 3) == (s_[i] == '"' ? "\u2018" : "\u201c")) return true;
    if (i == 0) return false;
    if (s_[i] == '"') return s_[i - 1] == '\'' && opening(i - 1, 1);
    return s_[i - 1] == '"' && double_close_.count(i - 1);
  }

  // Whether a word ends right before `i`, closing tags between them passed over: a mark there is
  // an apostrophe ("<i>Book</i>'s").
  bool after_word(std::size_t i) const {
    while (i > 0) {
      auto tag = closing_tag_at_.find(i - 1);
      if (tag == closing_tag_at_.end()) return letter(s_[i - 1]);
      i = tag->second;
    }
    return false;
  }

  // A mark before two digits and no more stands for the century left out ("'90s", "ETFA '09").
  bool elides_century(std::size_t i) const {
    auto digit = [&](std::size_t k) { return k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k])); };
    return digit(i + 1) && digit(i + 2) && !digit(i + 3);
  }

  // Pairs every opening tag with its closing one, nested tags of a kind included, in one pass.
  void pair_tags() {
    if (s_.find('<') == std::string_view::npos) return;
    std::map<std::string_view, std::vector<std::pair<std::size_t, int>>> open;  // by closing tag
    for (std::size_t i = s_.find('<'); i != std::string_view::npos; i = s_.find('<', i + 1)) {
      std::string_view rest = s_.substr(i);
      bool done = false;
      for (int k = 0; k < static_cast<int>(std::size(kTags)) && !done; ++k) {
        if (rest.starts_with(kTags[k].open)) open[kTags[k].close].emplace_back(i, k), done = true;
        else if (rest.starts_with(kTags[k].close)) {
          auto& stack = open[kTags[k].close];
          if (!stack.empty()) {
            if (stack.back().second >= 0) {
              close_of_[stack.back().first] = {i, stack.back().second};
              closing_tag_at_[i + kTags[k].close.size() - 1] = i;
            }
            stack.pop_back();
          }
          done = true;
        }
      }
      // A span styled in small capitals however its style is spaced; a span of another kind
      // still takes its closing tag.
      if (!done && rest.starts_with("<span")) {
        const std::size_t len = small_caps_span(rest);
        if (len) styled_open_[i] = len;
        open["</span>"].emplace_back(i, len ? kSmallCapsSpan : -1);
      }
    }
  }

  // Pairs the straight double marks as quotations nest. A mark opens where a quotation can start
  // (at the start, after a space, a bracket, a dash, an opening tag or mark, with no space after it),
  // inside any quotation already open; a mark after other text closes the innermost one. A mark
  // after a space that opens nothing, and one left open, stays as typed. The marks inside a tag
  // ("<span style=…>") are the tag's.
  void pair_double_marks() {
    if (s_.find('"') == std::string_view::npos) return;
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < s_.size(); ++i) {
      if (s_[i] == '<') {
        if (auto tag = close_of_.find(i); tag != close_of_.end()) i += opening_length(i, kTags[tag->second.second]) - 1;
        continue;
      }
      if (s_[i] != '"') continue;
      const bool after_closing_tag = i > 0 && closing_tag_at_.count(i - 1);
      const bool after_opening_mark = !open.empty() && open.back() + 1 == i && i + 1 < s_.size() && s_[i + 1] != ' ';
      if ((opening(i, 1) && !after_closing_tag) || after_opening_mark || inside_opening_mark(i)) {
        open.push_back(i);
      } else if (i > 0 && s_[i - 1] != ' ' && !open.empty()) {
        double_close_[open.back()] = i;
        open.pop_back();
      }
    }
  }

  // The length of an opening `<span style="…">` whose only declaration sets small capitals
  // ("font-variant: small-caps", with or without its semicolon), or 0.
  static std::size_t small_caps_span(std::string_view rest) {
    constexpr std::string_view head = "<span style=";
    if (!rest.starts_with(head) || rest.size() <= head.size()) return 0;
    const char quote = rest[head.size()];
    if (quote != '"' && quote != '\'') return 0;
    const std::size_t end = rest.find(quote, head.size() + 1);
    if (end == std::string_view::npos || end + 1 >= rest.size() || rest[end + 1] != '>') return 0;
    std::string decl;
    for (char c : rest.substr(head.size() + 1, end - head.size() - 1))
      if (c != ' ' && c != '\t') decl += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (decl.ends_with(';')) decl.pop_back();
    return decl == "font-variant:small-caps" ? end + 2 : 0;
  }

  std::size_t opening_length(std::size_t at, const Tag& t) const {
    auto it = styled_open_.find(at);
    return it == styled_open_.end() ? t.open.size() : it->second;
  }

  // The first closing mark of a kind other than the straight double one at or after `from`; a
  // closing single mark is one that no letter follows, and a straight one after a space closes
  // nothing. The scans only move forward, so a value is read in linear time.
  std::size_t next_close(int kind, std::size_t from) {
    Cache& c = cache_[kind];
    if (!c.valid || c.from > from || (c.pos != std::string_view::npos && c.pos < from)) {
      std::string_view mark = kMarks[kind];
      const bool single = kind >= 2, straight = kind == 2;
      std::size_t at = s_.find(mark, from);
      for (; at != std::string_view::npos; at = s_.find(mark, at + 1)) {
        if (single && at + mark.size() < s_.size() && letter(s_[at + mark.size()])) continue;
        if (straight && at > 0 && s_[at - 1] == ' ') continue;
        break;
      }
      c = {true, from, at};
    }
    return c.pos;
  }

  struct Cache {
    bool valid = false;
    std::size_t from = 0, pos = 0;
  };
  std::string_view s_;
  bool keep_curly_ = false;
  std::unordered_map<std::size_t, std::pair<std::size_t, int>> close_of_;
  std::unordered_map<std::size_t, std::size_t> closing_tag_at_;
  // A straight double mark that opens, to its closing one; a small-capitals span's start, to the
  // length of its opening tag.
  std::unordered_map<std::size_t, std::size_t> double_close_, styled_open_;  // a paired closing tag's '>', to its '<'
  Cache cache_[4];
};

Out rich(std::string_view s, bool keep_curly) {
  if (s.size() > kMaxMarkupValue || s.find_first_of("<\"'\xe2") == std::string_view::npos) return leaf(std::string(s));
  MarkupReader reader(s, keep_curly);
  return reader.read(0, s.size(), 0);
}

Out as_typed(std::string_view s) {
  Out o = rich(s, true);
  o.as_typed = true;
  return o;
}

}  // namespace zarvo::csl::detail
