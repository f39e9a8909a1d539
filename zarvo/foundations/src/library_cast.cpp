/*
 * Converts dynamic values into the narrower types that particular library parameters take. Each
 * function picks a route by the value's tag or by a cast, and reports anything else as an error
 * that lists the accepted types. Only the CSV delimiter goes on to check the content of the text
 * after its cast.
 */
#include "zarvo/foundations/library_cast.h"

#include <string>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/text.h"
#include "src/utf8.h"

namespace zarvo {

StrResult<double> float_constructor_cast(Value v) {
  switch (v.tag()) {
    case Tag::Bool: return v.as_bool() ? 1.0 : 0.0;
    case Tag::Int:
    case Tag::Float: return float_from_value(std::move(v));
    case Tag::Ratio: return v.as_ratio().v.get();
    case Tag::Str:
    case Tag::Symbol: {
      const Str text = *str_from_value(std::move(v));
      std::string ascii;
      std::string_view rest = text.view();
      while (!rest.empty()) {
        // U+2212, the typographic minus, takes three bytes in UTF-8 and becomes an ASCII hyphen
        // for the parser: "−1.5" is read as "-1.5". Other bytes are copied one by one.
        if (rest.starts_with("\u2212")) {
          ascii += '-';
          rest.remove_prefix(3);
        } else {
          ascii += rest.front();
          rest.remove_prefix(1);
        }
      }
      if (const auto parsed = parse_decimal_float(ascii)) return *parsed;
      // Quotes the text as it was given, before the minus signs were replaced.
      return fail("invalid float: " + text.str());
    }
    default:
      return mismatch(InputSpec::of(kFloatType) | InputSpec::of(kBoolType) | InputSpec::of(kIntType) |
                          InputSpec::of(kRatioType) | InputSpec::of(kStrType),
                      v);
  }
}

StrResult<const TypeDescriptor*> type_from_value(Value v) {
  if (v.is(Tag::Type)) return &v.as_type();
  return mismatch_type(kTypeType, v);
}

StrResult<char> csv_delimiter_from_value(Value v) {
  auto text = str_from_value(std::move(v));
  if (!text) return std::unexpected(text.error());
  const std::string_view s = text->view();
  // Must come first, as `front()` below needs at least one byte.
  if (s.empty()) return fail("delimiter must not be empty");
  if (utf8_count(s) > 1) return fail("delimiter must be a single character");
  // One character may still be several bytes: "é" passes the count, but its first byte is 0x80 or
  // above.
  if (static_cast<unsigned char>(s.front()) >= 0x80) return fail("delimiter must be an ASCII character");
  return s.front();
}

StrResult<AngleOrFunc> angle_or_func_from_value(Value v) {
  switch (v.tag()) {
    case Tag::Angle: return AngleOrFunc(v.as_angle());
    case Tag::Func:
    // A type takes the same route as a function, and that cast can still fail, so its error is
    // passed on.
    case Tag::Type: {
      auto f = func_from_value(std::move(v));
      if (!f) return std::unexpected(f.error());
      return AngleOrFunc(std::move(*f));
    }
    default: return mismatch(InputSpec::of(kAngleType) | InputSpec::of(kFuncType), v);
  }
}

StrResult<OutlineIndent> bool_or_relative_or_func_from_value(Value v) {
  switch (v.tag()) {
    case Tag::Bool: return OutlineIndent(v.as_bool());
    case Tag::Length:
    case Tag::Ratio:
    // All three tags end up as one relative length, so `2em` and `50%` are stored in the same
    // form.
    case Tag::Relative: return OutlineIndent(*relative_from_value(std::move(v)));
    case Tag::Func:
    case Tag::Type: {
      auto f = func_from_value(std::move(v));
      if (!f) return std::unexpected(f.error());
      return OutlineIndent(std::move(*f));
    }
    default:
      return mismatch(InputSpec::of(kBoolType) | InputSpec::of(kRelativeType) | InputSpec::of(kFuncType), v);
  }
}

}  // namespace zarvo
