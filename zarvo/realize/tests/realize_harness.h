#pragma once

// Evaluating a markup text and realizing it, for the realization tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "zarvo/eval/eval.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/math/math_elems.h"
#include "zarvo/model/lists.h"
#include "zarvo/realize/realize.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/text/text_marks.h"

namespace zarvo::realize_test {

// The records realization groups content into and reads are their modules', which fill their
// places before the first library is built.
inline const bool kRecordsInstalled = (install_flow_elements(), install_list_elements(), install_math_markup_elements(),
                                       install_text_mark_elements(), true);

inline FileId test_file() {
  static const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/realize-test.zvo"));
  return id;
}

struct Realizing {
  Route route;
  Tracer tracer;
  Engine engine{nullptr, &route};
  RealizeArenas arenas;
  StyleChain root;
  Realizing() { engine.tracer.emplace(tracer); }

  // The evaluated markup; a failure of evaluation fails the test.
  Content eval(std::string_view text) {
    auto v = eval_string(engine, text, EvalMode::Markup, nullptr, Span::detached(), test_file());
    EXPECT_TRUE(v.has_value()) << (v ? "" : v.error()[0].message.str());
    return v && v->is(Tag::Content) ? v->as_content() : content_empty();
  }
  // The realized tree of the text as a document, or "error: MESSAGE".
  std::string root_tree(std::string_view text) {
    auto r = realize_root(engine, arenas, eval(text), root);
    if (!r) return "error: " + r.error()[0].message.str();
    return realized_tree_text(*r);
  }
  std::string block_tree(std::string_view text) {
    auto r = realize_block(engine, arenas, eval(text), root);
    if (!r) return "error: " + r.error()[0].message.str();
    return realized_tree_text(*r);
  }
};

}  // namespace zarvo::realize_test
