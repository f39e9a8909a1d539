/*
 * Works on the positional and named arguments of a call as two groups, relying on args_take to
 * remove single items.
 */
#include "zarvo/foundations/args.h"

namespace zarvo {

SourceResult<std::vector<ArgItem>> args_consume(Arguments& args, std::size_t n) {
  std::vector<ArgItem> taken;
  if (n == 0) return taken;
  // The smaller number bounds the reservation, so a huge `n` does not ask for memory the call
  // cannot fill.
  taken.reserve(std::min(n, args.items.size()));
  std::size_t i = 0;
  while (taken.size() < n && i < args.items.size()) {
    if (args.items[i].name) {
      ++i;
      continue;
    }
    // `i` stays put, because the removal has moved the next item into this place.
    taken.push_back(args_take(args, i));
  }
  if (taken.size() < n) return error_at(args.span, "not enough arguments");
  return taken;
}

Array args_positional_values(const Arguments& args) {
  Array out;
  for (const ArgItem& item : args.items) {
    if (!item.name) out.push_back(item.value);
  }
  return out;
}

void args_drop_named(Arguments& args) {
  bool any = false;
  for (const ArgItem& item : args.items) any = any || item.name.has_value();
  if (!any) return;
  CowVec<ArgItem> kept;
  for (const ArgItem& item : args.items) {
    if (!item.name) kept.push_back(item);
  }
  args.items = std::move(kept);
}

}  // namespace zarvo
