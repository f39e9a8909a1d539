// JSON: our own reader (a byte-order mark is an error, -0 is a float, nesting is bounded) and a
// writer in compact and indented form.

#include <charconv>
#include <string>

#include "data_rules.h"
#include "zarvo/foundations/serialize.h"
#include "zarvo/loading/loading.h"
#include "zarvo/utils/utf8.h"

namespace zarvo {

namespace {

using namespace loading;

// A recursive-descent reader over a borrowed view, so the text has to outlive the reader. `at_` is
// the only state that moves: it goes forward, never beyond the end, and the first failure stops
// the parse. array, object and string are entered at their opening character and leave `at_` just
// past the closing one.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : s_(text) {}

  // Accepts exactly one value with whitespace around it. "1 2" reads the 1 and fails on the rest;
  // empty text fails in value(). A byte-order mark is not whitespace here, so value() rejects it.
  StrResult<Value> document() {
    skip_ws();
    auto v = value(0);
    if (!v) return v;
    skip_ws();
    if (at_ < s_.size()) return fail_here("trailing characters");
    return v;
  }

 private:
  std::string_view s_;
  std::size_t at_ = 0;

  std::unexpected<Str> fail_at(std::string_view what, std::size_t pos) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < pos && i < s_.size(); ++i) {
      const auto c = static_cast<unsigned char>(s_[i]);
      if (c == '\n') {
        ++line;
        column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++column;
      }
    }
    return std::unexpected(Str("failed to parse JSON (" + std::string(what) + " at line " + std::to_string(line) +
                               " column " + std::to_string(column) + ")"));
  }
  std::unexpected<Str> fail_here(std::string_view what) const { return fail_at(what, at_); }

  void skip_ws() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }
  // Moves `at_` only on a full match, so for "nul" the error points at the `n`. Near the end of
  // the text substr yields a shorter view, which then simply differs.
  bool literal(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // `depth` counts the brackets around this value. A container checks its own depth on entry, so
  // kTextNestingLimit nested brackets pass and one more fails. This bounds the recursion and with
  // it the stack.
  StrResult<Value> value(std::size_t depth) {
    if (at_ >= s_.size()) return fail_here("EOF while parsing a value");
    switch (s_[at_]) {
      case 'n':
        if (literal("null")) return Value::none();
        break;
      case 't':
        if (literal("true")) return Value::boolean(true);
        break;
      case 'f':
        if (literal("false")) return Value::boolean(false);
        break;
      case '"': {
        auto text = string();
        if (!text) return std::unexpected(text.error());
        return Value::str(Str(*text));
      }
      case '[': return array(depth + 1);
      case '{': return object(depth + 1);
      default:
        if (s_[at_] == '-' || (s_[at_] >= '0' && s_[at_] <= '9')) return number();
    }
    return fail_here("expected value");
  }

  StrResult<Value> array(std::size_t depth) {
    if (depth > kTextNestingLimit) return fail_here(kRecursionLimit);
    ++at_;
    Array items;
    skip_ws();
    // The empty array is settled before the loop, which expects an item on each pass. That is why
    // a `]` after a comma can be an error: "[]" is accepted, "[1,]" is not.
    if (at_ < s_.size() && s_[at_] == ']') {
      ++at_;
      return Value::array(std::move(items));
    }
    while (true) {
      skip_ws();
      auto item = value(depth);
      if (!item) return item;
      items.push_back(std::move(*item));
      skip_ws();
      if (at_ >= s_.size()) return fail_here("EOF while parsing a list");
      if (s_[at_] == ',') {
        ++at_;
        skip_ws();
        if (at_ < s_.size() && s_[at_] == ']') return fail_here("trailing comma");
        continue;
      }
      if (s_[at_] == ']') {
        ++at_;
        return Value::array(std::move(items));
      }
      return fail_here("expected `,` or `]`");
    }
  }

  StrResult<Value> object(std::size_t depth) {
    if (depth > kTextNestingLimit) return fail_here(kRecursionLimit);
    ++at_;
    Dict dict;
    skip_ws();
    if (at_ < s_.size() && s_[at_] == '}') {
      ++at_;
      return value_from_map(std::move(dict));
    }
    while (true) {
      skip_ws();
      if (at_ >= s_.size()) return fail_here("EOF while parsing an object");
      // string() skips the current character without looking at it, so the quote has to be
      // confirmed first.
      if (s_[at_] != '"') return fail_here("key must be a string");
      auto key = string();
      if (!key) return std::unexpected(key.error());
      skip_ws();
      if (at_ >= s_.size()) return fail_here("EOF while parsing an object");
      if (s_[at_] != ':') return fail_here("expected `:`");
      ++at_;
      skip_ws();
      auto item = value(depth);
      if (!item) return item;
      dict.insert(Str(*key), std::move(*item));
      skip_ws();
      if (at_ >= s_.size()) return fail_here("EOF while parsing an object");
      if (s_[at_] == ',') {
        ++at_;
        skip_ws();
        if (at_ < s_.size() && s_[at_] == '}') return fail_here("trailing comma");
        continue;
      }
      if (s_[at_] == '}') {
        ++at_;
        return value_from_map(std::move(dict));
      }
      return fail_here("expected `,` or `}`");
    }
  }

  // The length is checked first because the loop indexes without a bound. On a bad digit `at_`
  // stays where it was; "00e9" gives 0xE9 and moves it by four.
  std::optional<std::uint32_t> hex4() {
    if (s_.size() - at_ < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_ + static_cast<std::size_t>(i)];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return std::nullopt;
    }
    at_ += 4;
    return v;
  }

  StrResult<std::string> string() {
    ++at_;  // the opening quote
    std::string out;
    const std::size_t start = at_;
    while (true) {
      if (at_ >= s_.size()) return fail_here("EOF while parsing a string");
      const char c = s_[at_];
      if (c == '"') {
        ++at_;
        break;
      }
      // Without the cast, bytes from 0x80 up would be negative where `char` is signed, and
      // non-ASCII text would be taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20) return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out += c;
        ++at_;
        continue;
      }
      ++at_;
      if (at_ >= s_.size()) return fail_here("EOF while parsing a string");
      const char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto cp = hex4();
          if (!cp) return fail_here("invalid escape");
          if (*cp >= 0xDC00 && *cp <= 0xDFFF) return fail_here("lone trailing surrogate in hex escape");
          if (*cp >= 0xD800 && *cp <= 0xDBFF) {
            if (s_.substr(at_, 2) != "\\u") return fail_here("unexpected end of hex escape");
            at_ += 2;
            auto low = hex4();
            if (!low) return fail_here("invalid escape");
            if (*low < 0xDC00 || *low > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
            *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          utf8_append(out, static_cast<char32_t>(*cp));
          break;
        }
        default: return fail_at("invalid escape", at_ - 1);
      }
    }
    // Checks the raw bytes copied from the input. The error points at the start of the string,
    // since offsets in `out` no longer match the input once an escape has been decoded.
    if (!valid_utf8(out)) return fail_at("invalid unicode code point", start);
    return out;
  }

  StrResult<Value> number() {
    const std::size_t start = at_;
    const bool negative = s_[at_] == '-';
    if (negative) ++at_;
    auto is_digit = [&](std::size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
    if (!is_digit(at_)) return fail_here("invalid number");
    // A leading zero has to stand alone: "0" and "0.5" pass, "01" fails.
    if (s_[at_] == '0') {
      ++at_;
      if (is_digit(at_)) return fail_here("invalid number");
    } else {
      while (is_digit(at_)) ++at_;
    }
    bool integral = true;
    if (at_ < s_.size() && s_[at_] == '.') {
      integral = false;
      ++at_;
      if (!is_digit(at_)) return fail_here("invalid number");
      while (is_digit(at_)) ++at_;
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      integral = false;
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!is_digit(at_)) return fail_here("invalid number");
      while (is_digit(at_)) ++at_;
    }
    const std::string_view text = s_.substr(start, at_ - start);
    // Values up to INT64_MAX stay integers. 9223372036854775808 fits only the unsigned type and
    // becomes a float; anything wider fails both integer parses and is read as a double below.
    // "-0" skips the integer path because an integer would lose its sign.
    if (integral) {
      if (!negative) {
        std::uint64_t u = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), u);
        if (r.ec == std::errc()) {
          if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Value::integer(static_cast<std::int64_t>(u));
          return Value::float_(static_cast<double>(u));
        }
      } else if (text != "-0") {
        std::int64_t i = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), i);
        if (r.ec == std::errc()) return Value::integer(i);
      }
    }
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      // Underflow reads as zero; a magnitude beyond the largest float cannot be held.
      bool nonzero_digit = false;
      // "1e-400" has a nonzero digit before the exponent and a negative exponent, so it reads as
      // 0.0, or -0.0 with a minus sign. "1e400" is an error. Reading `text[e + 1]` is in range
      // because a digit was required after the `e`.
      std::size_t e = text.find_first_of("eE");
      for (char c : text.substr(0, e)) nonzero_digit |= c >= '1' && c <= '9';
      if (e != std::string_view::npos && text[e + 1] == '-' && nonzero_digit) return Value::float_(negative ? -0.0 : 0.0);
      return fail_at("number out of range", start);
    }
    if (r.ec != std::errc()) return fail_at("invalid number", start);
    return Value::float_(d);
  }
};

