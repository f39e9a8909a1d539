// The BibLaTeX file's syntax: entries, @string macros, concatenation, @preamble and @comment.

#include "biblatex_syntax.h"

#include <algorithm>
#include <unordered_set>

#include "bib_internal.h"
#include "zarvo/utils/work_account.h"

namespace zarvo::bib::biblatex {

using detail::kMaxBraceDepth;
using detail::kMaxEntryFields;
using detail::to_lower;

std::string_view field_alias(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kAliases[] = {
      {"address", "location"},      {"annote", "annotation"},   {"archiveprefix", "eprinttype"},
      {"journal", "journaltitle"},  {"key", "sortkey"},         {"pdf", "file"},
      {"primaryclass", "eprintclass"}, {"school", "institution"},
  };
  for (const auto& [from, to] : kAliases)
    if (name == from) return to;
  return name;
}

class Parser {
 public:
  // Macros may repeat text, and inheritance copies it: together they may give at most this many
  // bytes beyond the file itself, so that a small file cannot stand for gigabytes.
  std::size_t budget;

  explicit Parser(std::string_view text) : budget(text.size() * 16 + (64u << 20)), s_(text) {
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i) macros_.emplace(std::string(kMonths[i]), std::to_string(i + 1));
  }

  std::vector<RawEntry> entries;
  std::vector<ParseError> errors;
  std::vector<ParseError> warnings;

