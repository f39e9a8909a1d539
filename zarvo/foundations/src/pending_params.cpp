/*
 * Describes the signatures of three elements as data: each exported function builds a new
 * ParamList from scratch and keeps no state between calls. Two local helpers supply the recurring
 * shapes, a named settable parameter with a default and a positional `body`, while `|` widens an
 * input to several accepted types.
 */
#include "src/pending_params.h"

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/default_producers.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/pending_builtins.h"

namespace zarvo {

namespace {

InputSpec of(const TypeDescriptor& t) { return InputSpec::of(t); }

// The default is a plain function pointer, so a lambda can serve only if it captures nothing, as
// the one for `stroke` does. Callers pass string literals for name and docs, which live as long as
// the program.
ParamSpec settable_named(std::string_view name, std::string_view docs, InputSpec input, Value (*def)()) {
  return ParamSpec{.name = name, .docs = docs, .input = std::move(input), .default_value = def, .named = true,
                   .settable = true};
}
// Takes plain content unless the caller passes a wider input, as footnotes do to admit labels.
ParamSpec body(std::string_view docs, InputSpec input = of(kContentType)) {
  return param_positional("body", docs, std::move(input));
}

}  // namespace

ParamList footnote_params() {
  return param_list(
      {settable_named("numbering", "How to number footnotes.", of(kStrType) | of(kFuncType), &default_numbering_one),
       body("The content to put into the footnote. Can also be the label of another\nfootnote this one should "
            "point to.",
            of(kContentType) | of(kLabelType))});
}

// `end` both accepts `none` and defaults to it, so by their own docs `length` and `angle` count
// until `end` is set.
ParamList line_params() {
  return param_list(
      {settable_named("start", "The start point of the line.\n\nMust be an array of exactly two relative lengths.",
                      of(kArrayType), &default_line_start),
       settable_named("end", "The offset from `start` where the line ends.", of(kArrayType) | of(kNoneType),
                      &default_none),
       settable_named("length", "The line's length. This is only respected if `end` is `none`.", of(kRelativeType),
                      &default_line_length),
       settable_named("angle",
                      "The angle at which the line points away from the origin. This is only\nrespected if `end` "
                      "is `none`.",
                      of(kAngleType), &default_zero_angle),
       // The stroke type has no values yet: its all-automatic default is read as `auto`.
       settable_named("stroke", "How to [stroke] the line.",
                      of(kLengthType) | of(kColorType) | of(kGradientType) | of(kPatternType) | of(kDictType) |
                          of(kStrokeType),
                      [] { return Value::auto_(); })});
}

ParamList raw_line_params() {
  return param_list(
      {param_positional("number", "The line number of the raw line inside of the raw block, starts at 1.",
                        of(kIntType)),
       param_positional("count", "The total number of lines in the raw block.", of(kIntType)),
       param_positional("text", "The line of raw text.", of(kStrType)),
       body("The highlighted raw text.")});
}

}  // namespace zarvo
