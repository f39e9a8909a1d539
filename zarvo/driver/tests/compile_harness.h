#pragma once

// Whole compilations for the tests: a document in a memory world with the installed test
// fonts, its outcome and the tracer that heard its warnings.

#include <memory>
#include <string>

#include "zarvo/driver/compile.h"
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

}  // namespace zarvo::compile_test
