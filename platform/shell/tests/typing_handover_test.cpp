// A run on another port hands over the typing kept in the storage of earlier runs' origins: it
// notes its port, serves the hand-over page on the earlier ports that are free (to this run's
// origin alone), and the served page is told of them and may frame them.
#include "shell/typing_handover.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "lib/base64.h"
#include "lib/file_io.h"
#include "shell/bridge_server.h"
#include "shell/page_storage_key.h"
#include "shell/shell.h"

namespace folivra::shell {
namespace {

namespace fs = std::filesystem;

int free_port() {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(sock);
  return bound ? ntohs(address.sin_port) : 0;
}

TEST(TypingHandover, ServesEarlierOriginsToThisRunsPageAlone) {
  const fs::path data = fs::temp_directory_path() / ("folivra-handover-" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  const int earlier = free_port();
  // Another program holds this one now.
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int busy = ntohs(address.sin_port);
  ASSERT_TRUE(write_whole_file(data / "served-ports.json", nlohmann::json({busy, earlier, earlier}).dump()));

  auto loop = make_queue_loop();
  Shell shell(build_app_context(AssetTable::embedded()), ShellOptions{ShellMode::Serve, false, ""}, *loop);
  BridgeServer server(shell);
  const auto port = server.start(0);
  ASSERT_TRUE(port) << port.error();
  {
    const TypingHandover handover(data, *port);
    const std::string url = "http://127.0.0.1:" + std::to_string(earlier) + "/typing-handover";
    ASSERT_EQ(handover.urls(), std::vector<std::string>{url});
    const auto noted = read_whole_file(data / "served-ports.json");
    ASSERT_TRUE(noted);
    EXPECT_EQ(nlohmann::json::parse(*noted), nlohmann::json({*port, busy, earlier}));

    httplib::Client old_origin("127.0.0.1", earlier);
    const auto script = old_origin.Get("/typing-handover.js");
    ASSERT_TRUE(script);
    EXPECT_NE(script->body.find("const to = 'http://127.0.0.1:" + std::to_string(*port) + "'"), std::string::npos);
    EXPECT_EQ(script->get_header_value("Content-Security-Policy"),
              "default-src 'none'; script-src 'self'; frame-ancestors http://127.0.0.1:" + std::to_string(*port));
    const auto rebound = old_origin.Get("/typing-handover", {{"Host", "attacker.example:" + std::to_string(earlier)}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);

    // The page is told where typing waits that it cannot have while another program holds it.
    const std::string held = "http://127.0.0.1:" + std::to_string(busy);
    ASSERT_EQ(handover.held(), std::vector<std::string>{held});
    server.set_page_storage({std::string(32, 'k'), handover.urls(), handover.held()});
    httplib::Client page("127.0.0.1", *port);
    const auto served = page.Get(("/?token=" + shell.token()).c_str());
    ASSERT_TRUE(served);
    EXPECT_NE(served->body.find("<meta name=\"folivra-typing-handover\" content=\"" + url + "\">"), std::string::npos);
    EXPECT_NE(served->body.find("<meta name=\"folivra-typing-held\" content=\"" + held + "\">"), std::string::npos);
    EXPECT_NE(served->body.find("<meta name=\"folivra-page-key\" content=\"" + base64_encode(std::string(32, 'k')) + "\">"), std::string::npos);
    const auto tokenless = page.Get("/");
    ASSERT_TRUE(tokenless);
    EXPECT_EQ(tokenless->body.find("folivra-page-key"), std::string::npos);
    EXPECT_NE(served->get_header_value("Content-Security-Policy").find("; frame-src http://127.0.0.1:" + std::to_string(earlier)),
              std::string::npos);
  }
  server.stop();
  ::close(taken);

  // Once that program has gone, a later run serves the port again, and it ages out as others do.
  {
    const TypingHandover later(data, *port + 1 == busy ? *port + 2 : *port + 1);
    EXPECT_TRUE(later.held().empty());
    EXPECT_EQ(later.urls().size(), 3u);
  }
  fs::remove_all(data);
}

// The key that seals what the page keeps: made once, private to its owner, the same in every
// run; a file that anyone else could have written or read is no key.
TEST(PageStorageKey, IsMadeOnceAndPrivate) {
  const fs::path data = fs::temp_directory_path() / ("folivra-page-key-" + std::to_string(::getpid()));
  fs::remove_all(data);
  const fs::path file = data / kPageStorageKeyFile;
  const auto first = page_storage_key(data);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(page_storage_key(data), first);
  EXPECT_NE(*page_storage_key(data / "another"), *first);

  const std::vector<std::pair<const char*, std::function<void()>>> spoiled = {
      {"readable by others", [&] { fs::permissions(file, fs::perms::others_read, fs::perm_options::add); }},
      {"too short", [&] { ASSERT_TRUE(write_whole_file(file, "short")); }},
      {"a link", [&] {
         fs::remove(file);
         ASSERT_TRUE(write_whole_file(data / "elsewhere", std::string(32, 'x')));
         fs::permissions(data / "elsewhere", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink(data / "elsewhere", file);
       }},
  };
  std::string before = *first;
  for (const auto& [what, spoil] : spoiled) {
    spoil();
    const auto key = page_storage_key(data);
    ASSERT_TRUE(key) << what << ": " << key.error();
    EXPECT_NE(*key, before) << what;
    EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular) << what;
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write) << what;
    EXPECT_EQ(page_storage_key(data), key) << what;
    before = *key;
  }
  EXPECT_EQ(*read_whole_file(data / "elsewhere"), std::string(32, 'x'));
  fs::remove_all(data);
}

}  // namespace
}  // namespace folivra::shell
