// Rendering: walks a style's layout for one item at a time and builds a small tree of output
// nodes (text, formatting, affixes, display), which becomes the caller's `Child` tree and HTML.

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/sortkey.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <unordered_map>

#include "model.h"
#include "zarvo/utils/work_account.h"

namespace zarvo::csl {
namespace {

// ---- Output nodes ------------------------------------------------------------------------------

// What a leaf was written as: a value or term, an element's prefix or suffix, or a delimiter
// between the outputs of a delimiting element. Punctuation merges by it where pieces meet.
enum class Piece : unsigned char { Text, Prefix, Suffix, Delimiter };

struct Out {
  std::string text;  // a leaf when `kids` is empty
  std::vector<Out> kids;
  std::optional<FontStyle> font_style;
  std::optional<FontVariant> font_variant;
  std::optional<FontWeight> font_weight;
  std::optional<TextDecoration> text_decoration;
  std::optional<VerticalAlign> vertical_align;
  bool flip = false;    // formatting that came from markup in a value: it toggles
  bool nocase = false;  // text-case leaves this text alone
  bool close_quote = false;
  bool term = false;  // the text of a locale term
  bool as_typed = false;  // a cite's prefix or suffix: its punctuation stays as written
  Piece piece = Piece::Text;
  std::string link;     // the text is a link to this address (URLs and DOIs)
  bool quoted = false;  // shown in quotes: outer or inner ones by how deep it sits in others
  Display display = Display::None;
  std::optional<std::size_t> entry;
  std::optional<std::size_t> transparent;  // a locator placeholder for this citation item
  bool leaf() const { return kids.empty() && !transparent; }
};

bool empty(const Out& o) {
  if (o.transparent) return false;
  if (o.kids.empty()) return o.text.empty();
  return std::all_of(o.kids.begin(), o.kids.end(), [](const Out& k) { return empty(k); });
}

Out leaf(std::string text, Piece piece = Piece::Text) {
  Out o;
  o.text = std::move(text);
  o.piece = piece;
  return o;
}

// The node itself when it has children, else a node made to hold it, so that more can be added.
Out& as_node(Out& o) {
  if (o.kids.empty()) {
    Out holder;
    holder.kids.push_back(std::move(o));
    o = std::move(holder);
  }
  return o;
}

void for_leaves(Out& o, const std::function<void(Out&)>& f) {
  if (o.transparent) return;
  if (o.kids.empty()) {
    f(o);
    return;
  }
  for (Out& k : o.kids) for_leaves(k, f);
}

std::string plain(const Out& o) {
  if (o.kids.empty()) return o.text;
  std::string s;
  for (const Out& k : o.kids) s += plain(k);
  return s;
}

// Drops the spaces that end the text of a tree; returns whether text is left.
bool trim_end(Out& o) {
  if (o.transparent) return true;
  for (auto it = o.kids.rbegin(); it != o.kids.rend(); ++it)
    if (trim_end(*it)) return true;
  if (!o.kids.empty()) return false;
  while (!o.text.empty() && o.text.back() == ' ') o.text.pop_back();
  return !o.text.empty();
}

// ---- Unicode helpers ---------------------------------------------------------------------------

std::string to_utf8(const icu::UnicodeString& u) {
  std::string s;
  u.toUTF8String(s);
  return s;
}

std::string lower(std::string_view s) {
  return to_utf8(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size())).toLower(icu::Locale::getRoot()));
}
std::string upper(std::string_view s) {
  return to_utf8(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size())).toUpper(icu::Locale::getRoot()));
}

// Whether the first (or last) letter of a text is of a script written without spaces between
// words (Chinese, Japanese), or is a full-width mark: a term like "等" or "和" then joins the
// names beside it without a space.
bool unspaced_edge(std::string_view s, bool first) {
  if (s.empty()) return false;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  UChar32 c = first ? u.char32At(0) : u.char32At(u.length() - 1);
  if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode sc = uscript_getScript(c, &err);
  return U_SUCCESS(err) && (sc == USCRIPT_HAN || sc == USCRIPT_HIRAGANA || sc == USCRIPT_KATAKANA);
}

// Upper-cases the first letter of a word.
std::string cap_first(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size()));
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    UChar32 c = u.char32At(i);
    if (u_isalpha(c)) {
      icu::UnicodeString head(u, i, U16_LENGTH(c));
      u.replace(i, U16_LENGTH(c), head.toUpper(icu::Locale::getRoot()));
      break;
    }
    if (!u_isspace(c) && !u_ispunct(c)) break;
  }
  return to_utf8(u);
}

bool has_lower(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size()));
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
    if (u_islower(u.char32At(i))) return true;
  return false;
}
bool has_upper(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size()));
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
    if (u_isupper(u.char32At(i))) return true;
  return false;
}

// The words title case keeps in lower case inside a title: the style language's list of
// articles, conjunctions and prepositions, phrases of two words among them (looked up without
// the marks around a word: "vs." as "vs").
const std::set<std::string, std::less<>> kStopWords = {
    "a", "according to", "across", "afore", "after", "against", "ahead of", "along", "alongside", "amid",
    "amidst", "among", "amongst", "an", "and", "anenst", "apart from", "apropos", "apud", "around", "as",
    "as regards", "aside from", "astride", "at", "athwart", "atop", "barring", "because of", "before",
    "behind", "below", "beneath", "beside", "besides", "between", "beyond", "but", "by", "circa",
    "close to", "despite", "down", "due to", "during", "et", "except", "except for", "excepting",
    "excluding", "failing", "following", "for", "from", "given", "in", "including", "inside",
    "instead of", "into", "less", "like", "mid", "midst", "minus", "near", "next", "nor",
    "notwithstanding", "of", "off", "on", "onto", "opposite", "or", "out", "outside", "over", "past",
    "pending", "per", "plus", "regarding", "respecting", "round", "save", "saving", "since", "so", "than",
    "the", "through", "thru", "throughout", "till", "times", "to", "toward", "towards", "under",
    "underneath", "unlike", "until", "unto", "up", "upon", "versus", "via", "vs", "when", "with",
    "within", "without", "worth", "yet"};

// Title case: the first letter of each lower-case word up, stop words down (unless first, last or
// after a colon), words with capitals of their own kept; a text all in capitals is first brought
// down to its initials.
void title_case(Out& o) {
  struct Word {
    Out* leaf;
    std::size_t begin, end;
  };
  std::vector<Word> words;
  std::vector<Out*> leaves;
  bool any_lower = false;
  for_leaves(o, [&](Out& l) {
    if (l.text.empty()) return;
    if (l.nocase) {
      words.push_back({nullptr, 0, 0});  // counts as a word, never changed
      return;
    }
    any_lower |= has_lower(l.text);
    const std::string& t = l.text;
    std::size_t i = 0;
    // Words part at spaces, hyphens, slashes and dashes.
    auto sep = [&](std::size_t at) -> std::size_t {
      if (t[at] == ' ' || t[at] == '-' || t[at] == '/') return 1;
      std::string_view rest = std::string_view(t).substr(at);
      return rest.starts_with("\u2014") || rest.starts_with("\u2013") ? 3 : 0;
    };
    while (i < t.size()) {
      while (i < t.size() && sep(i)) i += sep(i);
      std::size_t j = i;
      while (j < t.size() && !sep(j)) ++j;
      if (j > i) words.push_back({&l, i, j});
      i = j;
    }
  });
  auto bare = [](std::string_view w) {
    std::size_t a = 0, b = w.size();
    while (a < b && !std::isalnum(static_cast<unsigned char>(w[a])) && static_cast<unsigned char>(w[a]) < 0x80) ++a;
    while (b > a && !std::isalnum(static_cast<unsigned char>(w[b - 1])) && static_cast<unsigned char>(w[b - 1]) < 0x80) --b;
    return std::string(w.substr(a, b - a));
  };
  auto key_of = [&](const Word& w) { return w.leaf ? lower(bare(std::string_view(w.leaf->text).substr(w.begin, w.end - w.begin))) : std::string(); };
  // Two words a space apart that make a stop phrase ("according to") are both stop words.
  std::vector<char> in_phrase(words.size(), 0);
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    const Word& a = words[k];
    const Word& b = words[k + 1];
    if (!a.leaf || a.leaf != b.leaf || b.begin != a.end + 1 || a.leaf->text[a.end] != ' ') continue;
    if (kStopWords.count(key_of(a) + ' ' + key_of(b))) in_phrase[k] = in_phrase[k + 1] = 1;
  }
  // The new words, written back from the end so earlier offsets stay valid.
  std::vector<std::string> edits(words.size());
  bool after_colon = false;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const Word& w = words[k];
    if (!w.leaf) {
      after_colon = false;
      continue;
    }
    std::string word = w.leaf->text.substr(w.begin, w.end - w.begin);
    if (!any_lower) word = lower(word);
    bool edge = k == 0 || k + 1 == words.size() || after_colon;
    std::string key = lower(bare(word));
    // A colon opens a new start: the stop word after it stays up.
    char lastc = word.empty() ? ' ' : word.back();
    after_colon = lastc == ':';
    std::string out;
    // A single letter joined by a hyphen ("07-x", "β-carotine") is a symbol, not a word.
    bool hyphened = (w.begin > 0 && w.leaf->text[w.begin - 1] == '-') || (w.end < w.leaf->text.size() && w.leaf->text[w.end] == '-');
    bool one_letter = icu::UnicodeString::fromUTF8(word).countChar32() == 1;
    if (!edge && (in_phrase[k] || kStopWords.count(key))) out = lower(word);
    else if (has_upper(word) || (hyphened && one_letter)) out = word;
    else out = cap_first(word);
    edits[k] = std::move(out);
  }
  for (std::size_t k = words.size(); k-- > 0;) {
    const Word& w = words[k];
    if (!w.leaf) continue;
    w.leaf->text.replace(w.begin, w.end - w.begin, edits[k]);
  }
}

// Applies a text-case to the leaves in order, so words that span leaves are seen once.
void apply_case(Out& o, std::string_view tcase, bool english) {
  if (tcase.empty()) return;
  if (tcase == "title") {
    if (english) title_case(o);
    return;
  }
  bool at_start = true;  // for capitalize-first / sentence
  bool all_upper = true;
  for_leaves(o, [&](Out& l) {
    if (!l.nocase && has_lower(l.text)) all_upper = false;
  });
  for_leaves(o, [&](Out& l) {
    if (l.nocase || l.text.empty()) {
      if (!l.text.empty()) at_start = false;
      return;
    }
    if (tcase == "lowercase") {
      l.text = lower(l.text);
    } else if (tcase == "uppercase") {
      l.text = upper(l.text);
    } else if (tcase == "capitalize-first" || tcase == "sentence") {
      // Sentence case brings a text all in capitals down; any other text keeps the case of its
      // words, as capitalize-first does.
      if (tcase == "sentence" && all_upper) l.text = lower(l.text);
      // Only a first word in lower case is capitalised ("iPhone" stays); a no-break space ends
      // a word too ("o.\u00a0A.").
      if (at_start) {
        const std::string_view t = l.text;
        const std::size_t from = t.find_first_not_of(' ');
        const std::size_t to = from == std::string::npos ? from : std::min(t.find(' ', from), t.find("\u00a0", from));
        if (from != std::string::npos && !has_upper(t.substr(from, to - from))) l.text = cap_first(l.text);
      }
    } else if (tcase == "capitalize-all") {
      std::string out;
      std::size_t i = 0;
      const std::string& s = l.text;
      while (i < s.size()) {
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '-' && s[j] != '/') ++j;
        const std::string_view word = std::string_view(s).substr(i, j - i);
        out += has_upper(word) ? std::string(word) : cap_first(word);  // lower-case words only
        if (j < s.size()) out += s[j];
        i = j + 1;
      }
      l.text = out;
    }
    at_start = false;
  });
}

void strip_periods(Out& o) {
  for_leaves(o, [](Out& l) { std::erase(l.text, '.'); });
}

// ---- Values with inline markup -----------------------------------------------------------------

// Markup is read to this depth, and in values up to this size; deeper or longer, the rest is
// plain text (the scan for closing marks would otherwise grow with the square of the length).
constexpr int kMaxMarkupDepth = 16;
constexpr std::size_t kMaxMarkupValue = 64u << 10;

class MarkupReader {
 public:
  // With `keep_curly`, typographic quotation marks stay the marks they are; straight ones still
  // pair up into quoted parts.
  explicit MarkupReader(std::string_view s, bool keep_curly = false) : s_(s), keep_curly_(keep_curly) { pair_tags(); }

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
          flush();
          Out inner = read(i + t.open.size(), it->second.first, depth + 1);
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
      if (s_[i] == '"' && opening(i, 1)) kind = 0;
      else if (!keep_curly_ && s_.substr(i).starts_with("\u201c")) kind = 1, open_len = 3;
      else if (s_[i] == '\'' && opening(i, 1) && !(i > 0 && letter(s_[i - 1]))) kind = 2;
      else if (!keep_curly_ && s_.substr(i).starts_with("\u2018")) kind = 3, open_len = 3;
      std::size_t close = kind < 0 ? std::string_view::npos : next_close(kind, i + open_len);
      if (close != std::string_view::npos && close > i + open_len && close + kMarks[kind].size() <= e) {
        flush();
        Out q;
        q.quoted = true;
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
                                  {"<span style=\"font-variant:small-caps;\">", "</span>", 4},
                                  {"<span class=\"nocase\">", "</span>", 5},
                                  {"<span class=\"nodecor\">", "</span>", 6}};
  static constexpr std::string_view kMarks[] = {"\"", "\u201d", "'", "\u2019"};

  static bool letter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80; }

  bool opening(std::size_t i, std::size_t len) const {
    bool before = i == 0 || std::strchr(" ([{-/>", s_[i - 1]) != nullptr;
    return before && i + len < s_.size() && s_[i + len] != ' ';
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
            if (stack.back().second >= 0) close_of_[stack.back().first] = {i, stack.back().second};
            stack.pop_back();
          }
          done = true;
        }
      }
      // A span of another kind still takes its closing tag.
      if (!done && rest.starts_with("<span")) open["</span>"].emplace_back(i, -1);
    }
  }

  // The first closing mark of a kind at or after `from`; a closing single mark is one that no
  // letter follows, and a straight mark after a space closes nothing. A straight double mark
  // that opens another quotation comes first, the one before is left unpaired. The scans only
  // move forward, so a value is read in linear time.
  std::size_t next_close(int kind, std::size_t from) {
    Cache& c = cache_[kind];
    if (!c.valid || c.from > from || (c.pos != std::string_view::npos && c.pos < from)) {
      std::string_view mark = kMarks[kind];
      const bool single = kind >= 2, straight = kind == 0 || kind == 2;
      std::size_t at = s_.find(mark, from);
      bool opens = false;
      for (; at != std::string_view::npos; at = s_.find(mark, at + 1)) {
        if (single && at + mark.size() < s_.size() && letter(s_[at + mark.size()])) continue;
        if (straight && at > 0 && s_[at - 1] == ' ') {
          if (kind == 0 && opening(at, 1)) {
            opens = true;
            break;
          }
          continue;
        }
        break;
      }
      c = {true, opens, from, at};
    }
    return c.opens ? std::string_view::npos : c.pos;
  }

  struct Cache {
    bool valid = false;
    bool opens = false;  // the mark at `pos` opens a quotation rather than closing one
    std::size_t from = 0, pos = 0;
  };
  std::string_view s_;
  bool keep_curly_ = false;
  std::unordered_map<std::size_t, std::pair<std::size_t, int>> close_of_;
  Cache cache_[4];
};

// Splits a value into leaves, reading the few tags that values may carry (<i>, <b>, <sup>, <sub>,
// <sc> and <span class="nocase">) and its quotation marks; anything else stays text.
Out rich(std::string_view s, bool keep_curly = false) {
  if (s.size() > kMaxMarkupValue || s.find_first_of("<\"'\xe2") == std::string_view::npos) return leaf(std::string(s));
  MarkupReader reader(s, keep_curly);
  return reader.read(0, s.size(), 0);
}

// A cite's own prefix or suffix, whose punctuation stays as the author typed it: typographic
// quotation marks too, while straight ones become the locale's.
Out as_typed(std::string_view s) {
  Out o = rich(s, true);
  o.as_typed = true;
  return o;
}

// ---- Locale chain ------------------------------------------------------------------------------

struct Locales {
  std::vector<const Locale*> chain;

