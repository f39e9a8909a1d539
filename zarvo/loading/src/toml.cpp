// TOML: read with toml++ (entries put back in document order from their source positions),
// written by our own writer, which builds the document's tables before rendering them.

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "data_rules.h"
#include "toml_reader_text.h"
#include "zarvo/foundations/serialize.h"
#include "zarvo/loading/loading.h"

namespace zarvo {

namespace {

using namespace loading;

constexpr std::string_view kTomlDatetimeKey = "$__toml_private_datetime";

std::string two(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string date_text(const toml::date& d) {
  std::string y = std::to_string(d.year);
  while (y.size() < 4) y.insert(y.begin(), '0');
  return y + "-" + two(d.month) + "-" + two(d.day);
}
std::string time_text(const toml::time& t) {
  std::string s = two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
  if (t.nanosecond != 0) {
    std::string frac = std::to_string(t.nanosecond);
    while (frac.size() < 9) frac.insert(frac.begin(), '0');
    while (frac.back() == '0') frac.pop_back();
    s += "." + frac;
  }
  return s;
}
std::string offset_text(const toml::time_offset& o) {
  if (o.minutes == 0) return "Z";
  const int m = o.minutes < 0 ? -o.minutes : o.minutes;
  return std::string(o.minutes < 0 ? "-" : "+") + two(m / 60) + ":" + two(m % 60);
}

Value datetime_item(std::string text) {
  Dict d;
  d.insert(Str(kTomlDatetimeKey), Value::str(Str(text)));
  return value_from_map(std::move(d));
}

bool before(const toml::source_region& a, const toml::source_region& b) {
  if (a.begin.line != b.begin.line) return a.begin.line < b.begin.line;
  return a.begin.column < b.begin.column;
}

// Dotted keys and headers nest tables too, so the conversion counts levels itself.
struct Convert {
  std::size_t depth = 0;
  bool too_deep = false;
};

Value item_to_value(const toml::node& node, Convert& c);

Value table_to_value(const toml::table& table, Convert& c) {
  if (++c.depth > kTextNestingLimit) {
    c.too_deep = true;
    --c.depth;
    return Value::none();
  }
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, node] : table) entries.emplace_back(&key, &node);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return before(a.first->source(), b.first->source()); });
  Dict dict;
  for (const auto& [key, node] : entries) {
    dict.insert(Str(key->str()), item_to_value(*node, c));
    if (c.too_deep) break;
  }
  --c.depth;
  return value_from_map(std::move(dict));
}

Value item_to_value(const toml::node& node, Convert& c) {
  if (const auto* t = node.as_table()) return table_to_value(*t, c);
  if (const auto* a = node.as_array()) {
    if (++c.depth > kTextNestingLimit) {
      c.too_deep = true;
      --c.depth;
      return Value::none();
    }
    Array items;
    for (const toml::node& item : *a) {
      items.push_back(item_to_value(item, c));
      if (c.too_deep) break;
    }
    --c.depth;
    return Value::array(std::move(items));
  }
  if (const auto* s = node.as_string()) return Value::str(Str(s->get()));
  if (const auto* i = node.as_integer()) return Value::integer(i->get());
  if (const auto* f = node.as_floating_point()) return Value::float_(f->get());
  if (const auto* b = node.as_boolean()) return Value::boolean(b->get());
  if (const auto* d = node.as_date()) return datetime_item(date_text(d->get()));
  if (const auto* t = node.as_time()) return datetime_item(time_text(t->get()));
  if (const auto* dt = node.as_date_time()) {
    const toml::date_time& v = dt->get();
    std::string text = date_text(v.date) + "T" + time_text(v.time);
    if (v.offset) text += offset_text(*v.offset);
    return datetime_item(std::move(text));
  }
  return Value::none();
}

std::string parse_failure(std::string_view description, std::size_t line, std::size_t column) {
  return "failed to parse TOML (" + std::string(description) + " at line " + std::to_string(line) + " column " +
         std::to_string(column) + ")";
}

