/*
 * Turns values into text in two forms: a code-like repr, and content for display in a document.
 * value_repr guards depth and size and hands over to a switch on the tag; arrays, dictionaries and
 * arguments call value_repr again for their items, so nested values pass the same guard and share
 * its thread-local counters. The composite forms hand their finished parts to one list formatter,
 * which chooses between one line and an indented block. value_display treats some kinds specially
 * and falls back to the repr for the others.
 */
#include "zarvo/foundations/repr.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/named_colors.h"
#include "zarvo/foundations/scope.h"
#include "src/utf8.h"

namespace zarvo {

// ---- numbers -------------------------------------------------------------------------------

std::string float_plain(double x) {
  // Fixed notation without a precision gives the shortest digits that read back as the same
  // double. The longest results, near the smallest normal numbers, need under 330 characters, so
  // the buffer holds any double. to_chars writes no terminator, hence the string is built from the
  // end pointer.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

namespace {

// The separator form: plain digits with at least one fractional digit, or the exponent form
// (shortest digits, "e", the exponent without "+" or leading zeros).
std::string float_with_separator(double x) {
  // Infinity has to leave first: it would pass the magnitude test below, and its text has no "e"
  // to split at.
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  const double mag = std::fabs(x);
  // Zero is excluded from the small side so that it prints as "0.0". With 1e16 the engine's
  // "1e+16" becomes "1e16", and 0.00001 goes from "1e-05" to "1e-5".
  if (mag >= 1e16 || (mag != 0 && mag < 1e-4)) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = text.find('e');
    std::string out(text.substr(0, e));
    std::string_view exp = text.substr(e + 1);
    out += 'e';
    if (exp.front() == '-') {
      out += '-';
      exp.remove_prefix(1);
    } else if (exp.front() == '+') {
      exp.remove_prefix(1);
    }
    while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
    out += exp;
    return out;
  }
  std::string out = float_plain(x);
  // A whole number such as 2 comes back as "2"; the added ".0" keeps it distinct from an integer.
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

// The typographic minus, used by display_float and format_int_radix. The reprs keep the ASCII
// hyphen that to_chars and to_string write.
constexpr std::string_view kMinus = "\u2212";

}  // namespace

// Rounding comes before printing and goes half away from zero: 0.125 with two decimals becomes
// 12.5, then 13, then "0.13". The decimals are an upper limit, not padding, so 12 points print as
// "12pt". NaN returns early and drops the suffix.
Str format_float(double x, std::optional<std::uint8_t> decimals, bool force_separator, std::string_view suffix) {
  if (decimals) {
    const double f = std::pow(10.0, *decimals);
    x = std::round(x * f) / f;
  }
  if (std::isnan(x)) return Str("NaN");
  std::string out = force_separator ? float_with_separator(x) : float_plain(x);
  out += suffix;
  return Str(out);
}

// Negative zero fails the `x < 0` test and loses its sign through fabs, so it shows as "0". Whole
// numbers get no ".0" here, unlike in the repr.
Str display_float(double x) {
  if (std::isnan(x)) return Str("NaN");
  if (x < 0) return Str(std::string(kMinus) + float_plain(-x));
  return Str(float_plain(std::fabs(x)));
}

// The base must lie between 2 and 36: digits past 9 run from "a" to "z", and the loop ends only if
// division shrinks the value. The buffer is exactly large enough for the smallest integer in base
// 2, which has 64 digits.
Str format_int_radix(std::int64_t value, int base) {
  if (value == 0) return Str("0");
  char digits[64];
  int n = 0;
  // Work on the non-positive form so that the smallest integer needs no special case.
  std::int64_t v = value > 0 ? -value : value;
  // Digits come out lowest first and are reversed below. For -255 in base 16 the remainders are
  // -15 and -15, each negated to 15, which gives "ff" behind the minus sign.
  while (v != 0) {
    const int d = static_cast<int>(-(v % base));
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    v /= base;
  }
  std::string out;
  if (value < 0) out += kMinus;
  while (n > 0) out += digits[--n];
  return Str(out);
}

Str points_repr(double points) { return format_float(points, 2, false, "pt"); }

// A part that is zero is dropped, except that a length with both parts zero still prints as "0pt".
Str length_repr(const Length& length) {
  const bool has_abs = !length.abs.is_zero();
  const bool has_em = !length.em.is_zero();
  const Str em = format_float(length.em.v.get(), 2, false, "em");
  if (has_abs && has_em) return Str(points_repr(length.abs.pt.get()).str() + " + " + em.str());
  if (has_em) return em;
  return points_repr(length.abs.pt.get());
}

Str angle_repr(const Angle& angle) { return format_float(angle.to_degrees(), 2, false, "deg"); }
Str ratio_repr(double ratio) { return format_float(ratio * 100.0, 2, false, "%"); }
Str fraction_repr(double fraction) { return format_float(fraction, 2, false, "fr"); }

// The ratio is tested first, so a value with both parts zero reads "0pt" rather than "0%".
Str rel_repr(const Rel& rel) {
  if (rel.rel.is_zero()) return length_repr(rel.abs);
  if (rel.abs.is_zero()) return ratio_repr(rel.rel.v.get());
  return Str(ratio_repr(rel.rel.v.get()).str() + " + " + length_repr(rel.abs).str());
}

// ---- texts and lists -----------------------------------------------------------------------

Str char_to_str(char32_t ch) {
  std::string out;
  utf8_append(out, ch);
  return Str(out);
}

Str str_repr(std::string_view text) {
  std::string out = "\"";
  utf8_for_each(text, [&](char32_t c) {
    switch (c) {
      case 0: out += "\\u{0}"; return;
      case '\t': out += "\\t"; return;
      case '\n': out += "\\n"; return;
      case '\r': out += "\\r"; return;
      case '"': out += "\\\""; return;
      case '\\': out += "\\\\"; return;
      default: break;
    }
    const auto cat = u_charType(static_cast<UChar32>(c));
    const bool unprintable = cat == U_CONTROL_CHAR || cat == U_FORMAT_CHAR || cat == U_SURROGATE ||
                             cat == U_PRIVATE_USE_CHAR || cat == U_UNASSIGNED || cat == U_LINE_SEPARATOR ||
                             cat == U_PARAGRAPH_SEPARATOR || (cat == U_SPACE_SEPARATOR && c != ' ');
    // Grapheme extenders such as combining accents are printable, but written raw they would
    // attach to the character before them, even to the opening quote.
    if (unprintable || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND)) {
      char buf[16];
      const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(c), 16);
      out += "\\u{";
      out.append(buf, r.ptr);
      out += '}';
      return;
    }
    utf8_append(out, c);
  });
  out += '"';
  return Str(out);
}