  void run() {
    for (std::size_t items = 1; !stopped_; ++items) {
      std::size_t at = next_entry();
      if (at == std::string_view::npos) break;
      i_ = at + 1;
      if (items % 64 == 0 && work_must_stop()) {
        stop(at);
        break;
      }
      std::size_t before = errors.size();
      if (!item(at)) {
        if (stopped_) break;
        if (errors.size() == before) fail(i_, "unexpected end of file");
        // Resume at the next entry.
        i_ = std::max(i_, errors.back().offset + 1);
      }
    }
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  std::unordered_map<std::string, std::string> macros_;
  std::unordered_set<std::string> undefined_;
  bool stopped_ = false;
  static constexpr std::size_t kMaxWarnedMacros = 20;

  // The next '@' outside entries. The text there is a comment, and a line of it that starts
  // with '%' is a comment to its end, '@' and all (an e-mail address, a commented-out entry).
  std::size_t next_entry() const {
    for (std::size_t i = i_; i < s_.size(); ++i) {
      if (s_[i] == '@') return i;
      if (s_[i] == '%') {
        i = s_.find('\n', i);
        if (i == std::string_view::npos) break;
      }
    }
    return std::string_view::npos;
  }

  // A use of a macro that the file does not define: BibTeX reads it as empty and warns. One
  // warning for each name, at its first use; past kMaxWarnedMacros names, the rest are counted.
  void undefined_macro(std::size_t at, const std::string& name, std::string_view written) {
    if (!undefined_.insert(name).second) return;
    if (undefined_.size() <= kMaxWarnedMacros) {
      warnings.push_back(ParseError{at, "undefined macro `" + std::string(written) + "`, read as empty"});
    } else if (undefined_.size() == kMaxWarnedMacros + 1) {
      warnings.push_back(ParseError{at, "more undefined macros, read as empty"});
    }
  }

  bool fail(std::size_t at, std::string message) {
    errors.push_back(ParseError{std::min(at, s_.size()), std::move(message)});
    return false;
  }
  // The work's time or memory ran out: the reading ends, with only this error.
  bool stop(std::size_t at) {
    stopped_ = true;
    errors.assign(1, ParseError{std::min(at, s_.size()), std::string(kReadStopped)});
    return false;
  }

  void skip_space() {
    while (i_ < s_.size()) {
      if (is_space(s_[i_])) {
        ++i_;
      } else if (s_[i_] == '%') {  // a TeX comment runs to the end of the line
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else {
        break;
      }
    }
  }

  std::string_view ident() {
    std::size_t start = i_;
    while (i_ < s_.size() && is_ident(s_[i_])) ++i_;
    return s_.substr(start, i_ - start);
  }

  // Skips a balanced group that starts at i_ (an '{' or '('); false when it never closes.
  bool skip_group(char open, char close) {
    std::size_t depth = 0;
    for (; i_ < s_.size(); ++i_) {
      if (s_[i_] == open) {
        ++depth;
      } else if (s_[i_] == close) {
        if (--depth == 0) {
          ++i_;
          return true;
        }
      }
    }
    return false;
  }

  // One entry after its '@'; false after an error.
  bool item(std::size_t at) {
    skip_space();
    std::size_t type_at = i_;
    std::string type = to_lower(ident());
    if (type.empty()) return fail(type_at, "expected an entry type after `@`");
    const std::size_t type_end = i_;
    skip_space();
    if (type == "comment") {
      // "@comment{...}" hides its group; a bare "@comment" only itself.
      if (i_ < s_.size() && (s_[i_] == '{' || s_[i_] == '(')) {
        char open = s_[i_], close = open == '{' ? '}' : ')';
        std::size_t start = i_;
        if (!skip_group(open, close)) return fail(start, "unclosed `@comment`");
      }
      return true;
    }
    // Reported where the type ends: what follows may be the next entry.
    if (i_ >= s_.size() || (s_[i_] != '{' && s_[i_] != '(')) return fail(type_end, "expected `{` after the entry type");
    char close = s_[i_] == '{' ? '}' : ')';
    ++i_;
    skip_space();
    if (type == "preamble") {
      std::string ignored;
      if (!value(ignored)) return false;
      return closing(close);
    }
    if (type == "string") {
      skip_space();
      std::size_t name_at = i_;
      std::string name = to_lower(ident());
      if (name.empty()) return fail(name_at, "expected a macro name");
      skip_space();
      if (i_ >= s_.size() || s_[i_] != '=') return fail(i_, "expected `=` after the macro name");
      ++i_;
      std::string v;
      if (!value(v)) return false;
      macros_[name] = std::move(v);
      skip_space();
      if (i_ < s_.size() && s_[i_] == ',') ++i_;
      return closing(close);
    }
    RawEntry e;
    e.type = std::move(type);
    e.offset = at;
    std::size_t key_at = i_;
    while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != close && !is_space(s_[i_]) && s_[i_] != '{' &&
           s_[i_] != '}' && s_[i_] != '"' && s_[i_] != '=')
      ++i_;
    e.key = std::string(s_.substr(key_at, i_ - key_at));
    skip_space();
    if (e.key.empty() || (i_ < s_.size() && s_[i_] == '=')) return fail(key_at, "expected a citation key");
    while (true) {
      skip_space();
      if (i_ >= s_.size()) return fail(i_, "unexpected end of file in entry `" + e.key + "`");
      if (s_[i_] == close) {
        ++i_;
        break;
      }
      if (s_[i_] != ',') return fail(i_, "expected `,` or `" + std::string(1, close) + "`");
      ++i_;
      skip_space();
      if (i_ < s_.size() && s_[i_] == close) {
        ++i_;
        break;
      }
      std::size_t name_at = i_;
      std::string name = to_lower(ident());
      if (name.empty()) return fail(name_at, "expected a field name");
      skip_space();
      if (i_ >= s_.size() || s_[i_] != '=') return fail(i_, "expected `=` after the field name");
      ++i_;
      std::string v;
      if (!value(v)) return false;
      name = std::string(field_alias(name));
      if (e.size() >= kMaxEntryFields) return fail(at, "entry `" + e.key + "` has more than " + std::to_string(kMaxEntryFields) + " fields");
      if ((e.size() & 255) == 255 && work_must_stop()) return stop(at);
      // A field given twice keeps its first value.
      e.add(RawField{std::move(name), std::move(v), name_at});
    }
    entries.push_back(std::move(e));
    return true;
  }

  bool closing(char close) {
    skip_space();
    if (i_ >= s_.size() || s_[i_] != close) return fail(i_, "expected `" + std::string(1, close) + "`");
    ++i_;
    return true;
  }

  // A value: pieces joined by '#'. Each piece is a braced or quoted text, a number or a macro.
  bool value(std::string& out) {
    while (true) {
      skip_space();
      if (i_ >= s_.size()) return fail(i_, "expected a field value");
      char c = s_[i_];
      if (c == '{' || c == '"') {
        std::size_t start = i_;
        std::size_t depth = 0;
        ++i_;
        std::size_t body = i_;
        bool closed = false;
        for (; i_ < s_.size(); ++i_) {
          char d = s_[i_];
          if (d == '\\' && i_ + 1 < s_.size()) {  // \{ \} \" do not count
            ++i_;
            continue;
          }
          if (d == '{') {
            if (++depth > kMaxBraceDepth) return fail(i_, "braces are nested too deeply");
          } else if (d == '}') {
            if (depth == 0) {
              if (c == '{') {
                closed = true;
                break;
              }
              return fail(i_, "unbalanced `}` in a quoted value");
            }
            --depth;
          } else if (d == '"' && c == '"' && depth == 0) {
            closed = true;
            break;
          }
        }
        if (!closed) return fail(start, c == '{' ? "unclosed `{`" : "unclosed `\"`");
        out.append(s_.substr(body, i_ - body));
        ++i_;
      } else if (is_digit(c)) {
        std::size_t start = i_;
        while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
        out.append(s_.substr(start, i_ - start));
      } else if (is_ident(c)) {
        std::size_t start = i_;
        std::string name = to_lower(ident());
        auto it = macros_.find(name);
        if (it == macros_.end()) {
          undefined_macro(start, name, s_.substr(start, i_ - start));
        } else {
          if (it->second.size() > budget) return fail(start, "the file's macros expand to too much text");
          budget -= it->second.size();
          out += it->second;
        }
      } else {
        return fail(i_, "expected a field value");
      }
      skip_space();
      if (i_ < s_.size() && s_[i_] == '#') {
        ++i_;
        continue;
      }
      return true;
    }
  }
};

Syntax read_syntax(std::string_view text) {
  Parser parser(text);
  parser.run();
  return Syntax{std::move(parser.entries), std::move(parser.errors), std::move(parser.warnings), parser.budget};
}

}  // namespace zarvo::bib::biblatex