// Appends to `out` as value_serialize calls it. The calls have to be balanced: each begin needs
// its end, and each key is followed by one value.
class JsonWriter final : public DataWriter {
 public:
  explicit JsonWriter(bool pretty) : pretty_(pretty) {}
  std::string out;

  StrResult<void> write_null() override { return scalar("null"); }
  StrResult<void> write_bool(bool v) override { return scalar(v ? "true" : "false"); }
  StrResult<void> write_int(std::int64_t v) override { return scalar(std::to_string(v)); }
  StrResult<void> write_float(double v) override {
    // JSON has no NaN or infinity, so both become null. NaN differs from itself; infinity minus
    // infinity is NaN, which is not 0.
    if (v != v || v - v != 0) return scalar("null");
    return scalar(float_text(v, ExponentStyle::Json));
  }
  StrResult<void> write_char(char32_t c) override {
    std::string s;
    append_char(s, c);
    return write_str(s);
  }
  StrResult<void> write_str(std::string_view s) override {
    element();
    quote(s);
    return {};
  }
  StrResult<void> begin_seq(std::size_t) override { return open('['); }
  StrResult<void> end_seq() override { return close(']'); }
  StrResult<void> begin_map(std::size_t) override { return open('{'); }
  StrResult<void> write_key(std::string_view key) override {
    element();
    quote(key);
    out += pretty_ ? ": " : ":";
    // Tells the next element() call that the value belongs to this key, so it gets no comma, no
    // new line and no count of its own.
    after_key_ = true;
    return {};
  }
  StrResult<void> end_map() override { return close('}'); }