// With "or", two items give "a or b" and three give "a, b, or c". One item stands alone, and no
// items give an empty string.
std::string join_with_conjunction(std::span<const std::string> items, std::string_view conjunction) {
  std::string out;
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) {
      if (n == 2) {
        out += ' ';
      } else {
        out += ", ";
      }
      if (i + 1 == n) {
        out += conjunction;
        out += ' ';
      }
    }
    out += items[i];
  }
  return out;
}

namespace {

// Returns a view into the argument, so the result is valid only while that text is.
std::string_view trim_white(std::string_view s) {
  auto is_space = [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); };
  // Leading.
  while (!s.empty()) {
    std::size_t len = 0;
    const char32_t c = utf8_decode(s, len);
    if (!is_space(c)) break;
    s.remove_prefix(len);
  }
  // Trailing.
  while (!s.empty()) {
    // Characters can only be decoded forwards, so this steps back over continuation bytes to the
    // lead byte of the last one.
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t len = 0;
    const char32_t c = utf8_decode(s.substr(start), len);
    if (!is_space(c)) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

}  // namespace

// Up to 50 bytes, counting ", " between parts but not the brackets, stay on one line: three parts
// of 10 bytes make 34. `trailing_comma` matters only in that form, since the broken form ends
// every part with a comma.
std::string format_paren_list(std::span<const std::string> parts, bool trailing_comma) {
  std::size_t width = 0;
  for (const auto& p : parts) width += p.size();
  if (parts.size() > 1) width += 2 * (parts.size() - 1);
  std::string body;
  if (width <= 50) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) body += ", ";
      body += parts[i];
    }
    if (trailing_comma) body += ',';
  } else {
    for (const auto& p : parts) {
      body += trim_white(p);
      body += ",\n";
    }
  }
  // Short parts can contain line breaks of their own, for instance from a nested list, and then
  // the block form is used even below the width limit.
  if (body.find('\n') == std::string::npos) return "(" + body + ")";
  std::string out = "(\n";
  std::string_view rest = body;
  bool first = true;
  // Indents every line, not just the first of each part, so an inner list moves two more spaces
  // right with each level around it. The final newline of the broken form leaves nothing to read
  // and adds no blank line.
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!first) out += '\n';
    first = false;
    out += "  ";
    out += line;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  out += "\n)";
  return out;
}

// ---- reprs of composite kinds ---------------------------------------------------------------

Str version_repr(const Version& version) {
  std::vector<std::string> parts;
  for (std::uint32_t c : version) parts.push_back(std::to_string(c));
  return Str("version" + format_paren_list(parts, false));
}

Str version_display(const Version& version) {
  std::string out;
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i > 0) out += '.';
    out += std::to_string(version[i]);
  }
  return Str(out);
}