// toml++ asks of some characters whether they are whitespace: those between items, the one
// after a backslash in a multi-line string and the first one after a line-ending backslash
// there. For the code points below, its table of non-ASCII whitespace reaches a point that it
// leaves undefined, so none of them may come to such a question.
bool reader_cannot_classify(char32_t c) {
  return (c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x3057 && c != 0x3000) || (c >= 0xFB26 && c <= 0xFEFE);
}

// What the reader skips after a line-ending backslash in a multi-line basic string: line
// breaks and what it takes for horizontal whitespace, Unicode's spaces too. It asks the same
// question of the next character, so the skipping goes on past those.
bool skipped_after_break(char32_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0 || c == 0x1680 || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

// Whether the reader, having scanned these characters of a value (underscores left out) up to a
// space, takes them for a date that a time may follow: ten characters, a digit first, '-' at the
// fifth and eighth, and nothing that would tell it of another kind of value.
bool scans_as_date(std::u32string_view v) {
  if (v.size() != 10 || v[0] < '0' || v[0] > '9' || v[4] != '-' || v[7] != '-') return false;
  const bool zero = v[0] == '0';
  bool minus = false;
  for (std::size_t k = 0; k < v.size(); ++k) {
    const char32_t c = v[k];
    const std::size_t n = k + 1;
    if (c == '-') minus = true;
    else if (c == '+' || c == '.' || c == ':') return false;
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      switch (c | 32u) {
        case 'b': case 'o': case 'x': if (n == 2 && zero) return false; break;
        case 'e': if (n > 1 && !minus) return false; break;
        case 't': case 'z': return false;
        default: break;
      }
    }
  }
  return minus;
}

// The character that starts at byte `i` of UTF-8 text, and its length in bytes.
struct Utf8Char {
  char32_t c;
  std::size_t bytes;
};
Utf8Char utf8_at(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const std::size_t n = std::min<std::size_t>(s.size() - i, lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4);
  char32_t c = n == 1 ? lead : lead & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {c, n};
}

// Whether the character at byte `i` ends a value for the reader.
bool ends_value(std::string_view s, std::size_t i) {
  const char32_t c = utf8_at(s, i).c;
  return skipped_after_break(c) || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029 || c == ']' ||
         c == '}' || c == ',' || c == '#';
}

// A character the reader classifies soundly and refuses wherever one of those above is refused
// (outside strings and comments, or after a backslash): they are handed over as this one.
constexpr std::string_view kStandIn = "\xD4\x80";  // U+0500

}  // namespace

std::string loading::TomlReaderText::failure(std::string description, std::size_t line, std::size_t column) const {
  for (const Place& p : stand_ins) {
    if (p.line != line || p.column != column) continue;
    for (std::size_t at = description.find(kStandIn); at != std::string::npos;
         at = description.find(kStandIn, at + p.original.size()))
      description.replace(at, kStandIn.size(), p.original);
  }
  std::size_t shift = 0;
  for (const Place& p : escapes) shift += p.line == line && p.column < column ? 5 : 0;
  return parse_failure(description, line, column - shift);
}