  const Term* find(std::string_view name, std::string_view form, std::string_view gender = {}) const {
    for (const Locale* l : chain) {
      auto it = l->terms.find(std::pair<std::string, std::string>(name, form));
      if (it == l->terms.end()) continue;
      const Term* neuter = nullptr;
      for (const Term& t : it->second) {
        if (t.gender_form == gender) return &t;
        if (t.gender_form.empty()) neuter = &t;
      }
      if (neuter) return neuter;
      if (!it->second.empty()) return &it->second.front();
    }
    return nullptr;
  }
  // A term with the form fallbacks: symbol → short → long, verb-short → verb → long.
  const Term* term(std::string_view name, std::string_view form = "long") const {
    for (std::string_view f = form;;) {
      if (const Term* t = find(name, f)) return t;
      if (f == "symbol") f = "short";
      else if (f == "verb-short") f = "verb";
      else if (f == "short" || f == "verb") f = "long";
      else return nullptr;
    }
  }
  std::string text(std::string_view name, std::string_view form = "long", bool plural = false) const {
    const Term* t = term(name, form);
    if (!t) return {};
    return plural ? t->multiple : t->single;
  }
  bool punctuation_in_quote() const {
    for (const Locale* l : chain)
      if (l->punctuation_in_quote) return *l->punctuation_in_quote;
    return false;
  }
  bool limit_day_ordinals() const {
    for (const Locale* l : chain)
      if (l->limit_day_ordinals_to_day_1) return *l->limit_day_ordinals_to_day_1;
    return false;
  }
  const XNode* date(std::string_view form) const {
    for (const Locale* l : chain)
      if (auto it = l->dates.find(form); it != l->dates.end()) return &it->second;
    return nullptr;
  }
  // The locales that define ordinals: the first one that has any decides them all.
  const Locale* ordinal_locale() const {
    for (const Locale* l : chain)
      if (l->has_ordinals) return l;
    return nullptr;
  }
};

Locales locales_for(const Style& style, std::string code) {
  if (code.empty()) code = style.default_locale;
  if (code.empty()) code = "en-US";
  std::string lang = code.substr(0, code.find('-'));
  Locales out;
  auto add = [&](const Locale* l) {
    if (l && std::find(out.chain.begin(), out.chain.end(), l) == out.chain.end()) out.chain.push_back(l);
  };
  for (const Locale& l : style.locales)
    if (l.lang == code) add(&l);
  for (const Locale& l : style.locales)
    if (l.lang == lang) add(&l);
  for (const Locale& l : style.locales)
    if (l.lang.empty()) add(&l);
  add(builtin_locale(code));
  add(builtin_primary_dialect(lang));
  add(builtin_locale("en-US"));
  return out;
}

// ---- Numbers -----------------------------------------------------------------------------------

// The leading number of a text, clamped to a safe range (0 when there is none): style attributes
// and values may hold any digits.
long to_long(std::string_view s) {
  long v = 0;
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 1000000000L) return 1000000000L;
  }
  return v;
}

const std::set<std::string, std::less<>> kNumberVariables = {
    "chapter-number", "citation-number", "collection-number", "edition", "first-reference-note-number",
    "issue", "locator", "number", "number-of-pages", "number-of-volumes", "page", "page-first",
    "part-number", "printing-number", "section", "supplement-number", "version", "volume"};

// A value is numeric when it is numbers, each with letters around it at most, joined by
// commas, ampersands or hyphens ("12", "2nd", "L2", "3-5", "1, 3 & 5").
bool is_numeric(std::string_view s) {
  if (s.empty()) return false;
  bool digits = false;
  bool in_token = false;
  bool token_digit = false;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    char c = i < s.size() ? s[i] : ',';
    if (c == ',' || c == '&' || c == '-' || c == ' ') {
      if (in_token && !token_digit) return false;
      in_token = token_digit = false;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      token_digit = digits = true;
    } else if (!std::isalpha(static_cast<unsigned char>(c))) {
      if (static_cast<unsigned char>(c) < 0x80) return false;
      // An en dash separates too.
      if (s.substr(i).starts_with("\u2013")) {
        if (in_token && !token_digit) return false;
        in_token = token_digit = false;
        i += 2;
        continue;
      }
      return false;
    }
    in_token = true;
  }
  return digits;
}

std::string trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// The two ends of a range written "a-b" or "a–b" (spaces around the dash allowed), when both
// are numbers behind the same letters ("110-5", "N110 - N115") or both roman numerals ("i-ix").
struct RangeEnds {
  std::string a_prefix, a_digits, b_prefix, b_digits;
  bool numeric = true;  // digits rather than roman numerals
};

std::optional<RangeEnds> range_ends(std::string_view part) {
  if (part.find("\\-") != std::string_view::npos) return std::nullopt;
  std::size_t dash = part.find('-');
  std::size_t dlen = 1;
  if (dash == std::string_view::npos) dash = part.find("\u2013"), dlen = 3;
  if (dash == std::string_view::npos) return std::nullopt;
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  std::string_view a = trim(part.substr(0, dash)), b = trim(part.substr(dash + dlen));
  if (a.empty() || b.empty()) return std::nullopt;
  auto split = [](std::string_view s, std::string& prefix, std::string& digits) {
    std::size_t k = s.size();
    while (k > 0 && std::isdigit(static_cast<unsigned char>(s[k - 1]))) --k;
    prefix = std::string(s.substr(0, k));
    digits = std::string(s.substr(k));
    return !digits.empty() && std::none_of(prefix.begin(), prefix.end(), [](char c) { return c == ' ' || c == '-'; });
  };
  RangeEnds r;
  if (split(a, r.a_prefix, r.a_digits) && split(b, r.b_prefix, r.b_digits) &&
      (r.b_prefix.empty() ? r.a_prefix.empty() : r.b_prefix == r.a_prefix))
    return r;
  auto roman_numeral = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return std::strchr("ivxlcdmIVXLCDM", c) != nullptr; });
  };
  if (roman_numeral(a) && roman_numeral(b)) {
    r = {};
    r.a_digits = std::string(a), r.b_digits = std::string(b), r.numeric = false;
    return r;
  }
  return std::nullopt;
}

// A piece that is no range: escaped hyphens become plain ones and the spaces around a dash go.
std::string plain_range_text(std::string_view part) {
  std::string s;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '\\' && i + 1 < part.size() && part[i + 1] == '-') continue;
    s += part[i];
  }
  for (std::string_view dash : {std::string_view("-"), std::string_view("\u2013")}) {
    std::size_t at = s.find(dash);
    if (at == std::string::npos) continue;
    std::size_t lo = at, hi = at + dash.size();
    while (lo > 0 && s[lo - 1] == ' ') --lo;
    while (hi < s.size() && s[hi] == ' ') ++hi;
    if (lo > s.find_first_not_of(' ') && hi < s.size()) s = s.substr(0, lo) + std::string(dash) + s.substr(hi);
    break;
  }
  return s;
}

// A value counts as more than one when it lists numbers ("1, 3", "1 & 3", "213 and 235", with the
// locale's word for "and") or holds a true range; "3\-B" and "Michaelson-Morely" are one.
bool is_plural_value(std::string_view s, std::string_view and_term = {}) {
  if (s.find_first_of(",&") != std::string_view::npos) return true;
  if (s.find(" and ") != std::string_view::npos) return true;
  if (!and_term.empty() && and_term != "and" && s.find(" " + std::string(and_term) + " ") != std::string_view::npos) return true;
  return range_ends(s).has_value();
}

std::string roman(long n) {
  if (n <= 0 || n >= 4000) return std::to_string(n);
  static const std::pair<int, const char*> kR[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                   {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                   {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"}, {1, "i"}};
  std::string s;
  for (auto [v, r] : kR)
    while (n >= v) s += r, n -= v;
  return s;
}

std::string ordinal(const Locales& loc, long n, std::string_view gender) {
  const Locale* ol = loc.ordinal_locale();
  Locales one;
  if (ol) one.chain = {ol};
  auto pick = [&](const std::string& name, std::string_view match) -> const Term* {
    const Term* t = one.find(name, "long", gender);
    // A term of another gender does not stand for this one: the general ordinal does.
    if (!t || (!t->gender_form.empty() && t->gender_form != gender)) return nullptr;
    std::string_view m = t->match;
    if (m.empty()) m = name.size() == 10 && name[8] == '0' ? "last-digit" : "last-two-digits";
    return m == match ? t : nullptr;
  };
  char buf[32];
  const Term* t = nullptr;
  // Ordinals given only as "ordinal-01" to "ordinal-04", without the general "ordinal": the
  // first three serve numbers ending in 1, 2 and 3 (not 11, 12 and 13), the fourth all others.
  if (!one.find("ordinal", "long") && one.find("ordinal-01", "long")) {
    if (const Term* fourth = one.find("ordinal-04", "long", gender)) {
      const long last = n % 10, tens = n % 100 / 10;
      std::snprintf(buf, sizeof buf, "ordinal-%02ld", last >= 1 && last <= 3 && tens != 1 ? last : 4);
      t = one.find(buf, "long", gender);
      return std::to_string(n) + (t ? t : fourth)->single;
    }
  }
  if (n < 100) {
    std::snprintf(buf, sizeof buf, "ordinal-%02ld", n);
    t = pick(buf, "whole-number");
  }
  if (!t) {
    std::snprintf(buf, sizeof buf, "ordinal-%02ld", n % 100);
    t = pick(buf, "last-two-digits");
  }
  if (!t) {
    std::snprintf(buf, sizeof buf, "ordinal-%02ld", n % 10);
    t = pick(buf, "last-digit");
  }
  if (!t) t = one.find("ordinal", "long", gender);
  return std::to_string(n) + (t ? t->single : "");
}

std::string long_ordinal(const Locales& loc, long n, std::string_view gender) {
  if (n >= 1 && n <= 10) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "long-ordinal-%02ld", n);
    if (const Term* t = loc.find(buf, "long", gender)) return t->single;
  }
  return ordinal(loc, n, gender);
}

// ---- Rendering context -------------------------------------------------------------------------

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
  // Names shown more fully to tell the cite apart, by `name_key`: 1 with the given name as the
  // style initializes it, 2 with the whole given name.
  const std::unordered_map<std::string, int>* given_levels = nullptr;
};

// Who a name is: given names that differ only in the spacing or periods of their initials
// ("J. J.", "J.J.") name the same person.
std::string name_key(const Name& n) {
  std::string given;
  for (char c : n.given)
    if (c != ' ' && c != '.') given += c;
  return n.literal + '\x1f' + n.family + '\x1f' + given + '\x1f' + n.non_dropping_particle + '\x1f' +
         n.dropping_particle + '\x1f' + n.suffix;
}

bool same_names(const std::vector<Name>& a, const std::vector<Name>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (name_key(a[i]) != name_key(b[i])) return false;
  return true;
}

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

