#include "zarvo/foundations/diag.h"

namespace zarvo {

bool contains_access_denied(std::string_view message) noexcept {
  return message.find("(access denied)") != std::string_view::npos;
}

DiagList message_at_span(Span span, std::string_view message) {
  Diagnostic d;
  d.span = span;
  d.message = Str(message);
  if (contains_access_denied(message)) {
    d.hints.push_back(Str("cannot read file outside of project root"));
    d.hints.push_back(Str("you can adjust the project root with the --root argument"));
  }
  DiagList list;
  list.push_back(std::move(d));
  return list;
}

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
