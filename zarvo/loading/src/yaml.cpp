// YAML: libyaml's events turned into values with our own resolver of plain scalars, one
// document only, nesting and alias expansion bounded; and our own block-style writer.

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data_rules.h"
#include "zarvo/foundations/serialize.h"
#include "zarvo/loading/loading.h"
#include "zarvo/utils/yaml_parser.h"

namespace zarvo {

namespace {

using namespace loading;

// Every node built and every node an alias repeats counts against this, so that a small
// document of nested aliases cannot stand for billions of nodes.
constexpr std::size_t kMaxYamlNodes = 1'000'000;

// libyaml expands the "!!" shorthand, so "!!int" arrives as this prefix followed by "int".
constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";

// libyaml's marks count lines and columns from 0; messages count from 1.
std::string position(const yaml_mark_t& mark) {
  return " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

// ---- the resolver of plain scalars -------------------------------------------------------------

bool is_null_word(std::string_view s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }
// Only these six spellings are booleans; "yes", "on" or "tRUE" stay strings.
std::optional<bool> bool_word(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

// An integer literal: decimal with an optional sign (no leading zeros), or 0x, 0o, 0b. None
// when the text is not one; `wide` when it does not fit 128 bits.
struct IntLiteral {
  // The sign is kept apart from the magnitude, so int_value can apply a different limit on each
  // side of zero.
  bool negative = false;
  unsigned __int128 magnitude = 0;
  // Once this is set, `magnitude` holds no usable value.
  bool wide = false;
};
// "-0x1F" gives a negative 31 and "0" gives 0, while "007", "-" and "1_000" are no integers.
// Leading zeros are refused only in decimal: "0x00ff" is 255.
std::optional<IntLiteral> int_literal(std::string_view s) {
  IntLiteral lit;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    lit.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  // The size test asks for at least one character after the prefix. A bare "0x" falls to the next
  // branch and is refused as a leading zero.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    // Hex letters are given a value in any base, so this is the line that refuses "12a" and "0b2".
    if (d >= base) return std::nullopt;
    // The test is made before multiplying, since unsigned overflow would wrap unnoticed. The loop
    // goes on after an overflow so that a bad character further on still makes the text no
    // integer.
    if (lit.magnitude > (max - d) / base) lit.wide = true;
    else lit.magnitude = lit.magnitude * base + d;
  }
  return lit;
}

// Accepts "1.", ".5", "1e3" and "-2.5E-1"; refuses "." and "1e", which lack digits, and "12",
// which has neither point nor exponent.
std::optional<double> float_literal(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // Infinity is compared without its sign, so "-.inf" and "+.inf" are read; NaN is compared with
  // the whole text, so "-.nan" stays a string.
  if (body == ".inf" || body == ".Inf" || body == ".INF") return negative ? -INFINITY : INFINITY;
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return NAN;
  // [0-9]+ (. [0-9]*)? | . [0-9]+, then an optional exponent; a point or an exponent is needed.
  std::size_t i = 0, int_digits = 0, frac_digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++int_digits;
  bool point = false, exponent = false;
  if (i < body.size() && body[i] == '.') {
    point = true;
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t e_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++e_digits;
    if (e_digits == 0) return std::nullopt;
  }
  // Everything must have been consumed: "1.2.3" stops at the second point and is no float. Digits
  // alone are refused too, which is why "007", already refused as an integer, ends as text.
  if (i != body.size() || (!point && !exponent)) return std::nullopt;
  double d = 0;
  std::string text(body);
  if (text.front() == '.') text.insert(text.begin(), '0');
  // from_chars ignores the locale, so the point is always the decimal separator. It accepts no
  // leading plus, which is why the sign was taken off above.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
  // On this error from_chars leaves `d` unchanged, so the result is chosen from the exponent's
  // sign: "1e-400" gives 0 and "1e400" gives infinity.
  if (r.ec == std::errc::result_out_of_range) d = text.find("e-") != std::string::npos || text.find("E-") != std::string::npos ? 0.0 : INFINITY;
  else if (r.ec != std::errc()) return std::nullopt;
  return negative ? -d : d;
}

// The value of an integer literal as the data model takes it.
StrResult<Value> int_value(const IntLiteral& lit) {
  // Up to 2^63-1 the value is an integer, from there up to 2^64-1 a float, and above that an
  // error. Downwards it is an integer to -2^63, an error to -2^127, and a float beyond.
  const auto i64_max = static_cast<unsigned __int128>(INT64_MAX);
  if (!lit.negative) {
    if (lit.magnitude <= i64_max) return Value::integer(static_cast<std::int64_t>(lit.magnitude));
    if (lit.magnitude <= static_cast<unsigned __int128>(UINT64_MAX)) return Value::float_(static_cast<double>(lit.magnitude));
    return std::unexpected(Str(invalid_type("integer `" + uint128_text(lit.magnitude) + "` as u128")));
  }
  // The negative side reaches one further, so 9223372036854775808 with a minus sign is still an
  // integer. Negating as __int128 keeps that magnitude from overflowing before it is narrowed.
  if (lit.magnitude <= i64_max + 1) return Value::integer(static_cast<std::int64_t>(-static_cast<__int128>(lit.magnitude)));
  if (lit.magnitude <= static_cast<unsigned __int128>(1) << 127) {
    // 2^127 itself does not fit a signed __int128. Taking one off, negating and taking one off
    // again reaches -2^127 without overflow.
    return std::unexpected(Str(invalid_type("integer `" + int128_text(-static_cast<__int128>(lit.magnitude - 1) - 1) + "` as i128")));
  }
  return Value::float_(-static_cast<double>(lit.magnitude));
}

// A plain scalar's value, or none when it stays a string.
StrResult<std::optional<Value>> resolve_plain(std::string_view s) {
  // The order matters only for the empty text, which counts as null here: "key:" with nothing
  // after it arrives as an empty plain scalar.
  if (is_null_word(s)) return std::optional(Value::none());
  if (auto b = bool_word(s)) return std::optional(Value::boolean(*b));
  if (auto lit = int_literal(s)) {
    if (!lit->wide) {
      auto v = int_value(*lit);
      // An integer that is well formed but out of range fails the document; it does not fall back
      // to a string.
      if (!v) return std::unexpected(std::move(v.error()));
      return std::optional(std::move(*v));
    }
    // Beyond 128 bits: a decimal literal is read as a float, any other stays text.
    if (auto f = float_literal(std::string(s) + ".0")) return std::optional(Value::float_(*f));
    return std::optional<Value>();
  }
  if (auto f = float_literal(s)) return std::optional(Value::float_(*f));
  return std::optional<Value>();
}

// ---- the reader ----------------------------------------------------------------------------

struct Event {
  yaml_event_t e{};
  // True only while `e` holds an event that libyaml filled. release() clears it, so an early
  // release and the destructor do not delete the same event twice.
  bool live = false;
  ~Event() { release(); }
  void release() {
    if (live) yaml_event_delete(&e);
    live = false;
  }
};

// What an alias needs in order to repeat a node: the finished value and its cost in nodes.
struct Anchor {
  Value value;
  // Empty for sequences and mappings, which is how a mapping key that aliases one of them is
  // recognised.
  std::optional<std::string> scalar;  // the text of an anchored scalar, for keys
  std::size_t nodes = 1;
};

// Pulls events one at a time through next(). document() checks the frame of stream and document
// events, and node() recurses into the children of each collection. An instance reads one
// document, since its anchors and node total are not reset.
class YamlReader {
 public:
  explicit YamlReader(std::string_view data) : parser_(data) {}
  YamlReader(const YamlReader&) = delete;
  YamlReader& operator=(const YamlReader&) = delete;

  StrResult<Value> document() {
    Event ev;
    ZARVO_TRY_VOID(next(ev));  // stream start
    Event start;
    ZARVO_TRY_VOID(next(start));
    // A stream without a document goes straight from its start to its end event, so empty input or
    // mere comments end here.
    if (start.e.type != YAML_DOCUMENT_START_EVENT) return fail("EOF while parsing a value");
    Event root;
    ZARVO_TRY_VOID(next(root));
    std::size_t nodes = 0;
    ZARVO_TRY(value, node(root, 0, nodes));
    Event end;
    ZARVO_TRY_VOID(next(end));  // document end
    // One event past the document is read to see whether the stream ends or a second document
    // starts. A syntax error met on the way fails the whole text, even though the first document
    // was complete.
    Event after;
    ZARVO_TRY_VOID(next(after));
    if (after.e.type == YAML_DOCUMENT_START_EVENT) {
      return fail("deserializing from YAML containing more than one document is not supported");
    }
    return value;
  }

 private:
  YamlParser parser_;
  // Holds finished nodes only, by anchor name.
  std::map<std::string, Anchor> anchors_;
  std::size_t total_ = 0;
  bool aliased_ = false;  // whether an alias has repeated a node

  static std::unexpected<Str> fail(std::string_view detail) {
    return std::unexpected(Str("failed to parse YAML (" + std::string(detail) + ")"));
  }

  StrResult<void> next(Event& ev) {
    // `live` stays false when parsing fails, so the destructor leaves the unfilled event alone.
    if (!parser_.parse(ev.e)) {
      const yaml_parser_t& p = parser_.state();
      std::string detail = p.problem ? p.problem : "unknown error";
      detail += position(p.problem_mark);
      if (p.context) detail += ", " + std::string(p.context) + position(p.context_mark);
      return fail(detail);
    }
    ev.live = true;
    return {};
  }

  // Adds to the total for the whole document. The `nodes` argument of node() is a separate count,
  // of one subtree, kept so that an anchor knows its size.
  StrResult<void> count(std::size_t n, const yaml_mark_t& mark) {
    total_ += n;
    if (total_ > kMaxYamlNodes) {
      return fail("document holds more than " + std::to_string(kMaxYamlNodes) + " nodes" +
                  (aliased_ ? " with its aliases expanded" : "") + position(mark));
    }
    return {};
  }

  static std::optional<std::string_view> tag_of(const yaml_char_t* tag) {
    if (!tag) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(tag));
  }

  // A tag decides before the style does: !!int "12" is the integer 12 although quoted, and !!str
  // 12 is a string. Only an untagged plain scalar goes through resolve_plain.
  StrResult<Value> scalar(const yaml_event_t& e) {
    const std::string_view text(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
    const auto tag = tag_of(e.data.scalar.tag);
    const auto with_position = [&](StrResult<Value> r) -> StrResult<Value> {
      if (!r) return fail(std::string(r.error().view()) + position(e.start_mark));
      return r;
    };
    // Shorthands such as "!!int" were already expanded, so a leading "!" marks a local tag like
    // "!color", which has no counterpart among the values.
    if (tag && tag->starts_with("!")) return fail(invalid_type("enum") + position(e.start_mark));
    if (tag && tag->starts_with(kCoreTag)) {
      const std::string_view kind = tag->substr(kCoreTag.size());
      const auto not_fit = [&](std::string_view expected) {
        return fail("invalid value: string \"" + std::string(text) + "\", expected " + std::string(expected) +
                    position(e.start_mark));
      };
      if (kind == "null") {
        if (is_null_word(text)) return Value::none();
        return not_fit("null");
      }
      if (kind == "bool") {
        if (auto b = bool_word(text)) return Value::boolean(*b);
        return not_fit("a boolean");
      }
      if (kind == "int") {
        auto lit = int_literal(text);
        // Text that would stay a string without the tag is an error with it: "!!int abc" fails the
        // document.
        if (!lit || lit->wide) return not_fit("an integer");
        return with_position(int_value(*lit));
      }
      if (kind == "float") {
        if (auto f = float_literal(text)) return Value::float_(*f);
        // float_literal wants a point or an exponent, so "!!float 3" gets its 3.0 from this second
        // attempt.
        if (auto lit = int_literal(text); lit && !lit->wide) {
          return Value::float_(lit->negative ? -static_cast<double>(lit->magnitude) : static_cast<double>(lit->magnitude));
        }
        return not_fit("a float");
      }
    }
    // Quoting keeps the text as it is: "true" or "12" in quotes stays a string. The same goes for
    // block scalars and for tags not handled above.
    if (tag || e.data.scalar.style != YAML_PLAIN_SCALAR_STYLE) return Value::str(Str(text));
    auto resolved = resolve_plain(text);
    if (!resolved) return fail(std::string(resolved.error().view()) + position(e.start_mark));
    if (*resolved) return std::move(**resolved);
    return Value::str(Str(text));
  }

  // A later anchor of the same name replaces the earlier one. Since this runs after the node is
  // complete, an alias inside its own node cannot refer to that node, so no value can contain
  // itself.
  void remember(const yaml_char_t* anchor, const Value& v, std::optional<std::string> text, std::size_t nodes) {
    if (!anchor) return;
    anchors_[reinterpret_cast<const char*>(anchor)] = Anchor{v, std::move(text), nodes};
  }

  // The pointer leads into the map and is used before the next remember() can assign a new value
  // to that entry.
  StrResult<const Anchor*> alias(const yaml_event_t& e) {
    const auto it = anchors_.find(reinterpret_cast<const char*>(e.data.alias.anchor));
    if (it == anchors_.end()) return fail("unknown anchor" + position(e.start_mark));
    return &it->second;
  }

  // The value of the node that starts with `ev`; `nodes` grows by the nodes it stands for.
  StrResult<Value> node(Event& ev, std::size_t depth, std::size_t& nodes) {
    const yaml_event_t& e = ev.e;
    switch (e.type) {
      case YAML_ALIAS_EVENT: {
        ZARVO_TRY(anchor, alias(e));
        aliased_ = true;
        // Charged before the value is handed out, so the limit stops the expansion and not merely
        // reports it afterwards.
        ZARVO_TRY_VOID(count(anchor->nodes, e.start_mark));
        // The parent grows by the repeated size, so costs multiply through nesting: a list of ten
        // scalars is 11 nodes, and a list of ten aliases to it is 1 + 10 * 11 = 111.
        nodes += anchor->nodes;
        return anchor->value;
      }
      case YAML_SCALAR_EVENT: {
        ZARVO_TRY_VOID(count(1, e.start_mark));
        ++nodes;
        ZARVO_TRY(v, scalar(e));
        // The anchor also keeps the text as read, so an alias used as a key gives "0x10" and not
        // "16".
        remember(e.data.scalar.anchor, v,
                 std::string(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length), 1);
        return v;
      }
      case YAML_SEQUENCE_START_EVENT: {
        // The root has depth 0, so exactly kTextNestingLimit nested collections are accepted. This
        // bounds the recursion of node(), and with it the native stack.
        if (depth + 1 > kTextNestingLimit) return fail(std::string(kRecursionLimit) + position(e.start_mark));
        if (auto tag = tag_of(e.data.sequence_start.tag); tag && tag->starts_with("!")) {
          return fail(invalid_type("enum") + position(e.start_mark));
        }
        ZARVO_TRY_VOID(count(1, e.start_mark));
        // Counted apart from the parent's `nodes`, because an anchor on this sequence must record
        // the size of this subtree alone. The sum reaches the parent once the sequence ends.
        std::size_t own = 1;
        Array items;
        while (true) {
          Event child;
          ZARVO_TRY_VOID(next(child));
          if (child.e.type == YAML_SEQUENCE_END_EVENT) break;
          ZARVO_TRY(v, node(child, depth + 1, own));
          items.push_back(std::move(v));
        }
        nodes += own;
        Value v = Value::array(std::move(items));
        remember(e.data.sequence_start.anchor, v, std::nullopt, own);
        return v;
      }
      case YAML_MAPPING_START_EVENT: {
        if (depth + 1 > kTextNestingLimit) return fail(std::string(kRecursionLimit) + position(e.start_mark));
        if (auto tag = tag_of(e.data.mapping_start.tag); tag && tag->starts_with("!")) {
          return fail(invalid_type("enum") + position(e.start_mark));
        }
        ZARVO_TRY_VOID(count(1, e.start_mark));
        std::size_t own = 1;
        Dict dict;
        while (true) {
          Event key;
          ZARVO_TRY_VOID(next(key));
          if (key.e.type == YAML_MAPPING_END_EVENT) break;
          std::string text;
          // Keys are not resolved: "1: x" has the key "1" and "true: x" the key "true".
          if (key.e.type == YAML_SCALAR_EVENT) {
            text.assign(reinterpret_cast<const char*>(key.e.data.scalar.value), key.e.data.scalar.length);
          } else if (key.e.type == YAML_ALIAS_EVENT) {
            ZARVO_TRY(anchor, alias(key.e));
            aliased_ = true;
            // A key must be a string, so an alias used as one has to point at a scalar.
            if (!anchor->scalar) return fail(invalid_type("sequence or map", "a string key") + position(key.e.start_mark));
            text = *anchor->scalar;
          } else {
            const bool seq = key.e.type == YAML_SEQUENCE_START_EVENT;
            return fail(invalid_type(seq ? "sequence" : "map", "a string key") + position(key.e.start_mark));
          }
          key.release();  // libyaml's copy of a long key goes before the value is read
          Event value;
          ZARVO_TRY_VOID(next(value));
          ZARVO_TRY(v, node(value, depth + 1, own));
          dict.insert(Str(text), std::move(v));
        }
        nodes += own;
        Value v = value_from_map(std::move(dict));
        remember(e.data.mapping_start.anchor, v, std::nullopt, own);
        return v;
      }
      default: return fail("unexpected event" + position(e.start_mark));
    }
  }
};

// ---- the writer ----------------------------------------------------------------------------

bool printable(std::string_view s) {
  // Bytes from 0x80 up pass, so UTF-8 text counts as printable. Tab and newline do not, which
  // sends them to the double-quoted form.
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// True when the text, written plain, could be read back as something other than this string.
// resolve_plain, the reader's own resolver, is asked first, so both sides agree on "null", "true"
// or "1e3".
bool needs_quotes(std::string_view s) {
  if (s.empty()) return true;
  auto resolved = resolve_plain(s);
  // An error counts too: an integer too large to read, left plain, would make the output fail to
  // load.
  if (!resolved || *resolved) return true;
  // Catches digits with a leading zero, such as "007", which resolve_plain leaves as text.
  if (s.find_first_not_of("0123456789") == std::string_view::npos) return true;
  // These characters have a meaning of their own at the start of a node, such as "-" for an item,
  // "&" for an anchor or "[" for a flow list.
  if (std::string_view("-?:,[]{}#&*!|>'\"%@` ").find(s.front()) != std::string_view::npos) return true;
  if (s.back() == ' ' || s.back() == ':') return true;
  // Inside plain text ": " would start a mapping value and " #" a comment. A colon without a
  // space, as in "10:30", does no harm.
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return true;
  // At the start of a line these mark the start or end of a document.
  if (s.starts_with("---") || s.starts_with("...")) return true;
  return false;
}

// Doubling the quote is the only escape this style has: it's becomes 'it''s'. Control characters
// cannot be expressed, so callers test printable() first.
std::string single_quoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string double_quoted(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        // Control characters without a short form get two hex digits: 0x1B becomes \x1b. Bytes of
        // multi-byte UTF-8 characters are copied as they are.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string key_text(std::string_view s) {
  if (!printable(s)) return double_quoted(s);
  return needs_quotes(s) ? single_quoted(s) : std::string(s);
}

// Builds block style in one pass, driven by value_serialize. Each open collection has a frame, and
// place() writes the indentation and dash a node needs before its text. The map {a: [1, {b: 2}]}
// comes out as the lines "a:", "- 1" and "- b: 2".
class YamlWriter final : public DataWriter {
 public:
  std::string out;

  StrResult<void> write_null() override { return scalar("null"); }
  StrResult<void> write_bool(bool v) override { return scalar(v ? "true" : "false"); }
  StrResult<void> write_int(std::int64_t v) override { return scalar(std::to_string(v)); }
  StrResult<void> write_float(double v) override {
    // Only NaN differs from itself, and on the next line an infinity minus itself gives NaN, while
    // a finite number gives 0.
    if (v != v) return scalar(".nan");
    if (v - v != 0) return scalar(v > 0 ? ".inf" : "-.inf");
    return scalar(float_text(v, ExponentStyle::Yaml));
  }
  StrResult<void> write_char(char32_t c) override {
    std::string s;
    // Encodes the code point as UTF-8 by hand: U+00E9 becomes the bytes C3 A9. The result is
    // always quoted, so the character 7 is read back as a string and not as a number.
    const auto cp = static_cast<std::uint32_t>(c);
    if (cp < 0x80) s += static_cast<char>(cp);
    else if (cp < 0x800) s += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    else if (cp < 0x10000)
      s += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    else
      s += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    return scalar(printable(s) ? single_quoted(s) : double_quoted(s));
  }
  StrResult<void> write_str(std::string_view s) override {
    // The block header carries no indentation number, so the reader takes the indentation from the
    // first line that is not empty. A leading space would be counted into it, so such text is
    // quoted instead, as is text that starts with a newline.
    const bool block_fit = s.find('\n') != std::string_view::npos && !s.starts_with(' ') && !s.starts_with('\n');
    bool clean = true;
    // Block style has no escapes, so a control character other than the newline rules it out.
    for (char c : s) clean &= c == '\n' || !(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
    if (block_fit && clean) return block(s);
    if (!printable(s)) return scalar(double_quoted(s));
    return scalar(needs_quotes(s) ? single_quoted(s) : std::string(s));
  }
  StrResult<void> begin_seq(std::size_t len) override { return open(false, len); }
  StrResult<void> end_seq() override { return close(); }
  StrResult<void> begin_map(std::size_t len) override { return open(true, len); }
  StrResult<void> write_key(std::string_view key) override {
    Frame& f = frames_.back();
    // The first key of a mapping inside a list item follows the "- " on the same line; the others
    // start their own line. Only the colon is written after the key, since the space or line break
    // depends on the value.
    if (f.count++ > 0 || !f.inline_first) indent(f.indent);
    out += key_text(key);
    out += ':';
    return {};
  }
  StrResult<void> end_map() override { return close(); }

 private:
  struct Frame {
    bool map;
    // The column at which the entries of this collection start.
    std::size_t indent;
    bool inline_first;  // the first entry continues the line of a "- "
    std::size_t count = 0;
  };
  enum class Place : std::uint8_t { Top, SeqItem, MapValue };
  std::vector<Frame> frames_;

  void indent(std::size_t n) { out.append(n, ' '); }

  // Writes what comes before a node and says where the node stands.
  Place place() {
    if (frames_.empty()) return Place::Top;
    Frame& f = frames_.back();
    // write_key has already indented the line and counted the entry, so nothing is written or
    // counted here.
    if (f.map) return Place::MapValue;
    if (f.count++ > 0 || !f.inline_first) indent(f.indent);
    out += "- ";
    return Place::SeqItem;
  }
  // Two columns is the width of "- ", so later keys of a mapping in a list line up with the first.
  std::size_t child_indent() const { return frames_.empty() ? 0 : frames_.back().indent + 2; }

  StrResult<void> scalar(std::string_view text) {
    // write_key stops at the colon, which needs a space before a value on the same line.
    if (place() == Place::MapValue) out += ' ';
    out += text;
    out += '\n';
    return {};
  }
  StrResult<void> block(std::string_view s) {
    const std::size_t content_indent = frames_.empty() ? 2 : frames_.back().indent + 2;
    if (place() == Place::MapValue) out += ' ';
    // The trailing newlines choose the header: "a\nb" gets "|-" (none kept), "a\nb\n" gets "|"
    // (one kept) and "a\n\n" gets "|+" (all kept).
    std::size_t trailing = 0;
    while (trailing < s.size() && s[s.size() - 1 - trailing] == '\n') ++trailing;
    out += trailing == 0 ? "|-" : trailing == 1 ? "|" : "|+";
    out += '\n';
    // A single trailing newline is cut off because the loop ends each line with one itself. With
    // "|+" the body stays whole, and each of its newlines ends one written line.
    std::string_view body = s.substr(0, s.size() - (trailing == 1 ? 1 : 0));
    if (trailing == 0 || trailing == 1) {
      std::size_t start = 0;
      while (start <= body.size()) {
        const std::size_t nl = body.find('\n', start);
        const std::string_view line = body.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Empty lines get no indentation, which avoids trailing spaces and leaves the text read
        // back unchanged.
        if (!line.empty()) indent(content_indent);
        out += line;
        out += '\n';
        if (nl == std::string_view::npos) break;
        start = nl + 1;
      }
    } else {
      std::size_t start = 0;
      while (start < body.size()) {
        const std::size_t nl = body.find('\n', start);
        // The body ends in a newline in this branch, so the search always finds one.
        const std::string_view line = body.substr(start, nl - start);
        if (!line.empty()) indent(content_indent);
        out += line;
        out += '\n';
        start = nl + 1;
      }
    }
    return {};
  }
  StrResult<void> open(bool map, std::size_t len) {
    // Tested before anything is written or pushed; yaml_encode wraps the message.
    if (frames_.size() >= kWriteNestingLimit) return std::unexpected(Str(kRecursionLimit));
    // Both columns come from the enclosing collection, so they must be read before the new frame
    // is pushed.
    const std::size_t inner = child_indent();
    const std::size_t parent = frames_.empty() ? 0 : frames_.back().indent;
    const Place at = place();
    // Block style cannot express an empty collection, so the flow forms are used. A frame is
    // pushed all the same, because close() pops one for every begin call.
    if (len == 0) {
      if (at == Place::MapValue) out += ' ';
      out += map ? "{}\n" : "[]\n";
      frames_.push_back(Frame{map, inner, false, 0});
      frames_.back().count = SIZE_MAX / 2;  // nothing follows
      return {};
    }
    switch (at) {
      case Place::Top: frames_.push_back(Frame{map, 0, false}); break;
      // The new collection starts right behind the dash: its first entry continues that line, and
      // the rest are indented by `inner`.
      case Place::SeqItem: frames_.push_back(Frame{map, inner, true}); break;
      case Place::MapValue:
        out += '\n';
        // A sequence under a key starts at the key's column; a mapping one level deeper.
        frames_.push_back(Frame{map, map ? inner : parent, false});
        break;
    }
    return {};
  }
  StrResult<void> close() {
    frames_.pop_back();
    return {};
  }
};

}  // namespace

StrResult<Value> yaml_decode(std::string_view data) { return YamlReader(data).document(); }

StrResult<Str> yaml_encode(const Value& value) {
  YamlWriter writer;
  auto r = value_serialize(value, writer);
  if (!r) return std::unexpected(Str("failed to encode value as YAML (" + std::string(r.error().view()) + ")"));
  return Str(writer.out);
}

}  // namespace zarvo
