#pragma once

// Evaluating a markup text and laying it out, for the layout engine's tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/layout/par_hook.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/text/text_elem.h"

namespace zarvo::layout_test {

inline FileId test_file() {
  static const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/layout-test.zvo"));
  return id;
}

// Paragraphs lay out as one line per 10 characters of text, each 14pt tall and as wide as the
// characters (5pt each, at most the region's width). A line of a paragraph holding the text
// "note" carries a footnote marker (a meta item for that text element).
SourceResult<Fragment> test_lines(Engine&, const Content& par, const StyleChain&, bool, Size base, bool);

inline const bool kInstalled = (install_text_element(), install_layout_elements(), install_layout_engine(),
                                register_par_layout(&test_lines), true);

struct Laying {
  Route route;
  Tracer tracer;
  Engine engine{nullptr, &route};
  StyleChain root;
  Laying() { engine.tracer.emplace(tracer); }

  Content eval(std::string_view text) {
    auto v = eval_string(engine, text, EvalMode::Markup, nullptr, Span::detached(), test_file());
    EXPECT_TRUE(v.has_value()) << (v ? "" : v.error()[0].message.str());
    return v && v->is(Tag::Content) ? v->as_content() : content_empty();
  }
  SourceResult<PagedDocument> document(std::string_view text) { return layout_document(engine, eval(text), root); }
  // The pages as a frame dump, or "error: MESSAGE".
  std::string pages(std::string_view text) {
    auto doc = document(text);
    if (!doc) return "error: " + doc.error()[0].message.str();
    const std::vector<Frame> frames = document_frames(*doc);
    return pages_dump(frames);
  }
  // Code evaluated: its value's repr, or "error: MESSAGE @ TEXT UNDER THE SPAN".
  std::string code(std::string_view text) {
    auto v = eval_string(engine, text, EvalMode::Code, nullptr, Span::detached(), test_file());
    if (v) return value_repr(*v).str();
    const Diagnostic& d = v.error()[0];
    const auto range = text_span_range(text, EvalMode::Code, test_file(), d.span);
    return "error: " + d.message.str() + " @ " +
           (range ? std::string(text.substr(range->start, range->end - range->start)) : "(detached)");
  }
  SourceResult<Fragment> fragment(std::string_view text, const Regions& regions) {
    return layout_fragment(engine, eval(text), root, regions);
  }
};

}  // namespace zarvo::layout_test
