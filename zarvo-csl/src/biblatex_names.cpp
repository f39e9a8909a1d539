// BibLaTeX name lists.

#include "biblatex_names.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "bib_internal.h"
#include "biblatex_syntax.h"

namespace zarvo::bib::biblatex {

using detail::to_lower;
using detail::trim;

// Splits at depth 0 on the word `sep` surrounded by white space ("and"), case-insensitively.
std::vector<std::string_view> split_names(std::string_view s) {
  // The views returned point into the argument, so its text must outlive them. Braces hide an
  // "and", which keeps "{Barnes and Noble}" one name.
  std::vector<std::string_view> out;
  std::size_t depth = 0, start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth) --depth;
    } else if (depth == 0 && is_space(c) && i + 4 < s.size() && (s[i + 1] == 'a' || s[i + 1] == 'A') &&
               (s[i + 2] == 'n' || s[i + 2] == 'N') && (s[i + 3] == 'd' || s[i + 3] == 'D') && is_space(s[i + 4])) {
      out.push_back(trim(s.substr(start, i - start)));
      // i now stands on the white space after "and", and the next part starts there, to be trimmed
      // later. For "A and B" the match is at 1, "A" is stored, start becomes 5 and the last part
      // is "B".
      i += 4;
      start = i;
    }
  }
  // The rest is stored even when empty, so an empty source gives one empty name, which the reader
  // skips.
  out.push_back(trim(s.substr(start)));
  return out;
}

// Splits at depth-0 commas.
std::vector<std::string_view> split_commas(std::string_view s) {
  // Empty parts are kept because their position has a meaning: "Doe,, Jane" has three parts with
  // an empty suffix. The result has at least one part, and the name reader uses parts[0] without a
  // check.
  std::vector<std::string_view> out;
  std::size_t depth = 0, start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) ++i;
    else if (c == '{') ++depth;
    else if (c == '}') {
      if (depth) --depth;
    } else if (c == ',' && depth == 0) {
      out.push_back(trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  out.push_back(trim(s.substr(start)));
  return out;
}

// Splits a name part into words at depth-0 white space and ties.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t depth = 0, start = 0;
  bool in_word = false;
  // The loop runs one past the end, where the end itself acts as a separator and closes the last
  // word. Runs of separators give no empty words: "J.~R. {de la} Tour" yields "J.", "R.", "{de
  // la}" and "Tour".
  for (std::size_t i = 0; i <= s.size(); ++i) {
    bool sep = i == s.size() || (depth == 0 && (is_space(s[i]) || s[i] == '~'));
    if (i < s.size()) {
      // An escaped character is part of the word and is skipped, so an escaped brace does not
      // change the depth.
      if (s[i] == '\\' && i + 1 < s.size() && !sep) {
        if (!in_word) start = i, in_word = true;
        ++i;
        continue;
      }
      if (s[i] == '{') ++depth;
      else if (s[i] == '}' && depth) --depth;
    }
    if (sep) {
      if (in_word) out.push_back(s.substr(start, i - start));
      in_word = false;
    } else if (!in_word) {
      start = i;
      in_word = true;
    }
  }
  return out;
}

// Whether a word starts with a lower-case letter, the way BibTeX decides "von" words: the first
// letter at depth 0, or of a special character {\'e} at depth 1; other brace groups are skipped.
bool lower_word(std::string_view w) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    char c = w[i];
    if (c == '{') {
      if (depth == 0 && i + 1 < w.size() && w[i + 1] == '\\') {
        // A special character: the case of the first letter after its command.
        std::size_t j = i + 2;
        while (j < w.size() && is_alpha(w[j])) ++j;  // the command name
        std::string_view cmd = w.substr(i + 2, j - i - 2);
        // A symbol command is a letter itself, so its name decides: {\o} is lower case and {\O} is
        // not. For an accent the letter comes after the command, so {\'e} and {\v s} are settled
        // by the scan below.
        if (!cmd.empty() && is_symbol_command(cmd) && accent_mark(cmd) == 0)
          return cmd[0] >= 'a' && cmd[0] <= 'z';
        for (; j < w.size() && w[j] != '}'; ++j)
          if (is_alpha(w[j])) return w[j] >= 'a' && w[j] <= 'z';
        return false;
      }
      ++depth;
    } else if (c == '}') {
      if (depth) --depth;
    } else if (depth == 0) {
      if (c == '\\') {
        std::size_t j = i + 1;
        while (j < w.size() && is_alpha(w[j])) ++j;
        std::string_view cmd = w.substr(i + 1, j - i - 1);
        // The same rule without braces, except that any command that is no accent is judged by the
        // first letter of its name.
        if (accent_mark(cmd) == 0 && !cmd.empty()) return cmd[0] >= 'a' && cmd[0] <= 'z';
        // After an accent the scan goes on behind the command name, so in \'e the "e" decides.
        i = j - 1;
        continue;
      }
      if (is_alpha(c)) return c >= 'a' && c <= 'z';
      if (static_cast<unsigned char>(c) >= 0x80) return false;  // a non-ASCII letter counts as upper case
    }
  }
  // No letter was found at depth 0. A fully braced word such as "{de la}" ends here, so braces
  // keep a word out of the prefix.
  return false;
}

// Joins the words from `from` up to but not including `to`. Equal bounds give an empty string,
// which callers use for a missing given name or prefix. Ties between words become plain spaces.
std::string join_words(const std::vector<std::string_view>& w, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (!out.empty()) out += ' ';
    out.append(w[i]);
  }
  return out;
}