const std::set<std::string, std::less<>> kNameOptions = {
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
thread_local Budget* g_budget = nullptr;
bool spend_step() { return g_budget && g_budget->spend(); }
void mark_overrun() {
  if (g_budget) g_budget->overrun = true;
}

// A label made of the authors' names and the year when the item brings none ("Knut99", "KnPl81").
std::string citation_label(const Item& item) {
  const std::vector<Name>* names = nullptr;
  for (const char* role : {"author", "editor", "translator"})
    if (auto it = item.names.find(role); it != item.names.end() && !it->second.empty()) {
      names = &it->second;
      break;
    }
  auto letters = [](const Name& n, int count) {
    const std::string& fam = n.family.empty() ? n.literal : n.family;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(fam);
    std::string out;
    int taken = 0;
    for (int32_t i = 0; i < u.length() && taken < count; i = u.moveIndex32(i, 1)) {
      UChar32 c = u.char32At(i);
      if (!u_isalpha(c)) continue;
      icu::UnicodeString ch(c);
      out += to_utf8(ch);
      ++taken;
    }
    return out;
  };
  std::string label;
  if (names) {
    // Four letters of one name, two of each of two, two and one and one of three, one of each of
    // the first four of more.
    static constexpr int kTake[4][4] = {{4, 0, 0, 0}, {2, 2, 0, 0}, {2, 1, 1, 0}, {1, 1, 1, 1}};
    const int* take = kTake[std::min<std::size_t>(names->size(), 4) - 1];
    for (std::size_t i = 0; i < 4 && take[i]; ++i) label += letters((*names)[i], take[i]);
  } else if (auto it = item.variables.find("title"); it != item.variables.end()) {
    Name n;
    n.family = it->second;
    label = letters(n, 4);
  }
  if (auto it = item.dates.find("issued"); it != item.dates.end() && !it->second.parts.empty() && it->second.parts[0].year) {
    int y = std::abs(it->second.parts[0].year) % 100;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", y);
    label += buf;
  }
  return label;
}

// Dates sort as digits: year (shifted so that dates before the common era sort first), month,
// day, then the end of a range.
std::string date_key(const Date& d) {
  if (d.parts.empty() || !d.parts[0].year) return d.literal;
  std::string out;
  for (const DateParts& p : d.parts) {
    char buf[40];
    long long year = std::clamp<long long>(p.year, -99999, 899999) + 100000;
    std::snprintf(buf, sizeof buf, "%06lld%02d%02d", year, std::clamp(p.month > 12 ? 0 : p.month, 0, 99), std::clamp(p.day, 0, 99));
    out += buf;
  }
  if (d.parts.size() == 1) out += "00000000000000";
  return out;
}

// A number sorts by its first run of digits, padded.
std::string number_key(std::string_view v) {
  std::size_t i = 0;
  while (i < v.size() && !std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
  std::size_t j = i;
  while (j < v.size() && std::isdigit(static_cast<unsigned char>(v[j]))) ++j;
  std::string digits(v.substr(i, j - i));
  if (digits.size() > 12) digits = digits.substr(digits.size() - 12);
  return std::string(12 - digits.size(), '0') + digits + std::string(v.substr(j));
}

// Given names as initials: "John Roland" → "J. R.", "Jean-Paul" → "J.-P.", "J.R." → "J. R."
// (with ". "). A part written as an abbreviation ("Ph.", "Me.") keeps its letters. With `all`
// false only parts that already are initials or abbreviations take the text; the others stay
// whole. Inline markup around a part stays around what it becomes: "<b>J</b> Q" → "<b>J.</b> Q.".
std::string initialize(std::string_view given, std::string_view with, bool all, bool hyphen) {
  struct Part {
    std::string text;
    bool initial;       // one letter, or letters ended by a period
    bool abbreviation;  // ended by a period: shown with its letters
    bool after_hyphen;  // joined to the part before by a hyphen
    std::string open = {}, close = {};  // markup tags before and after the part
  };
  std::vector<Part> parts;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(given.data(), static_cast<int32_t>(given.size())));
  icu::UnicodeString cur;
  std::string open;  // tags that open before the next part
  bool hyphen_next = false;
  int32_t next_gt = -2;  // the first '>' at or after the scan, found once for a run of '<'
  auto flush = [&](bool period) {
    if (cur.isEmpty()) return;
    int32_t letters = cur.countChar32();
    parts.push_back({to_utf8(cur), letters == 1 || period, period && letters > 1, hyphen_next, std::move(open)});
    open.clear();
    cur.remove();
    hyphen_next = false;
  };
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    UChar32 c = u.char32At(i);
    if (c == '<' && next_gt != -1 && next_gt < i) next_gt = u.indexOf(u'>', i);
    if (int32_t gt = c == '<' ? next_gt : -1; gt > i) {
      std::string tag = to_utf8(icu::UnicodeString(u, i, gt + 1 - i));
      if (tag.starts_with("</")) {
        flush(false);
        if (!parts.empty()) parts.back().close += tag;
        else open += tag;
      } else {
        flush(false);
        open += tag;
      }
      i = gt;
      continue;
    }
    if (c == ' ' || c == 0xA0) {
      flush(false);
    } else if (c == '-' || c == 0x2010) {
      flush(false);
      hyphen_next = true;
    } else if (c == '.') {
      flush(true);
    } else {
      cur.append(c);
    }
  }
  flush(false);
  // The spaces of the initials' text stand outside the markup of the part they follow.
  std::string_view with_mark = with.substr(0, with.find_last_not_of(' ') + 1);
  std::string_view with_space = with.substr(with_mark.size());
  std::string out;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Part& p = parts[k];
    bool make_initial = all || p.initial;
    if (k > 0) {
      bool prev_initial = all || parts[k - 1].initial;
      if (p.after_hyphen && (hyphen || !make_initial || !prev_initial)) {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '-';
      } else if ((!make_initial || !prev_initial) && !out.empty() && out.back() != ' ') {
        out += ' ';  // a name kept whole stands apart from its neighbours
      }
    }
    out += p.open;
    if (make_initial && p.abbreviation) {
      out += p.text;
      out += with_mark;
      out += p.close;
      out += with_space;
    } else if (make_initial) {
      icu::UnicodeString w = icu::UnicodeString::fromUTF8(p.text);
      int32_t len = U16_LENGTH(w.char32At(0));
      icu::UnicodeString first(w, 0, len);
      first.toUpper(icu::Locale::getRoot());
      // A name that opens with a digraph in capitals ("TSerendorjiin") keeps it: "Ts."
      int32_t end = len;
      while (end < w.length() && u_isupper(w.char32At(end))) end = w.moveIndex32(end, 1);
      if (end > len && end < w.length() && u_islower(w.char32At(end))) {
        icu::UnicodeString rest(w, len, end - len);
        first += rest.toLower(icu::Locale::getRoot());
      }
      out += to_utf8(first);
      out += with_mark;
      out += p.close;
      out += with_space;
    } else {
      out += p.text + p.close;
    }
  }
  out += open;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Where a printed URL or DOI links to: web and mail addresses only (a "javascript:" or file
// address from a bibliography file stays text), a DOI resolved through doi.org with the
// characters that may not stand in an address escaped.
std::string link_target(std::string_view var, std::string_view v) {
  auto trimmed = [](std::string_view x) {
    while (!x.empty() && static_cast<unsigned char>(x.front()) <= ' ') x.remove_prefix(1);
    while (!x.empty() && static_cast<unsigned char>(x.back()) <= ' ') x.remove_suffix(1);
    return x;
  };
  v = trimmed(v);
  if (v.empty()) return {};
  std::string head = lower(v.substr(0, 16));
  bool web = head.starts_with("http://") || head.starts_with("https://") || head.starts_with("ftp://") ||
             head.starts_with("mailto:");
  if (var == "URL") {
    if (!web) return {};
    for (char c : v)
      if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return {};
    return std::string(v);
  }
  if (web) return head.starts_with("mailto:") ? std::string() : std::string(v);
  if (head.starts_with("doi:")) v = trimmed(v.substr(4));
  std::string out = "https://doi.org/";
  for (unsigned char c : v) {
    if (c <= ' ' || c >= 0x7f || std::strchr("\"<>\\^`{|}%#?", c)) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Apostrophes in names read as typographic ones ("d’Arcus").
std::string typographic_apostrophes(std::string s) {
  for (std::size_t at = s.find('\''); at != std::string::npos; at = s.find('\'', at + 3)) s.replace(at, 1, "\u2019");
  return s;
}

// A piece of a name as output: its apostrophes typographic and its inline markup ("<b>Doe</b>")
// read as formatting.
Out name_text(const std::string& s) {
  std::string t = typographic_apostrophes(s);
  return t.find('<') == std::string::npos ? leaf(std::move(t)) : rich(t);
}

// The names of the entry before, for the bibliography's subsequent-author-substitute, and those
// of the entry being rendered.
struct RepeatedNames {
  const std::string* substitute = nullptr;
  std::string_view rule;  // "complete-all", "complete-each", "partial-each", "partial-first"
  std::string previous_text, text;
  std::vector<Name> previous_list, list;
};

struct Renderer {
  Renderer(const Style& s, const Locales& l, const Cite& c, Inherit b)
      : style(s), loc(l), cite(c), base(std::move(b)) {}

  const Style& style;
  const Locales& loc;
  const Cite& cite;
  Inherit base;  // style and citation/bibliography level name options
  std::set<std::string, std::less<>> suppressed;  // variables a substitution already used
  bool author_suppressed = false;  // suppress-author: the first names element shows nothing
  bool first_names_done = false;
  bool english = true;
  // Rendering a sort key: names inverted, dates and numbers as fixed-width digits, no affixes.
  const XNode* sort_key = nullptr;
  bool year_suffix_done = false;
  long steps = 0;
  // The bibliography's subsequent-author-substitute, compared with the names that the first
  // names element to show something gives.
  RepeatedNames* repeated = nullptr;
  // The partial and per-name forms: the first names that repeat the previous entry's each give
  // way to the substitute.
  const std::string* name_substitute = nullptr;
  std::size_t name_substitute_count = 0;
  bool substituting = false;
  const std::vector<Name>* first_list = nullptr;  // the first names list rendered
  int depth = 0;
  int substitute_depth = 0;  // inside a substitute: names there stand for the outer element
  // The variables that the substitute being tried has shown so far.
  std::vector<std::string>* substitute_shown = nullptr;
  // The parts of a cite that the citation forms show on their own: the output of the first names
  // element (shown or suppressed) and of the first issued date.
  Out* author_capture = nullptr;
  Out* date_capture = nullptr;
  bool date_captured = false;
  bool short_names = false;  // names in their short form, as the running text gives them

  // Variable calls of the group being rendered: did any happen, did any give text.
  struct Calls {
    bool called = false;
    bool rendered = false;
  } calls;

  std::string value(std::string_view var) const {
    if (suppressed.count(var)) return {};
    if (var == "locator") return cite.ci && cite.ci->locator ? trim_spaces(*cite.ci->locator) : std::string();
    if (var == "citation-number") return cite.citation_number ? std::to_string(cite.citation_number) : "";
    if (var == "first-reference-note-number") return cite.first_note ? std::to_string(cite.first_note) : "";
    auto it = cite.item->variables.find(var);
    if (it != cite.item->variables.end()) return it->second;
    // The event's name has two names, the older and the newer one.
    if (var == "event-title" || var == "event") {
      auto other = cite.item->variables.find(var == "event" ? "event-title" : "event");
      if (other != cite.item->variables.end()) return other->second;
    }
    if (var == "citation-label") return citation_label(*cite.item);
    if (var == "page-first") {  // the first page of the page range when the item brings none
      auto page = cite.item->variables.find("page");
      if (page == cite.item->variables.end()) return {};
      std::string_view p = page->second;
      std::size_t end = std::min({p.find('-'), p.find(','), p.find('&'), p.find("\u2013"), p.find(' ')});
      return std::string(p.substr(0, end));
    }
    if (var == "year-suffix") return cite.year_suffix;
    return {};
  }
  bool has_var(std::string_view var) const {
    if (suppressed.count(var)) return false;
    if (var == "locator") return cite.ci && cite.ci->locator && !cite.ci->locator->empty();
    if (cite.item->names.count(var)) return !cite.item->names.find(var)->second.empty();
    if (cite.item->dates.count(var)) return true;
    return !value(var).empty();
  }

  Out render_children(const XNode& n, std::string_view delimiter = {}) {
    std::vector<Out> parts;
    render_parts(n, parts);
    return join(std::move(parts), delimiter);
  }

  // The non-empty outputs of an element's children, each a part for the delimiter of the
  // element. A choose is no delimiting element: the children of its chosen branch are parts of
  // their own, so the delimiter around the choose stands between them too.
  void render_parts(const XNode& n, std::vector<Out>& parts) {
    for (const XNode& c : n.children) {
      if (c.name == "choose") {
        if (!spend_step() || depth >= kMaxRenderDepth) continue;
        ++depth;
        if (const XNode* branch = chosen_branch(c)) render_parts(*branch, parts);
        --depth;
        continue;
      }
      Out o = render(c);
      if (!empty(o)) parts.push_back(std::move(o));
    }
  }

  static Out join(std::vector<Out> parts, std::string_view delimiter) {
    if (parts.size() == 1) return std::move(parts.front());
    Out o;
    o.kids.reserve(delimiter.empty() ? parts.size() : 2 * parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i && !delimiter.empty()) o.kids.push_back(leaf(std::string(delimiter), Piece::Delimiter));
      o.kids.push_back(std::move(parts[i]));
    }
    return o;
  }

  // Formatting, text-case, quotes, affixes and display of an element around its rendered text.
  Out decorate(Out inner, const XNode& n, bool with_case = true) {
    if (empty(inner)) return inner;
    if (sort_key) return inner;
    if (with_case) apply_case(inner, n.get("text-case"), english);
    if (n.get("strip-periods") == "true") strip_periods(inner);
    Out f;
    bool fmt = false;
    if (auto v = n.attr("font-style")) f.font_style = *v == "italic" || *v == "oblique" ? FontStyle::Italic : FontStyle::Normal, fmt = true;
    if (auto v = n.attr("font-variant")) f.font_variant = *v == "small-caps" ? FontVariant::SmallCaps : FontVariant::Normal, fmt = true;
    if (auto v = n.attr("font-weight")) f.font_weight = *v == "bold" ? FontWeight::Bold : *v == "light" ? FontWeight::Light : FontWeight::Normal, fmt = true;
    if (auto v = n.attr("text-decoration")) f.text_decoration = *v == "underline" ? TextDecoration::Underline : TextDecoration::None, fmt = true;
    if (auto v = n.attr("vertical-align")) f.vertical_align = *v == "sup" ? VerticalAlign::Superscript : *v == "sub" ? VerticalAlign::Subscript : VerticalAlign::Baseline, fmt = true;
    Out body = std::move(inner);
    if (n.get("quotes") == "true") {
      Out q;
      q.quoted = true;
      q.kids.push_back(std::move(body));
      body = std::move(q);
    }
    if (fmt) {
      f.kids.push_back(std::move(body));
      body = std::move(f);
    }
    std::string_view prefix = n.get("prefix"), suffix = n.get("suffix");
    const std::string* display = n.attr("display");
    if (prefix.empty() && suffix.empty() && !display) return body;
    Out wrapped;
    wrapped.kids.reserve(3);
    if (!prefix.empty()) wrapped.kids.push_back(leaf(std::string(prefix), Piece::Prefix));
    wrapped.kids.push_back(std::move(body));
    if (!suffix.empty()) wrapped.kids.push_back(leaf(std::string(suffix), Piece::Suffix));
    if (const std::string* v = display) {
      wrapped.display = *v == "block" ? Display::Block : *v == "left-margin" ? Display::LeftMargin
                      : *v == "right-inline" ? Display::RightInline : *v == "indent" ? Display::Indent : Display::None;
    }
    return wrapped;
  }

  Out render(const XNode& n) {
    if (++steps > kMaxStepsPerCite) mark_overrun();
    if (!spend_step()) return {};
    if (++depth > kMaxRenderDepth) {
      --depth;
      return {};
    }
    Out o = render_inner(n);
    --depth;
    return o;
  }

  Out render_inner(const XNode& n) {
    if (n.name == "text") return render_text(n);
    if (n.name == "group") return render_group(n);
    if (n.name == "choose") return render_choose(n);
    if (n.name == "names") return render_names(n);
    if (n.name == "date") return render_date(n);
    if (n.name == "number") return render_number(n);
    if (n.name == "label") return render_label(n, n.get("variable"));
    return {};
  }

  void note_call(bool rendered) {
    calls.called = true;
    if (rendered) calls.rendered = true;
  }
  // A variable called by `var` gave text (`rendered`): it counts for the group around it and,
  // inside a substitute, is used up by it.
  void note_var(std::string_view var, bool rendered) {
    note_call(rendered);
    if (rendered && substitute_shown) substitute_shown->emplace_back(var);
  }

  // Page ranges joined by the locale's delimiter and, for the page variable, shortened or
  // expanded by the style's format (page locators are expanded, never shortened). Only true ranges change: two
  // numbers with the same letters before them, or two roman numerals; "110-N6" and
  // "Michaelson-Morely" keep their dash, and an escaped "\-" is a plain hyphen.
  std::string page_range(std::string v, bool with_format = true) const {
    std::string_view fmt = with_format ? style.root.get("page-range-format") : std::string_view();
    std::string delim = loc.text("page-range-delimiter");
    if (delim.empty()) delim = "\u2013";
    std::string out;
    std::size_t i = 0;
    while (i < v.size()) {
      std::size_t j = v.find_first_of(",&", i);
      std::string part = v.substr(i, j == std::string::npos ? std::string::npos : j - i);
      if (std::optional<RangeEnds> r = range_ends(part)) {
        std::string lead = part.substr(0, part.find_first_not_of(' '));
        std::string b = r->b_digits;
        bool b_prefix = !r->b_prefix.empty();
        if (r->numeric && !fmt.empty()) {
          std::string a = r->a_digits;
          if (b.size() < a.size()) b = a.substr(0, a.size() - b.size()) + b;  // expand first
          if (fmt != "expanded" && a.size() == b.size()) {
            std::size_t k = 0;
            while (k < a.size() && a[k] == b[k]) ++k;
            std::string minimal = b.substr(k);
            if (fmt == "minimal-two" && minimal.size() < 2 && b.size() >= 2) minimal = b.substr(b.size() - 2);
            if (fmt == "chicago" || fmt == "chicago-15" || fmt == "chicago-16") {
              long av = to_long(a.size() > 4 ? std::string_view(a).substr(a.size() - 4) : std::string_view(a)) + (a.size() > 4 ? 10000 : 0);
              if (av < 100 || av % 100 == 0) minimal = b;
              else if (av % 100 < 10) minimal = b.substr(k);
              else if (minimal.size() < 2) minimal = b.substr(b.size() - 2);
              if ((fmt == "chicago-15" || fmt == "chicago") && a.size() == 4 && b.substr(k).size() >= 3) minimal = b;
            }
            b = minimal.empty() ? b.substr(b.size() - 1) : minimal;
          }
          // A shortened end drops the letters it shares with the start: "n11564–8".
          b_prefix = b.size() >= a.size() && !r->a_prefix.empty();
        }
        part = lead + r->a_prefix + r->a_digits + delim + (b_prefix ? r->a_prefix : std::string()) + b;
      } else {
        part = plain_range_text(part);
      }
      out += part;
      if (j == std::string::npos) break;
      out += v[j];
      i = j + 1;
    }
    return out;
  }

  Out render_text(const XNode& n) {
    if (auto var = n.attr("variable")) {
      std::string name = *var;
      std::string v;
      if (n.get("form") == "short") {
        v = value(name + "-short");
        if (v.empty() && name == "container-title") v = value("journalAbbreviation");
      }
      if (v.empty()) v = value(name);
      // A label holds the year, so a year suffix the style does not place follows it.
      if (name == "citation-label" && !v.empty() && cite.implicit_year_suffix && !year_suffix_done && !sort_key) {
        v += cite.year_suffix;
        year_suffix_done = true;
      }
      if (cite.ci && cite.ci->locator_marker && name == "locator" && !v.empty()) {
        note_var(name, true);
        Out t;
        t.transparent = cite.index;
        return decorate(std::move(t), n);
      }
      if (sort_key && kNumberVariables.count(name) && is_numeric(v)) return leaf(number_key(v));
      if (name == "page") v = page_range(v);
      else if (name == "locator" && cite.ci && (cite.ci->label.empty() || cite.ci->label == "page"))
        v = page_range(v, style.root.get("page-range-format") == "expanded");  // shortened, never
      else if (kNumberVariables.count(name) && is_numeric(v))
        v = page_range(v, false);  // "3-5" as a range
      note_var(name, !v.empty());
      Out o = name == "URL" || name == "DOI" ? leaf(v) : rich(v);
      if (name == "URL" || name == "DOI") o.link = link_target(name, v);
      return decorate(std::move(o), n);
    }
    if (auto m = n.attr("macro")) {
      (void)m;
      if (!n.macro) return {};
      Calls saved = calls;
      calls = {};
      Out o = render_children(*n.macro);
      Calls mine = calls;
      calls = saved;
      calls.called |= mine.called;
      // A macro holds together as a group does: its terms go when every variable it asked for is
      // empty, and what it shows counts as shown content for the group around it.
      if (mine.called && !mine.rendered) return {};
      calls.rendered |= mine.rendered || !empty(o);
      return decorate(std::move(o), n);
    }
    if (auto t = n.attr("term")) {
      Out term = leaf(loc.text(*t, n.get("form", "long"), n.get("plural") == "true"));
      term.term = true;
      return decorate(std::move(term), n);
    }
    if (auto v = n.attr("value")) return decorate(rich(*v), n);
    return {};
  }

  Out render_group(const XNode& n) {
    Calls saved = calls;
    calls = {};
    Out o = render_children(n, n.get("delimiter"));
    Calls mine = calls;
    calls = saved;
    calls.called |= mine.called;  // a suppressed group still counts as an empty call around it
    if (mine.called && !mine.rendered) return {};
    // A group that shows something counts as shown content for the group around it.
    calls.rendered |= mine.rendered || !empty(o);
    return decorate(std::move(o), n);
  }

  bool test_condition(const XNode& n) {
    std::string_view match = n.get("match", "all");
    // Every test of every condition attribute, counted as they come: all, any or none must hold.
    int tests = 0, held = 0;
    auto each = [&](std::string_view attr, auto&& f) {
      const std::string* v = n.attr(attr);
      if (!v) return;
      std::string_view s = *v;
      while (!s.empty()) {
        std::size_t sp = s.find(' ');
        std::string_view w = s.substr(0, sp);
        if (!w.empty()) ++tests, held += f(w) ? 1 : 0;
        if (sp == std::string_view::npos) break;
        s = s.substr(sp + 1);
      }
    };
    each("type", [&](std::string_view t) { return cite.item->type == t; });
    each("variable", [&](std::string_view v) { return has_var(v); });
    each("is-numeric", [&](std::string_view v) { return is_numeric(value(v)); });
    each("is-uncertain-date", [&](std::string_view v) {
      auto it = cite.item->dates.find(v);
      return it != cite.item->dates.end() && it->second.circa;
    });
    each("locator", [&](std::string_view v) {
      if (!cite.ci || !cite.ci->locator) return false;
      std::string_view label = cite.ci->label.empty() ? "page" : std::string_view(cite.ci->label);
      return label == v;
    });
    each("position", [&](std::string_view v) {
      if (!cite.ci) return false;
      const std::string& p = cite.position;
      if (v == "first") return p == "first";
      if (v == "subsequent") return p != "first";
      if (v == "ibid") return p == "ibid" || p == "ibid-with-locator";
      if (v == "ibid-with-locator") return p == "ibid-with-locator";
      if (v == "near-note") return p != "first" && cite.near_note;
      return false;
    });
    each("disambiguate", [&](std::string_view v) { return (v == "true") == cite.disambiguate; });
    if (tests == 0) return true;
    if (match == "any") return held > 0;
    if (match == "none") return held == 0;
    return held == tests;
  }

  const XNode* chosen_branch(const XNode& choose) {
    for (const XNode& branch : choose.children)
      if (branch.name == "else" || test_condition(branch)) return &branch;
    return nullptr;
  }

  Out render_choose(const XNode& n) {
    const XNode* branch = chosen_branch(n);
    return branch ? render_children(*branch) : Out{};
  }

  // ---- Names -----------------------------------------------------------------------------------

  Out format_name(const Name& nm, const Inherit& o, const XNode* name_el, bool sort_order, int given_level = 0) {
    const XNode* family_part = nullptr;
    const XNode* given_part = nullptr;
    if (name_el)
      for (const XNode& c : name_el->children)
        if (c.name == "name-part") (c.get("name") == "family" ? family_part : given_part) = &c;
    if (!nm.literal.empty() && nm.family.empty()) {
      Out l = rich(nm.literal);
      return family_part ? decorate(std::move(l), *family_part) : l;
    }
    std::string given = nm.given;
    if (o.opts.count("initialize-with") && given_level < 2)
      given = initialize(given, o.get("initialize-with"), o.get("initialize", "true") != "false",
                         o.get("initialize-with-hyphen", "true") != "false");
    auto fam = [&](std::string s) {
      Out f = name_text(s);
      return family_part ? decorate(std::move(f), *family_part) : f;
    };
    auto giv = [&](std::string s) {
      Out g = name_text(s);
      return given_part ? decorate(std::move(g), *given_part) : g;
    };
    auto cat = [](std::initializer_list<std::string_view> parts, std::string_view sep = " ") {
      std::string s;
      for (std::string_view p : parts) {
        if (p.empty()) continue;
        if (!s.empty() && !s.ends_with('\'') && !s.ends_with("\u2019") && !s.ends_with('-')) s += sep;
        s += p;
      }
      return s;
    };
    if (nm.family.empty() && nm.non_dropping_particle.empty()) {
      // A person known by one name ("Prince") shows it in every form.
      std::string one = cat({nm.given.empty() ? given : nm.given, nm.suffix});
      return giv(one);
    }
    std::string_view form = name_el && !short_names ? name_el->get("form", o.get("name-form", "long")) : o.get("name-form", "long");
    if (given_level > 0 && form == "short") form = "long";
    if (form == "short") {
      // A sort key of a demoted particle puts the family name first, as the long form's does.
      if (sort_key && !nm.non_dropping_particle.empty() && o.get("demote-non-dropping-particle", "display-and-sort") != "never")
        return fam(cat({nm.family, nm.non_dropping_particle}, o.get("sort-separator", ", ")));
      return fam(cat({nm.non_dropping_particle, nm.family}));
    }
    bool cjk = false;
    for (unsigned char c : nm.family)
      if (c >= 0xE3) cjk = true;
    if (cjk || nm.static_ordering) {
      Out out;
      out.kids.push_back(fam(nm.family));
      out.kids.push_back(giv(cjk ? nm.given : given));  // CJK given names are never initialized
      if (!cjk) out.kids.insert(out.kids.begin() + 1, leaf(" "));
      return out;
    }
    // Each piece of a name takes the formatting of its part (particles that of the part they
    // stand with); the part's affixes go around all of its pieces.
    auto split_part = [](const XNode* part, bool affixes) {
      XNode x;
      if (!part) return x;
      x.name = part->name;
      for (const auto& [k, v] : part->attrs)
        if ((k == "prefix" || k == "suffix") == affixes) x.attrs.emplace_back(k, v);
      return x;
    };
    const XNode fam_fmt = split_part(family_part, false), fam_aff = split_part(family_part, true);
    const XNode giv_fmt = split_part(given_part, false), giv_aff = split_part(given_part, true);
    auto piece = [&](const XNode* fmt, const std::string& text) {
      Out l = name_text(text);
      return fmt && !fmt->attrs.empty() ? decorate(std::move(l), *fmt) : l;
    };
    // Pieces joined by spaces, except after a particle that ends in an apostrophe or hyphen.
    auto group = [&](const XNode& aff, std::vector<std::pair<const XNode*, std::string>> pieces) {
      Out g;
      std::string last;
      for (auto& [fmt, text] : pieces) {
        if (text.empty()) continue;
        if (!last.empty() && !last.ends_with('\'') && !last.ends_with("\u2019") && !last.ends_with('-')) g.kids.push_back(leaf(" "));
        last = text;
        g.kids.push_back(piece(fmt, text));
      }
      if (g.kids.empty()) return g;
      return aff.attrs.empty() ? g : decorate(std::move(g), aff);
    };
    Out out;
    if (sort_order) {
      std::string_view sep = o.get("sort-separator", ", ");
      std::string_view demote = o.get("demote-non-dropping-particle", "display-and-sort");
      bool demoted = sort_key ? demote != "never" : demote == "display-and-sort";
      out.kids.push_back(group(fam_aff, {{&fam_fmt, demoted ? std::string() : nm.non_dropping_particle}, {&fam_fmt, nm.family}}));
      Out g = group(giv_aff, {{&giv_fmt, given}, {&giv_fmt, nm.dropping_particle},
                              {&giv_fmt, demoted ? nm.non_dropping_particle : std::string()}});
      if (!empty(g)) {
        out.kids.push_back(leaf(std::string(sep)));
        out.kids.push_back(std::move(g));
      }
      if (!nm.suffix.empty()) out.kids.push_back(leaf(std::string(sep) + nm.suffix));
    } else {
      Out g = group(giv_aff, {{&giv_fmt, given}});
      if (!empty(g)) {
        out.kids.push_back(std::move(g));
        out.kids.push_back(leaf(" "));
      }
      Out f = group(fam_aff, {{&giv_fmt, nm.dropping_particle}, {&fam_fmt, nm.non_dropping_particle}, {&fam_fmt, nm.family}});
      if (!nm.suffix.empty()) {
        // The suffix stands inside the family part's affixes.
        Out& inner = fam_aff.get("prefix").empty() && fam_aff.get("suffix").empty() ? f : f.kids[fam_aff.get("prefix").empty() ? 0 : 1];
        if (nm.comma_suffix) inner.kids.push_back(leaf(","));
        inner.kids.push_back(leaf(" "));
        inner.kids.push_back(leaf(nm.suffix));
      }
      out.kids.push_back(std::move(f));
    }
    return out;
  }

  // Under the partial and per-name rules, the first names of the list that repeat the previous
  // entry's each give way to the substitute.
  void repeated_names_from(const std::vector<Name>& list) {
    if (repeated->rule == "complete-all") return;
    const std::vector<Name>& before = repeated->previous_list;
    std::size_t same = 0;
    while (same < list.size() && same < before.size() && name_key(list[same]) == name_key(before[same])) ++same;
    if (repeated->rule == "complete-each") same = same == list.size() && list.size() == before.size() ? same : 0;
    else if (repeated->rule == "partial-first") same = std::min<std::size_t>(same, 1);
    if (same) name_substitute = repeated->substitute, name_substitute_count = same;
  }

  Out render_name_list(const std::vector<Name>& names, const Inherit& o, const XNode* name_el,
                       const XNode* et_al_el, bool count_only, std::size_t* count) {
    std::size_t n = names.size();
    long min = to_long(o.get("et-al-min", "0"));
    long first = to_long(o.get("et-al-use-first", "0"));
    if (cite.ci && cite.position != "first" && cite.position.size()) {
      if (o.opts.count("et-al-subsequent-min")) min = to_long(o.get("et-al-subsequent-min"));
      if (o.opts.count("et-al-subsequent-use-first")) first = to_long(o.get("et-al-subsequent-use-first"));
    }
    if (cite.add_names && !sort_key) first += cite.add_names;
    bool etal = min > 0 && first > 0 && static_cast<long>(n) >= min && first < static_cast<long>(n);
    std::size_t shown = etal ? static_cast<std::size_t>(first) : n;
    bool use_last = etal && o.get("et-al-use-last") == "true" && shown + 1 < n;
    if (count) *count = shown;
    if (count_only) return {};
    std::string_view delimiter = o.get("name-delimiter", o.get("delimiter", ", "));
    std::string_view sort_mode = o.get("name-as-sort-order");
    std::string and_text;
    if (o.get("and") == "text") and_text = loc.text("and");
    else if (o.get("and") == "symbol") and_text = "&";
    std::vector<Out> parts;
    auto level = [&](const Name& nm) {
      if (!cite.given_levels || sort_key) return 0;
      auto it = cite.given_levels->find(name_key(nm));
      return it == cite.given_levels->end() ? 0 : it->second;
    };
    for (std::size_t i = 0; i < shown; ++i) {
      if (substituting && i < name_substitute_count) parts.push_back(leaf(*name_substitute));
      else parts.push_back(format_name(names[i], o, name_el, sort_mode == "all" || (sort_mode == "first" && i == 0), level(names[i])));
    }
    auto inverted = [&](std::size_t i) { return sort_mode == "all" || (sort_mode == "first" && i == 0); };
    auto precedes = [&](std::string_view rule, std::size_t count_before) {
      if (rule == "always") return true;
      if (rule == "never") return false;
      if (rule == "after-inverted-name") return inverted(count_before - 1);
      return count_before > 1;  // contextual
    };
    Out out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0 && sort_key) {
        // Sort keys compare name by name: "Doe and Roe" comes before "Doe, Poe, and Roe".
        out.kids.push_back(leaf(std::string(kNameSortSeparator)));
      } else if (i > 0) {
        bool last = i + 1 == parts.size() && !etal;
        if (last && !and_text.empty()) {
          if (precedes(o.get("delimiter-precedes-last", "contextual"), i)) out.kids.push_back(leaf(std::string(delimiter), Piece::Delimiter));
          else if (!unspaced_edge(and_text, true)) out.kids.push_back(leaf(" "));
          out.kids.push_back(leaf(unspaced_edge(and_text, false) ? and_text : and_text + " "));
        } else {
          out.kids.push_back(leaf(std::string(delimiter), Piece::Delimiter));
        }
      }
      out.kids.push_back(std::move(parts[i]));
    }
    if (use_last) {
      out.kids.push_back(leaf(std::string(delimiter) + "\u2026 "));
      out.kids.push_back(format_name(names.back(), o, name_el, sort_mode == "all", level(names.back())));
    } else if (etal && !sort_key) {
      std::string term = et_al_el ? std::string(et_al_el->get("term", "et-al")) : std::string("et-al");
      Out t = leaf(loc.text(term));
      if (!empty(t)) {
        if (precedes(o.get("delimiter-precedes-et-al", "contextual"), shown)) out.kids.push_back(leaf(std::string(delimiter), Piece::Delimiter));
        else if (!unspaced_edge(plain(t), true)) out.kids.push_back(leaf(" "));
        out.kids.push_back(et_al_el ? decorate(std::move(t), *et_al_el) : std::move(t));
      }
    }
    return out;
  }

  Out render_names(const XNode& n, const XNode* outer = nullptr) {
    const XNode* name_el = n.child("name");
    const XNode* et_al_el = n.child("et-al");
    const XNode* label_el = n.child("label");
    const XNode* substitute = n.child("substitute");
    if (outer) {  // a names element inside substitute takes what it lacks from the outer one
      if (!name_el) name_el = outer->child("name");
      if (!et_al_el) et_al_el = outer->child("et-al");
      if (!label_el) label_el = outer->child("label");
    }
    Inherit o = base;
    if (name_el) {
      for (const auto& [k, v] : name_el->attrs) {
        if (k == "delimiter") o.opts["name-delimiter"] = v;
        else if (k == "form") o.opts["name-form"] = v;
        else o.opts[k] = v;
      }
    }
    if (sort_key) {  // a sort key's name counts win over the style's, and it holds no label
      label_el = nullptr;
      o.opts["name-as-sort-order"] = "all";
      if (auto v = sort_key->attr("names-min")) o.opts["et-al-min"] = *v;
      if (auto v = sort_key->attr("names-use-first")) o.opts["et-al-use-first"] = *v;
      if (auto v = sort_key->attr("names-use-last")) o.opts["et-al-use-last"] = *v;
    }
    if (short_names) {
      o.opts["name-form"] = "short";
      o.opts.erase("name-as-sort-order");
      label_el = nullptr;
    }
    bool count_only = name_el && name_el->get("form") == "count";
    std::string_view vars = n.get("variable");
    std::vector<Out> parts;
    std::size_t total = 0;
    bool any = false;
    bool outermost = substitute_depth == 0;
    bool suppress = outermost && author_suppressed && !first_names_done;
    // The first names element to show something stands for the work's authors: its output is
    // kept for the forms and then shown or suppressed, and in the bibliography it gives way to
    // the substitute when it repeats the previous entry's.
    auto first_done = [&](Out result) {
      if (!outermost || first_names_done) return result;
      first_names_done = true;
      if (repeated) {
        repeated->text = plain(result);
        if (first_list) repeated->list = *first_list;
        // Names repeat when they name the same persons, however they are shown ("Doe" and
        // "Doe, trans."), or read the same; what stands in for names (a title) repeats when it
        // reads the same, and is replaced whole under any rule.
        const bool by_names = !repeated->list.empty() && !repeated->previous_list.empty() &&
                              same_names(repeated->list, repeated->previous_list);
        const bool same = by_names || (!repeated->text.empty() && repeated->text == repeated->previous_text);
        bool whole = repeated->rule == "complete-all" || repeated->list.empty();
        if (whole && same)
          return repeated->substitute->empty() ? Out{} : decorate(leaf(*repeated->substitute), n);
      }
      if (author_capture) *author_capture = result;
      if (suppress) return Out{};
      return result;
    };
    std::string_view s = vars;
    std::vector<std::string> used;
    std::vector<std::string> var_list;
    while (!s.empty()) {
      std::size_t sp = s.find(' ');
      std::string var(s.substr(0, sp));
      s = sp == std::string_view::npos ? std::string_view() : s.substr(sp + 1);
      if (!var.empty()) var_list.push_back(std::move(var));
    }
    // An editor who is also the translator shows once, under the combined term.
    auto ed = cite.item->names.find("editor");
    auto tr = cite.item->names.find("translator");
    bool combined = ed != cite.item->names.end() && tr != cite.item->names.end() && !ed->second.empty() &&
                    same_names(ed->second, tr->second) && !suppressed.count("editor") && !suppressed.count("translator") &&
                    std::count(var_list.begin(), var_list.end(), "editor") && std::count(var_list.begin(), var_list.end(), "translator");
    if (combined) {
      std::erase(var_list, std::string("translator"));
      std::replace(var_list.begin(), var_list.end(), std::string("editor"), std::string("editortranslator"));
    }
    for (const std::string& var : var_list) {
      if (suppressed.count(var)) continue;
      auto it = cite.item->names.find(var == "editortranslator" && combined ? std::string_view("editor") : std::string_view(var));
      if (it == cite.item->names.end() || it->second.empty()) continue;
      any = true;
      used.push_back(var);
      // What a substitute shows is used up at once: the same names later in it stay away.
      if (substitute_depth > 0) suppressed.insert(var == "editortranslator" ? std::string("editor") : var);
      std::size_t cnt = 0;
      if (!first_names_done && !first_list) {
        first_list = &it->second;
        if (repeated) repeated_names_from(*first_list);
      }
      substituting = name_substitute && !first_names_done && parts.empty();
      Out list = render_name_list(it->second, o, name_el, et_al_el, count_only, &cnt);
      substituting = false;
      total += cnt;
      if (count_only) continue;
      if (name_el) list = decorate(std::move(list), *name_el);
      if (label_el) {
        std::string_view rule = label_el->get("plural", "contextual");
        bool many = rule == "always" || (rule == "contextual" && it->second.size() > 1);
        Out label = decorate(leaf(loc.text(var, label_el->get("form", "long"), many)), *label_el);
        bool before = false;
        for (const XNode& c : n.children) {
          if (&c == label_el) { before = true; break; }
          if (c.name == "name") break;
        }
        Out both;
        if (before) both.kids.push_back(std::move(label)), both.kids.push_back(std::move(list));
        else both.kids.push_back(std::move(list)), both.kids.push_back(std::move(label));
        list = std::move(both);
      }
      parts.push_back(std::move(list));
    }
    if (any) {
      note_call(true);
      if (count_only) return first_done(decorate(leaf(std::to_string(total)), n));
      return first_done(decorate(join(std::move(parts), n.get("delimiter", base.get("names-delimiter"))), n));
    }
    if (substitute) {
      for (const XNode& c : substitute->children) {
        Calls saved = calls;
        calls = {};
        ++substitute_depth;
        std::vector<std::string> shown;
        std::vector<std::string>* outer_shown = std::exchange(substitute_shown, &shown);
        Out o2 = c.name == "names" ? render_names(c, &n) : render(c);
        substitute_shown = outer_shown;
        --substitute_depth;
        Calls mine = calls;
        calls = saved;
        // A term stands in by itself, even one the locale leaves empty: the substitution ends there.
        if (empty(o2) && c.name == "text" && c.attr("term")) {
          note_call(true);
          return {};
        }
        if (!empty(o2)) {
          note_call(true);
          // The variables the substitute showed are now used up for this cite; those it only
          // tested, or that stand in branches not taken, stay available.
          for (std::string& var : shown) {
            if (outer_shown) outer_shown->push_back(var);
            suppressed.insert(std::move(var));
          }
          return first_done(decorate(std::move(o2), n));
        }
        calls.called |= mine.called;
      }
    }
    note_call(false);
    return {};
  }

  // ---- Dates -----------------------------------------------------------------------------------

  std::string date_part(const XNode& p, const DateParts& d, int season) {
    std::string_view name = p.get("name");
    std::string_view form = p.get("form");
    if (name == "year") {
      if (!d.year) return {};
      long long y = d.year;
      std::string s = std::to_string(y < 0 ? -y : y);
      if (form == "short") s = s.size() > 2 ? s.substr(s.size() - 2) : s;
      if (y < 0) s += loc.text("bc");
      else if (y < 1000) s += loc.text("ad");
      if (cite.implicit_year_suffix && !year_suffix_done && !sort_key) {
        s += cite.year_suffix;
        year_suffix_done = true;
      }
      return s;
    }
    if (name == "month") {
      // Months 13 to 24 name the seasons (spring to winter, twice over); others are no month.
      int m = d.month >= 13 && d.month <= 24 ? 12 + (d.month - 13) % 4 + 1 : d.month > 24 || d.month < 0 ? 0 : d.month;
      if (!m && season) m = 12 + season;
      if (!m) return {};
      char buf[32];
      if (m > 12) {
        std::snprintf(buf, sizeof buf, "season-%02d", m - 12);
        return loc.text(buf);
      }
      if (form == "numeric") return std::to_string(m);
      if (form == "numeric-leading-zeros") {
        std::snprintf(buf, sizeof buf, "%02d", m);
        return buf;
      }
      std::snprintf(buf, sizeof buf, "month-%02d", m);
      return loc.text(buf, form == "short" ? "short" : "long");
    }
    if (name == "day") {
      if (!d.day || !d.month) return {};
      if (form == "numeric-leading-zeros") {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d", d.day);
        return buf;
      }
      if (form == "ordinal") {
        if (loc.limit_day_ordinals() && d.day != 1) return std::to_string(d.day);
        char buf[32];
        std::snprintf(buf, sizeof buf, "month-%02d", d.month);
        const Term* mt = loc.find(buf, "long");
        return ordinal(loc, d.day, mt ? mt->gender : "");
      }
      return std::to_string(d.day);
    }
    return {};
  }

  Out render_date_parts(const std::vector<XNode>& parts, const Date& date, std::string_view delimiter) {
    auto rank = [](std::string_view name) { return name == "year" ? 3 : name == "month" ? 2 : 1; };
    auto one = [&](const XNode& p, const DateParts& d) {
      std::string s = date_part(p, d, date.season);
      if (s.empty()) return Out{};
      return decorate(leaf(s), p);
    };
    if (date.parts.size() < 2 || (date.parts[1].year == 0 && date.parts[1].month == 0)) {
      std::vector<Out> outs;
      for (const XNode& p : parts) {
        Out o = one(p, date.parts.empty() ? DateParts{} : date.parts[0]);
        if (!empty(o)) outs.push_back(std::move(o));
      }
      Out joined = join(std::move(outs), delimiter);
      // An end of zero leaves the range open: "1987–".
      if (date.parts.size() == 2 && !date.parts[1].year && !date.parts[1].month && !date.parts[1].day && !empty(joined)) {
        std::string range = "\u2013";
        for (const XNode& p : parts)
          if (p.get("name") == "year" && p.attr("range-delimiter")) range = *p.attr("range-delimiter");
        Out open;
        open.kids.push_back(std::move(joined));
        open.kids.push_back(leaf(range));
        return open;
      }
      return joined;
    }
    const DateParts& a = date.parts[0];
    const DateParts& b = date.parts[1];
    // The largest unit shown in which the two ends differ decides what the range spans.
    int differ = 0;
    for (const XNode& p : parts) {
      int r = rank(p.get("name"));
      bool d = r == 3 ? a.year != b.year : r == 2 ? a.month != b.month : a.day != b.day;
      if (d) differ = std::max(differ, r);
    }
    if (!differ) return render_date_parts(parts, Date{{a}, date.season, date.circa, {}}, delimiter);
    std::size_t lo = parts.size(), hi = 0;
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (rank(parts[i].get("name")) <= differ) lo = std::min(lo, i), hi = i;
    std::vector<Out> outs;
    auto push = [&](Out o) {
      if (!empty(o)) outs.push_back(std::move(o));
    };
    for (std::size_t i = 0; i < lo && i < parts.size(); ++i) push(one(parts[i], a));
    if (lo < parts.size()) {
      std::string range = "\u2013";
      for (const XNode& p : parts)
        if (rank(p.get("name")) == differ && p.attr("range-delimiter")) range = *p.attr("range-delimiter");
      std::vector<Out> first_run, second_run;
      std::size_t last = hi;  // the last part that shows something: its suffix gives way to the range
      bool suffix_state = year_suffix_done;
      while (last > lo && date_part(parts[last], a, date.season).empty()) --last;
      year_suffix_done = suffix_state;
      for (std::size_t i = lo; i <= hi; ++i) {
        XNode p = parts[i];
        if (i == last) std::erase_if(p.attrs, [](auto& kv) { return kv.first == "suffix"; });
        Out o = one(p, a);
        if (!empty(o)) first_run.push_back(std::move(o));
      }
      // Where the start's suffix gave way, so does the prefix of the first part of the end that
      // shows something: affixes that enclose a part stand once around the whole range
      // ("(1984–1986)"), while a prefix alone still marks each end ("'99–'02").
      const bool enclosed = !parts[last].get("suffix").empty();
      std::size_t first_shown = enclosed ? lo : hi + 1;
      suffix_state = year_suffix_done;
      while (first_shown < hi && date_part(parts[first_shown], b, date.season).empty()) ++first_shown;
      year_suffix_done = suffix_state;
      for (std::size_t i = lo; i <= hi; ++i) {
        XNode p = parts[i];
        if (i == first_shown) std::erase_if(p.attrs, [](auto& kv) { return kv.first == "prefix"; });
        Out o = one(p, b);
        if (!empty(o)) second_run.push_back(std::move(o));
      }
      Out r;
      r.kids.push_back(join(std::move(first_run), delimiter));
      r.kids.push_back(leaf(range));
      r.kids.push_back(join(std::move(second_run), delimiter));
      outs.push_back(std::move(r));
    }
    for (std::size_t i = hi + 1; i < parts.size(); ++i) push(one(parts[i], a));
    return join(std::move(outs), delimiter);
  }

  Out render_date(const XNode& n) {
    std::string_view var = n.get("variable");
    auto it = cite.item->dates.find(var);
    if (it == cite.item->dates.end() || suppressed.count(var)) {
      note_call(false);
      return {};
    }
    const Date& date = it->second;
    note_var(var, true);
    if (sort_key) {
      // A sort key holds only the parts the date element shows.
      bool month = false, day = false;
      if (n.attr("form")) {
        std::string_view which = n.get("date-parts", "year-month-day");
        month = which != "year", day = which == "year-month-day";
      } else {
        for (const XNode& p : n.children)
          if (p.name == "date-part") month |= p.get("name") == "month", day |= p.get("name") == "day";
      }
      Date limited = date;
      for (DateParts& p : limited.parts) {
        if (!month) p.month = 0;
        if (!day) p.day = 0;
      }
      return leaf(date_key(limited));
    }
    if (date.parts.empty() || date.parts[0].year == 0) {
      if (date.literal.empty()) return {};
      return decorate(leaf(date.literal), n);
    }
    std::vector<XNode> parts;
    std::string_view delimiter = n.get("delimiter");
    const XNode* decorated = &n;
    XNode merged;
    if (auto form = n.attr("form")) {
      const XNode* ldate = loc.date(*form);
      if (!ldate) return {};
      std::string_view which = n.get("date-parts", "year-month-day");
      for (const XNode& p : ldate->children) {
        if (p.name != "date-part") continue;
        std::string_view pn = p.get("name");
        if (pn == "day" && which != "year-month-day") continue;
        if (pn == "month" && which == "year") continue;
        XNode q = p;
        for (const XNode& s : n.children) {
          if (s.name != "date-part" || s.get("name") != pn) continue;
          for (const auto& [k, v] : s.attrs) {
            if (k == "prefix" || k == "suffix") continue;
            std::erase_if(q.attrs, [&](auto& kv) { return kv.first == k; });
            q.attrs.emplace_back(k, v);
          }
        }
        parts.push_back(std::move(q));
      }
      delimiter = ldate->get("delimiter");
      // The locale's own date affixes and text-case apply inside the style's.
      Out inner = render_date_parts(parts, date, delimiter);
      inner = decorate(std::move(inner), *ldate);
      return captured_date(var, decorate(std::move(inner), *decorated));
    }
    for (const XNode& p : n.children)
      if (p.name == "date-part") parts.push_back(p);
    return captured_date(var, decorate(render_date_parts(parts, date, delimiter), n));
  }

  Out captured_date(std::string_view var, Out o) {
    if (date_capture && !date_captured && var == "issued" && !empty(o)) {
      *date_capture = o;
      date_captured = true;
    }
    return o;
  }

  // ---- Numbers and labels ------------------------------------------------------------------------

  Out render_number(const XNode& n) {
    std::string var(n.get("variable"));
    std::string v = value(var);
    note_var(var, !v.empty());
    if (v.empty()) return {};
    if (!is_numeric(v)) return decorate(rich(v), n);
    if (sort_key) return leaf(number_key(v));
    std::string_view form = n.get("form", "numeric");
    const Term* t = loc.find(var, "long");
    std::string gender = t ? t->gender : "";
    const std::string_view dash = var == "page" || var == "locator" ? "\u2013" : "-";
    std::string out;
    std::size_t i = 0;
    while (i < v.size()) {
      if (std::isdigit(static_cast<unsigned char>(v[i]))) {
        std::size_t j = i;
        while (j < v.size() && std::isdigit(static_cast<unsigned char>(v[j]))) ++j;
        long num = to_long(std::string_view(v).substr(i, j - i));
        bool plain_num = j - i <= 9 && (j == v.size() || !std::isalpha(static_cast<unsigned char>(v[j]))) &&
                         (i == 0 || !std::isalpha(static_cast<unsigned char>(v[i - 1])));
        if (!plain_num || form == "numeric") out += v.substr(i, j - i);
        else if (form == "ordinal") out += ordinal(loc, num, gender);
        else if (form == "long-ordinal") out += long_ordinal(loc, num, gender);
        else if (form == "roman") out += roman(num);
        else out += v.substr(i, j - i);
        i = j;
      } else if (v[i] == '-') {
        // Numbers joined by a hyphen lose the spaces between them; only page ranges and
        // locators take the en dash.
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += dash;
        ++i;
        while (i < v.size() && v[i] == ' ') ++i;
      } else if (v[i] == ',' || v[i] == '&') {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += v[i] == ',' ? ", " : " & ";
        ++i;
        while (i < v.size() && v[i] == ' ') ++i;
      } else {
        out += v[i++];
      }
    }
    return decorate(leaf(out), n);
  }

  Out render_label(const XNode& n, std::string_view var) {
    std::string term(var);
    std::string v;
    if (var == "locator") {
      if (!cite.ci || !cite.ci->locator) return {};
      term = cite.ci->label.empty() ? "page" : cite.ci->label;
      v = *cite.ci->locator;
    } else {
      v = value(var);
      if (v.empty()) return {};
    }
    std::string_view plural_rule = n.get("plural", "contextual");
    bool plural = plural_rule == "always";
    if (plural_rule == "contextual") {
      if (var == "number-of-pages" || var == "number-of-volumes") plural = to_long(v) > 1;
      else plural = is_plural_value(v, loc.text("and"));
    }
    std::string s = loc.text(term, n.get("form", "long"), plural);
    return decorate(leaf(s), n);
  }
};