loading::TomlReaderText loading::toml_reader_text(std::string_view s) {
  enum class In : std::uint8_t { Items, Comment, Basic, MultiBasic, Literal, MultiLiteral };
  TomlReaderText out;
  out.text.reserve(s.size());
  In in = In::Items;
  bool escaped = false;      // the previous character was a backslash in a basic string
  bool after_break = false;  // skipping the whitespace after a line-ending backslash
  std::size_t line = 1, column = 1;
  std::size_t depth = 0;     // arrays and inline tables open, outside strings and comments
  bool line_start = true;    // only spaces and tabs since the line began
  char last = '\n';          // the last character other than a space or tab ('\n' at a line start)
  bool bare = false;         // inside a value that is no string, array or table
  std::u32string bare_chars;  // its first eleven characters but underscores, as the reader scans them
  std::size_t bare_line = 0, bare_column = 0;
  bool header = false;       // between the brackets of a table header
  bool array_slot = false;   // an array's next item or its ']' comes next (after spaces, breaks, comments)
  std::string opened;        // the brackets open: '[' array, '{' table, 'h' header
  const auto opens = [&](std::size_t i, char q) { return s.substr(i, 3) == std::string(3, q); };
  const auto key_start = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '"' || c == '\'' || c == ']';
  };
  // A byte order mark is the reader's to skip: the first line starts after it.
  std::size_t i = 0;
  if (s.starts_with("\xEF\xBB\xBF")) {
    out.text += s.substr(0, 3);
    i = 3;
  }
  while (i < s.size()) {
    if (in == In::Items && depth == 0 && line_start && s[i] == '[') header = true;
    if (in == In::Items && depth == 0 && line_start && s[i] == '[') {
      std::size_t j = i + 1;
      const bool twice = j < s.size() && s[j] == '[';
      if (twice) ++j;
      const std::size_t after = j;
      while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
      // A second bracket after spaces is the reader's own error.
      if (j < s.size() && !key_start(s[j]) && !(s[j] == '[' && !twice && j > after)) {
        const auto c = static_cast<unsigned char>(s[j]);
        char shown[16];
        if (c < 0x20 || c == 0x7f) std::snprintf(shown, sizeof shown, "U+%04X", static_cast<unsigned>(c));
        std::string saw = c < 0x20 || c == 0x7f ? std::string(shown) : "'" + std::string(s.substr(j, c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4)) + "'";
        out.refusal = parse_failure("Error while parsing table header: expected a key, saw " + saw, line,
                                    column + (j - i));
        return out;
      }
    }
    const auto [c, n] = utf8_at(s, i);
    const std::string_view bytes = s.substr(i, n);
    std::size_t width = 1;  // characters this one takes in the text the reader gets
    if (reader_cannot_classify(c) && (in == In::Items || (in == In::MultiBasic && (escaped || after_break)))) {
      if (in == In::MultiBasic && !escaped) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
        out.text += escape;
        out.escapes.push_back({line, column, {}});
        width = 6;
      } else {
        out.text += kStandIn;
        out.stand_ins.push_back({line, column, std::string(bytes)});
        array_slot = false;
      }
      escaped = after_break = false;
    } else {
      out.text += bytes;
      std::size_t skip = 0;  // bytes of a delimiter beyond this one
      switch (in) {
        case In::Items: {
          // A value that is no string, array or table (a number, a date, a word) runs, for the
          // reader, up to the next space, bracket, comma or comment, whatever stands in it. In an
          // array it may start on a later line than the bracket or comma before it.
          const bool value_place = last == '=' || array_slot;
          if (bare && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ']' || c == '}' || c == ',' || c == '#')) {
            bare = false;
            // A value that looks like a date followed by a space and one digit that ends there
            // ("2000-01-01 1") sends the reader scanning on for a time from a place it asserts
            // is no terminator: such a value is refused here with the reader's own message.
            if (c == ' ' && scans_as_date(bare_chars) && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9' &&
                i + 2 < s.size() && ends_value(s, i + 2)) {
              out.refusal = parse_failure("Error while parsing value: could not determine value type", bare_line,
                                          bare_column);
              return out;
            }
          } else if (!bare && value_place && c != ' ' && c != '\t' && c != '"' && c != '\'' && c != '[' && c != '{' &&
                     c != ']' && c != '}' && c != ',' && c != '#' && c != '\n' && c != '\r') {
            bare = true;
            bare_chars.clear();
            bare_line = line;
            bare_column = column;
          }
          if (bare && c != '_' && bare_chars.size() <= 10) bare_chars.push_back(c);
          // Where an array's item may start, the reader takes anything but a space, a line
          // break, a comment, a comma or ']' for a value, and asserts that it does not end one:
          // a '}' or a line separator of Unicode there is refused before it reaches the reader.
          if (array_slot && (c == '}' || c == 0x85 || c == 0x2028 || c == 0x2029)) {
            out.refusal = parse_failure("Error while parsing array: expected value or closing ']', saw '" +
                                            std::string(bytes) + "'",
                                        line, column);
            return out;
          }
          if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '#')
            array_slot = !bare && ((c == '[' && !header) || (c == ',' && !opened.empty() && opened.back() == '['));
          if (bare) break;
          if (c == '[' || c == '{') {
            ++depth;
            opened.push_back(header ? 'h' : static_cast<char>(c));
          }
          if ((c == ']' || c == '}') && depth > 0) {
            --depth;
            opened.pop_back();
          }
          // A quote opens a string only where a key or a value may start; elsewhere the reader
          // takes it as part of a malformed value and goes on asking about what follows.
          const bool may_open = last == '\n' || last == '=' || last == '[' || last == '{' || last == ',' || last == '.';
          if (c == '#') in = In::Comment;
          else if (c == '"' && may_open) in = opens(i, '"') ? (skip = 2, In::MultiBasic) : In::Basic;
          else if (c == '\'' && may_open) in = opens(i, '\'') ? (skip = 2, In::MultiLiteral) : In::Literal;
          break;
        }
        case In::Comment:
          if (c == '\n') in = In::Items;
          break;
        case In::Basic:
          if (escaped) escaped = false;
          else if (c == '\\') escaped = true;
          else if (c == '"' || c == '\n') in = In::Items;
          break;
        case In::Literal:
          if (c == '\'' || c == '\n') in = In::Items;
          break;
        case In::MultiBasic: {
          const bool was_escaped = escaped;
          if (escaped) {
            escaped = false;
            // A backslash before whitespace ends the line: what follows up to the next other
            // character is skipped.
            after_break = c == ' ' || c == '\t' || c == '\r' || c == '\n';
          } else if (c == '\\') {
            escaped = true;
            after_break = false;
          } else if (after_break && !skipped_after_break(c)) {
            after_break = false;
          }
          if (!was_escaped && c == '"' && opens(i, '"')) {
            // Up to two more quotes belong to the string.
            while (skip < 4 && i + 1 + skip < s.size() && s[i + 1 + skip] == '"') ++skip;
            in = In::Items;
            after_break = false;
          }
          break;
        }
        case In::MultiLiteral:
          if (c == '\'' && opens(i, '\'')) {
            while (skip < 4 && i + 1 + skip < s.size() && s[i + 1 + skip] == '\'') ++skip;
            in = In::Items;
          }
          break;
      }
      out.text += s.substr(i + n, skip);
      width += skip;
      i += skip;
    }
    i += n;
    line_start = c == '\n' || (line_start && (c == ' ' || c == '\t'));
    if (c == '\n') last = '\n', header = false;
    else if (c != ' ' && c != '\t' && c < 0x80) last = static_cast<char>(c);
    else if (c >= 0x80) last = '?';
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      column += width;
    }
  }
  return out;
}