// Either half may be absent; a date alone gives only year, month and day.
Str datetime_repr(const Datetime& d) {
  std::vector<std::string> parts;
  if (d.has_date()) {
    parts.push_back("year: " + std::to_string(d.year));
    parts.push_back("month: " + std::to_string(d.month));
    parts.push_back("day: " + std::to_string(d.day));
  }
  if (d.has_time()) {
    parts.push_back("hour: " + std::to_string(d.hour));
    parts.push_back("minute: " + std::to_string(d.minute));
    parts.push_back("second: " + std::to_string(d.second));
  }
  return Str("datetime" + format_paren_list(parts, false));
}

// Units are taken greedily from the largest down and zero counts are left out: -90 seconds gives
// "duration(minutes: -1, seconds: -30)", and a zero duration gives "duration()".
Str duration_repr(const Duration& d) {
  struct Unit {
    const char* name;
    std::int64_t seconds;
  };
  static constexpr Unit kUnits[] = {{"weeks", 604800}, {"days", 86400}, {"hours", 3600}, {"minutes", 60}, {"seconds", 1}};
  std::vector<std::string> parts;
  std::int64_t rest = d.seconds;
  for (const Unit& u : kUnits) {
    const std::int64_t n = rest / u.seconds;  // truncates toward zero: every part has the sign
    rest -= n * u.seconds;
    if (n != 0) parts.push_back(std::string(u.name) + ": " + std::to_string(n));
  }
  return Str("duration" + format_paren_list(parts, false));
}

// The text comes from the innermost function, so arguments bound by partial application do not
// show.
Str func_repr(const Function& func) {
  const Function& f = func.innermost();
  switch (f.form()) {
    case Function::Form::Native: return Str(f.native_desc()->name);
    case Function::Form::Element: return Str(f.element_desc()->name);
    case Function::Form::Closure: {
      const Record* r = f.closure_record();
      if (r->ops->repr) return r->ops->repr(*r);
      return Str("(..) => ..");
    }
    case Function::Form::Partial: break;
  }
  return Str("(..) => ..");
}

// There is no item limit as for arrays and dictionaries; in a very long list the byte budget of
// value_repr cuts the later values to "..".
Str args_repr(const Arguments& args) {
  std::vector<std::string> parts;
  for (const ArgItem& item : args.items) {
    std::string part;
    if (item.name) {
      part += item.name->view();
      part += ": ";
    }
    part += value_repr(item.value).view();
    parts.push_back(std::move(part));
  }
  return Str(format_paren_list(parts, false));
}

namespace {

// An array of 45 items prints 40 and then ".. (5 items omitted)".
constexpr std::size_t kReprItems = 40;

// Decides whether a dictionary key can go without quotes: "a-b" can, while "2x" and "-a" cannot.
// The walk has no early exit, so `ok` must stay false once any character fails.
bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  bool first = true;
  bool ok = true;
  utf8_for_each(text, [&](char32_t c) {
    const auto u = static_cast<UChar32>(c);
    if (first) {
      ok = ok && (c == '_' || u_hasBinaryProperty(u, UCHAR_XID_START));
    } else {
      ok = ok && (c == '_' || c == '-' || u_hasBinaryProperty(u, UCHAR_XID_CONTINUE));
    }
    first = false;
  });
  return ok;
}

// A single item gets a trailing comma, "(1,)", as "(1)" would read as a parenthesised value.
Str array_repr(const Array& array) {
  std::vector<std::string> parts;
  const std::size_t shown = std::min(array.size(), kReprItems);
  for (std::size_t i = 0; i < shown; ++i) parts.push_back(value_repr(array[i]).str());
  if (array.size() > kReprItems) parts.push_back(".. (" + std::to_string(array.size() - kReprItems) + " items omitted)");
  return Str(format_paren_list(parts, array.size() == 1));
}

// The colon tells an empty dictionary from an empty array, which prints as "()".
Str dict_repr(const Dict& dict) {
  if (dict.empty()) return Str("(:)");
  std::vector<std::string> parts;
  const std::size_t shown = std::min(dict.size(), kReprItems);
  for (std::size_t i = 0; i < shown; ++i) {
    const Str& key = dict.key_at(i);
    std::string part = is_identifier(key) ? key.str() : str_repr(key).str();
    part += ": ";
    part += value_repr(dict.value_at(i)).view();
    parts.push_back(std::move(part));
  }
  if (dict.size() > kReprItems) parts.push_back(".. (" + std::to_string(dict.size() - kReprItems) + " pairs omitted)");
  return Str(format_paren_list(parts, false));
}

Str record_repr(const Record* r, std::string_view fallback) {
  if (r && r->ops->repr) return r->ops->repr(*r);
  return Str(fallback);
}

}  // namespace