// ---- Output conversion -------------------------------------------------------------------------

void escape_into(std::string& out, std::string_view s) {
  for (char c : s) {
    if (c == '&') out += "&#38;";
    else if (c == '<') out += "&#60;";
    else if (c == '>') out += "&#62;";
    else out += c;
  }
}

void html_into(std::string& out, const Out& o, Formatting ctx, const std::vector<std::string>* locators) {
  if (o.transparent) {
    if (locators && *o.transparent < locators->size()) escape_into(out, (*locators)[*o.transparent]);
    return;
  }
  std::string open, close;
  // Display parts are laid out on lines of their own, as the shared fixture output has them.
  switch (o.display) {
    case Display::None: break;
    case Display::Block: open = "\n\n    <div class=\"csl-block\">", close = "</div>\n"; break;
    case Display::LeftMargin: open = "\n    <div class=\"csl-left-margin\">", close = "</div>"; break;
    case Display::RightInline: open = "<div class=\"csl-right-inline\">", close = "</div>\n  "; break;
    case Display::Indent: open = "<div class=\"csl-indent\">", close = "</div>\n  "; break;
  }
  // Each formatting wraps the ones before it: font style innermost, vertical alignment outermost.
  std::string fmt_open, fmt_close;
  auto tag = [&](const char* o1, const char* c1) {
    fmt_open = o1 + fmt_open;
    fmt_close += c1;
  };
  if (o.font_style) {
    FontStyle want = *o.font_style;
    if (o.flip && ctx.font_style == FontStyle::Italic && want == FontStyle::Italic) want = FontStyle::Normal;
    if (want != ctx.font_style) {
      if (want == FontStyle::Italic) tag("<i>", "</i>");
      else tag("<span style=\"font-style:normal;\">", "</span>");
      ctx.font_style = want;
    }
  }
  if (o.font_variant) {
    FontVariant want = *o.font_variant;
    if (o.flip && ctx.font_variant == FontVariant::SmallCaps) want = FontVariant::Normal;
    if (want != ctx.font_variant) {
      if (want == FontVariant::SmallCaps) tag("<span style=\"font-variant:small-caps;\">", "</span>");
      else tag("<span style=\"font-variant:normal;\">", "</span>");
      ctx.font_variant = want;
    }
  }
  if (o.font_weight) {
    FontWeight want = *o.font_weight;
    if (o.flip && ctx.font_weight == FontWeight::Bold && want == FontWeight::Bold) want = FontWeight::Normal;
    if (want != ctx.font_weight) {
      if (want == FontWeight::Bold) tag("<b>", "</b>");
      else if (want == FontWeight::Light) tag("<span style=\"font-weight:lighter;\">", "</span>");
      else tag("<span style=\"font-weight:normal;\">", "</span>");
      ctx.font_weight = want;
    }
  }
  if (o.text_decoration && *o.text_decoration != ctx.text_decoration) {
    if (*o.text_decoration == TextDecoration::Underline) tag("<span style=\"text-decoration:underline;\">", "</span>");
    else tag("<span style=\"text-decoration:none;\">", "</span>");
    ctx.text_decoration = *o.text_decoration;
  }
  if (o.vertical_align && *o.vertical_align != ctx.vertical_align) {
    if (*o.vertical_align == VerticalAlign::Superscript) tag("<sup>", "</sup>");
    else if (*o.vertical_align == VerticalAlign::Subscript) tag("<sub>", "</sub>");
    else tag("<span style=\"baseline\">", "</span>");
    ctx.vertical_align = *o.vertical_align;
  }
  out += open + fmt_open;
  if (o.kids.empty()) escape_into(out, o.text);
  for (const Out& k : o.kids) html_into(out, k, ctx, locators);
  out += fmt_close + close;
}

