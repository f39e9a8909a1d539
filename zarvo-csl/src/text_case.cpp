// Letter case: the text-case attribute's conversions (title and sentence case among them) and the
// Unicode helpers they share.

#include "text_case.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo::csl::detail {

std::string to_utf8(const icu::UnicodeString& u) {
  std::string s;
  u.toUTF8String(s);
  return s;
}

namespace {

bool ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether a character of a UTF-8 text has the property, the text read in place.
template <typename Pred>
bool any_char(std::string_view s, Pred pred) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  for (int32_t i = 0, n = static_cast<int32_t>(s.size()); i < n;) {
    UChar32 c;
    U8_NEXT(bytes, i, n, c);
    if (c >= 0 && pred(c)) return true;
  }
  return false;
}

}  // namespace

// Most text is ASCII, whose case the common rules map letter by letter.
std::string lower(std::string_view s, const icu::Locale* rules) {
  if (!rules && ascii(s)) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  return to_utf8(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size())).toLower(rules ? *rules : icu::Locale::getRoot()));
}

std::string upper(std::string_view s, const icu::Locale* rules) {
  if (!rules && ascii(s)) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }
  return to_utf8(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size())).toUpper(rules ? *rules : icu::Locale::getRoot()));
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

std::string cap_first(std::string_view s, const icu::Locale* rules) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size()));
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    UChar32 c = u.char32At(i);
    if (u_isalpha(c)) {
      icu::UnicodeString head(u, i, U16_LENGTH(c));
      u.replace(i, U16_LENGTH(c), head.toUpper(rules ? *rules : icu::Locale::getRoot()));
      break;
    }
    if (!u_isspace(c) && !u_ispunct(c)) break;
  }
  return to_utf8(u);
}

bool has_lower(std::string_view s) {
  return any_char(s, [](UChar32 c) { return u_islower(c) != 0; });
}

bool has_alnum(std::string_view s) {
  return any_char(s, [](UChar32 c) { return u_isalnum(c) != 0; });
}

bool has_upper(std::string_view s) {
  return any_char(s, [](UChar32 c) { return u_isupper(c) != 0; });
}

// The words title case keeps in lower case inside a title: the style language's list of
// articles, conjunctions and prepositions, with "about" and the particles of names that titles
// carry ("de", "van", "von"), looked up without the marks around a word: "vs." as "vs".
const std::set<std::string, std::less<>> kStopWords = {
    "a", "about", "across", "afore", "after", "against", "along", "alongside", "amid", "amidst", "among", "amongst", "an",
    "and", "anenst", "apropos", "apud", "around", "as", "astride", "at", "athwart", "atop", "barring", "before",
    "behind", "below", "beneath", "beside", "besides", "between", "beyond", "but", "by", "circa", "de", "despite", "down",
    "during", "et", "except", "excepting", "excluding", "failing", "following", "for", "from", "given", "in",
    "including", "inside", "into", "less", "like", "mid", "midst", "minus", "near", "next", "nor", "notwithstanding",
    "of", "off", "on", "onto", "opposite", "or", "out", "outside", "over", "past", "pending", "per", "plus",
    "regarding", "respecting", "round", "save", "saving", "since", "so", "than", "the", "through", "thru",
    "throughout", "till", "times", "to", "toward", "towards", "under", "underneath", "unlike", "until", "unto", "up",
    "upon", "v", "van", "versus", "via", "von", "vs", "when", "with", "within", "without", "worth", "yet"};

namespace {

// A run of a word's text inside one leaf; a word can span leaves ("fo<i>o</i>").
struct Span {
  Out* leaf;
  std::size_t begin, end;
};

struct Word {
  std::size_t first = 0, count = 0;  // its spans
  std::string text;                  // the word whole, across its spans
  bool nocase = false;               // text that keeps its case: a word of its own, never changed
  bool hyphen_joined = false;        // a hyphen stands right before or after it
  bool particle = false;             // part of a name's particle: title case leaves it as written
};

// The words of a tree's text in reading order. Words part at spaces (no-break ones too), hyphens,
// slashes and dashes, not where a leaf ends: formatting inside a word leaves it one word.
class Words {
 public:
  explicit Words(Out& o) {
    bool open = false;
    char last_sep = 0;
    for_leaves(o, [&](Out& l) {
      if (l.text.empty()) return;
      if (l.nocase) {
        open = false;
        words.push_back(Word{spans.size(), 0, l.text, true, false});
        last_sep = 0;
        return;
      }
      const std::string& t = l.text;
      for (std::size_t i = 0; i < t.size();) {
        if (const std::size_t n = separator(t, i)) {
          if (open && t[i] == '-') words.back().hyphen_joined = true;
          open = false;
          last_sep = t[i];
          i += n;
          continue;
        }
        std::size_t j = i + 1;
        while (j < t.size() && !separator(t, j)) ++j;
        if (!open) {
          words.push_back(Word{spans.size(), 0, {}, false, last_sep == '-'});
          open = true;
        }
        Word& w = words.back();
        w.particle = w.particle || l.particle;
        spans.push_back({&l, i, j});
        ++w.count;
        w.text.append(t, i, j - i);
        i = j;
      }
    });
  }

