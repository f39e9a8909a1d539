// LaTeX text to Unicode rich text.

#include "biblatex_latex.h"

#include <algorithm>
#include <optional>

#include "bib_internal.h"
#include "biblatex_syntax.h"
#include "zarvo/utils/utf8.h"

namespace zarvo::bib::biblatex {

using detail::trim;

// The combining mark of an accent command, or 0.
char32_t accent_mark(std::string_view cmd) {
  // The whole command name has to match, and the step code takes a name as a full run of letters,
  // so \cdot is never mistaken for the cedilla \c followed by text. A name missing from the table
  // gives 0, which callers test as false.
  static const std::pair<std::string_view, char32_t> kAccents[] = {
      {"'", 0x301}, {"`", 0x300}, {"^", 0x302}, {"\"", 0x308}, {"~", 0x303}, {"=", 0x304}, {".", 0x307},
      {"u", 0x306}, {"v", 0x30C}, {"H", 0x30B}, {"c", 0x327}, {"k", 0x328}, {"r", 0x30A}, {"d", 0x323},
      {"b", 0x331}, {"t", 0x361},
  };
  for (const auto& [n, m] : kAccents)
    if (n == cmd) return m;
  return 0;
}

// Commands that stand for a character or a short text.
std::string_view symbol_command(std::string_view cmd) {
  // An entry whose value is a single space, such as \par or \newline, is not printed directly: the
  // step code turns it into a pending space that merges with the spaces around it. \relax has an
  // empty value, which looks the same as a failed lookup.
  static const std::pair<std::string_view, std::string_view> kSymbols[] = {
      {"ss", "ß"},     {"SS", "SS"},    {"ae", "æ"},    {"AE", "Æ"},    {"oe", "œ"},   {"OE", "Œ"},
      {"o", "ø"},      {"O", "Ø"},      {"aa", "å"},    {"AA", "Å"},    {"l", "ł"},    {"L", "Ł"},
      {"i", "ı"},      {"j", "ȷ"},      {"dh", "ð"},    {"DH", "Ð"},    {"th", "þ"},   {"TH", "Þ"},
      {"ng", "ŋ"},     {"NG", "Ŋ"},     {"dj", "đ"},    {"DJ", "Đ"},    {"S", "§"},    {"P", "¶"},
      {"dag", "†"},    {"ddag", "‡"},   {"copyright", "©"}, {"textcopyright", "©"}, {"textregistered", "®"},
      {"texttrademark", "™"}, {"textendash", "–"}, {"textemdash", "—"}, {"ldots", "…"}, {"dots", "…"},
      {"textellipsis", "…"}, {"textquoteleft", "‘"}, {"textquoteright", "’"}, {"textquotedblleft", "“"},
      {"textquotedblright", "”"}, {"guillemotleft", "«"}, {"guillemotright", "»"}, {"guillemetleft", "«"},
      {"guillemetright", "»"}, {"guilsinglleft", "‹"}, {"guilsinglright", "›"}, {"quotedblbase", "„"},
      {"quotesinglbase", "‚"}, {"textbackslash", "\\"}, {"textasciitilde", "~"}, {"textasciicircum", "^"},
      {"textdegree", "°"}, {"pounds", "£"}, {"textsterling", "£"}, {"euro", "€"}, {"texteuro", "€"},
      {"textbullet", "•"}, {"textperiodcentered", "·"}, {"textexclamdown", "¡"}, {"textquestiondown", "¿"},
      {"textless", "<"}, {"textgreater", ">"}, {"textbar", "|"}, {"textunderscore", "_"},
      {"LaTeX", "LaTeX"}, {"TeX", "TeX"}, {"BibTeX", "BibTeX"}, {"slash", "/"}, {"textsection", "§"},
      {"textparagraph", "¶"}, {"textdagger", "†"}, {"textdaggerdbl", "‡"}, {"textnumero", "№"},
      {"textmu", "µ"}, {"textonehalf", "½"}, {"textonequarter", "¼"}, {"textthreequarters", "¾"},
      {"textasteriskcentered", "∗"}, {"textvisiblespace", "␣"}, {"textcent", "¢"}, {"textyen", "¥"},
      {"quad", "\u2003"}, {"qquad", "\u2003\u2003"}, {"enspace", "\u2002"}, {"thinspace", "\u2009"},
      {"nobreakspace", "\u00A0"}, {"par", " "}, {"newline", " "}, {"linebreak", " "}, {"relax", ""},
      {"hyphen", "-"},
  };
  for (const auto& [n, v] : kSymbols)
    if (n == cmd) return v;
  return {};
}

bool is_symbol_command(std::string_view cmd) {
  // \relax is known but prints nothing, so the empty result alone cannot tell it from an unknown
  // command, hence the second test.
  return !symbol_command(cmd).empty() || cmd == "relax";
}

// Commands with one argument that format it.
std::optional<std::uint8_t> format_command(std::string_view cmd) {
  if (cmd == "emph" || cmd == "textit" || cmd == "textsl" || cmd == "mkbibemph" || cmd == "mkbibitalic") return kItalic;
  if (cmd == "textbf" || cmd == "mkbibbold") return kBold;
  if (cmd == "textsc") return kSmallCaps;
  if (cmd == "textsuperscript" || cmd == "mkbibsuperscript") return kSuperscript;
  if (cmd == "textsubscript" || cmd == "mkbibsubscript") return kSubscript;
  return std::nullopt;
}

// Declarations that format the rest of their group: {\em ...}, {\bf ...}.
std::optional<std::uint8_t> declaration(std::string_view cmd) {
  // Zero is a real answer here: \rm, \normalfont and the like switch formatting off, while nullopt
  // means the command is no declaration. Callers must test the optional first and the value
  // second.
  if (cmd == "em" || cmd == "it" || cmd == "itshape" || cmd == "sl" || cmd == "slshape") return kItalic;
  if (cmd == "bf" || cmd == "bfseries") return kBold;
  if (cmd == "sc" || cmd == "scshape") return kSmallCaps;
  if (cmd == "rm" || cmd == "upshape" || cmd == "normalfont" || cmd == "mdseries" || cmd == "sf" || cmd == "tt" ||
      cmd == "rmfamily" || cmd == "sffamily" || cmd == "ttfamily")
    return std::uint8_t{0};
  return std::nullopt;
}

RichText Latex::convert(std::string_view src) {
  // All state is reset here, so one object can convert many fields in turn. s_ is only a view, so
  // the source text must stay alive until the call returns.
  s_ = src;
  i_ = 0;
  out_ = RichText{};
  cur_.clear();
  cur_flags_ = 0;
  pending_space_ = false;
  composed_ = false;
  groups_.clear();
  // The bottom group stands for the whole field. flags() reads the last group without a check, so
  // this one has to be there before the first step and is never popped.
  groups_.push_back(Group{0, false});
  while (i_ < s_.size()) step();
  // This writes out the last run. A space still pending at this point is dropped, which trims the
  // end of the text.
  flush();
  // Accents are built as letter plus combining mark, so \'e is "e" followed by U+0301 until
  // normalisation joins them into "é". Text without accents skips the pass, and math runs are left
  // as source.
  if (composed_)
    for (Run& r : out_.runs)
      if (!(r.flags & kMath)) r.text = detail::nfc(r.text);
  return std::move(out_);
}

void Latex::flush() {
  if (!cur_.empty()) out_.runs.push_back(Run{std::move(cur_), cur_flags_});
  // A moved-from string has an unspecified value, so it is cleared explicitly before it collects
  // the next run.
  cur_.clear();
}

void Latex::emit(std::string_view text, std::uint8_t f) {
  // Returning before the pending space is looked at matters: empty text, as from \relax or an
  // empty formula, must not use up a space that belongs before the next real text.
  if (text.empty()) return;
  if (pending_space_) {
    pending_space_ = false;
    // With nothing written yet the space is discarded, which trims the start of the text. The flag
    // was cleared just above, so it does not return later.
    if (!out_.runs.empty() || !cur_.empty()) {
      // The space takes the flags of the text around it, or plain when the flags change.
      std::uint8_t sf = (f == cur_flags_) ? f : static_cast<std::uint8_t>(f & cur_flags_ & ~kMath);
      // When the flags differ, the space keeps those that both sides share, math excepted: between
      // bold italic and italic text it is italic. The value is worked out before this call because
      // put may change cur_flags_.
      put(" ", sf);
    }
  }
  put(text, f);
}

void Latex::put(std::string_view text, std::uint8_t f) {
  // cur_ collects text of one flag combination, and a change of flags closes the run. Math is also
  // flushed before and after, so two formulas side by side stay separate runs instead of melting
  // into one.
  if (f != cur_flags_ || (f & kMath)) {
    flush();
    cur_flags_ = f;
  }
  cur_ += text;
  if (f & kMath) flush();
}

std::string_view Latex::command() {
  std::size_t start = i_;
  if (i_ < s_.size() && is_alpha(s_[i_])) {
    while (i_ < s_.size() && is_alpha(s_[i_])) ++i_;
  } else if (i_ < s_.size()) {
    // A character outside ASCII is taken with all its bytes, and the next line clamps the position
    // in case the sequence is cut off at the end of the text.
    i_ += utf8_len(static_cast<unsigned char>(s_[i_]));
    i_ = std::min(i_, s_.size());
  }
  return s_.substr(start, i_ - start);
}

void Latex::skip_spaces() {
  while (i_ < s_.size() && is_space(s_[i_])) ++i_;
}

std::string_view Latex::group_text() {
  std::size_t start = ++i_;
  std::size_t depth = 1;
  for (; i_ < s_.size(); ++i_) {
    // The character after a backslash is skipped, so \{ and \} do not count towards the depth.
    if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
      ++i_;
    } else if (s_[i_] == '{') {
      ++depth;
    } else if (s_[i_] == '}' && --depth == 0) {
      // The post-increment gives the length up to the closing brace and then moves past it. For
      // "{ab}c" read from 0, start is 1, the brace is at 3, the result is "ab" and i_ ends at 4.
      return s_.substr(start, i_++ - start);
    }
  }
  return s_.substr(start);
}

