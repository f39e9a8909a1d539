/*
 * Turns JSON text into a flat list of events with byte offsets, then lets record readers take them
 * one at a time. Reader's constructor tries the hand-written FastEvents first; if that gives up,
 * its partial list is dropped and the JSON library parses the text again through EventCollector,
 * which also records the failure. Events from before a syntax error stay readable, so a record's
 * own complaint about an earlier value comes out ahead of it. The read functions take one event
 * from the Reader and check its kind. A caller ends with finish(), and located() turns a failure's
 * offset into line and column.
 */
#include "print/json_records.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

#include "zarvo/utils/utf8.h"

namespace folivra::json_records {

namespace {

// Deeper nesting than any record needs is refused before it costs memory.
constexpr std::size_t kMaxDepth = 128;

// A character iterator that records how far the JSON library has read, so that every event
// gets the position where reading stood.
struct CountingIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  const char* begin = nullptr;
  // Points to one counter outside the iterator, so copies the library makes still report to the
  // same place.
  std::size_t* consumed = nullptr;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    // The counter is the number of bytes stepped over: after the third byte is read it holds 3,
    // the offset just past that byte.
    ++at;
    *consumed = static_cast<std::size_t>(at - begin);
    return *this;
  }
  // The returned copy keeps the old place, but the shared counter has already moved on.
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& other) const { return at == other.at; }
};

// Index of the last byte in front of `before` that is not JSON white space, or npos when there is
// none.
std::size_t previous_significant(std::string_view text, std::size_t before) {
  while (before > 0) {
    const char ch = text[before - 1];
    if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') return before - 1;
    --before;
  }
  return std::string_view::npos;
}

// Turns the JSON library's syntax error into the reader's own text.
std::string syntax_message(std::string_view text, std::size_t position, std::string_view what, Dialect dialect) {
  // Tested first because the library words this error differently, without the "while parsing"
  // part that the steps below cut out.
  if (what.find("number overflow") != std::string_view::npos) return "number out of range";
  std::string_view context;
  if (auto at = what.find("while parsing "); at != std::string_view::npos) {
    // 14 is the length of "while parsing ". From "syntax error while parsing value - unexpected
    // ']'; expected ..." the context becomes "value" and the detail starts at "unexpected ']'".
    context = what.substr(at + 14);
    context = context.substr(0, context.find(" - "));
  }
  std::string_view detail = what.substr(what.find(" - ") == std::string_view::npos ? 0 : what.find(" - ") + 3);
  const auto has = [&](std::string_view part) { return detail.find(part) != std::string_view::npos; };
  const auto starts = [&](std::string_view part) { return detail.starts_with(part); };
  const bool object = context.starts_with("object");

  if (detail.ends_with("expected end of input")) return "trailing characters";
  // The order of these tests matters: the longer prefixes must come before plain "invalid string",
  // and that before plain "invalid", or the general text would hide the particular one.
  if (starts("invalid string: missing closing quote")) return "EOF while parsing a string";
  if (starts("invalid string: control character")) return "control character (\\u0000-\\u001F) found while parsing a string";
  if (starts("invalid string: ill-formed UTF-8")) return "invalid unicode code point";
  if (starts("invalid string: surrogate")) return "lone leading surrogate in hex escape";
  if (starts("invalid string")) return "invalid escape";
  if (starts("invalid number")) return "invalid number";
  if (starts("invalid literal")) return dialect.literal_is_value ? "expected value" : "expected ident";
  if (starts("invalid")) return "expected value";
  // Has to come before the context tests below, or a text that stops inside an object would be
  // reported as a bad key or a missing colon.
  if (has("unexpected end of input")) {
    if (object) return "EOF while parsing an object";
    if (context == "array") return "EOF while parsing a list";
    return "EOF while parsing a value";
  }
  // A closing bracket right after a comma.
  const auto after_comma = [&] {
    // `position` counts the offending character too, so its index is one less. In "[1, ]" the
    // bracket gives position 5; searching back from index 4 skips the space and finds the comma at
    // index 2.
    if (position == 0 || position > text.size()) return false;
    const std::size_t before = previous_significant(text, position - 1);
    return before != std::string_view::npos && text[before] == ',';
  };
  if (context == "object key") return has("unexpected '}'") && after_comma() ? "trailing comma" : "key must be a string";
  if (context == "object separator") return "expected `:`";
  if (context == "object") return "expected `,` or `}`";
  if (context == "array") return "expected `,` or `]`";
  // After a comma the library expects a value, so the bracket in "[1,]" is reported in the context
  // of a value and not of an array.
  if (has("unexpected ']'") && after_comma()) return "trailing comma";
  return "expected value";
}

