// The BibLaTeX reader: the file's syntax (entries, @string macros, concatenation, @preamble and
// @comment), the inheritance of crossref, xref and xdata, LaTeX text to Unicode rich text, name
// lists and dates, and the mapping of BibLaTeX's types and fields onto the entry model.
//
// Everything here is iterative or bounded: braces may nest at most kMaxBraceDepth deep, an entry
// has at most kMaxEntryFields fields of its own, and inheritance chains end with an error when
// they loop or grow longer than kMaxInheritDepth. Reading stops (kReadStopped) once the work's
// time or memory has run out.

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "bib_internal.h"
#include "zarvo/csl/bibliography_data.h"
#include "zarvo/utils/utf8.h"
#include "zarvo/utils/work_account.h"

namespace zarvo::bib {

using detail::kMaxBraceDepth;
using detail::kMaxEntryFields;
using detail::kMaxInheritDepth;
using detail::to_lower;
using detail::trim;

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Characters of entry types, field names and macro names.
struct CharTable {
  bool v[256] = {};
  constexpr CharTable(std::string_view chars, bool controls) {
    for (char c : chars) v[static_cast<unsigned char>(c)] = true;
    if (controls)
      for (int i = 0; i <= 0x20; ++i) v[i] = true;
  }
  bool operator()(char c) const { return v[static_cast<unsigned char>(c)]; }
};

// Characters that end an entry type, field name or macro name.
constexpr CharTable kNotIdent("{}()\",=#%'@\\\x7f", true);
// Characters the LaTeX converter treats specially; everything else is copied as it is.
constexpr CharTable kLatexSpecial("{}\\$~-`'", true);

bool is_ident(char c) { return !kNotIdent(c); }

// The length of the UTF-8 sequence that starts with byte `c` (1 for stray continuation bytes).
std::size_t utf8_len(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// ---- Syntax ------------------------------------------------------------------------------------

struct RawField {
  std::string name;   // lower case, aliases resolved
  std::string value;  // LaTeX source, concatenation and macros resolved, outer delimiters removed
  std::size_t offset = 0;
};

// Finds a field by name without making a string of the name.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct RawEntry {
  std::string type;  // lower case
  std::string key;
  std::size_t offset = 0;

  const std::vector<RawField>& fields() const { return fields_; }
  std::size_t size() const { return fields_.size(); }

  const RawField* field(std::string_view name) const {
    if (index_.empty()) {
      for (const RawField& f : fields_)
        if (f.name == name) return &f;
      return nullptr;
    }
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : &fields_[it->second];
  }
  const std::string* get(std::string_view name) const {
    const RawField* f = field(name);
    return f ? &f->value : nullptr;
  }
  // Adds a field unless the entry has one of that name (the first value given stays).
  void add(RawField f) {
    if (field(f.name)) return;
    fields_.push_back(std::move(f));
    if (fields_.size() > kScannedFields) {
      if (index_.empty())
        for (std::size_t i = 0; i < fields_.size(); ++i) index_.emplace(fields_[i].name, i);
      else
        index_.emplace(fields_.back().name, fields_.size() - 1);
    }
  }
  void set_if_absent(std::string_view name, const std::string& value, std::size_t offset) {
    if (!field(name)) add(RawField{std::string(name), value, offset});
  }

 private:
  // Entries of up to this many fields (nearly all) are searched in order; larger ones through
  // an index, so that filling an entry takes time in proportion to its fields.
  static constexpr std::size_t kScannedFields = 16;
  std::vector<RawField> fields_;
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
};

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

// ---- Inheritance -------------------------------------------------------------------------------

// Fields a child never takes from its crossref or xref parent.
bool never_inherited(std::string_view f) {
  static constexpr std::string_view kFields[] = {
      "ids",        "crossref",       "xref",          "entryset", "entrysubtype",    "execute",
      "label",      "options",        "presort",       "related",  "relatedoptions",  "relatedstring",
      "relatedtype", "shorthand",     "shorthandintro", "sortkey", "xdata",           "shorttitle",
      "sorttitle",  "indextitle",     "indexsorttitle"};
  return std::find(std::begin(kFields), std::end(kFields), f) != std::end(kFields);
}

bool is_one_of(std::string_view t, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), t) != set.end();
}

// The field of the child that a parent's field fills, for the parent and child types BibLaTeX
// pairs up; empty when the field keeps its name.
std::string_view inherited_name(std::string_view parent, std::string_view child, std::string_view field) {
  bool book_like = is_one_of(parent, {"book", "collection", "proceedings", "reference", "mvbook", "mvcollection",
                                      "mvproceedings", "mvreference"});
  bool multi_volume = parent.starts_with("mv");
  bool part = is_one_of(child, {"inbook", "bookinbook", "suppbook", "incollection", "suppcollection",
                                "inproceedings", "inreference", "book", "collection", "proceedings", "reference"});
  if (book_like && part) {
    bool child_is_part = child.starts_with("in") || child.starts_with("supp") || child == "bookinbook";
    if (multi_volume) {
      if (field == "title") return "maintitle";
      if (field == "subtitle") return "mainsubtitle";
      if (field == "titleaddon") return "maintitleaddon";
    } else if (child_is_part) {
      if (field == "title") return "booktitle";
      if (field == "subtitle") return "booksubtitle";
      if (field == "titleaddon") return "booktitleaddon";
      if (field == "author" && is_one_of(child, {"inbook", "bookinbook", "suppbook"})) return "bookauthor";
    }
  }
  if (parent == "periodical" && is_one_of(child, {"article", "suppperiodical"})) {
    if (field == "title") return "journaltitle";
    if (field == "subtitle") return "journalsubtitle";
  }
  return {};
}