  std::vector<Word> words;
  std::vector<Span> spans;

  std::string_view text(const Span& s) const { return std::string_view(s.leaf->text).substr(s.begin, s.end - s.begin); }

 private:
  static std::size_t separator(const std::string& t, std::size_t at) {
    const char c = t[at];
    if (c == ' ' || c == '-' || c == '/' || c == '\t' || c == '\n') return 1;
    const std::string_view rest = std::string_view(t).substr(at);
    if (rest.starts_with("\u00a0")) return 2;
    return rest.starts_with("\u2014") || rest.starts_with("\u2013") ? 3 : 0;
  }
};

// Upper-cases the first letter of a word whose text may lie in several spans: marks before it
// are passed over, a digit or other sign first leaves the word as it is.
void cap_first_of(std::vector<std::string>& texts, std::size_t first, std::size_t count, const icu::Locale* rules) {
  for (std::size_t k = first; k < first + count; ++k) {
    std::string& t = texts[k];
    const auto* bytes = reinterpret_cast<const uint8_t*>(t.data());
    for (int32_t i = 0, n = static_cast<int32_t>(t.size()); i < n;) {
      const int32_t at = i;
      UChar32 c;
      U8_NEXT(bytes, i, n, c);
      if (c >= 0 && u_isalpha(c)) {
        t.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(i - at),
                  upper(std::string_view(t).substr(static_cast<std::size_t>(at), static_cast<std::size_t>(i - at)), rules));
        return;
      }
      if (c < 0 || (!u_isspace(c) && !u_ispunct(c))) return;
    }
  }
}

enum class Change : unsigned char { Keep, Lower, CapFirst, LowerThenCapFirst };

// Writes each word's change back into its leaves, from the last span to the first so that the
// offsets of the spans before stay valid.
void write_back(Words& ws, const std::vector<Change>& changes, const icu::Locale* rules) {
  std::vector<std::string> texts(ws.spans.size());
  std::vector<char> touched(ws.spans.size(), 0);
  for (std::size_t k = 0; k < ws.words.size(); ++k) {
    const Word& w = ws.words[k];
    const Change c = changes[k];
    if (c == Change::Keep || w.nocase) continue;
    for (std::size_t s = w.first; s < w.first + w.count; ++s) {
      texts[s] = std::string(ws.text(ws.spans[s]));
      touched[s] = 1;
    }
    if (c == Change::Lower || c == Change::LowerThenCapFirst)
      for (std::size_t s = w.first; s < w.first + w.count; ++s) texts[s] = lower(texts[s], rules);
    if (c == Change::CapFirst || c == Change::LowerThenCapFirst) cap_first_of(texts, w.first, w.count, rules);
  }
  for (std::size_t s = ws.spans.size(); s-- > 0;) {
    Span& sp = ws.spans[s];
    if (touched[s] && ws.text(sp) != texts[s]) sp.leaf->text.replace(sp.begin, sp.end - sp.begin, texts[s]);
  }
}

bool any_lower_letter(Out& o) {
  bool any = false;
  for_leaves(o, [&](Out& l) { any = any || (!l.nocase && has_lower(l.text)); });
  return any;
}

// The word as stop words are looked up: in lower case, without the marks around it ("vs." as "vs").
std::string stop_key(std::string_view w) {
  std::size_t a = 0, b = w.size();
  auto mark = [](char c) {
    return !std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80;
  };
  while (a < b && mark(w[a])) ++a;
  while (b > a && mark(w[b - 1])) --b;
  return lower(w.substr(a, b - a));
}

