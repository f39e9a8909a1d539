// Runs every fixture file in tests/fixtures: a style, CSL-JSON items, optional citations and the
// expected output, in sections `>>===== NAME =====>>` ... `<<===== NAME =====<<`.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "zarvo/csl/json.h"

namespace {

// Text outside a section is dropped, an unclosed section is not stored, and a repeated name keeps
// its last body.
std::map<std::string, std::string> sections(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line, name, body;
  bool open = false;
  while (std::getline(in, line)) {
    if (!open && line.starts_with(">>=====") && line.ends_with("=====>>")) {
      // Each marker half takes seven characters, so the 20 of ">>===== MODE =====>>" leave the six
      // of " MODE ", trimmed below to "MODE".
      name = line.substr(7, line.size() - 14);
      while (!name.empty() && name.front() == ' ') name.erase(0, 1);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      body.clear();
      open = true;
    } else if (open && line.starts_with("<<=====") && line.ends_with("=====<<")) {
      // Drops just the newline added after the last line, so a blank line before the closing
      // marker still counts.
      if (!body.empty() && body.back() == '\n') body.pop_back();
      out[name] = body;
      open = false;
    } else if (open) {
      body += line + "\n";
    }
  }
  return out;
}

TEST(CslFixtures, EveryFixtureGivesItsResult) {
  std::filesystem::path dir = std::filesystem::path(FOLIVRA_TEST_SOURCE_DIR) / "zarvo-csl/tests/fixtures";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".txt") files.push_back(e.path());
  // Directory iteration has no specified order; sorting makes runs repeatable.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    auto s = sections(ss.str());
    // A failed ASSERT ends the whole test, skipping later fixtures, while the EXPECT_EQ below lets
    // the loop go on.
    ASSERT_TRUE(s.count("MODE") && s.count("CSL") && s.count("INPUT") && s.count("RESULT"));
    // CITATIONS wins when both are present; the pointer stays valid because std::map does not move
    // its elements.
    const std::string* cits = s.count("CITATIONS") ? &s["CITATIONS"] : s.count("CITATION-ITEMS") ? &s["CITATION-ITEMS"] : nullptr;
    auto out = zarvo::csl::render_json(s["CSL"], s["INPUT"], cits, s["MODE"] == "bibliography");
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(*out, s["RESULT"]);
  }
}

}  // namespace