// Copies the fields the child lacks; false when the copies would spend more than the budget.
bool inherit(RawEntry& child, const RawEntry& parent, bool translate, std::size_t& budget) {
  for (const RawField& f : parent.fields()) {
    if (never_inherited(f.name)) continue;
    std::string_view to = translate ? inherited_name(parent.type, child.type, f.name) : std::string_view{};
    if (f.value.size() + 64 > budget) return false;
    budget -= f.value.size() + 64;
    if (!to.empty()) {
      child.set_if_absent(to, f.value, f.offset);
      // A renamed title is not also the child's own title.
      if (f.name == "title" || f.name == "subtitle" || f.name == "titleaddon" || f.name == "author") continue;
    }
    child.set_if_absent(f.name, f.value, f.offset);
  }
  return true;
}

// Splits a comma-separated key list ("a, b").
std::vector<std::string> key_list(std::string_view v) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= v.size()) {
    std::size_t comma = v.find(',', start);
    if (comma == std::string_view::npos) comma = v.size();
    std::string_view k = trim(v.substr(start, comma - start));
    if (!k.empty()) out.emplace_back(k);
    start = comma + 1;
  }
  return out;
}

// Resolves xdata, crossref and xref for every entry. Each entry is resolved once; a chain that
// comes back to an entry in resolution, or grows too long, is an error at its field.
class Resolver {
 public:
  Resolver(std::vector<RawEntry>& entries, std::vector<ParseError>& errors, std::size_t& budget)
      : entries_(entries), errors_(errors), budget_(budget) {
    index_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) index_.emplace(entries[i].key, i);
    state_.assign(entries.size(), State::Open);
  }

  void run() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i % 64 == 63 && work_must_stop()) {
        errors_.assign(1, ParseError{entries_[i].offset, std::string(kReadStopped)});
        return;
      }
      resolve(i);
    }
  }

 private:
  enum class State : std::uint8_t { Open, Busy, Done };
  std::vector<RawEntry>& entries_;
  std::vector<ParseError>& errors_;
  std::size_t& budget_;
  std::unordered_map<std::string_view, std::size_t> index_;
  std::vector<State> state_;

  // Iterative depth-first resolution: an explicit stack of entries waiting for their parents.
  void resolve(std::size_t root) {
    if (state_[root] != State::Open) return;
    struct Frame {
      std::size_t entry;
      std::vector<std::pair<std::size_t, bool>> parents;  // (index, crossref-like)
      std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto push = [&](std::size_t i) {
      state_[i] = State::Busy;
      Frame f{i, {}, 0};
      const RawEntry& e = entries_[i];
      if (const std::string* xd = e.get("xdata"))
        for (const std::string& k : key_list(*xd)) {
          auto it = index_.find(k);
          if (it != index_.end()) f.parents.emplace_back(it->second, false);
        }
      for (std::string_view field : {"crossref", "xref"}) {
        if (const std::string* v = e.get(field)) {
          auto it = index_.find(std::string(trim(*v)));
          if (it != index_.end()) f.parents.emplace_back(it->second, true);
        }
      }
      stack.push_back(std::move(f));
    };
    push(root);
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.parents.size()) {
        std::size_t p = top.parents[top.next].first;
        if (state_[p] == State::Busy || stack.size() >= kMaxInheritDepth) {
          const RawEntry& e = entries_[top.entry];
          const RawField* f = e.field(top.parents[top.next].second ? (e.field("crossref") ? "crossref" : "xref") : "xdata");
          std::string message = state_[p] == State::Busy
                                    ? "entry `" + e.key + "` inherits from itself through `" + entries_[p].key + "`"
                                    : "the inheritance chain of entry `" + e.key + "` is too long";
          errors_.push_back(ParseError{f ? f->offset : e.offset, std::move(message)});
          // Finish every entry on the stack without the looping parent.
          for (Frame& fr : stack) state_[fr.entry] = State::Done;
          return;
        }
        if (state_[p] == State::Open) {
          push(p);
          continue;
        }
        ++top.next;
        continue;
      }
      // All parents resolved: take their fields, xdata first, then crossref and xref.
      RawEntry& e = entries_[top.entry];
      for (const auto& [p, crossref] : top.parents) {
        if (!inherit(e, entries_[p], crossref, budget_)) {
          errors_.push_back(ParseError{e.offset, "the file's inheritance copies too much text"});
          for (Frame& fr : stack) state_[fr.entry] = State::Done;
          return;
        }
      }
      state_[top.entry] = State::Done;
      stack.pop_back();
      if (!stack.empty()) ++stack.back().next;
    }
  }
};

// ---- LaTeX to rich text ------------------------------------------------------------------------

