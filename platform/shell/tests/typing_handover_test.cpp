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

#include "lib/file_io.h"
#include "shell/bridge_server.h"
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
  httplib::Server taken;
  const int busy = taken.bind_to_any_port("127.0.0.1");  // another program holds it now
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

    server.set_typing_handover(handover.urls());
    httplib::Client page("127.0.0.1", *port);
    const auto served = page.Get(("/?token=" + shell.token()).c_str());
    ASSERT_TRUE(served);
    EXPECT_NE(served->body.find("<meta name=\"folivra-typing-handover\" content=\"" + url + "\">"), std::string::npos);
    EXPECT_NE(served->get_header_value("Content-Security-Policy").find("; frame-src http://127.0.0.1:" + std::to_string(earlier)),
              std::string::npos);
  }
  server.stop();
  taken.stop();
  fs::remove_all(data);
}

}  // namespace
}  // namespace folivra::shell
