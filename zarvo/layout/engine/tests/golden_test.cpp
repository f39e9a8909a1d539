#include <cstdlib>
#include <fstream>
#include <sstream>

#include "layout_harness.h"

namespace zarvo::layout_test {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The frame trees of sample documents, against the dumps kept beside them (rewritten with
// ZARVO_UPDATE_GOLDEN=1 after a deliberate change).
TEST(GoldenTest, ThreePageSample) {
  const std::string dir = std::string(FOLIVRA_TEST_SOURCE_DIR) + "/zarvo/layout/engine/tests/golden/";
  Laying l;
  const std::string dump = l.pages(read_file(dir + "three_pages.zvo"));
  if (std::getenv("ZARVO_UPDATE_GOLDEN")) {
    std::ofstream(dir + "three_pages.frames", std::ios::binary) << dump;
  }
  EXPECT_EQ(dump, read_file(dir + "three_pages.frames"));
  EXPECT_NE(dump.find("page 3:"), std::string::npos);
  EXPECT_EQ(dump.find("page 4:"), std::string::npos);
}

}  // namespace
}  // namespace zarvo::layout_test