// The handler the library calls while it parses. Returning false from a callback stops the parse,
// and the reason is then in `error_`.
class EventCollector {
 public:
  using json = nlohmann::json;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  EventCollector(std::string_view text, Dialect dialect, std::vector<Event>& events, std::optional<Failure>& error,
                 const std::size_t& consumed)
      : text_(text), dialect_(dialect), events_(events), error_(error), consumed_(consumed) {}

  bool null() { return push(EventKind::Null); }
  bool boolean(bool value) {
    add(EventKind::Boolean, consumed_).boolean = value;
    return true;
  }
  // The library calls this for integers with a minus sign and number_unsigned for those without,
  // so the event's kind tells which field holds the value.
  bool number_integer(number_integer_t value) {
    add(EventKind::Signed, number_end()).signed_value = value;
    return true;
  }
  bool number_unsigned(number_unsigned_t value) {
    add(EventKind::Unsigned, number_end()).unsigned_value = value;
    return true;
  }
  bool number_float(number_float_t value, const string_t&) {
    if (!std::isfinite(value)) return fail("number out of range", number_end());
    add(EventKind::Float, number_end()).float_value = value;
    return true;
  }
  // The text is moved out of the library's buffer, which it allows, so long strings are not
  // copied.
  bool string(string_t& value) {
    add(EventKind::String, consumed_).text = std::move(value);
    return true;
  }
  // Part of the interface the library requires; JSON text has no binary values.
  bool binary(binary_t&) { return fail("expected value", consumed_); }
  bool key(string_t& value) {
    add(EventKind::Key, consumed_).text = std::move(value);
    return true;
  }
  bool start_object(std::size_t) { return open(EventKind::BeginObject); }
  bool end_object() { return close(EventKind::EndObject); }
  bool start_array(std::size_t) { return open(EventKind::BeginArray); }
  bool end_array() { return close(EventKind::EndArray); }
  // At the end of the input the library counts one character more than there is, so the position
  // is held to the text's size.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    return fail(syntax_message(text_, position, ex.what(), dialect_), std::min(position, text_.size()));
  }

 private:
  // The reference is good until the next event is added, since the vector may then move its
  // contents.
  Event& add(EventKind kind, std::size_t offset) {
    Event& event = events_.emplace_back();
    event.kind = kind;
    event.offset = offset;
    return event;
  }
  bool push(EventKind kind) {
    add(kind, consumed_);
    return true;
  }
  bool open(EventKind kind) {
    // Counts the new container before testing, so 128 nested ones pass and the 129th is refused,
    // the same limit FastEvents has by default.
    if (++depth_ > kMaxDepth) return fail("recursion limit exceeded", consumed_);
    return push(kind);
  }
  bool close(EventKind kind) {
    --depth_;
    return push(kind);
  }
  bool fail(std::string message, std::size_t offset) {
    // The first failure is kept; a later one would not replace it.
    if (!error_) error_ = Failure{std::move(message), offset};
    return false;
  }
  // The library reads one character past a number before it reports it.
  std::size_t number_end() const {
    std::size_t end = consumed_;
    if (dialect_.number_at_lookahead) return end;
    // For "12," the count is 3 when 12 is reported; the byte at index 2 is no digit, so the end is
    // 2. When the text ends with the number nothing more was read, the last byte is a digit and
    // the count stands.
    if (end > 0 && end <= text_.size() && !(text_[end - 1] >= '0' && text_[end - 1] <= '9')) --end;
    return end;
  }

  std::string_view text_;
  Dialect dialect_;
  std::vector<Event>& events_;
  std::optional<Failure>& error_;
  const std::size_t& consumed_;
  std::size_t depth_ = 0;
};

std::string float_text(double value) {
  // Room for any finite double in fixed notation: the largest has 309 digits, and the smallest
  // take somewhat over 320 characters.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
  // Fixed notation writes 3.0 as "3"; the added ".0" keeps a floating-point number from looking
  // like an integer in a message.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// The string as a debug form: in double quotes with quotes, backslashes and control
// characters escaped.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (byte >= 0x10) out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
          out += "}";
        } else {
          out.push_back(ch);
        }
    }
  }
  out += "\"";
  return out;
}

