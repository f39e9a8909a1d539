// Letter case: the text-case attribute's conversions (title and sentence case among them) and the
// Unicode helpers they share.

#include "text_case.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::csl::detail {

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

bool unspaced_edge(std::string_view s, bool first) {
  if (s.empty()) return false;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  UChar32 c = first ? u.char32At(0) : u.char32At(u.length() - 1);
  if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode sc = uscript_getScript(c, &err);
  return U_SUCCESS(err) && (sc == USCRIPT_HAN || sc == USCRIPT_HIRAGANA || sc == USCRIPT_KATAKANA);
}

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
  // Each word as the stop words are looked up: in lower case, without the marks around it.
  std::vector<std::string> keys(words.size());
  for (std::size_t k = 0; k < words.size(); ++k)
    if (const Word& w = words[k]; w.leaf) keys[k] = lower(bare(std::string_view(w.leaf->text).substr(w.begin, w.end - w.begin)));
  // Two words a space apart that make a stop phrase ("according to") are both stop words.
  std::vector<char> in_phrase(words.size(), 0);
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    const Word& a = words[k];
    const Word& b = words[k + 1];
    if (!a.leaf || a.leaf != b.leaf || b.begin != a.end + 1 || a.leaf->text[a.end] != ' ') continue;
    if (kStopWords.count(keys[k] + ' ' + keys[k + 1])) in_phrase[k] = in_phrase[k + 1] = 1;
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
    // A colon opens a new start: the stop word after it stays up.
    char lastc = word.empty() ? ' ' : word.back();
    after_colon = lastc == ':';
    std::string out;
    // A single letter joined by a hyphen ("07-x", "β-carotine") is a symbol, not a word.
    bool hyphened = (w.begin > 0 && w.leaf->text[w.begin - 1] == '-') || (w.end < w.leaf->text.size() && w.leaf->text[w.end] == '-');
    bool one_letter = icu::UnicodeString::fromUTF8(word).countChar32() == 1;
    if (!edge && (in_phrase[k] || kStopWords.count(keys[k]))) out = lower(word);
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

}  // namespace zarvo::csl::detail
