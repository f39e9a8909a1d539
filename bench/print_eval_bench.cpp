// Evaluation of the print document of a whole novel: the generator's markup for about 100,000
// words, from the page set-up and helper definitions through every chapter. Functions of the
// layout, text and introspection modules that this build does not have yet are bound to
// stand-ins that accept any arguments (set rules included) and give their body back, so the
// figure is the cost of evaluation itself.
#include <benchmark/benchmark.h>

#include <string>

#include "novel.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/args.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/syntax/file_id.h"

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

void evaluate_novel(benchmark::State& state) {
  const folivra::bench::NovelBook novel;
  const std::string markup = folivra::generate_book_markup(novel.request(), folivra::ImageHelpers{}).markup;
  const Scope scope = standins();
  const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/book.zvo"));
  for (auto _ : state) {
    Route root;
    Engine engine{nullptr, &root};
    auto result = eval_string(engine, markup, EvalMode::Markup, &scope, Span::detached(), id);
    if (!result) {
      state.SkipWithError(result.error()[0].message.str().c_str());
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.counters["markup_bytes"] = static_cast<double>(markup.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * markup.size()));
}
BENCHMARK(evaluate_novel)->Unit(benchmark::kMillisecond);

}  // namespace
