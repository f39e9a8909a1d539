#pragma once

// Whole compilations for the tests: a document in a memory world with the installed test
// fonts, its outcome and the tracer that heard its warnings.

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/driver/compile.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/text/font_set.h"

namespace zarvo::compile_test {

inline std::shared_ptr<const FontSet> test_fonts() {
  static const std::shared_ptr<const FontSet> fonts = [] {
    auto set = std::make_shared<FontSet>();
    (void)set->add_dir("/usr/share/fonts/opentype/linux-libertine");
    (void)set->add_dir("/usr/share/fonts/truetype/dejavu");
    // The engine's math faces (laid out by scripts/install-deps), which equations are set in.
    const std::string engine_fonts = std::string(FOLIVRA_TEST_SOURCE_DIR) + "/resources/engine-fonts/";
    (void)set->add_file(engine_fonts + "NewCMMath-Regular.otf");
    (void)set->add_file(engine_fonts + "NewCMMath-Book.otf");
    return std::shared_ptr<const FontSet>(std::move(set));
  }();
  return fonts;
}

struct Outcome {
  Tracer tracer;
  SourceResult<Document> result = std::unexpected(DiagList{});
  std::string dump() const { return result ? pages_dump(document_frames(result->paged)) : ""; }
};

inline void run(Outcome& out, std::string source, const CompileOptions& options = {}) {
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of(source));
  world.set_fonts(test_fonts());
  out.result = compile(world, out.tracer, options);
}

// A source and a piece of its frame dump, or the message of its first error (which must have
// a span); a source that compiles must do so without warnings.
struct DumpCase {
  const char* source;
  const char* expected;
  bool error = false;
};
inline void run_dump_cases(std::span<const DumpCase> cases) {
  for (const DumpCase& c : cases) {
    SCOPED_TRACE(c.source);
    Outcome out;
    run(out, c.source);
    if (c.error) {
      ASSERT_FALSE(out.result);
      EXPECT_EQ(out.result.error()[0].message.view(), c.expected);
      EXPECT_FALSE(out.result.error()[0].span.is_detached());
      continue;
    }
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    EXPECT_NE(out.dump().find(c.expected), std::string::npos) << out.dump();
    for (const Diagnostic& w : out.tracer.warnings()) ADD_FAILURE() << w.message.view();
  }
}

// Texts read from an outcome's frames. A namespace of their own keeps them out of the lookup
// by argument type, beside a file's own helpers of the same names.
namespace dumps {

// The text of one page of the outcome.
inline std::string page_dump(const Outcome& out, std::size_t page) {
  const std::vector<Frame> frames = document_frames(out.result->paged);
  return page < frames.size() ? pages_dump(std::span<const Frame>(&frames[page], 1)) : "";
}

// The texts of the dump's text items, in order.
inline std::vector<std::string> dump_texts(const std::string& dump) {
  std::vector<std::string> out;
  for (std::size_t at = dump.find("text \""); at != std::string::npos; at = dump.find("text \"", at + 1)) {
    const std::size_t start = at + 6;
    const std::size_t end = dump.find('"', start);
    if (end == std::string::npos) break;
    out.push_back(dump.substr(start, end - start));
  }
  return out;
}

// The texts of one page, trimmed, without fill dots.
inline std::vector<std::string> page_texts(const Outcome& out, std::size_t page) {
  std::vector<std::string> texts;
  for (std::string t : dump_texts(page_dump(out, page))) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    if (t.find_first_not_of('.') == std::string::npos) continue;
    texts.push_back(t);
  }
  return texts;
}

inline std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
}

}  // namespace dumps

}  // namespace zarvo::compile_test