void Latex::open_group(std::uint8_t f, bool emph) {
  groups_.push_back(Group{f, emph});
}

void Latex::accent(char32_t mark, bool letter_command) {
  // Spaces after a letter command only end its name, so "\c c" and "\c{c}" give the same letter.
  if (letter_command) skip_spaces();
  std::string base;
  if (i_ < s_.size() && s_[i_] == '{') {
    std::string_view inner = trim(group_text());
    // The dotless \i and \j become plain letters again under an accent, because the composed
    // characters are built on "i" and "j": \'{\i} ends as "í".
    if (inner == "\\i") base = "i";
    else if (inner == "\\j") base = "j";
    else
      for (char c : inner)
        if (c != '{' && c != '}' && c != '\\') base += c;
  } else if (i_ + 1 < s_.size() && s_[i_] == '\\' && (s_[i_ + 1] == 'i' || s_[i_ + 1] == 'j') &&
             (i_ + 2 >= s_.size() || !is_alpha(s_[i_ + 2]))) {
    // The same replacement for \i and \j without braces. The test above requires that no letter
    // follows, so a longer name such as \it is not cut short. Spaces after the name are then
    // swallowed.
    base = s_[i_ + 1];
    i_ += 2;
    skip_spaces();
  } else if (i_ < s_.size() && s_[i_] != '}') {
    // A closing brace is not taken as the base, since step still needs it to close the group.
    // Otherwise one whole UTF-8 character is taken, clamped to the end of the text.
    std::size_t n = std::min(utf8_len(static_cast<unsigned char>(s_[i_])), s_.size() - i_);
    base = std::string(s_.substr(i_, n));
    i_ += n;
  }
  if (base.empty()) {  // an accent without a letter shows as the spacing mark
    std::string m;
    utf8_append(m, mark);
    emit(m, flags());
    return;
  }
  // A combining mark follows its letter, so it goes right after the first character and the rest
  // comes behind it: \'{ab} gives "a", U+0301, "b".
  std::size_t first = std::min(utf8_len(static_cast<unsigned char>(base[0])), base.size());
  std::string composed = base.substr(0, first);
  utf8_append(composed, mark);
  composed += base.substr(first);
  composed_ = true;
  emit(composed, flags());
}

