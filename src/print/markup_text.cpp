#include "print/markup_text.h"

#include "print/unicode_text.h"

namespace folivra {

namespace {

// Whether the typographic shorthands an author types ("--" and "---" for dashes, "..." for an
// ellipsis) keep their meaning, or print as typed. A tilde always prints as typed: an author
// writing "~300 miles" means the tilde, not a no-break space.
enum class Shorthands { Keep, Escape };

// Characters that begin markup syntax wherever they stand.
bool always_escaped(char32_t c) {
  switch (c) {
    case '\\': case '#': case '$': case '*': case '_': case '[': case ']':
    case '<': case '>': case '@': case '`': case '~':
      return true;
    default:
      return false;
  }
}

// The length of the run of `c` starting at `i`.
std::size_t run_length(const std::u32string& s, std::size_t i, char32_t c) {
  std::size_t j = i;
  while (j < s.size() && s[j] == c) ++j;
  return j - i;
}

// Whether the character at `i` could begin syntax given what follows it inside the text.
// The end of the text counts as white space: whatever follows the inserted text is unknown.
bool escaped_at(const std::u32string& s, std::size_t i, Shorthands shorthands) {
  const char32_t c = s[i];
  if (always_escaped(c)) return true;
  const std::size_t n = s.size();
  const bool at_end = i + 1 == n;
  const char32_t next = at_end ? 0 : s[i + 1];
  const bool space_or_end = at_end || is_white_space(next);
  switch (c) {
    case '-':  // list marker, "--", "---", "-?" and the minus before a number
      return space_or_end || next == '-' || next == '?' || is_numeric(next);
    case '+':  // enumeration marker
      return space_or_end;
    case '/':  // term marker and comment openers; also keeps "http://" from forming a link
      return space_or_end || next == '/' || next == '*';
    case '=': {  // heading marker: a run of "=" before white space
      const std::size_t j = i + run_length(s, i, '=');
      return j == n || is_white_space(s[j]);
    }
    case '.':  // the ellipsis shorthand, and the dot of an enumeration marker ("1984. ")
      if (shorthands == Shorthands::Escape && i + 2 < n && s[i + 1] == '.' && s[i + 2] == '.') return true;
      return space_or_end && (i == 0 || is_ascii_digit(s[i - 1]));
    default:
      return false;
  }
}

std::string escape_markup(std::string_view text, Shorthands shorthands) {
  const std::u32string s = decode_utf8(text);
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 4);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A dash of two or three hyphens is read as one shorthand whatever follows it ("--?" is
    // an en dash and a question mark, "-- " no list marker), so it passes as a whole.
    if (shorthands == Shorthands::Keep && s[i] == '-' && (i == 0 || s[i - 1] != '-')) {
      const std::size_t dashes = run_length(s, i, '-');
      if (dashes == 2 || dashes == 3) {
        out.append(dashes, '-');
        i += dashes - 1;
        continue;
      }
    }
    if (escaped_at(s, i, shorthands)) out.push_back('\\');
    append_utf8(out, s[i]);
  }
  return out;
}

}  // namespace

std::string escape_markup_content(std::string_view text) { return escape_markup(text, Shorthands::Keep); }

std::string escape_markup_brackets(std::string_view text) { return escape_markup(text, Shorthands::Escape); }

std::string escape_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 4);
  for (char ch : text) {
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': break;
      default: out.push_back(ch);
    }
  }
  return out;
}

std::string primary_font_family(std::string_view css_list) {
  const std::string_view first = css_list.substr(0, css_list.find(','));
  std::string unquoted;
  unquoted.reserve(first.size());
  for (char ch : first)
    if (ch != '"' && ch != '\'') unquoted.push_back(ch);
  return std::string(trim_white_space(unquoted));
}

std::string strip_emoji(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_scalar(text, at);
    const bool pictograph = (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) ||
                            (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D;
    if (pictograph) continue;
    if (is_white_space(c)) {
      pending_space = true;
      continue;
    }
    if (pending_space && !out.empty()) out.push_back(' ');
    pending_space = false;
    append_utf8(out, c);
  }
  return out;
}

}  // namespace folivra
