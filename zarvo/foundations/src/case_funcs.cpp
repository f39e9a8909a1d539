// `upper` and `lower`: a string changes case now; content gets the case as a text setting.

#include <atomic>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/utility_funcs.h"

namespace zarvo {

namespace {

enum class Case : std::uint8_t { Upper, Lower };

// Null until install_content_case stores a function; while it is null, case_call converts strings
// but not content.
std::atomic<Content (*)(Content, LetterCase)> content_case{nullptr};

// Works on the whole string at once, because a case change can alter its length: "straße" has six
// characters and becomes "STRASSE" with seven.
std::string convert(std::string_view text, Case c) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (c == Case::Upper) {
    u.toUpper(icu::Locale::getRoot());
  } else {
    u.toLower(icu::Locale::getRoot());
  }
  // toUTF8String appends to its target, so the string starts empty.
  std::string out;
  u.toUTF8String(out);
  return out;
}

// One body serves both functions, with the case fixed at compile time so that each instance fits a
// descriptor's call field. The argument is first narrowed to Str, Content or None, and the
// branches below rely on exactly those three.
template <Case kCase>
SourceResult<Value> case_call(Engine*, Context*, Arguments& args) {
  // A string or symbol is taken as a string, anything content accepts as content.
  auto caseable = [](Value v) -> StrResult<Value> {
    // Symbols become strings here, so a symbol gives back a string and never reaches the content
    // path.
    if (v.is(Tag::Str) || v.is(Tag::Symbol)) {
      auto s = str_from_value(std::move(v));
      if (!s) return std::unexpected(std::move(s.error()));
      return Value::str(std::move(*s));
    }
    if (v.is(Tag::Content) || v.is(Tag::None)) return v;
    return std::unexpected(input_spec_error(InputSpec::of(kStrType) | InputSpec::of(kContentType), v));
  };
  ZARVO_TRY(text, args_expect(args, "text", caseable));
  ZARVO_TRY_VOID(args_finish_moved(args));
  if (text.is(Tag::Str)) return Value::str(Str(convert(text.as_str().view(), kCase)));
  // Content keeps its structure and takes the case as a setting of the text element.
  if (auto styled = content_case.load(std::memory_order_acquire)) {
    // None holds no content to read, so empty content is styled in its place.
    Content body = text.is(Tag::None) ? content_empty() : text.as_content();
    return Value::content(styled(std::move(body), kCase == Case::Upper ? LetterCase::Upper : LetterCase::Lower));
  }
  // Reached for content or none while no styling function is installed.
  return not_yet_available(args, kCase == Case::Upper ? "`upper` of content" : "`lower` of content");
}

ParamList case_params() {
  return param_list({param_positional("text", "The text to convert.",
                                      InputSpec::of(kStrType) | InputSpec::of(kContentType))});
}
InputSpec returns_str_or_content() { return InputSpec::of(kStrType) | InputSpec::of(kContentType); }

}  // namespace

// The release store pairs with the acquire load in case_call: a thread that sees the pointer also
// sees everything written before it was stored. Storing null turns content conversion off again.
void install_content_case(Content (*styled)(Content, LetterCase)) noexcept {
  content_case.store(styled, std::memory_order_release);
}

std::string text_to_upper(std::string_view text) { return convert(text, Case::Upper); }
std::string text_to_lower(std::string_view text) { return convert(text, Case::Lower); }

const FuncDescriptor kUpperFunc{.call = &case_call<Case::Upper>,
                                .name = "upper",
                                .qualified_name = "upper",
                                .title = "Uppercase",
                                .docs = "Converts a string or content to uppercase.\n\n"
                                        "```example\n#upper(\"abc\") \\\n#upper[*my text*] \\\n#upper[ALREADY HIGH]\n```",
                                .scope = Lazy(&scope_new),
                                .params = Lazy(&case_params),
                                .returns = Lazy(&returns_str_or_content)};
const FuncDescriptor kLowerFunc{.call = &case_call<Case::Lower>,
                                .name = "lower",
                                .qualified_name = "lower",
                                .title = "Lowercase",
                                .docs = "Converts a string or content to lowercase.\n\n"
                                        "```example\n#lower(\"ABC\") \\\n#lower[*My Text*] \\\n#lower[already low]\n```",
                                .scope = Lazy(&scope_new),
                                .params = Lazy(&case_params),
                                .returns = Lazy(&returns_str_or_content)};

}  // namespace zarvo
