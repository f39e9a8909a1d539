// Golden realized trees: each NAME.zvo in the golden folder is evaluated and realized as a
// document, and its tree (kinds, styles in brief, byte ranges) must equal NAME.tree. Set
// ZARVO_UPDATE_GOLDEN=1 to write the trees afresh after a deliberate change, then review them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "zarvo/eval/eval.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/realize/realize.h"
#include "realize_harness.h"
#include "zarvo/syntax/file_id.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The layout records replace their placeholders before the first library is built.
const bool kLayoutInstalled = (install_layout_elements(), true);

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string realized_text(const fs::path& dir, const std::string& name) {
  DirWorld world(dir.string());
  const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/" + name));
  auto source = world.source(id);
  if (!source) return "error: " + source.error().str();
  Route route;
  Engine engine{&world, &route};
  Tracer tracer;
  engine.tracer.emplace(tracer);
  auto module = eval_source(engine, *source);
  if (!module) return "error: " + module.error()[0].message.str() + "\n";
  RealizeArenas arenas;
  const StyleChain root;
  auto realized = realize_root(engine, arenas, module_content(*module), root);
  if (!realized) return "error: " + realized.error()[0].message.str() + "\n";
  std::string out = realized_tree_text(*realized, {.source = &*source});
  for (const Diagnostic& d : tracer.delayed()) out += "delayed: " + d.message.str() + "\n";
  return out;
}

TEST(RealizeGolden, TreesMatch) {
  const fs::path dir = ZARVO_REALIZE_GOLDEN_DIR;
  const bool update = std::getenv("ZARVO_UPDATE_GOLDEN") != nullptr;
  std::size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".zvo") continue;
    ++seen;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string got = realized_text(dir, name);
    fs::path tree = entry.path();
    tree.replace_extension(".tree");
    if (update) {
      std::ofstream(tree, std::ios::binary) << got;
      continue;
    }
    ASSERT_TRUE(fs::exists(tree)) << "no golden tree; run with ZARVO_UPDATE_GOLDEN=1";
    EXPECT_EQ(got, read_file(tree));
  }
  EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace zarvo