// The combining mark of an accent command, or 0.
char32_t accent_mark(std::string_view cmd) {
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
  if (cmd == "em" || cmd == "it" || cmd == "itshape" || cmd == "sl" || cmd == "slshape") return kItalic;
  if (cmd == "bf" || cmd == "bfseries") return kBold;
  if (cmd == "sc" || cmd == "scshape") return kSmallCaps;
  if (cmd == "rm" || cmd == "upshape" || cmd == "normalfont" || cmd == "mdseries" || cmd == "sf" || cmd == "tt" ||
      cmd == "rmfamily" || cmd == "sffamily" || cmd == "ttfamily")
    return std::uint8_t{0};
  return std::nullopt;
}

class Latex {
 public:
  // Converts the LaTeX source of a field value. Braces are balanced and bounded by the parser.
  RichText convert(std::string_view src) {
    s_ = src;
    i_ = 0;
    out_ = RichText{};
    cur_.clear();
    cur_flags_ = 0;
    pending_space_ = false;
    composed_ = false;
    groups_.clear();
    groups_.push_back(Group{0, false});
    while (i_ < s_.size()) step();
    flush();
    if (composed_)
      for (Run& r : out_.runs)
        if (!(r.flags & kMath)) r.text = detail::nfc(r.text);
    return std::move(out_);
  }

 private:
  struct Group {
    std::uint8_t flags;
    bool emph;  // the group's italic came from \emph, so a nested \emph turns it off
  };
  std::string_view s_;
  std::size_t i_ = 0;
  RichText out_;
  std::string cur_;
  std::uint8_t cur_flags_ = 0;
  bool pending_space_ = false;
  bool composed_ = false;
  std::vector<Group> groups_;

  std::uint8_t flags() const { return groups_.back().flags; }

  void flush() {
    if (!cur_.empty()) out_.runs.push_back(Run{std::move(cur_), cur_flags_});
    cur_.clear();
  }

  // Appends text with the current flags; a pending space comes first, unless the text opens.
  void emit(std::string_view text, std::uint8_t f) {
    if (text.empty()) return;
    if (pending_space_) {
      pending_space_ = false;
      if (!out_.runs.empty() || !cur_.empty()) {
        // The space takes the flags of the text around it, or plain when the flags change.
        std::uint8_t sf = (f == cur_flags_) ? f : static_cast<std::uint8_t>(f & cur_flags_ & ~kMath);
        put(" ", sf);
      }
    }
    put(text, f);
  }

  void put(std::string_view text, std::uint8_t f) {
    if (f != cur_flags_ || (f & kMath)) {
      flush();
      cur_flags_ = f;
    }
    cur_ += text;
    if (f & kMath) flush();
  }

  void space() { pending_space_ = true; }

  // The command name after a backslash at i_: a run of letters, or one other character.
  std::string_view command() {
    std::size_t start = i_;
    if (i_ < s_.size() && is_alpha(s_[i_])) {
      while (i_ < s_.size() && is_alpha(s_[i_])) ++i_;
    } else if (i_ < s_.size()) {
      i_ += utf8_len(static_cast<unsigned char>(s_[i_]));
      i_ = std::min(i_, s_.size());
    }
    return s_.substr(start, i_ - start);
  }

  void skip_spaces() {
    while (i_ < s_.size() && is_space(s_[i_])) ++i_;
  }