// Splits names on the raw source and converts each piece to Unicode afterwards. The order matters,
// because the braces that shield an "and", a comma or a space are gone after conversion. The
// converter is held by reference and must outlive the reader.
class NameReader {
 public:
  explicit NameReader(Latex& latex) : latex_(latex) {}

  Persons read(std::string_view source) {
    Persons p;
    for (std::string_view n : split_names(source)) {
      if (n.empty()) continue;
      // The closing "and others" sets a flag and adds no person. The braced "{others}" does not
      // match and is read as a name.
      if (detail::to_lower(n) == "others") {
        p.others = true;
        continue;
      }
      p.people.push_back(person(n));
    }
    return p;
  }

 private:
  Latex& latex_;

  std::string text(std::string_view src) {
    RichText r = latex_.convert(src);
    return std::string(trim(r.plain()));
  }

  // The extended form: "family=Doe, given=John, prefix=von, useprefix=true".
  std::optional<Person> extended(std::string_view n) {
    // Returning nullopt means the text is not in this form, and the caller then reads it as an
    // ordinary name. One part without "=" or with an unknown key is enough to reject the whole.
    std::vector<std::string_view> parts = split_commas(n);
    Person p;
    bool any = false;
    for (std::string_view part : parts) {
      std::size_t eq = part.find('=');
      if (eq == std::string_view::npos) return std::nullopt;
      std::string key = to_lower(trim(part.substr(0, eq)));
      std::string_view v = trim(part.substr(eq + 1));
      // Outer braces only protect commas inside the value and are removed before conversion.
      if (v.size() >= 2 && v.front() == '{' && v.back() == '}') v = v.substr(1, v.size() - 2);
      if (key == "family") p.family = text(v), any = true;
      else if (key == "given") p.given = text(v), any = true;
      else if (key == "prefix") p.prefix = text(v);
      else if (key == "suffix") p.suffix = text(v);
      else if (key == "useprefix" || key == "sortingnamekeytemplatename" || key.ends_with("i") || key == "id") continue;
      else return std::nullopt;
    }
    // A prefix or suffix alone makes no name: a family or given part is required.
    if (!any) return std::nullopt;
    return p;
  }

  Person person(std::string_view n) {
    // "{Barnes and Noble}": one unit that is not split.
    if (n.size() >= 2 && n.front() == '{' && n.back() == '}') {
      // Matching outer characters are not enough: in "{Jean} {Doe}" the depth returns to 0 before
      // the end, so the braces are two groups and the name is split as usual.
      std::size_t depth = 0;
      bool whole = true;
      for (std::size_t i = 0; i < n.size(); ++i) {
        if (n[i] == '\\' && i + 1 < n.size()) ++i;
        else if (n[i] == '{') ++depth;
        else if (n[i] == '}' && --depth == 0 && i + 1 < n.size()) whole = false;
      }
      if (whole && n.find('=') == std::string_view::npos) {
        Person p;
        p.family = text(n.substr(1, n.size() - 2));
        p.literal = true;
        return p;
      }
    }
    if (n.find('=') != std::string_view::npos)
      if (auto p = extended(n)) return *p;
    std::vector<std::string_view> parts = split_commas(n);
    Person p;
    if (parts.size() == 1) {
      // First von Last
      std::vector<std::string_view> w = words(parts[0]);
      if (w.empty()) return p;
      // von_start equal to the word count means that no lower-case word was found. The loop leaves
      // out the last word, so at least one word remains for the family name.
      std::size_t von_start = w.size(), von_end = w.size();
      for (std::size_t i = 0; i + 1 < w.size(); ++i)
        if (lower_word(w[i])) {
          if (von_start == w.size()) von_start = i;
          // The prefix runs from the first lower-case word to the last one, including capitalised
          // words between them. "Ludwig van Beethoven" gives von_start 1 and von_end 2, so "van"
          // is the prefix and "Beethoven" the family name.
          von_end = i + 1;
        }
      if (von_start == w.size()) {
        // For a single word the range is empty, so it becomes the family name and the given name
        // stays empty.
        p.given = text(join_words(w, 0, w.size() - 1));
        p.family = text(w.back());
      } else {
        p.given = text(join_words(w, 0, von_start));
        p.prefix = text(join_words(w, von_start, von_end));
        p.family = text(join_words(w, von_end, w.size()));
      }
      return p;
    }
    // von Last, [Jr,] First
    std::vector<std::string_view> w = words(parts[0]);
    // Before the comma there is no given name, so the prefix starts at the first word and ends
    // after the last lower-case one: "van der Berg, Jan" gives von_end 2, prefix "van der" and
    // family name "Berg".
    std::size_t von_end = 0;
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
      if (lower_word(w[i])) von_end = i + 1;
    p.prefix = text(join_words(w, 0, von_end));
    p.family = text(join_words(w, von_end, w.size()));
    if (parts.size() == 2) {
      p.given = text(parts[1]);
    } else {
      p.suffix = text(parts[1]);
      std::string given;
      // Parts after the third are put back into the given name with their commas: "Doe, Jr., John,
      // Q" has the given name "John, Q".
      for (std::size_t i = 2; i < parts.size(); ++i) {
        if (i > 2) given += ", ";
        given.append(parts[i]);
      }
      p.given = text(given);
    }
    return p;
  }
};

Persons read_names(Latex& latex, std::string_view source) { return NameReader(latex).read(source); }

}  // namespace zarvo::bib::biblatex