// Reads well-formed JSON straight into events, with the positions the library's reader would
// give them, runs of plain string characters copied whole. It gives up (false) at anything
// unusual, a fault included, and the library's reader then reads the text from the start,
// so every message and position stays the library's.
class FastEvents {
 public:
  FastEvents(std::string_view text, Dialect dialect, std::vector<Event>& events)
      : text_(text), dialect_(dialect), events_(&events) {}
  // Checks only: no event is kept and no string copied, and the nesting and the number of
  // values and member names are bounded.
  FastEvents(std::string_view text, std::size_t max_depth, std::uint64_t max_values)
      : text_(text), max_depth_(max_depth), max_values_(max_values) {}

  // True when the text is exactly one value with optional white space around it. On false, events
  // added so far are left in the vector for the caller to drop.
  bool run() {
    if (!value(0)) return false;
    skip_space();
    return at_ == text_.size();
  }

 private:
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  Event& add(EventKind kind, std::size_t offset) {
    // When only checking, one scratch event takes every write, so the parsing code is the same in
    // both modes.
    Event& event = events_ ? events_->emplace_back() : scratch_;
    event.kind = kind;
    event.offset = offset;
    return event;
  }

  bool literal(std::string_view word) {
    // What follows the word is not looked at here: in "truex" the word is accepted, and the caller
    // then fails at the "x".
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // Containers, plain values and member names all count: {"a":[1,2]} makes five. The test comes
  // before the item is read, so a text over the limit is given up early.
  bool counted() { return ++values_ <= max_values_; }

  // `depth` is the number of containers already open around this value, 0 at the top; with a
  // maximum depth of 0 just a plain value passes.
  bool value(std::size_t depth) {
    skip_space();
    if (at_ >= text_.size() || !counted()) return false;
    switch (text_[at_]) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': {
        // The event is added before its text is read so that the text lands in it directly. This
        // relies on string() adding no event, which could move this one. The offset, just past the
        // closing quote, is known only afterwards.
        Event& event = add(EventKind::String, 0);
        if (!string(event.text)) return false;
        event.offset = at_;
        return true;
      }
      case 't':
        if (!literal("true")) return false;
        add(EventKind::Boolean, at_).boolean = true;
        return true;
      case 'f':
        if (!literal("false")) return false;
        add(EventKind::Boolean, at_).boolean = false;
        return true;
      case 'n':
        if (!literal("null")) return false;
        add(EventKind::Null, at_);
        return true;
      default: return number();
    }
  }

  bool object(std::size_t depth) {
    if (depth > max_depth_) return false;
    ++at_;
    add(EventKind::BeginObject, at_);
    skip_space();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      add(EventKind::EndObject, at_);
      return true;
    }
    for (;;) {
      skip_space();
      // Also reached after a comma, so the "}" in {"a":1,} fails here for want of a quote.
      if (at_ >= text_.size() || text_[at_] != '"' || !counted()) return false;
      Event& key = add(EventKind::Key, 0);
      if (!string(key.text)) return false;
      key.offset = at_;
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return false;
      ++at_;
      if (!value(depth)) return false;
      skip_space();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == '}') {
        ++at_;
        add(EventKind::EndObject, at_);
        return true;
      }
      if (text_[at_] != ',') return false;
      ++at_;
    }
  }

  bool array(std::size_t depth) {
    if (depth > max_depth_) return false;
    ++at_;
    add(EventKind::BeginArray, at_);
    skip_space();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      add(EventKind::EndArray, at_);
      return true;
    }
    for (;;) {
      // After a comma another value must follow: in "[1,]" the bracket goes to number(), which
      // finds no digit and fails.
      if (!value(depth)) return false;
      skip_space();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == ']') {
        ++at_;
        add(EventKind::EndArray, at_);
        return true;
      }
      if (text_[at_] != ',') return false;
      ++at_;
    }
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool hex4(std::uint32_t& out) {
    // `at_` never passes the end of the text, so this subtraction cannot wrap.
    if (text_.size() - at_ < 4) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = hex(text_[at_ + k]);
      if (d < 0) return false;
      // One hex digit at a time, highest first: "00e9" gives 0, 0, 14, then 14 * 16 + 9 = 233.
      out = out * 16 + static_cast<std::uint32_t>(d);
    }
    at_ += 4;
    return true;
  }

  // Length of the well-formed UTF-8 sequence at `i` (a byte of 0x80 or more), or 0.
  std::size_t utf8_length(std::size_t i) const {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text_[i + k]); };
    const std::size_t left = text_.size() - i;
    const unsigned char c = b(0);
    const auto cont = [&](std::size_t k) { return (b(k) & 0xC0) == 0x80; };
    // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong forms. In each
    // branch the remaining length is tested before a following byte is read.
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      if (left < 3 || !cont(1) || !cont(2)) return 0;
      if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
      if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
      return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
      if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
      if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
      return 4;
    }
    return 0;
  }

  // The bytes a string's text holds as they stand: ASCII but the quote, the backslash and the
  // control characters.
  static constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (std::size_t c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
  }();

  // Expects `at_` on the opening quote and leaves it just past the closing one. `run` marks where
  // the text not yet copied begins; it is copied at an escape or at the end, so a string without
  // escapes takes a single append.
  bool string(std::string& out) {
    ++at_;  // the opening quote
    const bool keep = events_ != nullptr;
    if (!keep) out.clear();  // only the escapes pass through the scratch text
    std::size_t run = at_;
    const std::size_t size = text_.size();
    for (;;) {
      // Runs of plain text, the most of a book's strings, with one test a byte.
      while (at_ < size && kPlain[static_cast<unsigned char>(text_[at_])]) ++at_;
      if (at_ >= size) return false;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        if (keep) out.append(text_.data() + run, at_ - run);
        ++at_;
        return true;
      }
      // A raw control character is not allowed inside a JSON string and must be written as an
      // escape.
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const std::size_t n = utf8_length(at_);
        if (n == 0) return false;
        // `run` stays where it is, so the checked sequence is copied later along with the plain
        // text around it.
        at_ += n;
        continue;
      }
      if (c != '\\') {
        ++at_;
        continue;
      }
      // What came before the backslash must be appended now, ahead of the character the escape
      // stands for, or the order would be lost.
      if (keep) out.append(text_.data() + run, at_ - run);
      if (++at_ >= text_.size()) return false;
      const char e = text_[at_++];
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
          std::uint32_t code = 0;
          if (!hex4(code)) return false;
          // A low surrogate is valid only as the second half of a pair, which the next branch
          // reads.
          if (code >= 0xDC00 && code <= 0xDFFF) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (text_.substr(at_, 2) != "\\u") return false;
            at_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          zarvo::utf8_append(out, static_cast<char32_t>(code));
          break;
        }
        default: return false;
      }
      // The next run starts after the escape, so its raw characters are not copied.
      run = at_;
    }
  }

  bool number() {
    const std::size_t start = at_;
    std::size_t i = at_;
    const auto digit = [&](std::size_t k) { return k < text_.size() && text_[k] >= '0' && text_[k] <= '9'; };
    const bool negative = i < text_.size() && text_[i] == '-';
    if (negative) ++i;
    if (!digit(i)) return false;
    // A leading zero ends the integer part: in "012" the number is 0, and the caller then fails at
    // the "1".
    if (text_[i] == '0') {
      ++i;
    } else {
      while (digit(i)) ++i;
    }
    bool integer = true;
    if (i < text_.size() && text_[i] == '.') {
      integer = false;
      ++i;
      if (!digit(i)) return false;
      while (digit(i)) ++i;
    }
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      integer = false;
      ++i;
      if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
      if (!digit(i)) return false;
      while (digit(i)) ++i;
    }
    at_ = i;
    // The library reads one character past a number before it reports it.
    const std::size_t lookahead = std::min(i + 1, text_.size());
    // For "12," the plain offset is 2 and the look-ahead offset 3; when the text ends with the
    // number both are 2.
    const std::size_t offset = dialect_.number_at_lookahead ? lookahead : i;
    const char* first = text_.data() + start;
    const char* last = text_.data() + i;
    if (integer) {
      if (negative) {
        std::int64_t v = 0;
        // from_chars fails on overflow, and control then falls through to the double below:
        // -9223372036854775809 becomes a Float event, as does 18446744073709551616 in the unsigned
        // branch.
        if (std::from_chars(first, last, v).ec == std::errc()) {
          add(EventKind::Signed, offset).signed_value = v;
          return true;
        }
      } else {
        std::uint64_t v = 0;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          add(EventKind::Unsigned, offset).unsigned_value = v;
          return true;
        }
      }
      // Too large for an integer: read as a floating-point number, as the library does.
    }
    double v = 0;
    // A number outside the range of double, such as 1e999, is given up here, which leaves the
    // verdict and its message to the library's reader.
    if (std::from_chars(first, last, v).ec != std::errc() || !std::isfinite(v)) return false;
    add(EventKind::Float, offset).float_value = v;
    return true;
  }

  std::string_view text_;
  Dialect dialect_;
  std::vector<Event>* events_ = nullptr;  // none when only checking
  Event scratch_;
  std::size_t max_depth_ = kMaxDepth;
  std::uint64_t max_values_ = UINT64_MAX;
  std::uint64_t values_ = 0;
  std::size_t at_ = 0;
};

}  // namespace

