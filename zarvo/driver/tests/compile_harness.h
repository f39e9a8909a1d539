#pragma once

// Whole compilations for the tests: a document in a memory world with the installed test
// fonts, its outcome and the tracer that heard its warnings.

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>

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

}  // namespace zarvo::compile_test
