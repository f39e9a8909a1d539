// The text library's functions: `smallcaps`, `lorem`, and the content form of `upper` and
// `lower` (a letter-case setting of the text inside).

#include <array>
#include <cstdint>
#include <string>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/text/text_funcs.h"

namespace zarvo {

namespace {

// Wraps the body in a style list that holds just this one property. Both arguments come by value
// and are moved on, so a caller that moves them in adds no copy here.
Content styled_with(Content body, Property property) {
  Styles styles;
  styles.set(std::move(property));
  return content_styled_with_list(std::move(body), std::move(styles));
}

// Changes no letters itself: it records the case as a style on the body. It is reached through the
// hook set in install_text_funcs.
Content content_case(Content body, LetterCase letter_case) {
  return styled_with(std::move(body), text::text_case.property(TextCaseSetting{letter_case}));
}

SourceResult<Value> smallcaps_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(body, args_expect<Content>(args, "body"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return Value::content(styled_with(std::move(body), text::smallcaps.property(true)));
}
ParamList smallcaps_params() {
  return param_list({param_positional("body", "The content to display in small capitals.", InputSpec::of(kContentType))});
}

SourceResult<Value> lorem_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(words, args_expect_spanned<NonNegInt>(args, "words"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // The cast relies on the count not being negative: -1 would become 18446744073709551615.
  auto text = lorem_text(static_cast<std::uint64_t>(words.v.v));
  // lorem_text knows nothing of source positions, so its message is tied here to the span of the
  // `words` argument.
  if (!text) return error_at(words.span, text.error());
  return Value::str(Str(std::move(*text)));
}
ParamList lorem_params() {
  return param_list({param_positional("words", "The length of the blind text in words.", InputSpec::of(kIntType))});
}
InputSpec returns_str() { return InputSpec::of(kStrType); }
InputSpec returns_content() { return InputSpec::of(kContentType); }

constexpr std::string_view kLoremKeywords[] = {"Blind Text"};

const FuncDescriptor kTextSmallcapsFunc{.call = &smallcaps_call,
                                        .name = "smallcaps",
                                        .qualified_name = "smallcaps",
                                        .title = "Small Capitals",
                                        .docs = "Displays text in small capitals.",
                                        .scope = Lazy(&scope_new),
                                        .params = Lazy(&smallcaps_params),
                                        .returns = Lazy(&returns_content)};
const FuncDescriptor kTextLoremFunc{.call = &lorem_call,
                                    .name = "lorem",
                                    .qualified_name = "lorem",
                                    .title = "Lorem",
                                    .docs = "Creates blind text.",
                                    .keywords = kLoremKeywords,
                                    .scope = Lazy(&scope_new),
                                    .params = Lazy(&lorem_params),
                                    .returns = Lazy(&returns_str)};

// The vocabulary of the blind text; every text starts with its first two words.
constexpr std::array<std::string_view, 64> kLoremWords = {
    "lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do", "eiusmod",
    "tempor", "incididunt", "ut", "labore", "et", "dolore", "magna", "aliqua", "enim", "ad", "minim", "veniam",
    "quis", "nostrud", "exercitation", "ullamco", "laboris", "nisi", "aliquip", "ex", "ea", "commodo",
    "consequat", "duis", "aute", "irure", "in", "reprehenderit", "voluptate", "velit", "esse", "cillum", "eu",
    "fugiat", "nulla", "pariatur", "excepteur", "sint", "occaecat", "cupidatat", "non", "proident", "sunt",
    "culpa", "qui", "officia", "deserunt", "mollit", "anim", "id", "est", "laborum", "perspiciatis"};

}  // namespace

// Builds the text word by word from a small xorshift generator. 0 words give an empty string, 1
// gives "Lorem." and 2 give "Lorem ipsum.". Two texts of different length agree up to the last
// word of the shorter one, which gets its full stop there.
std::expected<std::string, std::string> lorem_text(std::uint64_t words) {
  // Must come before the reserve below, which asks for memory in proportion to the count.
  if (words > kMaxLoremWords) {
    return std::unexpected("number of words is too large (at most " + std::to_string(kMaxLoremWords) + ")");
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(words) * 8);
  // A fixed seed: the same count gives the same text in every run.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  // Each call moves the state on, so the number and order of calls are part of the result: one
  // extra draw changes the text after it. The state must not start at 0, since shifts and xors
  // would keep it there.
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::uint64_t sentence_left = 0;
  bool capital = true;
  for (std::uint64_t i = 0; i < words; ++i) {
    // Plans a sentence of 6 to 15 words: a remainder of 0 gives 6 and 9 gives 15. The two fixed
    // first words therefore share a sentence.
    if (sentence_left == 0) sentence_left = 6 + next() % 10;
    std::string word(i < 2 ? kLoremWords[i] : kLoremWords[next() % kLoremWords.size()]);
    // Relies on every word of the table starting with a lowercase ASCII letter: 'l' is 108, and
    // 108 - 97 + 65 is 76, 'L'.
    if (capital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    if (i > 0) out += ' ';
    out += word;
    capital = false;
    --sentence_left;
    // The last word closes the text even when its sentence was planned to be longer.
    if (i + 1 == words || sentence_left == 0) {
      out += '.';
      capital = true;
      sentence_left = 0;
    } else if (i >= 2 && sentence_left > 2 && next() % 9 == 0) {
      // At least three planned words follow a comma, though the count may run out sooner. The draw
      // stands last in the condition, so it is made only for words that could take a comma.
      out += ',';
    }
  }
  // Double hyphens stand for en dashes.
  std::string text;
  text.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '-' && i + 1 < out.size() && out[i + 1] == '-') {
      text += "\u2013";
      ++i;
    } else {
      text += out[i];
    }
  }
  return text;
}

// Fills the library slots. The descriptors are namespace-scope constants, so they stay valid for
// the whole run.
void install_text_funcs() noexcept {
  provide_func(kSmallcapsFunc, kTextSmallcapsFunc);
  provide_func(kLoremFunc, kTextLoremFunc);
  install_content_case(&content_case);
}

}  // namespace zarvo