void children_into(std::vector<Child>& out, const Out& o, Formatting ctx) {
  if (o.transparent) {
    out.push_back(Child{Transparent{*o.transparent, ctx}});
    return;
  }
  if (o.font_style) ctx.font_style = o.flip && ctx.font_style == FontStyle::Italic ? FontStyle::Normal : *o.font_style;
  if (o.font_variant) ctx.font_variant = o.flip && ctx.font_variant == FontVariant::SmallCaps ? FontVariant::Normal : *o.font_variant;
  if (o.font_weight) ctx.font_weight = o.flip && ctx.font_weight == FontWeight::Bold ? FontWeight::Normal : *o.font_weight;
  if (o.text_decoration) ctx.text_decoration = *o.text_decoration;
  if (o.vertical_align) ctx.vertical_align = *o.vertical_align;
  if (!o.link.empty()) {
    Link link;
    link.text.text = plain(o);
    link.text.formatting = ctx;
    link.url = o.link;
    out.emplace_back().value.emplace<Link>(std::move(link));
    return;
  }
  std::vector<Child>* target = &out;
  Elem elem;
  bool is_elem = o.display != Display::None || o.entry;
  if (is_elem) {
    elem.display = o.display;
    elem.entry = o.entry;
    target = &elem.children;
  }
  if (o.kids.empty()) {
    if (!o.text.empty()) {
      // Adjacent runs of the same formatting merge into one.
      if (!target->empty()) {
        if (auto* t = std::get_if<Text>(&target->back().value); t && t->formatting == ctx) {
          t->text += o.text;
          goto done;
        }
      }
      target->push_back(Child{Text{o.text, ctx}});
    }
  } else {
    for (const Out& k : o.kids) children_into(*target, k, ctx);
  }
done:
  if (is_elem) out.push_back(Child{std::move(elem)});
}

