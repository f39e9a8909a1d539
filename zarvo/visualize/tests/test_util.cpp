/*
 * Calls built-ins by path for the tests: the path is resolved in one shared library, each argument
 * gets a distinct span, and the result or first error becomes comparable text.
 */
#include "test_util.h"

#include "zarvo/visualize/visualize.h"

namespace zarvo::test {

const Library& library() {
  // The comma operator runs the install before the build, and the static limits both to the first
  // call.
  static const Library lib = (install_visualize(), build_standard_library());
  return lib;
}

Value lookup(std::string_view path) {
  const Scope& global = module_scope(library().global);
  const auto dot = path.find('.');
  // Without a dot, npos makes substr take the whole path.
  const Value* head = global.get(path.substr(0, dot));
  if (!head) throw std::runtime_error("no binding " + std::string(path));
  if (dot == std::string_view::npos) return *head;
  auto member = type_field(head->as_type(), path.substr(dot + 1));
  if (!member) throw std::runtime_error("no member " + std::string(path));
  return *member;
}

Span list_span() { return *Span::from_number(1, Span::kNumberMin + 1); }
// Offsets from kNumberMin: argument 0 gets 10, argument 1 gets 20, so none equals the list's 1.
Span arg_span(std::size_t i) { return *Span::from_number(1, Span::kNumberMin + 10 * (i + 1)); }

Arguments args_of(std::vector<Arg> items) {
  CowVec<ArgItem> list;
  for (std::size_t i = 0; i < items.size(); ++i) {
    ArgItem item{arg_span(i), std::nullopt, std::move(items[i].value), arg_span(i)};
    if (!items[i].name.empty()) item.name = Str(items[i].name);
    list.push_back(std::move(item));
  }
  return Arguments(list_span(), std::move(list));
}

std::string outcome(const SourceResult<Value>& r) {
  if (r) return value_repr(*r).str();
  return "error: " + r.error()[0].message.str();
}

SourceResult<Value> call(std::string_view path, std::vector<Arg> items) {
  Value f = lookup(path);
  // A path naming a type needs a constructor to call.
  if (f.is(Tag::Type)) f = *type_constructor(f.as_type());
  return func_call(nullptr, nullptr, f.as_func(), args_of(std::move(items)));
}

SourceResult<Value> method(const Value& self, std::string_view path, std::vector<Arg> items) {
  // The receiver takes arg_span(0), so the first given item reports at arg_span(1).
  items.insert(items.begin(), Arg(self));
  return call(path, std::move(items));
}

Value A(std::vector<Value> items) {
  Array a;
  for (Value& v : items) a.push_back(std::move(v));
  return Value::array(std::move(a));
}

}  // namespace zarvo::test
