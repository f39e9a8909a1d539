/*
 * Turns plain messages and hinted errors into diagnostics tied to a span. The functions that
 * return a list put exactly one diagnostic in it.
 */
#include "zarvo/foundations/diag.h"

namespace zarvo {

bool contains_access_denied(std::string_view message) noexcept {
  return message.find("(access denied)") != std::string_view::npos;
}

DiagList message_at_span(Span span, std::string_view message) {
  Diagnostic d;
  d.span = span;
  d.message = Str(message);
  // The hints hang on the text of the message, so rewording "(access denied)" where it is produced
  // would silently drop them.
  if (contains_access_denied(message)) {
    d.hints.push_back(Str("cannot read file outside of project root"));
    d.hints.push_back(Str("you can adjust the project root with the --root argument"));
  }
  DiagList list;
  list.push_back(std::move(d));
  return list;
}

Diagnostic diagnostic_error_from_string(Span span, std::string_view message) {
  Diagnostic d;
  d.span = span;
  d.message = Str(message);
  return d;
}

Diagnostic diagnostic_with_hint(Diagnostic diagnostic, std::string_view hint) {
  diagnostic.hints.push_back(Str(hint));
  return diagnostic;
}

// An absent message means success, and the hint is then ignored.
HintedResult<void> hinted_error(std::optional<std::string_view> message, std::string_view hint) {
  if (!message) return {};
  return std::unexpected(HintedError{Str(*message), CowVec<Str>{Str(hint)}});
}

// Takes over the hints as they are; unlike `message_at_span`, it does not look at the message text
// to add more.
DiagList hinted_error_at_span(Span span, const HintedError& error) {
  Diagnostic d;
  d.span = span;
  d.message = error.message;
  d.hints = error.hints;
  DiagList list;
  list.push_back(std::move(d));
  return list;
}

}  // namespace zarvo