// Title case: the first letter of each lower-case word up, except a stop word's (unless first,
// last, after a colon or after a sentence's end); words with capitals of their own kept. A stop
// word stays low only where the data writes it low: one written with a capital keeps it ("Study
// Of Things", "De Motu"), as every capitalised word does. A word written in capitals keeps them
// and is never a stop word ("Algebra V", "UK"); a phrase counts as its words ("According to").
void title_case(Out& o, const icu::Locale* rules) {
  Words ws(o);
  const std::vector<Word>& words = ws.words;
  // The first and last words: marks standing alone (" : ", " & ") are no words.
  std::size_t first = words.size(), last = 0;
  for (std::size_t k = 0; k < words.size(); ++k)
    if (words[k].nocase || has_alnum(words[k].text)) first = std::min(first, k), last = k;
  std::vector<Change> changes(words.size(), Change::Keep);
  bool starts = false;  // after a colon or a sentence's end: a new start
  for (std::size_t k = 0; k < words.size(); ++k) {
    const Word& w = words[k];
    if (w.nocase) {
      starts = false;
      continue;
    }
    const bool edge = k <= first || k >= last || starts;
    const bool capitals = has_upper(w.text) && !has_lower(w.text);
    const bool stop = !capitals && kStopWords.count(stop_key(w.text));
    // A sentence ends at a full stop, a question or an exclamation mark, but not at the stop
    // word "v." of "Brown v. Board".
    starts = w.text.ends_with(':') || (!stop && (w.text.ends_with('.') || w.text.ends_with('?') ||
                                                 w.text.ends_with('!')));
    // A single letter joined by a hyphen ("07-x", "β-carotine") is a symbol, not a word.
    const bool symbol = w.hyphen_joined && icu::UnicodeString::fromUTF8(w.text).countChar32() == 1;
    // A word that opens with an apostrophe has lost its first letters to it ("’t Hooft",
    // "’s-Hertogenbosch"): what is left keeps its case, first word or not.
    const bool elided = w.text.starts_with('\'') || w.text.starts_with("\u2019");
    // A name's particle stays as the data writes it, first or last too ("Gaulle, Charles de").
    if (!(stop && !edge) && !has_upper(w.text) && !symbol && !elided && !w.particle) changes[k] = Change::CapFirst;
  }
  write_back(ws, changes, rules);
}

// Capitalize-first and sentence case change the first word only; capitalize-all every word.
// Only a word in lower case takes a capital ("iPhone" stays).
// Marks standing alone ("...", "(") are no word.
void capitalize(Out& o, bool every_word, const icu::Locale* rules) {
  Words ws(o);
  std::vector<Change> changes(ws.words.size(), Change::Keep);
  for (std::size_t k = 0; k < ws.words.size(); ++k) {
    const Word& w = ws.words[k];
    if (!w.nocase && !has_alnum(w.text)) continue;
    if (!w.nocase && !has_upper(w.text)) changes[k] = Change::CapFirst;
    if (!every_word) break;
  }
  write_back(ws, changes, rules);
}

// Lowers the words after the first that are written with a capital first letter only.
void lower_capitalised(Out& o, const icu::Locale* rules) {
  Words ws(o);
  std::vector<Change> changes(ws.words.size(), Change::Keep);
  bool first = true;
  for (std::size_t k = 0; k < ws.words.size(); ++k) {
    const Word& w = ws.words[k];
    if (!w.nocase && !has_alnum(w.text)) continue;
    if (std::exchange(first, false) || w.nocase) continue;
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(w.text);
    bool capital_first = false, other_capital = false, seen_letter = false;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
      const UChar32 c = u.char32At(i);
      if (!u_isalpha(c)) continue;
      if (!seen_letter) capital_first = u_isupper(c) != 0;
      else other_capital = other_capital || u_isupper(c) != 0;
      seen_letter = true;
    }
    if (capital_first && !other_capital) changes[k] = Change::Lower;
  }
  write_back(ws, changes, rules);
}

}  // namespace

CaseLanguage case_language(std::string_view lang) {
  const std::string l = lower(lang);
  CaseLanguage c;
  c.english = l.empty() || l.starts_with("en");
  const std::string_view primary = std::string_view(l).substr(0, l.find_first_of("-_"));
  static const icu::Locale turkish("tr"), azeri("az"), lithuanian("lt");
  if (primary == "tr" || primary == "turkish") c.rules = &turkish;
  else if (primary == "az" || primary == "azerbaijani") c.rules = &azeri;
  else if (primary == "lt" || primary == "lithuanian") c.rules = &lithuanian;
  return c;
}

void apply_case(Out& o, std::string_view tcase, const CaseLanguage& lang) {
  if (tcase.empty()) return;
  const icu::Locale* rules = lang.rules;
  if (tcase == "title") {
    if (lang.english) title_case(o, rules);
  } else if (tcase == "lowercase" || tcase == "uppercase") {
    const bool up = tcase == "uppercase";
    for_leaves(o, [&](Out& l) {
      if (!l.nocase && !(up && l.own_small_caps) && !l.text.empty()) l.text = up ? upper(l.text, rules) : lower(l.text, rules);
    });
  } else if (tcase == "capitalize-first") {
    capitalize(o, false, rules);
  } else if (tcase == "sentence") {
    // A text all in capitals is brought down first; in any other, words written with only a first
    // capital are lowered after the first word, and words with capitals of their own ("NASA",
    // "iPhone") stay.
    if (!any_lower_letter(o))
      for_leaves(o, [&](Out& l) {
        if (!l.nocase) l.text = lower(l.text, rules);
      });
    else
      lower_capitalised(o, rules);
    capitalize(o, false, rules);
  } else if (tcase == "capitalize-all") {
    capitalize(o, true, rules);
  }
}

void strip_periods(Out& o) {
  for_leaves(o, [](Out& l) { std::erase(l.text, '.'); });
}

}  // namespace zarvo::csl::detail