  // The balanced group at i_ (which holds '{'): its inside; i_ moves past it.
  std::string_view group_text() {
    std::size_t start = ++i_;
    std::size_t depth = 1;
    for (; i_ < s_.size(); ++i_) {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
        ++i_;
      } else if (s_[i_] == '{') {
        ++depth;
      } else if (s_[i_] == '}' && --depth == 0) {
        return s_.substr(start, i_++ - start);
      }
    }
    return s_.substr(start);
  }

  void open_group(std::uint8_t f, bool emph) {
    groups_.push_back(Group{f, emph});
  }

  void accent(char32_t mark, bool letter_command) {
    if (letter_command) skip_spaces();
    std::string base;
    if (i_ < s_.size() && s_[i_] == '{') {
      std::string_view inner = trim(group_text());
      if (inner == "\\i") base = "i";
      else if (inner == "\\j") base = "j";
      else
        for (char c : inner)
          if (c != '{' && c != '}' && c != '\\') base += c;
    } else if (i_ + 1 < s_.size() && s_[i_] == '\\' && (s_[i_ + 1] == 'i' || s_[i_ + 1] == 'j') &&
               (i_ + 2 >= s_.size() || !is_alpha(s_[i_ + 2]))) {
      base = s_[i_ + 1];
      i_ += 2;
      skip_spaces();
    } else if (i_ < s_.size() && s_[i_] != '}') {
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
    std::size_t first = std::min(utf8_len(static_cast<unsigned char>(base[0])), base.size());
    std::string composed = base.substr(0, first);
    utf8_append(composed, mark);
    composed += base.substr(first);
    composed_ = true;
    emit(composed, flags());
  }

  // Math between $...$, $$...$$ or \(...\): kept as source.
  bool math(std::string_view close) {
    std::size_t start = i_;
    std::size_t j = start;
    while (j < s_.size()) {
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

  void step() {
    char c = s_[i_];
    switch (c) {
      case '{': {
        ++i_;
        // {\em ...} and {\'e} are formatting and accents, not protected text.
        if (i_ < s_.size() && s_[i_] == '\\') {
          std::size_t save = i_;
          ++i_;
          std::string_view cmd = command();
          if (auto d = declaration(cmd)) {
            skip_spaces();
            std::uint8_t f = *d ? static_cast<std::uint8_t>(flags() | *d)
                                : static_cast<std::uint8_t>(flags() & (kNoCase | kMath));
            open_group(f, false);
            return;
          }
          i_ = save;
          open_group(flags(), false);
          return;
        }
        open_group(static_cast<std::uint8_t>(flags() | kNoCase), false);
        return;
      }
      case '}':
        ++i_;
        if (groups_.size() > 1) groups_.pop_back();
        return;
      case '\\': {
        ++i_;
        if (i_ >= s_.size()) return;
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
            case ' ': case '\n': case '\t': case '\\': space(); return;
            case ',': emit("\u2009", flags()); return;
            case ';': case ':': emit(" ", flags()); return;
            case '-': case '/': case '@': case '!': case ')': return;
            default: emit(cmd, flags()); return;  // \& \% \$ \# \_ \{ \}
          }
        }
        if (letters) skip_spaces();
        if (is_symbol_command(cmd)) {
          std::string_view v = symbol_command(cmd);
          if (v == " ") space();
          else emit(v, flags());
          if (i_ + 1 < s_.size() && s_[i_] == '{' && s_[i_ + 1] == '}') i_ += 2;  // \ss{}
          return;
        }
        if (auto f = format_command(cmd)) {
          if (i_ < s_.size() && s_[i_] == '{') {
            ++i_;
            std::uint8_t g = flags();
            bool emph = false;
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
          if (i_ < s_.size() && s_[i_] == '{') emit(group_text(), flags());
          return;
        }
        // Commands whose first argument is no text: sort keys, colours, spacing, labels.
        if (cmd == "noopsort" || cmd == "textcolor" || cmd == "color" || cmd == "hspace" || cmd == "vspace" ||
            cmd == "label" || cmd == "index" || cmd == "sortkey") {
          if (i_ < s_.size() && s_[i_] == '{') group_text();
          if (cmd == "textcolor" && i_ < s_.size() && s_[i_] == '{') {
            ++i_;
            open_group(flags(), false);
          }
          return;
        }
        if (cmd == "href") {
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
          open_group(flags(), groups_.back().emph);
        }
        return;
      }
      case '$': {
        ++i_;
        bool display = i_ < s_.size() && s_[i_] == '$';
        if (display) ++i_;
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
    if (i_ == start) ++i_;  // a NUL byte
    emit(s_.substr(start, i_ - start), flags());
  }
};

// ---- Names -------------------------------------------------------------------------------------

// Splits at depth 0 on the word `sep` surrounded by white space ("and"), case-insensitively.
std::vector<std::string_view> split_names(std::string_view s) {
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
      i += 4;
      start = i;
    }
  }
  out.push_back(trim(s.substr(start)));
  return out;
}

// Splits at depth-0 commas.
std::vector<std::string_view> split_commas(std::string_view s) {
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
  for (std::size_t i = 0; i <= s.size(); ++i) {
    bool sep = i == s.size() || (depth == 0 && (is_space(s[i]) || s[i] == '~'));
    if (i < s.size()) {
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
        if (accent_mark(cmd) == 0 && !cmd.empty()) return cmd[0] >= 'a' && cmd[0] <= 'z';
        i = j - 1;
        continue;
      }
      if (is_alpha(c)) return c >= 'a' && c <= 'z';
      if (static_cast<unsigned char>(c) >= 0x80) return false;  // a non-ASCII letter counts as upper case
    }
  }
  return false;
}

std::string join_words(const std::vector<std::string_view>& w, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (!out.empty()) out += ' ';
    out.append(w[i]);
  }
  return out;
}

class NameReader {
 public:
  explicit NameReader(Latex& latex) : latex_(latex) {}