// On false the vector may hold the events from before the point where reading gave up, so its
// contents must not be used as a whole document.
bool read_well_formed_events(std::string_view text, std::vector<Event>& events, Dialect dialect) {
  events.clear();
  return FastEvents(text, dialect, events).run();
}

// Needs no dialect, since that affects offsets and messages and this gives back neither.
bool is_well_formed(std::string_view text, std::size_t max_depth, std::uint64_t max_values) {
  return FastEvents(text, max_depth, max_values).run();
}

Reader::Reader(std::string_view text, Dialect dialect) : text_(text) {
  if (read_well_formed_events(text_, events_, dialect)) return;
  // The library starts again from the first byte; without this the events already collected would
  // appear twice.
  events_.clear();
  // Lives just for this constructor: the iterators write it and the collector reads it during the
  // one parse below.
  std::size_t consumed = 0;
  EventCollector collector(text_, dialect, events_, syntax_error_, consumed);
  CountingIterator first{text_.data(), text_.data(), &consumed};
  CountingIterator last{text_.data() + text_.size(), text_.data(), &consumed};
  // The result can be ignored because a failed parse has left its reason in `syntax_error_`.
  nlohmann::json::sax_parse(first, last, &collector);
}

// The event is handed out writable so that a reader can move its text away. Once the events are
// used up, further calls give the same failure again: the syntax error if there was one, else an
// end of input.
std::expected<Event*, Failure> Reader::next() {
  if (at_ < events_.size()) return &events_[at_++];
  if (syntax_error_) return std::unexpected(*syntax_error_);
  return std::unexpected(Failure{"EOF while parsing a value", text_.size()});
}