namespace {

// Nesting of TOML values before toml++ reads them: arrays and inline tables opened and not
// yet closed, outside strings and comments. toml++ recurses per level, so deeper input is
// refused here.
std::optional<std::size_t> too_deep_at(std::string_view s) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '"' || c == '\'') {
      const bool triple = s.substr(i, 3) == std::string(3, c);
      const std::string_view close = triple ? s.substr(i, 3) : s.substr(i, 1);
      std::size_t j = i + close.size();
      while (j < s.size() && s.substr(j, close.size()) != close) j += (c == '"' && s[j] == '\\') ? 2 : 1;
      i = j + close.size() - 1;
    } else if (c == '[' || c == '{') {
      if (++depth > kTextNestingLimit) return i;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (c == '\n') {
      // Table headers open and close on one line; values may span lines inside brackets.
    }
  }
  return std::nullopt;
}


// ---- the writer ----------------------------------------------------------------------------

// A value as the writer received it.
struct TomlEntry;
struct TomlNode {
  enum class Kind : std::uint8_t { Null, Bool, Int, Float, Str, Seq, Map } kind = Kind::Null;
  bool b = false;
  std::int64_t i = 0;
  double f = 0;
  std::string s;
  std::vector<TomlNode> items;                             // of a sequence
  std::vector<TomlEntry> entries;  // of a map

  static TomlNode of(Kind kind);
};
// A key and its value (a struct rather than a pair, and `of` defined below it: clang refuses
// the pair of a node that is not complete yet).
struct TomlEntry {
  std::string first;
  TomlNode second;
};
TomlNode TomlNode::of(Kind kind) {
  TomlNode n;
  n.kind = kind;
  return n;
}

