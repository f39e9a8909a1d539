// The worlds and the reporting helpers of the driver.

#include <gtest/gtest.h>

#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/syntax/file_id.h"

namespace zarvo {
namespace {

FileId id(std::string_view path) { return *syntax::file_id_new(std::nullopt, syntax::project_path_new(path)); }

TEST(MemoryWorld, ServesItsFilesOnly) {
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of("= Hi"));
  world.add_file("images\\cover.png", Bytes::copy_of("png"));
  world.add_file("/bad.zvo", Bytes::copy_of("\xff\xfe"));
  EXPECT_EQ(world.main(), id("/main.zvo"));
  ASSERT_TRUE(world.source(id("/main.zvo")).has_value());
  EXPECT_EQ(world.file(id("/images/cover.png"))->view(), "png");  // backslashes are slashes
  EXPECT_EQ(world.file(id("/other.png")).error().view(), "file not found (searched at /other.png)");
  EXPECT_EQ(world.source(id("/bad.zvo")).error().view(), "file is not valid utf-8");
  std::optional<Datetime> fixed = Datetime{};
  fixed->year = 2024;
  world.set_today(fixed);
  EXPECT_EQ(world.today(std::nullopt)->year, 2024);
  EXPECT_EQ(world.book().size(), 0u);
  EXPECT_FALSE(world.font(0).has_value());
}

TEST(Diagnostics, AccessDeniedHintsComeFromTheWorld) {
  const DiagList denied = message_at_span(Span::detached(), "failed to load file (access denied)");
  DiagList in_memory = denied;
  apply_access_denied_hints(in_memory, MemoryWorld());
  EXPECT_TRUE(in_memory[0].hints.empty());
  DiagList on_disk = denied;
  apply_access_denied_hints(on_disk, DirWorld("/tmp"));
  ASSERT_EQ(on_disk[0].hints.size(), 2u);
  EXPECT_EQ(on_disk[0].hints[1].view(), "you can adjust the project root with the --root argument");
}

TEST(Diagnostics, DeduplicatesBySpanAndMessage) {
  DiagList list = message_at_span(Span::detached(), "a");
  Diagnostic with_hint = list[0];
  with_hint.hints.push_back(Str("h"));
  list.push_back(with_hint);
  list.push_back(message_at_span(Span::detached(), "b")[0]);
  list.push_back(message_at_span(Span::detached(), "a")[0]);
  deduplicate_diagnostics(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].hints.empty());
  EXPECT_EQ(list[1].message.view(), "b");
}

}  // namespace
}  // namespace zarvo
