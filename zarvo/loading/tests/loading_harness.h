#pragma once

// Evaluates code against a world held in memory, with the loading functions installed, and
// tells the result's repr or the first error with the source text under its span.

#include <string>
#include <string_view>

#include "zarvo/driver/engine_setup.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/syntax/file_id.h"

namespace zarvo::loading_test {

inline FileId main_file() {
  static const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/main.zvo"));
  return id;
}

struct Outcome {
  bool ok = false;
  std::string repr;   // the result's repr, or the first error's message
  std::string under;  // the source text under the error's span
  std::vector<std::string> hints;
};

inline Outcome eval_in(const World& world, std::string_view code) {
  install_engine();
  Route root;
  Engine engine{&world, &root};
  auto r = eval_string(engine, code, EvalMode::Code, nullptr, Span::detached(), main_file());
  Outcome out;
  if (r) {
    out.ok = true;
    out.repr = value_repr(*r).str();
    return out;
  }
  const Diagnostic& d = r.error()[0];
  out.repr = std::string(d.message.view());
  for (const Str& h : d.hints) out.hints.emplace_back(h.view());
  if (auto range = text_span_range(code, EvalMode::Code, main_file(), d.span))
    out.under = std::string(code.substr(range->start, range->end - range->start));
  return out;
}

inline Outcome eval_code(std::string_view code) {
  static const MemoryWorld world;
  return eval_in(world, code);
}

// A row of a case table: code, then the repr or message, then (for errors) the text under the
// error's span.
struct Case {
  std::string_view code;
  std::string_view expect;
  std::string_view under = "";
};

inline void check_cases(const World& world, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const Outcome o = eval_in(world, c.code);
    EXPECT_EQ(o.repr, c.expect) << c.code;
    if (!c.under.empty()) {
      EXPECT_FALSE(o.ok) << c.code;
      EXPECT_EQ(o.under, c.under) << c.code;
    }
  }
}
inline void check_cases(std::initializer_list<Case> cases) {
  static const MemoryWorld world;
  check_cases(world, cases);
}

}  // namespace zarvo::loading_test