  Persons read(std::string_view source) {
    Persons p;
    for (std::string_view n : split_names(source)) {
      if (n.empty()) continue;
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
    std::vector<std::string_view> parts = split_commas(n);
    Person p;
    bool any = false;
    for (std::string_view part : parts) {
      std::size_t eq = part.find('=');
      if (eq == std::string_view::npos) return std::nullopt;
      std::string key = to_lower(trim(part.substr(0, eq)));
      std::string_view v = trim(part.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '{' && v.back() == '}') v = v.substr(1, v.size() - 2);
      if (key == "family") p.family = text(v), any = true;
      else if (key == "given") p.given = text(v), any = true;
      else if (key == "prefix") p.prefix = text(v);
      else if (key == "suffix") p.suffix = text(v);
      else if (key == "useprefix" || key == "sortingnamekeytemplatename" || key.ends_with("i") || key == "id") continue;
      else return std::nullopt;
    }
    if (!any) return std::nullopt;
    return p;
  }

  Person person(std::string_view n) {
    // "{Barnes and Noble}": one unit that is not split.
    if (n.size() >= 2 && n.front() == '{' && n.back() == '}') {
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
      std::size_t von_start = w.size(), von_end = w.size();
      for (std::size_t i = 0; i + 1 < w.size(); ++i)
        if (lower_word(w[i])) {
          if (von_start == w.size()) von_start = i;
          von_end = i + 1;
        }
      if (von_start == w.size()) {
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
      for (std::size_t i = 2; i < parts.size(); ++i) {
        if (i > 2) given += ", ";
        given.append(parts[i]);
      }
      p.given = text(given);
    }
    return p;
  }
};

// ---- Mapping to the entry model ----------------------------------------------------------------

struct TypeMap {
  std::string_view bib;
  EntryType type;
  EntryType parent;  // the type of the work it is part of, Misc when none
};

constexpr TypeMap kTypes[] = {
    {"article", EntryType::Article, EntryType::Periodical},
    {"suppperiodical", EntryType::Article, EntryType::Periodical},
    {"review", EntryType::Article, EntryType::Periodical},
    {"book", EntryType::Book, EntryType::Misc},
    {"mvbook", EntryType::Book, EntryType::Misc},
    {"booklet", EntryType::Book, EntryType::Misc},
    {"inbook", EntryType::Chapter, EntryType::Book},
    {"bookinbook", EntryType::Chapter, EntryType::Book},
    {"suppbook", EntryType::Chapter, EntryType::Book},
    {"collection", EntryType::Anthology, EntryType::Misc},
    {"mvcollection", EntryType::Anthology, EntryType::Misc},
    {"incollection", EntryType::Anthos, EntryType::Anthology},
    {"suppcollection", EntryType::Anthos, EntryType::Anthology},
    {"proceedings", EntryType::Proceedings, EntryType::Misc},
    {"mvproceedings", EntryType::Proceedings, EntryType::Misc},
    {"inproceedings", EntryType::Article, EntryType::Proceedings},
    {"conference", EntryType::Article, EntryType::Proceedings},
    {"reference", EntryType::Reference, EntryType::Misc},
    {"mvreference", EntryType::Reference, EntryType::Misc},
    {"inreference", EntryType::Entry, EntryType::Reference},
    {"online", EntryType::Web, EntryType::Misc},
    {"www", EntryType::Web, EntryType::Misc},
    {"electronic", EntryType::Web, EntryType::Misc},
    {"manual", EntryType::Report, EntryType::Misc},
    {"report", EntryType::Report, EntryType::Misc},
    {"techreport", EntryType::Report, EntryType::Misc},
    {"standard", EntryType::Report, EntryType::Misc},
    {"thesis", EntryType::Thesis, EntryType::Misc},
    {"mastersthesis", EntryType::Thesis, EntryType::Misc},
    {"phdthesis", EntryType::Thesis, EntryType::Misc},
    {"unpublished", EntryType::Manuscript, EntryType::Misc},
    {"letter", EntryType::Manuscript, EntryType::Misc},
    {"patent", EntryType::Patent, EntryType::Misc},
    {"periodical", EntryType::Periodical, EntryType::Misc},
    {"artwork", EntryType::Artwork, EntryType::Misc},
    {"image", EntryType::Artwork, EntryType::Misc},
    {"audio", EntryType::Audio, EntryType::Misc},
    {"music", EntryType::Audio, EntryType::Misc},
    {"video", EntryType::Video, EntryType::Misc},
    {"movie", EntryType::Video, EntryType::Misc},
    {"performance", EntryType::Performance, EntryType::Misc},
    {"software", EntryType::Repository, EntryType::Misc},
    {"dataset", EntryType::Repository, EntryType::Misc},
    {"legislation", EntryType::Legislation, EntryType::Misc},
    {"legal", EntryType::Legislation, EntryType::Misc},
    {"jurisdiction", EntryType::Case, EntryType::Misc},
    {"exhibition", EntryType::Exhibition, EntryType::Misc},
    {"misc", EntryType::Misc, EntryType::Misc},
};

const TypeMap& type_map(std::string_view bib) {
  for (const TypeMap& t : kTypes)
    if (t.bib == bib) return t;
  return kTypes[std::size(kTypes) - 1];  // misc
}

// BibLaTeX language names to language tags.
std::string language_tag(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kLanguages[] = {
      {"english", "en"},    {"american", "en-US"}, {"british", "en-GB"},  {"usenglish", "en-US"},
      {"ukenglish", "en-GB"}, {"german", "de"},    {"ngerman", "de"},     {"austrian", "de-AT"},
      {"naustrian", "de-AT"}, {"swissgerman", "de-CH"}, {"nswissgerman", "de-CH"}, {"french", "fr"},
      {"italian", "it"},    {"spanish", "es"},     {"portuguese", "pt"},  {"brazilian", "pt-BR"},
      {"dutch", "nl"},      {"swedish", "sv"},     {"danish", "da"},      {"norwegian", "nb"},
      {"norsk", "nb"},      {"nynorsk", "nn"},     {"finnish", "fi"},     {"polish", "pl"},
      {"czech", "cs"},      {"slovak", "sk"},      {"slovene", "sl"},     {"croatian", "hr"},
      {"serbian", "sr"},    {"russian", "ru"},     {"ukrainian", "uk"},   {"greek", "el"},
      {"turkish", "tr"},    {"hungarian", "hu"},   {"romanian", "ro"},    {"bulgarian", "bg"},
      {"catalan", "ca"},    {"latin", "la"},       {"hebrew", "he"},      {"arabic", "ar"},
      {"chinese", "zh"},    {"japanese", "ja"},    {"korean", "ko"},      {"estonian", "et"},
      {"latvian", "lv"},    {"lithuanian", "lt"},  {"icelandic", "is"},   {"basque", "eu"},
      {"galician", "gl"},   {"irish", "ga"},       {"welsh", "cy"},       {"afrikaans", "af"},
  };
  std::string l = to_lower(trim(name));
  for (const auto& [n, tag] : kLanguages)
    if (l == n) return std::string(tag);
  return l;
}

class Mapper {
 public:
  Entry map(const RawEntry& raw) {
    raw_ = &raw;
    const TypeMap& t = type_map(raw.type);
    Entry e;
    e.key = raw.key;
    e.type = t.type;

    e.title = title("title", "subtitle", "titleaddon", "shorttitle");
    e.authors = names("author");
    e.editors = names("editor");
    affiliated(e);
    e.date = date();
    if (t.type == EntryType::Thesis || t.type == EntryType::Report) {
      e.organization = fmt("institution");
      if (!e.organization) e.organization = fmt("organization");
    } else {
      e.organization = fmt("organization");
      if (!e.organization) e.organization = fmt("institution");
    }
    e.publisher = list_field("publisher");
    if (!e.publisher && raw.type == "misc") e.publisher = fmt("howpublished");
    e.location = list_field("location");
    e.edition = rich("edition");
    e.page_range = text("pages");
    e.page_total = number("pagetotal");
    e.volume_total = number("volumes");
    if (auto u = verbatim("url")) {
      e.url = EntryUrl{*u, std::nullopt};
      if (auto v = verbatim("urldate")) e.url->visited = detail::parse_edtf(*v);
    }
    serials(e);
    if (auto l = text("langid")) e.language = language_tag(*l);
    else if (auto l2 = text("language")) e.language = language_tag(*l2);
    e.note = fmt("note");
    if (auto add = rich("addendum")) {
      if (!e.note) e.note = FormatString{};
      if (!e.note->value.empty()) e.note->value.append(". ");
      for (const Run& r : add->runs) e.note->value.append(r.text, r.flags);
    }
    e.abstract = fmt("abstract");
    e.annote = fmt("annotation");
    e.genre = fmt("type");
    if (!e.genre) {
      if (raw.type == "mastersthesis") e.genre = FormatString{RichText::from_plain("Master's thesis"), {}};
      else if (raw.type == "phdthesis") e.genre = FormatString{RichText::from_plain("PhD thesis"), {}};
      else if (raw.type == "techreport") e.genre = FormatString{RichText::from_plain("Technical report"), {}};
    } else if (auto g = text("type")) {
      if (*g == "mathesis") e.genre = FormatString{RichText::from_plain("Master's thesis"), {}};
      else if (*g == "phdthesis") e.genre = FormatString{RichText::from_plain("PhD thesis"), {}};
      else if (*g == "techreport") e.genre = FormatString{RichText::from_plain("Technical report"), {}};
    }
    e.archive = fmt("library");
    if (auto eprint = text("eprint")) {
      std::string kind = to_lower(text("eprinttype").value_or("eprint"));
      e.serial_numbers.emplace_back(kind == "arxiv" ? "arxiv" : kind, *eprint);
    }

    // Volume and number belong to the journal for an article, to the series for a book.
    std::optional<RichText> volume = rich("volume");
    std::optional<RichText> number = rich("number");
    if (!number) number = rich("issue");

    if (t.parent == EntryType::Periodical) {
      Entry journal;
      std::string subtype = to_lower(text("entrysubtype").value_or(""));
      journal.type = subtype == "newspaper" ? EntryType::Newspaper : EntryType::Periodical;
      if (subtype == "magazine") journal.genre = FormatString{RichText::from_plain("magazine"), {}};
      journal.title = title("journaltitle", "journalsubtitle", "", "shortjournal");
      if (!journal.title) journal.title = title("journaltitle", "", "", "");
      journal.volume = volume;
      journal.issue = number;
      if (auto issn = text("issn")) journal.serial_numbers.emplace_back("issn", *issn);
      series_parent(journal);
      if (journal.title || journal.volume || journal.issue) e.parents.push_back(std::move(journal));
      else e.volume = volume, e.issue = number;
    } else if (t.parent != EntryType::Misc) {
      // A part of a book, collection, proceedings or reference work.
      Entry book;
      book.type = t.parent;
      book.title = title("booktitle", "booksubtitle", "booktitleaddon", "");
      book.authors = names("bookauthor");
      book.editors = std::move(e.editors);
      e.editors = {};
      book.publisher = std::move(e.publisher);
      e.publisher.reset();
      book.location = std::move(e.location);
      e.location.reset();
      book.organization = std::move(e.organization);
      e.organization.reset();
      book.edition = std::move(e.edition);
      e.edition.reset();
      book.volume = volume;
      book.volume_total = e.volume_total;
      e.volume_total.reset();
      book.date = e.date;
      if (auto isbn = text("isbn")) book.serial_numbers.emplace_back("isbn", *isbn);
      if (auto main = title("maintitle", "mainsubtitle", "maintitleaddon", "")) {
        Entry mv;
        mv.type = t.parent;
        mv.title = main;
        book.parents.push_back(std::move(mv));
      }
      if (t.parent == EntryType::Proceedings) {
        // The event the proceedings come from.
        auto event = title("eventtitle", "", "eventtitleaddon", "");
        auto venue = fmt("venue");
        auto when = verbatim("eventdate");
        if (event || venue || when) {
          Entry conf;
          conf.type = EntryType::Conference;
          conf.title = std::move(event);
          conf.location = std::move(venue);
          if (when) conf.date = detail::parse_edtf(*when);
          book.parents.push_back(std::move(conf));
        }
      }
      series_parent(book);
      if (number && !book.parents.empty() && book.parents.back().issue == std::nullopt &&
          book.parents.back().title && text("series"))
        book.parents.back().issue = number;
      else if (number)
        e.serial_numbers.emplace_back("number", number->plain());
      e.parents.push_back(std::move(book));
    } else {
      e.volume = volume;
      if (auto isbn = text("isbn")) e.serial_numbers.emplace_back("isbn", *isbn);
      if (auto issn = text("issn")) e.serial_numbers.emplace_back("issn", *issn);
      if (auto main = title("maintitle", "mainsubtitle", "maintitleaddon", "")) {
        Entry mv;
        mv.type = t.type;
        mv.title = main;
        e.parents.push_back(std::move(mv));
      }
      bool has_series = series_parent(e);
      if (number) {
        if (has_series && !e.parents.back().issue) e.parents.back().issue = number;
        else if (t.type == EntryType::Periodical) e.issue = number;
        else e.serial_numbers.emplace_back("number", number->plain());
      }
    }
    return e;
  }

 private:
  const RawEntry* raw_ = nullptr;
  Latex latex_;

  const std::string* get(std::string_view f) const {
    if (f.empty()) return nullptr;
    const std::string* v = raw_->get(f);
    return v && !trim(*v).empty() ? v : nullptr;
  }

  std::optional<RichText> rich(std::string_view f) {
    const std::string* v = get(f);
    if (!v) return std::nullopt;
    RichText r = latex_.convert(*v);
    if (r.empty()) return std::nullopt;
    return r;
  }

  std::optional<FormatString> fmt(std::string_view f) {
    auto r = rich(f);
    if (!r) return std::nullopt;
    return FormatString{std::move(*r), std::nullopt};
  }

  std::optional<std::string> text(std::string_view f) {
    auto r = rich(f);
    if (!r) return std::nullopt;
    return std::string(trim(r->plain()));
  }

  std::optional<std::string> verbatim(std::string_view f) {
    const std::string* v = get(f);
    if (!v) return std::nullopt;
    return std::string(trim(*v));
  }

  std::optional<std::int64_t> number(std::string_view f) {
    auto t = text(f);
    if (!t || t->empty() || t->size() > 15) return std::nullopt;
    std::int64_t n = 0;
    for (char c : *t) {
      if (!is_digit(c)) return std::nullopt;
      n = n * 10 + (c - '0');
    }
    return n;
  }

  // "Title: Subtitle. Addon", with the short title as short form.
  std::optional<FormatString> title(std::string_view main, std::string_view sub, std::string_view addon,
                                    std::string_view short_field) {
    auto t = rich(main);
    if (!t) return std::nullopt;
    if (auto s = rich(sub)) {
      t->append(": ");
      for (const Run& r : s->runs) t->append(r.text, r.flags);
    }
    if (auto a = rich(addon)) {
      t->append(". ");
      for (const Run& r : a->runs) t->append(r.text, r.flags);
    }
    FormatString f{std::move(*t), std::nullopt};
    f.short_form = rich(short_field);
    return f;
  }

  Persons names(std::string_view f) {
    const std::string* v = get(f);
    if (!v) return {};
    NameReader reader(latex_);
    return reader.read(*v);
  }

  // A list field ("A and B"), given as one text joined by "; ".
  std::optional<FormatString> list_field(std::string_view f) {
    const std::string* v = get(f);
    if (!v) return std::nullopt;
    RichText out;
    for (std::string_view part : split_names(*v)) {
      if (part.empty()) continue;
      if (!out.empty()) out.append("; ");
      std::string_view p = part;
      if (p.size() >= 2 && p.front() == '{' && p.back() == '}' && p.find('}') == p.size() - 1) p = p.substr(1, p.size() - 2);
      RichText r = latex_.convert(p);
      for (const Run& run : r.runs) out.append(run.text, run.flags);
    }
    if (out.empty()) return std::nullopt;
    return FormatString{std::move(out), std::nullopt};
  }

  void affiliated(Entry& e) {
    static const std::pair<std::string_view, PersonRole> kRoles[] = {
        {"translator", PersonRole::Translator},   {"afterword", PersonRole::Afterword},
        {"foreword", PersonRole::Foreword},       {"introduction", PersonRole::Introduction},
        {"annotator", PersonRole::Annotator},     {"commentator", PersonRole::Commentator},
        {"holder", PersonRole::Holder},           {"compiler", PersonRole::Compiler},
        {"founder", PersonRole::Founder},         {"collaborator", PersonRole::Collaborator},
        {"organizer", PersonRole::Organizer},     {"director", PersonRole::Director},
        {"producer", PersonRole::Producer},       {"composer", PersonRole::Composer},
        {"illustrator", PersonRole::Illustrator}, {"narrator", PersonRole::Narrator},
    };
    for (const auto& [field, role] : kRoles) {
      Persons p = names(field);
      if (!p.empty()) e.affiliated.push_back(AffiliatedPersons{role, std::move(p)});
    }
    // editora/editorb/editorc with their roles ("editoratype = {translator}").
    for (std::string_view f : {"editora", "editorb", "editorc"}) {
      Persons p = names(f);
      if (p.empty()) continue;
      std::string role = to_lower(text(std::string(f) + "type").value_or(""));
      PersonRole r = PersonRole::Unknown;
      for (const auto& [name, pr] : kRoles)
        if (role == name) r = pr;
      if (role == "compiler") r = PersonRole::Compiler;
      e.affiliated.push_back(AffiliatedPersons{r, std::move(p)});
    }
  }

  std::optional<EntryDate> date() {
    if (auto d = verbatim("date")) {
      if (auto parsed = detail::parse_edtf(*d)) return parsed;
    }
    // year (and month, day) when there is no readable date.
    auto y = text("year");
    if (!y) {
      if (auto d = text("date")) {
        EntryDate lit;
        lit.literal = *d;
        return lit;
      }
      return std::nullopt;
    }
    EntryDate d;
    std::string_view ys = trim(*y);
    // "2004--2006" reads as an en dash: a range of years.
    std::string range(ys);
    if (std::size_t dash = range.find("–"); dash != std::string::npos) range.replace(dash, 3, "/");
    if (auto parsed = detail::parse_edtf(range)) {
      d = *parsed;
    } else {
      // A year with letters ("1999a", "c. 1850"): the leading digits, or the text as it is.
      std::size_t k = 0;
      while (k < ys.size() && !is_digit(ys[k])) ++k;
      std::size_t start = k;
      while (k < ys.size() && is_digit(ys[k])) ++k;
      if (k - start == 4 && start == 0) {
        d.start.year = std::stoi(std::string(ys.substr(start, 4)));
      } else {
        d.literal = std::string(ys);
        return d;
      }
    }
    if (!d.end && !d.open_start && !d.open_end && d.start.month == 0 && d.start.season == 0) {
      if (auto m = text("month")) d.start.month = detail::parse_month(*m);
      if (d.start.month)
        if (auto day = number("day"); day && *day >= 1 && *day <= 31) d.start.day = static_cast<int>(*day);
    }
    return d;
  }

  void serials(Entry& e) {
    if (auto doi = verbatim("doi")) e.serial_numbers.emplace_back("doi", *doi);
    for (std::string_view f : {"pmid", "pmcid", "isrn", "isan", "ismn", "iswc"})
      if (auto v = text(f)) e.serial_numbers.emplace_back(std::string(f), *v);
  }

  // The series as a parent of `of`; true when one was added.
  bool series_parent(Entry& of) {
    auto s = rich("series");
    if (!s) return false;
    Entry series;
    series.type = of.type == EntryType::Periodical ? EntryType::Periodical : EntryType::Book;
    series.title = FormatString{std::move(*s), std::nullopt};
    of.parents.push_back(std::move(series));
    return true;
  }
};

}  // namespace

std::expected<Library, std::vector<ParseError>> read_biblatex(std::string_view text) {
  Parser parser(text);
  parser.run();
  if (!parser.errors.empty()) return std::unexpected(std::move(parser.errors));
  std::vector<ParseError> errors;
  Resolver(parser.entries, errors, parser.budget).run();
  if (!errors.empty()) return std::unexpected(std::move(errors));
  Library lib;
  lib.warnings = std::move(parser.warnings);
  lib.entries.reserve(parser.entries.size());
  Mapper mapper;
  for (std::size_t i = 0; i < parser.entries.size(); ++i) {
    const RawEntry& raw = parser.entries[i];
    if (i % 64 == 63 && work_must_stop())
      return std::unexpected(std::vector<ParseError>{ParseError{raw.offset, std::string(kReadStopped)}});
    if (raw.type == "xdata") continue;
    if (raw.type == "set") {
      // A set stands for its members, which are entries of their own.
      Entry set;
      set.key = raw.key;
      if (const std::string* members = raw.get("entryset")) set.set_members = key_list(*members);
      if (set.set_members.empty()) {
        lib.warnings.push_back(ParseError{raw.offset, "set `" + raw.key + "` names no members (`entryset`), left out"});
      } else {
        lib.entries.push_back(std::move(set));
      }
      continue;
    }
    lib.entries.push_back(mapper.map(raw));
  }
  return lib;
}

}  // namespace zarvo::bib
