#pragma once

// A loaded citation style (`csl-style`): the built-in name it was loaded under, if any, and the
// parsed style, shared and immutable, with a 128-bit hash of its contents. Styles are loaded by
// the bibliography module (built-in names, CSL files); the citation element declared in this
// library reads its `style` argument through the loader that module installs.

#include <memory>
#include <optional>
#include <string_view>

#include "zarvo/foundations/cast_traits.h"
#include "zarvo/foundations/field_value.h"
#include "zarvo/foundations/span.h"

namespace zarvo::csl {
struct Style;
}

namespace zarvo {

struct Engine;

extern const TypeDescriptor kCslStyleType;

// The parsed style with the hash of what it was parsed from.
struct CslStyleData {
  std::shared_ptr<const csl::Style> style;
  Hash128 hash;
};

struct CslStyle {
  std::optional<Str> name;
  std::shared_ptr<const CslStyleData> data;

  const csl::Style& parsed() const noexcept { return *data->style; }

  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const CslStyle& other, ContentPairs&) const { return csl_style_eq(*this, other); }
  friend bool operator==(const CslStyle& a, const CslStyle& b) { return csl_style_eq(a, b); }
  // Names alike (both absent, or the same text) and the same parsed style or equal hashes.
  static bool csl_style_eq(const CslStyle& a, const CslStyle& b) noexcept;
};

// The name as a quoted string, or `..` for a style loaded from a file.
Str csl_style_repr(const CslStyle& style);
// The style a `csl-style` value holds, or null.
const CslStyle* csl_style_of(const Value& value) noexcept;

template <>
struct CastTraits<CslStyle> {
  static bool castable(const Value& v) noexcept { return csl_style_of(v) != nullptr; }
  static StrResult<CslStyle> convert(Value v) {
    const CslStyle* style = csl_style_of(v);
    if (!style) return mismatch(input(), v);
    return *style;
  }
  static InputSpec input() { return InputSpec::of(kCslStyleType); }
};

// What the bibliography module installs at start-up: the conversion of a `style` string (a CSL
// file's path, resolved against the file that holds `span`, or a built-in name) and the
// description of the accepted strings (`str`, then every built-in style's full name).
struct CslStyleHooks {
  StrResult<CslStyle> (*load)(Engine* engine, std::string_view text, Span span) = nullptr;
  InputSpec (*input)() = nullptr;
};
void install_csl_style_hooks(CslStyleHooks hooks) noexcept;
// Fails with "citation styles are not available in this build" before the hooks are installed.
StrResult<CslStyle> load_csl_style_hooked(Engine* engine, std::string_view text, Span span);
// `str` alone before the hooks are installed.
InputSpec csl_style_input_spec_hooked();

}  // namespace zarvo