namespace {

// A repr nests as deep as the value does, and a value that shares itself can hold more items
// than memory could print. Beyond a depth, and once the text has grown beyond a budget, the
// remaining values show as "..", so that every repr ends with bounded stack and memory.
struct ReprState {
  // The number of value_repr calls now open on this thread.
  int depth = 0;
  // Text produced by non-container values since the outermost call began.
  std::size_t bytes = 0;
};
thread_local ReprState repr_state;
constexpr int kReprDepth = 64;
constexpr std::size_t kReprBytes = std::size_t{1} << 22;

// Declared ahead because value_repr and this function call each other through the container reprs.
Str value_repr_of(const Value& v);

}  // namespace

Str value_repr(const Value& v) {
  ReprState& state = repr_state;
  // This check precedes the increment, so the early return has no counter to undo. The budget is
  // tested only before a value starts, so one long string is still printed whole.
  if (state.depth >= kReprDepth || state.bytes > kReprBytes) return Str("..");
  ++state.depth;
  Str out = value_repr_of(v);
  --state.depth;
  // Containers are made of their items' texts, which were counted already.
  if (!v.is(Tag::Array) && !v.is(Tag::Dict) && !v.is(Tag::Args)) state.bytes += out.size();
  // Only the outermost call clears the budget; clearing it in a nested one would let a widely
  // shared value grow without bound.
  if (state.depth == 0) state.bytes = 0;
  return out;
}

namespace {

// Nested values must go through value_repr, not straight back here, or the depth and byte limits
// would not apply to them.
Str value_repr_of(const Value& v) {
  switch (v.tag()) {
    case Tag::None: return Str("none");
    case Tag::Auto: return Str("auto");
    case Tag::Bool: return Str(v.as_bool() ? "true" : "false");
    case Tag::Int: return Str(std::to_string(v.as_int()));
    case Tag::Float: return format_float(v.as_float(), std::nullopt, true, "");
    case Tag::Length: return length_repr(v.as_length());
    case Tag::Angle: return angle_repr(v.as_angle());
    case Tag::Ratio: return ratio_repr(v.as_ratio().v.get());
    case Tag::Relative: return rel_repr(v.as_relative());
    case Tag::Fraction: return fraction_repr(v.as_fraction().v.get());
    case Tag::Color: {
      // Colours are the colour module's; a colour without its operations is a fault of the
      // set-up (the module installs them before any library is built).
      const ColorOps* ops = color_ops_of(v);
      if (!ops || !ops->repr) throw std::logic_error("a colour value without the colour module's operations");
      return ops->repr(v.as_color());
    }
    case Tag::Gradient: return record_repr(v.record(), "gradient(..)");
    case Tag::Pattern: return record_repr(v.record(), "pattern(..)");
    case Tag::Symbol: return Str("\"" + char_to_str(v.as_symbol().get()).str() + "\"");
    case Tag::Version: return version_repr(v.as_version());
    case Tag::Str: return str_repr(v.as_str());
    case Tag::Bytes: return Str("bytes(" + std::to_string(v.as_bytes().size()) + ")");
    case Tag::Label: return Str("<" + std::string(pico_str_resolve(v.as_label().name)) + ">");
    case Tag::Datetime: return datetime_repr(v.as_datetime());
    case Tag::Duration: return duration_repr(v.as_duration());
    case Tag::Content: return content_repr(v.as_content());
    case Tag::Styles: return Str("..");
    case Tag::Array: return array_repr(v.as_array());
    case Tag::Dict: return dict_repr(v.as_dict());
    case Tag::Func: return func_repr(v.as_func());
    case Tag::Args: return args_repr(v.as_args());
    case Tag::Type: return Str(v.as_type().long_name);
    case Tag::Module: return Str("<module " + v.as_module().name().str() + ">");
    case Tag::Plugin: return Str("plugin(..)");
    case Tag::Dyn: return record_repr(v.record(), "..");
  }
  return Str("..");
}

}  // namespace

// Strings appear without quotes or escapes, content passes through unchanged, and -5 gets the
// typographic minus. Kinds without a case of their own, such as booleans and arrays, show their
// repr as inline raw text.
Content value_display(const Value& v) {
  switch (v.tag()) {
    case Tag::None: return content_empty();
    case Tag::Int: return pack_text(format_int_radix(v.as_int(), 10));
    case Tag::Float: return pack_text(display_float(v.as_float()));
    case Tag::Symbol: return pack_text(char_to_str(v.as_symbol().get()));
    case Tag::Version: return pack_text(version_display(v.as_version()));
    case Tag::Str: return pack_text(v.as_str());
    case Tag::Content: return v.as_content();
    case Tag::Module: return module_content(v.as_module());
    default: return pack_raw_inline(value_repr(v), Str("zvoc"));
  }
}

}  // namespace zarvo
