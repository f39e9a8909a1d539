#pragma once
// The print generator's markup for the novel evaluates with this build's library only when the
// functions of the layout, text and introspection modules it calls exist. Until they do, these
// stand-ins take their place: they accept any arguments (set rules included) and give their
// body back, so a benchmark over the document measures the engine's own work.
#include <string>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/styles.h"

namespace {

using namespace zarvo;

// The last positional content argument (the body), or nothing; every argument is taken.
Value take_body(Arguments& args) {
  Value body = Value::none();
  for (const ArgItem& item : args.items)
    if (!item.name && item.value.is(Tag::Content)) body = item.value;
  args.items = {};
  return body;
}

ParamList no_params() { return {}; }
Scope no_scope() { return scope_new(); }

SourceResult<Content> standin_construct(Engine*, Arguments& args) {
  Value body = take_body(args);
  return body.is(Tag::Content) ? body.take_content() : content_empty();
}
SourceResult<Styles> standin_set(Engine*, Arguments& args) {
  args.items = {};
  return Styles();
}

#define STANDIN_ELEMENT(ident, ename)                                                                        \
  const ElementDescriptor ident{.name = ename, .qualified_name = ename, .title = ename, .scope = Lazy(&no_scope), \
                                .routines = {.construct = &standin_construct, .set = &standin_set},          \
                                .params = Lazy(&no_params)};
STANDIN_ELEMENT(kPage, "page")
STANDIN_ELEMENT(kText, "text")
STANDIN_ELEMENT(kPar, "par")
STANDIN_ELEMENT(kV, "v")
STANDIN_ELEMENT(kAlign, "align")
STANDIN_ELEMENT(kPagebreak, "pagebreak")
STANDIN_ELEMENT(kGrid, "grid")
STANDIN_ELEMENT(kBox, "box")
STANDIN_ELEMENT(kBlock, "block")
STANDIN_ELEMENT(kImage, "image")
STANDIN_ELEMENT(kStrike, "strike")
STANDIN_ELEMENT(kUnderline, "underline")
STANDIN_ELEMENT(kPlace, "place")
#undef STANDIN_ELEMENT

SourceResult<Value> standin_call(Engine*, Context*, Arguments& args) { return take_body(args); }
const FuncDescriptor kValueStandIn{.call = &standin_call, .name = "standin", .qualified_name = "standin",
                                   .scope = Lazy(&no_scope), .params = Lazy(&no_params)};

// `counter(page)`: a module whose members accept anything.
Scope counter_members() {
  Scope scope = scope_new();
  for (const char* name : {"update", "display", "get", "step", "at", "final"}) scope.define(Str(name), Value::func(Function::native(kValueStandIn)));
  return scope;
}
SourceResult<Value> counter_call(Engine*, Context*, Arguments& args) {
  args.items = {};
  return Value::module(Module(Str("counter"), Rc<ModuleRecord>::make(counter_members(), content_empty())));
}
const FuncDescriptor kCounter{.call = &counter_call, .name = "counter", .qualified_name = "counter",
                              .scope = Lazy(&no_scope), .params = Lazy(&no_params)};

Scope standins() {
  Scope scope;
  for (const ElementDescriptor* e : {&kPage, &kText, &kPar, &kV, &kAlign, &kPagebreak, &kGrid, &kBox, &kBlock, &kImage,
                                     &kStrike, &kUnderline, &kPlace})
    scope.define(Str(e->name), Value::func(Function::element(*e)));
  for (const char* name : {"luma", "rgb", "cmyk", "upper", "lower"}) scope.define(Str(name), Value::func(Function::native(kValueStandIn)));
  scope.define_func(kCounter);
  return scope;
}

}  // namespace