class TomlCollector final : public DataWriter {
 public:
  TomlNode root;
  StrResult<void> write_null() override { return put(TomlNode{}); }
  StrResult<void> write_bool(bool v) override {
    TomlNode n = TomlNode::of(TomlNode::Kind::Bool);
    n.b = v;
    return put(std::move(n));
  }
  StrResult<void> write_int(std::int64_t v) override {
    TomlNode n = TomlNode::of(TomlNode::Kind::Int);
    n.i = v;
    return put(std::move(n));
  }
  StrResult<void> write_float(double v) override {
    TomlNode n = TomlNode::of(TomlNode::Kind::Float);
    n.f = v;
    return put(std::move(n));
  }
  StrResult<void> write_char(char32_t c) override {
    std::string s;
    const auto cp = static_cast<std::uint32_t>(c);
    if (cp < 0x80) s += static_cast<char>(cp);
    else if (cp < 0x800) s += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    else if (cp < 0x10000)
      s += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    else
      s += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    return write_str(s);
  }
  StrResult<void> write_str(std::string_view s) override {
    TomlNode n = TomlNode::of(TomlNode::Kind::Str);
    n.s = std::string(s);
    return put(std::move(n));
  }
  StrResult<void> begin_seq(std::size_t) override { return open(TomlNode::Kind::Seq); }
  StrResult<void> end_seq() override { return close(); }
  StrResult<void> begin_map(std::size_t) override { return open(TomlNode::Kind::Map); }
  StrResult<void> write_key(std::string_view key) override {
    key_ = std::string(key);
    return {};
  }
  StrResult<void> end_map() override { return close(); }

 private:
  std::vector<TomlNode*> stack_;
  std::string key_;
  bool started_ = false;

  TomlNode* place(TomlNode node) {
    if (stack_.empty()) {
      root = std::move(node);
      started_ = true;
      return &root;
    }
    TomlNode& top = *stack_.back();
    if (top.kind == TomlNode::Kind::Seq) {
      top.items.push_back(std::move(node));
      return &top.items.back();
    }
    top.entries.emplace_back(std::move(key_), std::move(node));
    return &top.entries.back().second;
  }
  StrResult<void> put(TomlNode node) {
    place(std::move(node));
    return {};
  }
  StrResult<void> open(TomlNode::Kind kind) {
    if (stack_.size() >= kWriteNestingLimit) return std::unexpected(Str(kRecursionLimit));
    stack_.push_back(place(TomlNode::of(kind)));
    return {};
  }
  StrResult<void> close() {
    stack_.pop_back();
    return {};
  }
};