// Expects i_ just past the opening delimiter. Without a closing one it returns false and leaves i_
// alone, so the caller prints the opener and the rest is read as ordinary text.
bool Latex::math(std::string_view close) {
  std::size_t start = i_;
  std::size_t j = start;
  while (j < s_.size()) {
    // An escaped character inside $...$ is jumped over, so \$ does not end the formula. For \( the
    // jump is off, because its closing delimiter itself starts with a backslash and would be
    // missed.
    if (s_[j] == '\\' && close != "\\)" && j + 1 < s_.size()) {
      j += 2;
      continue;
    }
    if (s_.substr(j).starts_with(close)) break;
    ++j;
  }
  if (j >= s_.size()) return false;
  std::string_view body = s_.substr(start, j - start);
  i_ = j + close.size();
  emit(body.empty() ? std::string_view{} : body, static_cast<std::uint8_t>(flags() | kMath));
  return true;
}

// Handles one construct at i_. Every path moves i_ forward by at least one byte, and the loop in
// convert relies on that to end.
void Latex::step() {
  char c = s_[i_];
  switch (c) {
    case '{': {
      ++i_;
      // {\em ...} and {\'e} are formatting and accents, not protected text.
      if (i_ < s_.size() && s_[i_] == '\\') {
        // The command is only peeked at. If it is no declaration, i_ goes back to the backslash
        // and the next step reads the command inside the new group.
        std::size_t save = i_;
        ++i_;
        std::string_view cmd = command();
        if (auto d = declaration(cmd)) {
          skip_spaces();
          // A declaration adds its flag to the inherited ones, while the zero kind clears the
          // formatting and keeps only kNoCase and kMath. In "{\bf a {\rm b}}" the "b" is plain.
          std::uint8_t f = *d ? static_cast<std::uint8_t>(flags() | *d)
                              : static_cast<std::uint8_t>(flags() & (kNoCase | kMath));
          open_group(f, false);
          return;
        }
        i_ = save;
        open_group(flags(), false);
        return;
      }
      // Braces that do not open with a command protect their text, which is recorded as kNoCase on
      // everything inside, nested groups included.
      open_group(static_cast<std::uint8_t>(flags() | kNoCase), false);
      return;
    }
    case '}':
      ++i_;
      // An extra closing brace is swallowed, but the bottom group stays, since flags() needs it.
      if (groups_.size() > 1) groups_.pop_back();
      return;
    case '\\': {
      ++i_;
      if (i_ >= s_.size()) return;
      // This has to be read before command() moves i_. It separates names made of letters, which
      // swallow the spaces after them, from single-character commands, which do not.
      bool letters = is_alpha(s_[i_]);
      std::string_view cmd = command();
      if (char32_t mark = accent_mark(cmd); mark && (!letters || i_ >= s_.size() || !is_alpha(s_[i_]))) {
        accent(mark, letters);
        return;
      }
      if (cmd == "(") {
        if (!math("\\)")) emit("(", flags());
        return;
      }
      if (cmd.size() == 1 && !letters) {
        switch (cmd[0]) {
          // These become a pending space, so they merge with neighbouring white space, whereas the
          // spaces emitted below are printed as they are and do not merge.
          case ' ': case '\n': case '\t': case '\\': space(); return;
          case ',': emit("\u2009", flags()); return;
          case ';': case ':': emit(" ", flags()); return;
          case '-': case '/': case '@': case '!': case ')': return;
          default: emit(cmd, flags()); return;  // \& \% \$ \# \_ \{ \}
        }
      }
      // Spaces after a name made of letters belong to the command, so "\ss a" gives "ßa". The
      // checks below look for an opening brace directly at i_ and depend on this.
      if (letters) skip_spaces();
      if (is_symbol_command(cmd)) {
        std::string_view v = symbol_command(cmd);
        if (v == " ") space();
        else emit(v, flags());
        // The empty group ends the name, so a space behind it survives: "\ss{} a" gives "ß a".
        if (i_ + 1 < s_.size() && s_[i_] == '{' && s_[i_ + 1] == '}') i_ += 2;  // \ss{}
        return;
      }
      if (auto f = format_command(cmd)) {
        if (i_ < s_.size() && s_[i_] == '{') {
          ++i_;
          std::uint8_t g = flags();
          bool emph = false;
          // In \emph{a \emph{b} c} the "b" is upright. Its group is opened with emph false, so a
          // third level turns italic on again. Italic from \textit or {\em ...} does not set emph
          // and is not toggled.
          if (cmd == "emph" && (g & kItalic) && groups_.back().emph) {
            g = static_cast<std::uint8_t>(g & ~kItalic);
          } else {
            g = static_cast<std::uint8_t>(g | *f);
            emph = cmd == "emph";
          }
          open_group(g, emph);
        }
        return;
      }
      if (auto d = declaration(cmd)) {
        // A declaration outside a group of its own formats the rest of the current group.
        groups_.back().flags = *d ? static_cast<std::uint8_t>(flags() | *d)
                                  : static_cast<std::uint8_t>(flags() & (kNoCase | kMath));
        return;
      }
      if (cmd == "url" || cmd == "nolinkurl" || cmd == "path") {
        // The argument is taken raw, so characters such as "~", "_" or "--" in an address are
        // printed as written instead of being converted.
        if (i_ < s_.size() && s_[i_] == '{') emit(group_text(), flags());
        return;
      }
      // Commands whose first argument is no text: sort keys, colours, spacing, labels.
      if (cmd == "noopsort" || cmd == "textcolor" || cmd == "color" || cmd == "hspace" || cmd == "vspace" ||
          cmd == "label" || cmd == "index" || cmd == "sortkey") {
        if (i_ < s_.size() && s_[i_] == '{') group_text();
        // The colour was dropped above, but the second argument is text. Only its brace is
        // consumed here, and the following steps read the content and close the group.
        if (cmd == "textcolor" && i_ < s_.size() && s_[i_] == '{') {
          ++i_;
          open_group(flags(), false);
        }
        return;
      }
      if (cmd == "href") {
        // The target is dropped, and the second argument, the visible link text, is read as an
        // ordinary group.
        if (i_ < s_.size() && s_[i_] == '{') group_text();
        skip_spaces();
        if (i_ < s_.size() && s_[i_] == '{') {
          ++i_;
          open_group(flags(), false);
        }
        return;
      }
      if (cmd == "ensuremath") {
        if (i_ < s_.size() && s_[i_] == '{') {
          std::string_view body = group_text();
          emit(body, static_cast<std::uint8_t>(flags() | kMath));
        }
        return;
      }
      // Any other command: its name goes, an argument in braces stays as text.
      if (i_ < s_.size() && s_[i_] == '{') {
        ++i_;
        // Passing emph on lets \emph still toggle through an unknown command, as in
        // \emph{\foo{\emph{x}}}, where "x" is upright.
        open_group(flags(), groups_.back().emph);
      }
      return;
    }
    case '$': {
      ++i_;
      bool display = i_ < s_.size() && s_[i_] == '$';
      if (display) ++i_;
      // A dollar sign without a partner is printed as it stands.
      if (!math(display ? "$$" : "$")) emit(display ? "$$" : "$", flags());
      return;
    }
    case '~':
      ++i_;
      emit("\u00A0", flags());
      return;
    case '-': {
      std::size_t n = 0;
      while (i_ < s_.size() && s_[i_] == '-') ++i_, ++n;
      if (n == 1) emit("-", flags());
      else if (n == 2) emit("–", flags());
      else {
        emit("—", flags());
        // Hyphens beyond the third are kept: five of them give an em dash and two hyphens.
        for (std::size_t k = 3; k < n; ++k) emit("-", flags());
      }
      return;
    }
    case '`':
      ++i_;
      if (i_ < s_.size() && s_[i_] == '`') {
        ++i_;
        emit("“", flags());
      } else {
        emit("‘", flags());
      }
      return;
    case '\'':
      ++i_;
      if (i_ < s_.size() && s_[i_] == '\'') {
        ++i_;
        emit("”", flags());
      } else {
        emit("’", flags());
      }
      return;
    default:
      break;
  }
  if (is_space(c)) {
    while (i_ < s_.size() && is_space(s_[i_])) ++i_;
    space();
    return;
  }
  // Plain text up to the next character that means something.
  std::size_t start = i_;
  while (i_ < s_.size() && !kLatexSpecial(s_[i_])) ++i_;
  // A special character that no case above handles would leave i_ where it was, and convert would
  // loop forever. It is taken as one byte of text.
  if (i_ == start) ++i_;  // a NUL byte
  emit(s_.substr(start, i_ - start), flags());
}

}  // namespace zarvo::bib::biblatex
