// The interface keeps its own copy of the KDP rules and builds the export payloads; these tests
// hold the back end to the same cases and read what the interface's tests wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "epub/payload.h"
#include "print/kdp_rules.h"
#include "print/payload.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Read once and kept: the tests walk members of it (a loop over a member of a returned
// temporary would walk freed nodes).
const Json& kdp_cases() {
  static const Json cases = Json::parse(read_file(fs::path(FOLIVRA_TEST_SOURCE_DIR) / "tests/fixtures/kdp-rules.json"));
  return cases;
}

ColorMode colour_of(const Json& c) {
  auto mode = color_mode_from_json(c.at("color").get<std::string>());
  EXPECT_TRUE(mode) << c.dump();
  return mode.value_or(ColorMode::BwWhite);
}

// The rule's message, or "" when it passes.
std::string message_of(const Rule& rule) { return rule ? std::string() : rule.error(); }

TEST(UiKdpContract, TrimProfiles) {
  for (const Json& c : kdp_cases().at("profileForTrim")) {
    auto letter = trim_profile_letter(c.at("trim").get<std::string>());
    if (c.contains("error")) {
      ASSERT_FALSE(letter) << c.dump();
      EXPECT_EQ(letter.error(), c.at("error").get<std::string>());
    } else {
      ASSERT_TRUE(letter) << c.dump() << " " << letter.error();
      EXPECT_EQ(*letter, c.at("letter").get<std::string>());
    }
  }
}

TEST(UiKdpContract, ProfileBands) {
  for (const Json& c : kdp_cases().at("profileBand")) {
    auto band = profile_band_for(c.at("letter").get<std::string>(), colour_of(c));
    if (c.contains("error")) {
      ASSERT_FALSE(band) << c.dump();
      EXPECT_EQ(band.error(), c.at("error").get<std::string>());
    } else {
      ASSERT_TRUE(band) << c.dump() << " " << band.error();
      EXPECT_EQ(band->min, c.at("min").get<std::uint32_t>()) << c.dump();
      EXPECT_EQ(band->max, c.at("max").get<std::uint32_t>()) << c.dump();
    }
  }
}

TEST(UiKdpContract, A4ColourAndPageRange) {
  const Json cases = kdp_cases();
  for (const Json& c : cases.at("a4StdColor")) {
    EXPECT_EQ(message_of(check_a4_color(c.at("letter").get<std::string>(), colour_of(c))), c.value("error", ""))
        << c.dump();
  }
  for (const Json& c : cases.at("pageRange")) {
    const Rule rule = check_page_count_range(c.at("letter").get<std::string>(), colour_of(c), c.at("pages").get<std::uint32_t>());
    EXPECT_EQ(message_of(rule), c.value("error", "")) << c.dump();
  }
  // A book near the cap is still within the range, and the cap named is the band's maximum.
  for (const Json& c : cases.at("nearCap")) {
    const std::string letter = c.at("letter").get<std::string>();
    auto band = profile_band_for(letter, colour_of(c));
    if (!band) continue;
    EXPECT_TRUE(check_page_count_range(letter, colour_of(c), c.at("pages").get<std::uint32_t>())) << c.dump();
    if (c.contains("warning")) {
      EXPECT_NE(c.at("warning").get<std::string>().find("(" + std::to_string(band->max) + " pages max)"), std::string::npos)
          << c.dump();
    }
  }
}

TEST(UiKdpContract, InsideMargins) {
  for (const Json& c : kdp_cases().at("insideMargin")) {
    auto margin = inside_margin_for_page_count(c.at("pages").get<std::uint32_t>());
    if (c.contains("error")) {
      ASSERT_FALSE(margin) << c.dump();
      EXPECT_EQ(margin.error(), c.at("error").get<std::string>());
    } else {
      ASSERT_TRUE(margin) << c.dump() << " " << margin.error();
      EXPECT_EQ(*margin, c.at("margin").get<double>()) << c.dump();
    }
  }
}

// The payloads the interface's tests wrote (FOLIVRA_UI_PAYLOADS names their folder). ctest runs
// this as ui_payload_contract after the interface's tests; with the folder named, missing
// payloads are a failure, and only a bare run of the executable skips the test. Each file is
// the argument object of one export command, as the interface sends it.
fs::path payload_dir() {
  const char* dir = std::getenv("FOLIVRA_UI_PAYLOADS");
  return dir ? fs::path(dir) : fs::path();
}

TEST(UiPayloadContract, InterfacePayloadsReadByTheCommandReaders) {
  const fs::path dir = payload_dir();
  if (dir.empty()) GTEST_SKIP() << "FOLIVRA_UI_PAYLOADS not set: run through ctest (ui_payload_contract)";
  ASSERT_TRUE(fs::exists(dir / "export_epub.json") && fs::exists(dir / "export_pdf.json"))
      << "the interface's tests wrote no payloads into " << dir;
  const Json epub = Json::parse(read_file(dir / "export_epub.json"));
  auto chapters = epub::read_chapters(epub.at("chapters").get<std::string>());
  ASSERT_TRUE(chapters) << chapters.error();
  ASSERT_EQ(chapters->size(), 3u);
  EXPECT_EQ((*chapters)[0].type, "front");
  EXPECT_EQ((*chapters)[1].title, "The Storm");
  auto metadata = epub::read_metadata(epub.at("metadata").get<std::string>());
  ASSERT_TRUE(metadata) << metadata.error();
  EXPECT_EQ(metadata->title, "Contract Book");
  ASSERT_TRUE(metadata->persisted_epub_id);
  EXPECT_TRUE(metadata->persisted_epub_id->starts_with("urn:uuid:"));
  auto theme = epub::read_theme(epub.at("theme").get<std::string>());
  ASSERT_TRUE(theme) << theme.error();
  EXPECT_EQ(theme->drop_cap_lines, 3u);
  EXPECT_TRUE(theme->drop_cap_enabled);

  const Json pdf = Json::parse(read_file(dir / "export_pdf.json"));
  auto pdf_chapters = read_pdf_chapters(pdf.at("chapters").get<std::string>());
  ASSERT_TRUE(pdf_chapters) << pdf_chapters.error();
  ASSERT_EQ(pdf_chapters->size(), 3u);
  EXPECT_EQ((*pdf_chapters)[1].title, "The Storm");
  ASSERT_TRUE((*pdf_chapters)[1].settings);
  EXPECT_TRUE((*pdf_chapters)[1].settings->show_chapter_number);
  auto pdf_metadata = read_pdf_metadata(pdf.at("metadata").get<std::string>());
  ASSERT_TRUE(pdf_metadata) << pdf_metadata.error();
  EXPECT_EQ(pdf_metadata->title, "Contract Book");
  EXPECT_EQ(pdf_metadata->author, "A. Writer");
  auto pdf_theme = read_pdf_theme(pdf.at("theme").get<std::string>());
  ASSERT_TRUE(pdf_theme) << pdf_theme.error();
  ASSERT_TRUE(pdf_theme->drop_cap_size);
  EXPECT_EQ(*pdf_theme->drop_cap_size, 3.0);
  auto colour = read_color_mode(pdf.at("interiorColor").dump());
  ASSERT_TRUE(colour) << colour.error();
  EXPECT_EQ(*colour, ColorMode::BwCream);
  EXPECT_TRUE(trim_profile_letter(pdf.at("trimSize").get<std::string>()));
}

}  // namespace
}  // namespace folivra