 private:
  bool pretty_;
  bool after_key_ = false;
  // The size is also the current nesting depth, used for the limit and the indentation.
  std::vector<std::size_t> counts_;  // elements written so far per open bracket

  // Encodes one code point as UTF-8 in one to four bytes. U+20AC takes the three-byte branch and
  // gives E2 82 AC.
  static void append_char(std::string& s, char32_t c) {
    const auto cp = static_cast<std::uint32_t>(c);
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  void newline(std::size_t depth) {
    out += '\n';
    out.append(depth * 2, ' ');
  }
  // Separator and indentation before an element, or nothing after a key.
  void element() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (counts_.empty()) return;
    // The comma depends on the count before the increment: in [1,2] the first item sees 0 and gets
    // none, the second sees 1 and gets one.
    if (counts_.back()++ > 0) out += ',';
    if (pretty_) newline(counts_.size());
  }
  StrResult<void> scalar(std::string_view text) {
    element();
    out += text;
    return {};
  }
  StrResult<void> open(char bracket) {
    if (counts_.size() >= kWriteNestingLimit) return std::unexpected(Str(kRecursionLimit));
    element();
    out += bracket;
    counts_.push_back(0);
    return {};
  }
  StrResult<void> close(char bracket) {
    // The count is popped before the line break, so the closing bracket is indented like the line
    // that opened it. An empty container stays "[]" or "{}" even when pretty.
    const std::size_t n = counts_.back();
    counts_.pop_back();
    if (pretty_ && n > 0) newline(counts_.size());
    out += bracket;
    return {};
  }
  void quote(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : s) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
          } else {
            out += c;
          }
      }
    }
    out += '"';
  }
};

}  // namespace

StrResult<Value> json_decode(std::string_view data) { return JsonReader(data).document(); }

StrResult<Str> json_encode(const Value& value, bool pretty) {
  JsonWriter writer(pretty);
  // On failure the text written so far is dropped with the writer, and only the error is returned.
  auto r = value_serialize(value, writer);
  if (!r) return std::unexpected(Str("failed to encode value as JSON (" + std::string(r.error().view()) + ")"));
  return Str(writer.out);
}

}  // namespace zarvo