// Like next() but without advancing, so the following next() returns this same event.
std::expected<const Event*, Failure> Reader::peek() {
  if (at_ < events_.size()) return &events_[at_];
  if (syntax_error_) return std::unexpected(*syntax_error_);
  return std::unexpected(Failure{"EOF while parsing a value", text_.size()});
}

// The next event must begin a value: on a closing event the unsigned depth would wrap round. A
// plain value takes one pass of the loop; a container runs until its own closing event brings the
// depth back to 0, member names being passed over on the way.
Status Reader::skip_value() {
  std::size_t depth = 0;
  do {
    auto event = next();
    if (!event) return std::unexpected(event.error());
    switch ((*event)->kind) {
      case EventKind::BeginObject:
      case EventKind::BeginArray: ++depth; break;
      case EventKind::EndObject:
      case EventKind::EndArray: --depth; break;
      default: break;
    }
  } while (depth > 0);
  return {};
}

// Needed even after a record was read without trouble: for "{} x" the events of the object are all
// delivered, and the error about the "x" shows up here.
Status Reader::finish() const {
  if (syntax_error_) return std::unexpected(*syntax_error_);
  return {};
}

std::string Reader::located(const Failure& failure) const {
  const std::size_t offset = std::min(failure.offset, text_.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (text_[i] == '\n') ++line, line_start = i + 1;
  return failure.message + " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

std::string found_text(const Event& event) {
  switch (event.kind) {
    case EventKind::Null: return "null";
    case EventKind::Boolean: return event.boolean ? "boolean `true`" : "boolean `false`";
    case EventKind::Signed: return "integer `" + std::to_string(event.signed_value) + "`";
    case EventKind::Unsigned: return "integer `" + std::to_string(event.unsigned_value) + "`";
    case EventKind::Float: return "floating point `" + float_text(event.float_value) + "`";
    case EventKind::String: return "string " + debug_quoted(event.text);
    case EventKind::BeginObject: return "map";
    case EventKind::BeginArray: return "sequence";
    // Member names and closing events have no form of their own in a message.
    default: return "value";
  }
}

// An integer 5 where text was wanted reads "invalid type: integer `5`, expected a string", placed
// at the event's own offset.
Failure invalid_type(const Event& event, std::string_view expected) {
  return Failure{"invalid type: " + found_text(event) + ", expected " + std::string(expected), event.offset};
}

Failure missing_field(std::string_view key, std::size_t offset) {
  return Failure{"missing field `" + std::string(key) + "`", offset};
}

Failure duplicate_field(std::string_view key, std::size_t offset) {
  return Failure{"duplicate field `" + std::string(key) + "`", offset};
}

Failure invalid_length(std::size_t given, std::string_view record, std::size_t fields, std::size_t offset) {
  return Failure{"invalid length " + std::to_string(given) + ", expected struct " + std::string(record) + " with " +
                     std::to_string(fields) + " elements",
                 offset};
}

Failure trailing_characters(std::size_t offset) { return Failure{"trailing characters", offset}; }

Status read_text(Reader& reader, std::string& out) {
  auto event = reader.next();
  if (!event) return std::unexpected(event.error());
  if ((*event)->kind != EventKind::String) return std::unexpected(invalid_type(**event, "a string"));
  // Moving empties the event, which is fine because the reader has already gone past it. On
  // failure `out` keeps its old value, but the event is consumed all the same.
  out = std::move((*event)->text);
  return {};
}

Status read_bool(Reader& reader, bool& out) {
  auto event = reader.next();
  if (!event) return std::unexpected(event.error());
  if ((*event)->kind != EventKind::Boolean) return std::unexpected(invalid_type(**event, "a boolean"));
  out = (*event)->boolean;
  return {};
}

Status read_u32(Reader& reader, std::uint32_t& out) {
  auto event = reader.next();
  if (!event) return std::unexpected(event.error());
  const Event& e = **event;
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (e.kind == EventKind::Unsigned && e.unsigned_value <= kMax) {
    out = static_cast<std::uint32_t>(e.unsigned_value);
    return {};
  }
  if (e.kind == EventKind::Unsigned || e.kind == EventKind::Signed) {
    const std::string n = e.kind == EventKind::Unsigned ? std::to_string(e.unsigned_value) : std::to_string(e.signed_value);
    return std::unexpected(Failure{"invalid value: integer `" + n + "`, expected u32", e.offset});
  }
  return std::unexpected(invalid_type(e, "u32"));
}

namespace {
// Takes integers as well as floating-point numbers, so 1 is as good as 1.0. Integers beyond 2^53
// may be rounded: 9007199254740993 becomes 9007199254740992.
std::expected<double, Failure> read_number(Reader& reader, std::string_view expected) {
  auto event = reader.next();
  if (!event) return std::unexpected(event.error());
  const Event& e = **event;
  switch (e.kind) {
    case EventKind::Unsigned: return static_cast<double>(e.unsigned_value);
    case EventKind::Signed: return static_cast<double>(e.signed_value);
    case EventKind::Float: return e.float_value;
    default: return std::unexpected(invalid_type(e, expected));
  }
}
}  // namespace

Status read_f32(Reader& reader, float& out) {
  auto value = read_number(reader, "f32");
  if (!value) return std::unexpected(value.error());
  // The nearest 32-bit float; beyond the largest finite one (by more than half a step) that
  // is infinity. Spelled out because the plain conversion is undefined out of range.
  constexpr double kMax = std::numeric_limits<float>::max();
  // Floats next to the largest one lie 2^104 apart, so half a step is 2^103. 3.4028235e38 is just
  // above the largest float and becomes it, while 3.5e38 becomes infinity; a value exactly half a
  // step above also goes to infinity.
  constexpr double kHalfStep = 0x1p103;
  const double magnitude = std::fabs(*value);
  if (magnitude > kMax) {
    const float bound = magnitude < kMax + kHalfStep ? std::numeric_limits<float>::max()
                                                     : std::numeric_limits<float>::infinity();
    // The bound was chosen from the magnitude, so the sign is put back here.
    out = *value < 0 ? -bound : bound;
  } else {
    out = static_cast<float>(*value);
  }
  return {};
}

// No range test is needed, since number events with an infinite value are never made.
Status read_f64(Reader& reader, double& out) {
  auto value = read_number(reader, "f64");
  if (!value) return std::unexpected(value.error());
  out = *value;
  return {};
}

}  // namespace folivra::json_records