// Modifier letters that are superscripts without a decomposition of their own, with their bases.
constexpr std::pair<UChar32, UChar32> kBareSuperscripts[] = {{0x02C0, 0x0294}, {0x02C1, 0x0295}, {0x06E5, 0x0648}, {0x06E6, 0x064A}};

bool is_superscript(UChar32 c) {
  if (c < 0xAA) return false;
  for (const auto& [sup, base] : kBareSuperscripts)
    if (c == sup) return true;
  return u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE) == U_DT_SUPER;
}

// The base of a superscript character ("ª" → "a", "²" → "2"), or nothing for other characters.
std::optional<icu::UnicodeString> superscript_base(UChar32 c) {
  for (const auto& [sup, base] : kBareSuperscripts)
    if (c == sup) return icu::UnicodeString(base);
  if (!is_superscript(c)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString d = nfkd->normalize(icu::UnicodeString(c), status);
  if (U_FAILURE(status) || d.isEmpty()) return std::nullopt;
  return d;
}

// Superscript characters become their base letters set as superscript, one by one.
void superscript_chars(Out& o) {
  if (o.transparent || !o.link.empty()) return;
  if (!o.kids.empty()) {
    for (Out& k : o.kids) superscript_chars(k);
    return;
  }
  if (std::none_of(o.text.begin(), o.text.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0xC2; })) return;
  // Most texts with other letters hold no superscript ones: they are looked at in place first.
  bool found = false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(o.text.data());
  for (int32_t i = 0, n = static_cast<int32_t>(o.text.size()); i < n && !found;) {
    UChar32 c;
    U8_NEXT(bytes, i, n, c);
    found = is_superscript(c);
  }
  if (!found) return;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(o.text);
  std::vector<Out> parts;
  icu::UnicodeString run;
  bool any = false;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    UChar32 c = u.char32At(i);
    auto base = superscript_base(c);
    if (!base) {
      run.append(c);
      continue;
    }
    any = true;
    if (!run.isEmpty()) parts.push_back(leaf(to_utf8(run))), run.remove();
    Out sup = leaf(to_utf8(*base));
    sup.vertical_align = VerticalAlign::Superscript;
    parts.push_back(std::move(sup));
  }
  if (!any) return;
  if (!run.isEmpty()) parts.push_back(leaf(to_utf8(run)));
  for (Out& part : parts) part.nocase = o.nocase;
  o.text.clear();
  o.kids = std::move(parts);
}

// Puts the locale's quotation marks around quoted parts: outer ones, inner ones inside those,
// outer ones again inside those.
void resolve_quotes(Out& o, const Locales& loc, int depth = 0) {
  if (o.quoted) {
    o.quoted = false;
    bool inner = depth % 2 == 1;
    Out body;
    body.kids = std::move(o.kids);
    if (body.kids.empty()) body.text = std::move(o.text);
    o.kids.clear();
    o.text.clear();
    resolve_quotes(body, loc, depth + 1);
    o.kids.push_back(leaf(loc.text(inner ? "open-inner-quote" : "open-quote")));
    o.kids.push_back(std::move(body));
    Out close = leaf(loc.text(inner ? "close-inner-quote" : "close-quote"));
    close.close_quote = true;
    o.kids.push_back(std::move(close));
    return;
  }
  for (Out& k : o.kids) resolve_quotes(k, loc, depth);
}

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

// A separator (a delimiter or affix that opens with a mark and a space) after a suffix that ends
// in a space: the suffix's spaces give way where the separator's mark would otherwise repeat the
// mark before them (". " and ". " give ". "), and where it is a comma or period that belongs
// after the word itself ("editor " and ", " give "editor, "). Returns whether the spaces went,
// so that the marks now meet as touching pieces do. Text typed as a cite's affix is left as is,
// and so is a delimiter followed by a prefix: both are written for the place they stand in.
template <typename Before>
bool separator_after_space(std::vector<Out*>& leaves, const std::vector<char>& typed, std::ptrdiff_t pi,
                           std::size_t i, const Before& before) {
  const Out& next = *leaves[i];
  if (next.piece == Piece::Text || leaves[pi]->piece != Piece::Suffix || typed[i]) return false;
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
  if (!(is_mark(last) && punctuation_meet(last, c) == Meet::KeepFirst) && c != ',' && c != '.') return false;
  word.erase(end + 1);
  for (std::size_t k = static_cast<std::size_t>(wi) + 1; k < i; ++k) leaves[k]->text.clear();
  return true;
}

// Punctuation where two pieces meet: marks merge (a doubled mark is dropped, "!" takes the place
// of ":"), and with the locale's option the periods, commas, exclamation and question marks at
// the end of a quotation stand inside its closing quote, colons and semicolons outside. Text
// typed as a cite's prefix or suffix keeps its own punctuation.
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
      // Through nested quotations to the quoted text itself: "‘The One.’”".
      std::ptrdiff_t qi = before(static_cast<std::size_t>(pi));
      while (qi >= 0 && leaves[qi]->close_quote) qi = before(static_cast<std::size_t>(qi));
      if (qi < 0) continue;
      Out* inside = leaves[qi];
      char p = is_mark(inside->text.back()) ? inside->text.back() : 0;
      std::string marks;
      if (!p) marks = std::string(1, c);
      else if (Meet m = punctuation_meet(p, c); m == Meet::KeepFirst) marks = std::string(1, p);
      else if (m == Meet::KeepBoth) marks = std::string{p, c};
      else marks = std::string(1, c);
      if (p) inside->text.pop_back();
      next.text.erase(0, 1);
      std::size_t in = 0;
      while (in < marks.size() && std::strchr(".,!?", marks[in])) ++in;
      inside->text += marks.substr(0, in);
      next.text.insert(0, marks.substr(in));
      continue;
    }
    if (typed[pi] && typed[i]) continue;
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

// ---- Driver ------------------------------------------------------------------------------------

Inherit base_options(const Style& style, const XNode* section) {
  Inherit in;
  for (const auto& [k, v] : style.root.attrs)
    if (kNameOptions.count(k)) in.opts[k] = v;
  if (section)
    for (const auto& [k, v] : section->attrs)
      if (kNameOptions.count(k)) in.opts[k] = v;
  return in;
}

// The first names element of a layout, found through macros. A macro is looked into once: one
// called many times holds no names the first look missed.
const XNode* first_names(const XNode& n, std::set<const XNode*>& seen) {
  if (!spend_step()) return nullptr;
  if (n.name == "names") return &n;
  if (n.macro && seen.insert(n.macro).second)
    if (const XNode* f = first_names(*n.macro, seen)) return f;
  for (const XNode& c : n.children)
    if (const XNode* f = first_names(c, seen)) return f;
  return nullptr;
}
const XNode* first_names(const XNode& n) {
  std::set<const XNode*> seen;
  return first_names(n, seen);
}

bool english_item(const Item& item, const Locales& loc) {
  auto it = item.variables.find("language");
  std::string lang = it != item.variables.end() ? it->second : "";
  // Unmarked items are in the language of the locale (its first labelled part).
  for (const Locale* l : loc.chain)
    if (lang.empty() && !l->lang.empty()) lang = l->lang;
  lang = lower(lang);  // "en-GB", "EN", "English"
  return lang.empty() || lang.starts_with("en");
}

// What a layout pass keeps beside its output for the citation forms.
struct Capture {
  Out author;
  Out date;
  bool short_names = false;
};

Out render_layout(const Style& style, const XNode* section, const Locales& loc, const Cite& cite,
                  bool suppress_author, Capture* capture = nullptr) {
  Renderer r{style, loc, cite, base_options(style, section)};
  r.author_suppressed = suppress_author;
  if (cite.telling_apart) r.suppressed.insert("accessed");
  if (capture) {
    r.author_capture = &capture->author;
    r.date_capture = &capture->date;
    r.short_names = capture->short_names;
  }
  r.english = english_item(*cite.item, loc);
  const XNode* layout = section->child("layout");
  return r.render_children(*layout);
}

// The sort keys of one cite under a `sort` element, as collation keys (empty: the value is
// missing and sorts last).
struct SortKeys {
  std::vector<std::string> keys;
};

class Sorter {
 public:
  Sorter(const Style& style, const XNode* section, const Locales& loc) : style_(style), section_(section), loc_(loc) {
    sort_ = section ? section->child("sort") : nullptr;
    if (!sort_) return;
    std::string lang = loc.chain.empty() || loc.chain.front()->lang.empty() ? "en" : loc.chain.front()->lang;
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale(lang.c_str()), status));
    if (U_FAILURE(status)) collator_.reset();
    for (const XNode& k : sort_->children) {
      if (k.name != "key") continue;
      keys_.push_back(&k);
      if (k.get("variable") == "citation-number") by_number_ = true;
    }
  }
  bool active() const { return sort_ != nullptr; }
  bool sorts_by_number() const { return by_number_; }

  SortKeys keys(const Cite& cite) const {
    SortKeys out;
    for (const XNode* k : keys_) out.keys.push_back(collate(value(*k, cite)));
    return out;
  }

  // Orders two cites by their keys; empty keys go last whatever the direction.
  bool less(const SortKeys& a, const SortKeys& b) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      const std::string& x = a.keys[i];
      const std::string& y = b.keys[i];
      if (x == y) continue;
      if (x.empty()) return false;
      if (y.empty()) return true;
      bool lt = x < y;
      return keys_[i]->get("sort") == "descending" ? !lt : lt;
    }
    return false;
  }

 private:
  std::string value(const XNode& k, const Cite& cite) const {
    Renderer r{style_, loc_, cite, base_options(style_, section_)};
    r.sort_key = &k;
    if (k.macro) {
      Out o = r.render_children(*k.macro);
      return plain(o);
    }
    std::string name(k.get("variable"));
    if (cite.item->names.count(name)) {
      XNode names;
      names.name = "names";
      names.attrs.emplace_back("variable", name);
      XNode nm;
      nm.name = "name";
      names.children.push_back(nm);
      return plain(r.render_names(names));
    }
    if (auto it = cite.item->dates.find(name); it != cite.item->dates.end()) return date_key(it->second);
    std::string v = r.value(name);
    if (kNumberVariables.count(name) && is_numeric(v)) return number_key(v);
    return plain(rich(v));
  }

  // The collation key of a value; the names in it are keyed one by one, joined by a zero byte
  // that sorts below every collation weight, so a shorter list of the same names comes first.
  std::string collate(const std::string& v) const {
    if (v.empty() || !collator_) return v;
    std::string out;
    std::size_t at = 0;
    while (true) {
      std::size_t sep = v.find(kNameSortSeparator, at);
      icu::UnicodeString u = icu::UnicodeString::fromUTF8(std::string_view(v).substr(at, sep == std::string::npos ? std::string::npos : sep - at));
      // Punctuation does not order works ("[F]linders" sorts as "Flinders"); spaces do.
      icu::UnicodeString bare;
      for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        if (!u_ispunct(u.char32At(i))) bare.append(u.char32At(i));
      if (!bare.isEmpty()) u = bare;
      int32_t n = collator_->getSortKey(u, nullptr, 0);
      std::string key(static_cast<std::size_t>(n), '\0');
      collator_->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), n);
      if (!key.empty() && key.back() == '\0') key.pop_back();
      if (at) out += '\0';
      out += key;
      if (sep == std::string::npos) break;
      at = sep + kNameSortSeparator.size();
    }
    return out;
  }

  const Style& style_;
  const XNode* section_;
  const Locales& loc_;
  const XNode* sort_ = nullptr;
  std::vector<const XNode*> keys_;
  bool by_number_ = false;
  std::unique_ptr<icu::Collator> collator_;
};

// The error of a request that had to stop.
std::unexpected<std::string> stopped_error(const Budget& budget) {
  return std::unexpected(std::string(budget.stopped == Budget::Stop::Memory ? kRenderOutOfMemory : kRenderTookTooLong));
}

}  // namespace

std::string bibliography_html(const RenderedBibliography& bib) {
  std::string out = "<div class=\"csl-bib-body\">\n";
  for (const BibliographyEntry& e : bib.entries) out += "  " + e.html + "\n";
  out += "</div>";
  return out;
}