bool bare_key(std::string_view k) {
  if (k.empty()) return false;
  for (char c : k)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

std::string quoted(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string key_text(std::string_view k) { return bare_key(k) ? std::string(k) : quoted(k); }

constexpr std::string_view kNoneMessage = "unsupported None value";

class TomlRenderer {
 public:
  explicit TomlRenderer(bool pretty) : pretty_(pretty) {}
  std::string out;

  StrResult<void> document(const TomlNode& root) { return table(root, ""); }

 private:
  bool pretty_;

  static bool is_table(const TomlNode& n) { return n.kind == TomlNode::Kind::Map; }
  static bool is_table_array(const TomlNode& n) {
    if (n.kind != TomlNode::Kind::Seq || n.items.empty()) return false;
    return std::all_of(n.items.begin(), n.items.end(), [](const TomlNode& i) { return is_table(i); });
  }

  StrResult<void> inline_value(const TomlNode& n, std::string& o) {
    switch (n.kind) {
      case TomlNode::Kind::Null: return std::unexpected(Str(kNoneMessage));
      case TomlNode::Kind::Bool: o += n.b ? "true" : "false"; return {};
      case TomlNode::Kind::Int: o += std::to_string(n.i); return {};
      case TomlNode::Kind::Float:
        if (n.f != n.f) o += "nan";
        else if (n.f - n.f != 0) o += n.f > 0 ? "inf" : "-inf";
        else o += float_text(n.f, ExponentStyle::Json);
        return {};
      case TomlNode::Kind::Str: o += quoted(n.s); return {};
      case TomlNode::Kind::Seq: {
        const bool multiline = pretty_ && n.items.size() >= 2;
        o += '[';
        for (std::size_t k = 0; k < n.items.size(); ++k) {
          if (multiline) {
            o += "\n    ";
          } else if (k > 0) {
            o += ", ";
          }
          ZARVO_TRY_VOID(inline_value(n.items[k], o));
          if (multiline) o += ',';
        }
        if (multiline) o += '\n';
        o += ']';
        return {};
      }
      case TomlNode::Kind::Map: {
        o += '{';
        bool first = true;
        for (const auto& [k, v] : n.entries) {
          if (v.kind == TomlNode::Kind::Null) continue;
          o += first ? " " : ", ";
          first = false;
          o += key_text(k) + " = ";
          ZARVO_TRY_VOID(inline_value(v, o));
        }
        o += first ? "}" : " }";
        return {};
      }
    }
    return {};
  }

  StrResult<void> table(const TomlNode& t, const std::string& path) {
    for (const auto& [k, v] : t.entries) {
      if (v.kind == TomlNode::Kind::Null || is_table(v) || is_table_array(v)) continue;
      std::string line = key_text(k) + " = ";
      ZARVO_TRY_VOID(inline_value(v, line));
      out += line + "\n";
    }
    for (const auto& [k, v] : t.entries) {
      const std::string sub = path.empty() ? key_text(k) : path + "." + key_text(k);
      if (is_table(v)) {
        const bool plain_entries = std::any_of(v.entries.begin(), v.entries.end(), [](const auto& e) {
          return e.second.kind != TomlNode::Kind::Null && !is_table(e.second) && !is_table_array(e.second);
        });
        if (plain_entries || v.entries.empty()) {
          if (!out.empty()) out += "\n";
          out += "[" + sub + "]\n";
        }
        ZARVO_TRY_VOID(table(v, sub));
      } else if (is_table_array(v)) {
        for (const TomlNode& item : v.items) {
          if (!out.empty()) out += "\n";
          out += "[[" + sub + "]]\n";
          ZARVO_TRY_VOID(table(item, sub));
        }
      }
    }
    return {};
  }
};

}  // namespace

StrResult<Value> toml_decode(std::string_view data) {
  if (!valid_utf8(data)) return std::unexpected(Str("file is not valid utf-8"));
  if (auto at = too_deep_at(data)) {
    const std::string_view head = data.substr(0, *at);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n'));
    const std::size_t line_start = head.rfind('\n') == std::string_view::npos ? 0 : head.rfind('\n') + 1;
    std::size_t column = 1;
    for (std::size_t i = line_start; i < head.size(); ++i) column += (static_cast<unsigned char>(head[i]) & 0xC0) != 0x80;
    return std::unexpected(Str(parse_failure(kRecursionLimit, line, column)));
  }
  const TomlReaderText reader = toml_reader_text(data);
  if (reader.refusal) return std::unexpected(Str(*reader.refusal));
  try {
    const toml::table doc = toml::parse(reader.text);
    Convert c;
    Value v = table_to_value(doc, c);
    if (c.too_deep) return std::unexpected(Str("failed to parse TOML (" + std::string(kRecursionLimit) + ")"));
    return v;
  } catch (const toml::parse_error& e) {
    return std::unexpected(
        Str(reader.failure(std::string(e.description()), e.source().begin.line, e.source().begin.column)));
  } catch (const std::exception& e) {
    return std::unexpected(Str("failed to parse TOML (" + std::string(e.what()) + ")"));
  }
}

StrResult<Str> toml_encode(const Value& value, bool pretty) {
  const auto failed = [](std::string_view detail) {
    return std::unexpected(Str("failed to encode value as TOML (" + std::string(detail) + ")"));
  };
  TomlCollector collector;
  if (auto r = value_serialize(value, collector); !r) return failed(r.error().view());
  if (collector.root.kind == TomlNode::Kind::Null) return failed(kNoneMessage);
  if (collector.root.kind != TomlNode::Kind::Map) return failed("only a dictionary can be written as a TOML document");
  TomlRenderer renderer(pretty);
  if (auto r = renderer.document(collector.root); !r) return failed(r.error().view());
  return Str(renderer.out);
}

}  // namespace zarvo
