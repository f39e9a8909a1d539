/*
 * Looks up, takes out and checks off the arguments of a call. Takers remove what they use from the
 * list, so whatever args_finish still finds there was not expected by the callee.
 */
#include "zarvo/foundations/args.h"

namespace zarvo {

bool args_has_named(const Arguments& args, std::string_view name) noexcept {
  for (const ArgItem& item : args.items)
    if (item.name && std::string_view(*item.name) == name) return true;
  return false;
}

// An argument given by name where a position was wanted gets its own message and hint, at that
// item's span; otherwise the whole call is marked.
DiagList args_missing_argument(const Arguments& args, std::string_view what) {
  for (const ArgItem& item : args.items) {
    if (item.name && item.name->view() == what) {
      Diagnostic d;
      d.span = item.span;
      d.message = Str("the argument `" + std::string(what) + "` is positional");
      d.hints.push_back(Str("try removing `" + std::string(what) + ":`"));
      DiagList list;
      list.push_back(std::move(d));
      return list;
    }
  }
  return message_at_span(args.span, "missing argument: " + std::string(what));
}

SourceResult<void> args_finish(const Arguments& args) {
  if (args.items.empty()) return {};
  const ArgItem& item = args.items.front();
  if (item.name) return error_at(item.span, "unexpected argument: " + item.name->str());
  return error_at(item.span, "unexpected argument");
}

// The index must be in range. Later items move down by one, so the same index then names the next
// item.
ArgItem args_take(Arguments& args, std::size_t index) {
  ArgItem item = std::move(args.items.at_mut(index));
  args.items.erase(index);
  return item;
}

std::optional<std::size_t> args_first_positional(const Arguments& args) noexcept {
  for (std::size_t i = 0; i < args.items.size(); ++i) {
    if (!args.items[i].name) return i;
  }
  return std::nullopt;
}

}  // namespace zarvo