std::expected<Output, std::string> render(const Request& request) {
  if (!request.style) return std::unexpected(std::string("no style given"));
  const Style& style = *request.style;
  Budget budget;
  budget.deadline = request.deadline;
  std::size_t works = request.items.size() + 1;
  for (const Citation& c : request.citations) works += c.items.size();
  budget.left = kMaxStepsPerCite * 4 * static_cast<long>(std::min<std::size_t>(works, 1u << 20));
  struct Scope {
    Budget* saved;
    explicit Scope(Budget* b) : saved(g_budget) { g_budget = b; }
    ~Scope() { g_budget = saved; }
  } scope(&budget);
  Locales loc = locales_for(style, request.locale);
  Output output;

  // Citation numbers follow first citation; uncited items come after when all are listed.
  std::vector<int> number(request.items.size(), 0);
  int next = 0;
  for (const Citation& c : request.citations)
    for (const CitationItem& ci : c.items) {
      if (ci.item >= request.items.size())
        return std::unexpected("citation item " + std::to_string(ci.item) + " names no item");
      if (!number[ci.item]) number[ci.item] = ++next;
    }
  if (request.all_items)
    for (int& n : number)
      if (!n) n = ++next;

  // The bibliography's order: its sort keys, else first citation. Unless the keys sort by
  // citation number themselves, the numbers then follow the sorted order.
  std::vector<std::size_t> bib_order;
  for (std::size_t i = 0; i < request.items.size(); ++i)
    if (number[i]) bib_order.push_back(i);
  std::sort(bib_order.begin(), bib_order.end(), [&](std::size_t a, std::size_t b) { return number[a] < number[b]; });
  if (style.bibliography) {
    Sorter sorter(style, style.bibliography, loc);
    if (sorter.active()) {
      std::vector<SortKeys> keys(request.items.size());
      for (std::size_t i : bib_order) {
        Cite cite;
        cite.item = &request.items[i];
        cite.citation_number = number[i];
        keys[i] = sorter.keys(cite);
      }
      std::stable_sort(bib_order.begin(), bib_order.end(),
                       [&](std::size_t a, std::size_t b) { return sorter.less(keys[a], keys[b]); });
      if (!sorter.sorts_by_number()) {
        int k = 0;
        for (std::size_t i : bib_order) number[i] = ++k;
      }
    }
  }

  // Works whose first cites read the same are told apart, in the order the style allows: more
  // names, fuller names, the `disambiguate` condition, then year suffixes a, b, c... in
  // bibliography order. Each work's cite text is counted in a hash map, so "is it still alike
  // another?" is one lookup, never a comparison of all pairs.
  std::vector<std::string> year_suffix(request.items.size());
  std::vector<char> disambiguate(request.items.size(), 0);
  std::vector<int> add_names(request.items.size(), 0);
  std::vector<std::unordered_map<std::string, int>> given_levels(request.items.size());
  bool implicit_suffix = false;
  bool add_suffix = style.citation->get("disambiguate-add-year-suffix") == "true";
  std::function<bool(const XNode&, std::string_view, std::string_view)> uses =
      [&](const XNode& n, std::string_view attr, std::string_view value) {
        if (n.get(attr) == value) return true;
        for (const XNode& c : n.children)
          if (uses(c, attr, value)) return true;
        return false;
      };
  bool has_condition = uses(style.root, "disambiguate", "true");
  bool add_names_step = style.citation->get("disambiguate-add-names") == "true";
  bool add_givenname_step = style.citation->get("disambiguate-add-givenname") == "true";
  std::string_view given_rule = style.citation->get("givenname-disambiguation-rule", "by-cite");
  if (add_suffix || has_condition || add_names_step || add_givenname_step) {
    implicit_suffix = add_suffix && !uses(style.root, "variable", "year-suffix");
    std::vector<std::string> text(request.items.size());
    std::unordered_map<std::string, int> count;
    // A work's cite as compared with the others': its first, or a later one after a first cite in
    // note `first_note`.
    auto render_one = [&](std::size_t i, bool later = false, int first_note = 0) {
      Cite cite;
      cite.item = &request.items[i];
      CitationItem bare;
      bare.item = i;
      cite.ci = &bare;
      cite.position = later ? "subsequent" : "first";
      cite.first_note = first_note;
      cite.citation_number = number[i];
      cite.disambiguate = disambiguate[i];
      cite.add_names = add_names[i];
      cite.given_levels = &given_levels[i];
      cite.telling_apart = true;
      return plain(render_layout(style, style.citation, loc, cite, false));
    };
    auto set_text = [&](std::size_t i) {
      std::string t = render_one(i);
      if (t == text[i]) return;
      if (--count[text[i]] == 0) count.erase(text[i]);
      text[i] = std::move(t);
      ++count[text[i]];
    };
    for (std::size_t i : bib_order) ++count[text[i] = render_one(i)];
    auto alike = [&](std::size_t i) { return count[text[i]] > 1; };
    // The groups of works that read alike, in bibliography order.
    auto groups = [&] {
      std::unordered_map<std::string_view, std::size_t> at;
      std::vector<std::vector<std::size_t>> out;
      for (std::size_t i : bib_order) {
        if (!alike(i)) continue;
        auto [it, fresh] = at.try_emplace(text[i], out.size());
        if (fresh) out.emplace_back();
        out[it->second].push_back(i);
      }
      return out;
    };
    // The names a work's cite shows first: those of the first names variable it has.
    const XNode* primary = first_names(*style.citation->child("layout"));
    auto cite_names = [&](std::size_t i) -> const std::vector<Name>* {
      const Item& it = request.items[i];
      if (primary) {
        std::string_view vars = primary->get("variable");
        while (!vars.empty()) {
          std::size_t sp = vars.find(' ');
          auto f = it.names.find(vars.substr(0, sp));
          if (f != it.names.end() && !f->second.empty()) return &f->second;
          if (sp == std::string_view::npos) break;
          vars = vars.substr(sp + 1);
        }
      }
      for (const char* role : {"author", "editor", "translator"})
        if (auto f = it.names.find(role); f != it.names.end() && !f->second.empty()) return &f->second;
      return nullptr;
    };
    // A step on a group is kept for the members it set apart from some others; for the others it
    // is taken back unless it made their group smaller.
    auto try_step = [&](const std::vector<std::size_t>& group, const std::function<void(std::size_t)>& apply,
                        const std::function<void(std::size_t)>& undo) {
      std::vector<int> before;
      for (std::size_t i : group) before.push_back(count[text[i]]);
      for (std::size_t i : group) apply(i), set_text(i);
      bool helped = false;
      for (std::size_t k = 0; k < group.size(); ++k) helped |= count[text[group[k]]] < before[k];
      if (!helped)
        for (std::size_t i : group) undo(i), set_text(i);
      return helped;
    };
    bool with_initials = given_rule.ends_with("-with-initials");
    int max_level = with_initials ? 1 : 2;
    if (add_givenname_step && given_rule != "by-cite") {
      // Names alike in their short form but belonging to other persons show more of themselves
      // everywhere: initials where those differ, else the whole given name.
      bool primary_only = given_rule.starts_with("primary-name");
      std::unordered_map<std::string, std::vector<const Name*>> by_family;
      for (std::size_t i : bib_order)
        if (const auto* names = cite_names(i))
          for (std::size_t k = 0; k < names->size() && (!primary_only || k == 0); ++k) {
            const Name& nm = (*names)[k];
            if (!nm.literal.empty() && nm.family.empty()) continue;
            auto& list = by_family[nm.non_dropping_particle + ' ' + nm.family];
            if (std::none_of(list.begin(), list.end(), [&](const Name* o) { return name_key(*o) == name_key(nm); }))
              list.push_back(&nm);
          }
      std::unordered_map<std::string, int> global;
      for (const auto& [family, list] : by_family) {
        if (list.size() < 2) continue;
        for (const Name* nm : list) {
          auto initials = [&](const Name* n) { return initialize(n->given, ".", true, true); };
          bool initials_alike = std::any_of(list.begin(), list.end(), [&](const Name* o) {
            return o != nm && initials(o) == initials(nm);
          });
          // Initials that do not tell the persons apart are shown only where whole names may be.
          if (initials_alike && with_initials) continue;
          global[name_key(*nm)] = initials_alike ? max_level : 1;
        }
      }
      for (std::size_t i : bib_order)
        if (const auto* names = cite_names(i))
          for (std::size_t k = 0; k < names->size() && (!primary_only || k == 0); ++k)
            if (auto g = global.find(name_key((*names)[k])); g != global.end()) given_levels[i][g->first] = g->second;
      for (std::size_t i : bib_order) set_text(i);
    }
    // How many names the works show before the rest of their lists are the same for all of
    // them: names past those tell none of the works apart.
    auto names_that_differ = [&](const std::vector<std::size_t>& works) -> std::size_t {
      std::size_t most = 0;
      for (std::size_t i : works)
        if (const auto* names = cite_names(i)) most = std::max(most, names->size());
      const auto name_at = [&](std::size_t i, std::size_t k) -> const Name* {
        const auto* names = cite_names(i);
        return names && k < names->size() ? &(*names)[k] : nullptr;
      };
      for (std::size_t k = most; k-- > 0;) {
        const Name* first = name_at(works.front(), k);
        for (std::size_t i : works) {
          const Name* other = name_at(i, k);
          if (!first != !other || (first && name_key(*first) != name_key(*other))) return k + 1;
        }
      }
      return 0;
    };
    if (add_names_step) {
      for (auto group : groups()) {
        if (budget.must_stop()) break;
        std::vector<std::size_t> left = group;
        std::size_t differ = names_that_differ(left);
        for (int extra = 1; extra <= static_cast<int>(differ) && !left.empty(); ++extra) {
          std::vector<int> was;
          for (std::size_t i : left) was.push_back(add_names[i]);
          std::size_t k = 0;
          bool helped = try_step(left, [&](std::size_t i) { add_names[i] = extra; }, [&](std::size_t i) { add_names[i] = was[k++]; });
          // By cite, the name just added may tell the cites apart by its given name.
          for (int lvl = 1; !helped && add_givenname_step && given_rule == "by-cite" && lvl <= max_level; ++lvl) {
            std::vector<std::pair<std::string, int>> old;
            for (std::size_t i : left) {
              const auto* names = cite_names(i);
              std::string key = names && static_cast<std::size_t>(extra) < names->size() ? name_key((*names)[extra]) : std::string();
              old.emplace_back(key, key.empty() || !given_levels[i].count(key) ? 0 : given_levels[i][key]);
            }
            std::size_t a = 0, u = 0;
            helped = try_step(
                left,
                [&](std::size_t i) {
                  add_names[i] = extra;
                  const auto& [key, lv] = old[a++];
                  if (!key.empty() && lv < lvl) given_levels[i][key] = lvl;
                },
                [&](std::size_t i) {
                  add_names[i] = was[u];
                  const auto& [key, lv] = old[u++];
                  if (key.empty()) return;
                  if (lv) given_levels[i][key] = lv;
                  else given_levels[i].erase(key);
                });
          }
          const std::size_t before_erase = left.size();
          std::erase_if(left, [&](std::size_t i) { return !alike(i); });
          if (budget.must_stop()) break;
          if (!left.empty() && left.size() < before_erase) differ = names_that_differ(left);
        }
      }
    }
    if (add_givenname_step && given_rule == "by-cite") {
      for (auto group : groups()) {
        std::size_t most = 0;
        for (std::size_t i : group)
          if (const auto* names = cite_names(i)) most = std::max(most, names->size());
        std::vector<std::size_t> left = group;
        for (std::size_t pos = 0; pos < most && !left.empty(); ++pos) {
          for (int lvl = 1; lvl <= max_level && !left.empty(); ++lvl) {
            std::vector<std::pair<std::string, int>> was;
            for (std::size_t i : left) {
              const auto* names = cite_names(i);
              std::string key = names && pos < names->size() ? name_key((*names)[pos]) : std::string();
              was.emplace_back(key, key.empty() ? 0 : given_levels[i].count(key) ? given_levels[i][key] : 0);
            }
            std::size_t k = 0, u = 0;
            try_step(
                left,
                [&](std::size_t i) {
                  const auto& [key, old] = was[k++];
                  if (!key.empty() && old < lvl) given_levels[i][key] = lvl;
                },
                [&](std::size_t i) {
                  const auto& [key, old] = was[u++];
                  if (key.empty()) return;
                  if (old) given_levels[i][key] = old;
                  else given_levels[i].erase(key);
                });
            std::erase_if(left, [&](std::size_t i) { return !alike(i); });
          }
        }
      }
    }
    if (has_condition) {
      for (auto group : groups()) {
        for (std::size_t i : group) disambiguate[i] = 1;
        for (std::size_t i : group) set_text(i);
      }
      // A style whose later cites are shorter ("Doe, supra note 1") tells those apart too: works
      // whose later cites read alike take the condition, though their first cites differ.
      std::function<bool(const XNode&)> tests_position = [&](const XNode& n) {
        return n.attr("position") || std::any_of(n.children.begin(), n.children.end(), tests_position);
      };
      if (tests_position(*style.citation)) {
        std::vector<int> first_note(request.items.size(), 0);
        std::vector<char> noted(request.items.size(), 0);
        for (const Citation& c : request.citations)
          for (const CitationItem& ci : c.items)
            if (!noted[ci.item]) noted[ci.item] = 1, first_note[ci.item] = c.note;
        std::unordered_map<std::string, std::vector<std::size_t>> later;
        for (std::size_t i : bib_order)
          if (!disambiguate[i]) later[render_one(i, true, first_note[i])].push_back(i);
        for (const auto& [text_of, works] : later)
          if (works.size() > 1)
            for (std::size_t i : works) disambiguate[i] = 1;
      }
    }
    if (add_suffix) {
      for (const auto& group : groups()) {
        for (std::size_t k = 0; k < group.size(); ++k) {
          std::string letters;
          for (std::size_t n = k + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('a' + (n - 1) % 26));
          year_suffix[group[k]] = letters;
        }
      }
    }
  }

  // Positions: first, subsequent, ibid (same work as the cite just before), ibid-with-locator.
  std::vector<int> last_note(request.items.size(), -1);
  std::vector<bool> seen(request.items.size(), false);
  std::vector<int> first_note(request.items.size(), 0);
  long near_note_distance = to_long(style.citation->get("near-note-distance", "5"));
  // In a note style, citations in the text and those in notes are read apart: "ibid." refers to
  // the cite before it in the same place. Index 0 follows the text, 1 the notes.
  struct Previous {
    const CitationItem* cite = nullptr;
    std::size_t citation_size = 0;
  } previous[2];

  for (const Citation& c : request.citations) {
    const Style& cstyle = c.style ? *c.style : style;
    bool own_locale = c.style || (!c.locale.empty() && c.locale != request.locale);
    Locales cloc = own_locale ? locales_for(cstyle, c.locale.empty() ? request.locale : c.locale) : loc;
    const XNode* layout = cstyle.citation->child("layout");
    Previous& before = previous[cstyle.cls == StyleClass::Note && c.note > 0 ? 1 : 0];
    const CitationItem*& prev = before.cite;
    std::size_t& prev_citation_size = before.citation_size;
    std::vector<Out> cites;
    std::vector<int> cite_numbers;
    std::string_view collapse = cstyle.citation->get("collapse");
    // Cites of the same names gather for collapsing, or by themselves when the style names a
    // cite-group delimiter.
    bool grouping_only = !collapse.starts_with("year") && cstyle.citation->attr("cite-group-delimiter");
    bool collapse_years = collapse.starts_with("year") || grouping_only;
    std::vector<std::string> author_keys;
    std::vector<std::string> bare_keys;
    std::vector<std::string> suffixes;
    std::vector<Out> short_forms;
    std::vector<bool> can_follow, has_locator, punct_prefix;
    std::vector<std::string> locators(c.items.size());
    std::vector<std::size_t> order(c.items.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    Sorter csort(cstyle, cstyle.citation, cloc);
    if (csort.active() && order.size() > 1) {
      std::vector<SortKeys> keys;
      for (const CitationItem& ci : c.items) {
        Cite cite;
        cite.item = &request.items[ci.item];
        cite.ci = &ci;
        cite.citation_number = number[ci.item];
        keys.push_back(csort.keys(cite));
      }
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return csort.less(keys[a], keys[b]); });
    }
    std::size_t done_in_citation = 0;
    bool bare_forms = false;  // a form other than the normal one: no layout affixes around it
    for (std::size_t k : order) {
      const CitationItem& ci = c.items[k];
      Cite cite;
      cite.item = &request.items[ci.item];
      cite.ci = &ci;
      cite.index = k;
      cite.citation_number = number[ci.item];
      cite.year_suffix = year_suffix[ci.item];
      cite.disambiguate = disambiguate[ci.item];
      cite.add_names = add_names[ci.item];
      cite.given_levels = &given_levels[ci.item];
      cite.implicit_year_suffix = implicit_suffix && !cite.year_suffix.empty();
      if (!seen[ci.item]) {
        cite.position = "first";
      } else if (prev && prev->item == ci.item && (done_in_citation > 0 || prev_citation_size == 1)) {
        auto label = [](const CitationItem& x) { return x.label.empty() ? std::string_view("page") : std::string_view(x.label); };
        bool same_loc = prev->locator == ci.locator && label(*prev) == label(ci);
        cite.position = !ci.locator ? (prev->locator ? "subsequent" : "ibid") : same_loc ? "ibid" : "ibid-with-locator";
      } else {
        cite.position = "subsequent";
      }
      cite.near_note = last_note[ci.item] >= 0 && c.note - last_note[ci.item] <= near_note_distance;
      if (seen[ci.item]) cite.first_note = first_note[ci.item];
      else first_note[ci.item] = c.note;
      ++done_in_citation;
      seen[ci.item] = true;
      last_note[ci.item] = c.note;
      prev = &ci;
      locators[k] = ci.locator.value_or("");
      if (ci.hidden) continue;
      const XNode* section = cstyle.citation;
      Capture capture;
      Out body;
      std::string author_key;
      std::string bare_key;  // the cite without names and year suffix, for year-suffix collapsing
      Out without_author;
      switch (ci.purpose) {
        case Purpose::None: {
          body = render_layout(cstyle, section, cloc, cite, ci.suppress_author, &capture);
          if (!collapse_years || ci.suppress_author) break;
          // Cites that show no names gather too, as cites of the same (no) names.
          author_key = plain(capture.author) + '\x1e';
          without_author = render_layout(cstyle, section, cloc, cite, true);
          if (collapse.starts_with("year-suffix") && !cite.year_suffix.empty() && !author_key.empty()) {
            Cite bare_cite = cite;
            bare_cite.year_suffix.clear();
            bare_cite.implicit_year_suffix = false;
            bare_key = plain(render_layout(cstyle, section, cloc, bare_cite, true)) + '\x1f' + ci.suffix;
          }
          break;
        }
        case Purpose::Full: {
          // The work as its reference reads, in the layout's affixes, without the number or
          // label that the reference list sets in a column of its own.
          const XNode* bib = cstyle.bibliography ? cstyle.bibliography : section;
          const XNode& bib_layout = *bib->child("layout");
          Renderer fr{cstyle, cloc, cite, base_options(cstyle, bib)};
          fr.english = english_item(*cite.item, cloc);
          std::vector<Out> parts;
          fr.render_parts(bib_layout, parts);
          if (bib->attr("second-field-align") && parts.size() > 1) parts.erase(parts.begin());
          body = fr.decorate(Renderer::join(std::move(parts), bib_layout.get("delimiter")), bib_layout, false);
          break;
        }
        case Purpose::Prose:
          if (cstyle.cls == StyleClass::Note) {
            // A note's text already begins with its authors: in the running text it reads whole.
            body = render_layout(cstyle, section, cloc, cite, false);
            break;
          }
          [[fallthrough]];
        case Purpose::AuthorOnly: {
          // The names the cite shows (those of the reference, shortened, when the cite shows
          // none); in the running text the rest of the cite follows in the layout's affixes
          // ("Doe (2000)", "Doe [1]").
          Out rest = render_layout(cstyle, section, cloc, cite, true, &capture);
          Out author = std::move(capture.author);
          if (empty(author) && cstyle.bibliography) {
            Capture names;
            names.short_names = true;
            (void)render_layout(cstyle, cstyle.bibliography, cloc, cite, false, &names);
            author = std::move(names.author);
          }
          if (ci.purpose == Purpose::AuthorOnly) {
            body = std::move(author);
            break;
          }
          Renderer lr{cstyle, cloc, cite, {}};
          if (!empty(rest)) rest = lr.decorate(std::move(rest), *layout, false);
          if (!empty(author)) body.kids.push_back(std::move(author));
          if (!empty(rest)) {
            if (!body.kids.empty()) body.kids.push_back(leaf(" "));
            body.kids.push_back(std::move(rest));
          }
          break;
        }
        case Purpose::YearOnly: {
          // The year as the cite shows it, else as the reference shows it, else the bare year.
          (void)render_layout(cstyle, section, cloc, cite, true, &capture);
          if (empty(capture.date) && cstyle.bibliography)
            (void)render_layout(cstyle, cstyle.bibliography, cloc, cite, true, &capture);
          if (!empty(capture.date)) {
            body = std::move(capture.date);
          } else if (auto d = cite.item->dates.find("issued");
                     d != cite.item->dates.end() && !d->second.parts.empty() && d->second.parts[0].year) {
            XNode year;
            year.name = "date";
            year.attrs.emplace_back("variable", "issued");
            XNode part;
            part.name = "date-part";
            part.attrs.emplace_back("name", "year");
            year.children.push_back(std::move(part));
            Renderer yr{cstyle, cloc, cite, {}};
            body = yr.render(year);
          } else {
            body = leaf(cloc.text("no date", "short"));
            break;
          }
          // A style that prints the suffix itself does so beside the date, not in it.
          if (!cite.implicit_year_suffix && !cite.year_suffix.empty()) as_node(body).kids.push_back(leaf(cite.year_suffix));
          break;
        }
      }
      if (ci.purpose != Purpose::None) bare_forms = true;
      // A cite that comes out empty would leave no trace: the reader is told so.
      if (empty(body) && ci.purpose == Purpose::None && !ci.suppress_author)
        body = leaf("[CSL STYLE ERROR: reference with no printed form.]");
      if (empty(body)) continue;
      // In a note, a cite that opens with a term ("ibid.") starts a sentence when it opens the
      // note or follows a prefix that ends one.
      if (cstyle.cls == StyleClass::Note && ci.purpose == Purpose::None) {
        std::string_view pre = ci.prefix;
        while (!pre.empty() && pre.back() == ' ') pre.remove_suffix(1);
        bool spaced = pre.find(' ') != std::string_view::npos;
        // The sentence may end inside closing quotes: 'He said "Please work."'.
        for (bool more = true; more;) {
          more = false;
          for (std::string_view q : {"\"", "'", "\u201d", "\u2019", "\u00bb"})
            if (pre.ends_with(q)) pre.remove_suffix(q.size()), more = true;
        }
        bool starts = pre.empty() ? cites.empty() : (pre.ends_with('.') || pre.ends_with('?') || pre.ends_with('!')) && spaced;
        Out* first = nullptr;
        for_leaves(body, [&](Out& l) {
          if (!first && !l.text.empty()) first = &l;
        });
        if (starts && first && first->term) first->text = cap_first(first->text);
      }
      punct_prefix.push_back(!ci.prefix.empty() && std::strchr(",.;:", ci.prefix.front()));
      Out one;
      if (!ci.prefix.empty()) one.kids.push_back(as_typed(ci.prefix));
      one.kids.push_back(std::move(body));
      if (!ci.suffix.empty()) one.kids.push_back(as_typed(ci.suffix));
      one.entry = k;
      // A cite without a short form can head a gathering but not follow in one.
      bool follows = !author_key.empty() && !empty(without_author);
      if (follows) {
        Out short_one;
        short_one.kids.push_back(std::move(without_author));
        if (!ci.suffix.empty()) short_one.kids.push_back(as_typed(ci.suffix));
        short_one.entry = k;
        short_forms.push_back(std::move(short_one));
      } else {
        short_forms.push_back(Out{});
      }
      can_follow.push_back(follows);
      has_locator.push_back(ci.locator.has_value());
      if (!ci.prefix.empty()) author_key.clear();  // a cite with a prefix stays on its own
      author_keys.push_back(std::move(author_key));
      bare_keys.push_back(author_keys.back().empty() ? std::string() : std::move(bare_key));
      suffixes.push_back(cite.year_suffix);
      cites.push_back(std::move(one));
      cite_numbers.push_back(ci.prefix.empty() && ci.suffix.empty() && !ci.locator ? number[ci.item] : -1);
    }
    prev_citation_size = c.items.size();
    Out all;
    if (cstyle.citation->get("collapse") == "citation-number") {
      // Runs of three or more consecutive numbers become "first–last".
      std::string_view delim = layout->get("delimiter");
      std::string_view after = cstyle.citation->get("after-collapse-delimiter", delim);
      bool after_range = false;
      for (std::size_t i = 0; i < cites.size();) {
        std::size_t j = i;
        while (j + 1 < cites.size() && cite_numbers[i] > 0 && cite_numbers[j + 1] == cite_numbers[j] + 1) ++j;
        if (!all.kids.empty()) all.kids.push_back(leaf(std::string(after_range ? after : delim), Piece::Delimiter));
        after_range = j >= i + 2;
        if (j >= i + 2) {
          all.kids.push_back(std::move(cites[i]));
          all.kids.push_back(leaf("\u2013"));
          all.kids.push_back(std::move(cites[j]));
        } else {
          for (std::size_t k = i; k <= j; ++k) {
            if (k > i) all.kids.push_back(leaf(std::string(delim), Piece::Delimiter));
            all.kids.push_back(std::move(cites[k]));
          }
        }
        i = j + 1;
      }
    } else if (collapse_years && cites.size() > 1) {
      // Cites of the same authors gather at the first one's place; the later ones show without
      // the names, joined by the cite-group delimiter.
      std::string_view delim = layout->get("delimiter");
      std::string_view group_delim = cstyle.citation->get("cite-group-delimiter", ", ");
      const std::string* after = grouping_only ? nullptr : cstyle.citation->attr("after-collapse-delimiter");
      std::string_view after_delim = after ? std::string_view(*after) : delim;
      std::string_view suffix_delim = cstyle.citation->get("year-suffix-delimiter", cstyle.citation->get("cite-group-delimiter", delim));
      bool ranged = collapse == "year-suffix-ranged";
      std::vector<bool> used(cites.size(), false);
      bool last_collapsed = false;
      for (std::size_t i = 0; i < cites.size(); ++i) {
        if (used[i]) continue;
        // The after-collapse delimiter follows a gathering that collapsed; where the years
        // collapse, it stands between all gatherings.
        if (!all.kids.empty()) all.kids.push_back(leaf(std::string(after && (last_collapsed || collapse == "year") ? after_delim : delim), Piece::Delimiter));
        last_collapsed = false;
        used[i] = true;
        std::vector<std::size_t> members{i};
        bool after_run = false;
        if (!author_keys[i].empty())
          for (std::size_t j = i + 1; j < cites.size(); ++j)
            if (!used[j] && can_follow[j] && author_keys[j] == author_keys[i]) members.push_back(j), used[j] = true;
        // Within the group, cites that differ only in their year suffix show the suffix alone.
        for (std::size_t m = 0; m < members.size();) {
          std::size_t e = m + 1;
          while (e < members.size() && !bare_keys[members[m]].empty() && bare_keys[members[e]] == bare_keys[members[m]]) ++e;
          // After a cite with a locator, or a run of suffixes, the gathering goes on as after a
          // collapse.
          if (m > 0) all.kids.push_back(leaf(std::string(has_locator[members[m - 1]] || after_run ? after_delim : group_delim), Piece::Delimiter));
          after_run = e > m + 1;
          all.kids.push_back(std::move(m == 0 || grouping_only ? cites[members[m]] : short_forms[members[m]]));
          for (std::size_t k = m + 1; k < e;) {
            std::size_t r = k;
            auto letter = [&](std::size_t x) { return suffixes[members[x]]; };
            auto next_of = [](std::string a) {
              if (a.size() == 1 && a[0] < 'z') a[0]++;
              else a += '?';
              return a;
            };
            if (ranged) {
              // a run of consecutive letters, counting the one before it
              while (r + 1 < e && letter(r + 1) == next_of(letter(r))) ++r;
            }
            if (ranged && letter(k) == next_of(letter(k - 1)) && r > k) {
              all.kids.push_back(leaf("\u2013" + letter(r)));
            } else {
              r = k;
              all.kids.push_back(leaf(std::string(suffix_delim) + letter(k)));
            }
            k = r + 1;
          }
          m = e;
        }
        if (members.size() > 1) last_collapsed = true;
      }
    } else {
      // A cite whose prefix opens with punctuation takes the place of the delimiter before it.
      std::string_view delim = layout->get("delimiter");
      for (std::size_t i = 0; i < cites.size(); ++i) {
        if (i && !punct_prefix[i] && !delim.empty()) all.kids.push_back(leaf(std::string(delim), Piece::Delimiter));
        all.kids.push_back(std::move(cites[i]));
      }
      if (all.kids.size() == 1) all = Out(std::move(all.kids.front()));
    }
    Cite none;
    Renderer r{cstyle, cloc, none, {}};
    // Only the normal form stands in the layout's affixes (prose cites carry them themselves).
    // The layout's formatting holds its affixes too: "<b>([1]–[3])</b>".
    XNode layout_affixes, layout_format;
    for (const auto& [k, v] : layout->attrs) {
      bool affix = k == "prefix" || k == "suffix";
      if (affix && !bare_forms) layout_affixes.attrs.emplace_back(k, v);
      else if (!affix && k != "delimiter") layout_format.attrs.emplace_back(k, v);
    }
    Out full = empty(all) ? Out{} : r.decorate(r.decorate(std::move(all), layout_affixes, false), layout_format, false);
    superscript_chars(full);
    resolve_quotes(full, cloc);
    fix_punctuation(full, cloc.punctuation_in_quote());
    RenderedCitation rc;
    children_into(rc.children, full, {});
    if (request.html) html_into(rc.html, full, {}, &locators);
    output.citations.push_back(std::move(rc));
  }

  if (style.bibliography) {
    RenderedBibliography bib;
    bib.hanging_indent = style.bibliography->get("hanging-indent") == "true";
    bool second_field = style.bibliography->attr("second-field-align") != nullptr;
    const XNode* layout = style.bibliography->child("layout");
    const std::string* substitute = style.bibliography->attr("subsequent-author-substitute");
    RepeatedNames repeated;
    repeated.substitute = substitute;
    repeated.rule = style.bibliography->get("subsequent-author-substitute-rule", "complete-all");
    for (std::size_t i : bib_order) {
      Cite cite;
      cite.item = &request.items[i];
      cite.citation_number = number[i];
      cite.year_suffix = year_suffix[i];
      cite.disambiguate = disambiguate[i];
      cite.implicit_year_suffix = implicit_suffix && !cite.year_suffix.empty();
      Renderer r{style, loc, cite, base_options(style, style.bibliography)};
      r.english = english_item(*cite.item, loc);
      if (substitute) {
        repeated.text.clear();
        repeated.list.clear();
        r.repeated = &repeated;
      }
      std::vector<Out> parts;
      r.render_parts(*layout, parts);
      if (substitute) {
        repeated.previous_text = std::move(repeated.text);
        repeated.previous_list = std::move(repeated.list);
      }
      if (parts.empty()) continue;  // a work the layout shows nothing of has no entry
      BibliographyEntry e;
      e.key = cite.item->id;
      Out first;
      bool has_first = false;
      if (second_field && parts.size() > 1) {
        first = std::move(parts.front());
        parts.erase(parts.begin());
        has_first = true;
      }
      Out body = Renderer::join(std::move(parts), layout->get("delimiter"));
      // The layout's affixes wrap the entry; with a first field, the prefix goes before it.
      XNode affixes;
      affixes.attrs = layout->attrs;
      if (has_first) {
        XNode pre;
        if (auto p = layout->attr("prefix")) pre.attrs.emplace_back("prefix", *p);
        first = r.decorate(std::move(first), pre);
        std::erase_if(affixes.attrs, [](auto& kv) { return kv.first == "prefix"; });
      }
      body = r.decorate(std::move(body), affixes, false);
      Out whole;
      if (has_first) {
        first.display = Display::LeftMargin;
        body.display = Display::RightInline;
        whole.kids.push_back(std::move(first));
        whole.kids.push_back(std::move(body));
      } else {
        whole.kids.push_back(std::move(body));
      }
      superscript_chars(whole);
      resolve_quotes(whole, loc);
      fix_punctuation(whole, loc.punctuation_in_quote());
      if (has_first) {
        // The text beside the first field is a block of its own: it ends where its words end.
        trim_end(whole.kids[1]);
        // The parts go to the caller without their display, which it gives them itself.
        std::vector<Child> fc;
        Display shown = std::exchange(whole.kids[0].display, Display::None);
        children_into(fc, whole.kids[0], {});
        whole.kids[0].display = shown;
        if (fc.size() == 1) e.first_field = std::move(fc.front());
        else if (!fc.empty()) e.first_field = Child{Elem{std::move(fc), Display::None, {}}};
        shown = std::exchange(whole.kids[1].display, Display::None);
        children_into(e.children, whole.kids[1], {});
        whole.kids[1].display = shown;
      } else {
        children_into(e.children, whole, {});
      }
      if (request.html) {
        e.html = "<div class=\"csl-entry\">";
        html_into(e.html, whole, {}, nullptr);
        e.html += "</div>";
      }
      bib.entries.push_back(std::move(e));
    }
    output.bibliography = std::move(bib);
  }
  if (budget.must_stop()) return stopped_error(budget);
  if (budget.overrun) return std::unexpected(std::string("the style's macros expand into too much output"));
  return output;
}

}  // namespace zarvo::csl
