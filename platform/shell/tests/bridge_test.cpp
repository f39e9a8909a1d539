#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "lib/dispatcher.h"
#include "lib/path_scope.h"
#include "raw_connection.h"
#include "shell/bridge_server.h"
#include "shell/shell.h"

namespace folivra::shell {
namespace {

using nlohmann::json;

// A shell in --serve mode with its bridge on a free port; the test thread plays the browser.
class BridgeTest : public ::testing::Test {
 protected:
  void start(bool test_control) {
    loop_ = make_queue_loop();
    shell_ = std::make_unique<Shell>(build_app_context(AssetTable::embedded()),
                                     ShellOptions{ShellMode::Serve, test_control, ""}, *loop_);
    server_ = std::make_unique<BridgeServer>(*shell_);
    auto port = server_->start(0);
    ASSERT_TRUE(port) << port.error();
    port_ = *port;
    main_ = std::thread([this] { loop_->run(); });
  }
  void SetUp() override { start(true); }
  void TearDown() override {
    server_->stop();
    loop_->quit();
    main_.join();
    set_update_installing(false);
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }
  httplib::Headers auth(httplib::Headers extra = {}) const {
    extra.emplace("X-Folivra-Token", shell_->token());
    return extra;
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  json ipc(const std::string& name, const std::string& body = "{}") {
    auto res = client().Post(("/ipc/" + name).c_str(), auth(), body, "application/json");
    EXPECT_TRUE(res);
    return res ? json::parse(res->body, nullptr, false) : json();
  }

  std::unique_ptr<MainLoop> loop_;
  std::unique_ptr<Shell> shell_;
  std::unique_ptr<BridgeServer> server_;
  std::thread main_;
  int port_ = 0;
};

TEST_F(BridgeTest, RefusesRequestsWithoutTokenOrFromElsewhere) {
  const std::string token = shell_->token();
  // The cookie the page is served with, as the browser sends it back.
  const auto asset_cookie = [&] {
    auto page = client().Get(("/?token=" + token).c_str());
    const std::string set = page ? page->get_header_value("Set-Cookie") : "";
    return set.substr(0, set.find(';'));
  };
  const std::string p = std::to_string(port_);
  struct Case {
    const char* what;
    std::string method, path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"no token", "POST", "/ipc/plugin%3Aapp%7Cversion", {}, 403},
      {"wrong token", "POST", "/ipc/plugin%3Aapp%7Cversion", {{"X-Folivra-Token", std::string(64, 'a')}}, 403},
      {"cookie only, POST", "POST", "/ipc/plugin%3Aapp%7Cversion", {{"Cookie", "folivra_token=" + token}}, 403},
      {"query only, POST", "POST", "/ipc/plugin%3Aapp%7Cversion?token=" + token, {}, 403},
      {"foreign Host", "POST", "/ipc/plugin%3Aapp%7Cversion", {{"X-Folivra-Token", token}, {"Host", "evil.example:" + p}}, 403},
      {"Host on another port", "POST", "/ipc/plugin%3Aapp%7Cversion", {{"X-Folivra-Token", token}, {"Host", "127.0.0.1:1"}}, 403},
      {"foreign Origin", "POST", "/ipc/plugin%3Aapp%7Cversion", {{"X-Folivra-Token", token}, {"Origin", "http://evil.example"}}, 403},
      {"null Origin", "POST", "/ipc/plugin%3Aapp%7Cversion", {{"X-Folivra-Token", token}, {"Origin", "null"}}, 403},
      {"cross-site fetch", "POST", "/ipc/plugin%3Aapp%7Cversion", {{"X-Folivra-Token", token}, {"Sec-Fetch-Site", "cross-site"}}, 403},
      {"page without token", "GET", "/", {}, 403},
      {"asset without token", "GET", "/placeholder.js", {}, 403},
      {"events without token", "GET", "/events", {}, 403},
      {"test control without token", "GET", "/test/state", {}, 403},
      {"own origin", "POST", "/ipc/plugin%3Aapp%7Cversion", {{"X-Folivra-Token", token}, {"Origin", "http://127.0.0.1:" + p}, {"Sec-Fetch-Site", "same-origin"}}, 200},
      {"localhost host", "POST", "/ipc/plugin%3Aapp%7Cversion", {{"X-Folivra-Token", token}, {"Host", "localhost:" + p}}, 200},
      {"page with query token", "GET", "/?token=" + token, {}, 200},
      {"asset with the token as a cookie", "GET", "/__folivra/links.js", {{"Cookie", "folivra_token=" + token}}, 403},
      {"asset with the asset cookie", "GET", "/__folivra/links.js", {{"Cookie", "a=b; " + asset_cookie()}}, 200},
      {"page with the asset cookie", "GET", "/", {{"Cookie", asset_cookie()}}, 403},
      {"page by name with the asset cookie", "GET", "/index.html", {{"Cookie", asset_cookie()}}, 403},
      {"a path the page answers, with the asset cookie", "GET", "/placeholder.js", {{"Cookie", asset_cookie()}}, 403},
      {"events with the asset cookie", "GET", "/events", {{"Cookie", asset_cookie()}}, 403},
      {"test control with the asset cookie", "GET", "/test/state", {{"Cookie", asset_cookie()}}, 403},
      {"asset cookie of another port", "GET", "/__folivra/links.js",
       {{"Cookie", "folivra_assets_1=" + asset_cookie().substr(asset_cookie().find('=') + 1)}}, 403},
  };
  for (const auto& c : cases) {
    auto cli = client();
    auto res = c.method == "GET" ? cli.Get(c.path.c_str(), c.headers) : cli.Post(c.path.c_str(), c.headers, "{}", "application/json");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    if (c.status == 403) {
      EXPECT_NE(res->body.find("Forbidden"), std::string::npos) << c.what;
    }
  }
}

TEST_F(BridgeTest, ServesThePageWithTokenCookieAndPolicy) {
  auto res = client().Get(("/?token=" + shell_->token()).c_str());
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("<meta name=\"folivra-token\" content=\"" + shell_->token() + "\">"), std::string::npos);
  EXPECT_NE(res->body.find("/__folivra/links.js"), std::string::npos);
  // Browsers send a 127.0.0.1 cookie to every port: it never holds the token.
  const std::string cookie = res->get_header_value("Set-Cookie");
  EXPECT_TRUE(cookie.starts_with("folivra_assets_" + std::to_string(port_) + "=")) << cookie;
  EXPECT_TRUE(cookie.ends_with("; Path=/; HttpOnly; SameSite=Strict")) << cookie;
  EXPECT_EQ(cookie.find(shell_->token()), std::string::npos) << cookie;
  const std::string csp = res->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos);
  EXPECT_NE(csp.find("connect-src 'self'"), std::string::npos);
  EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
}

// The stored Brotli streams go out as they are to a client that takes Brotli, decompressed to
// one that does not; the page (which carries the token) and command replies are never
// compressed on the way.
TEST_F(BridgeTest, ServesStoredStreamsAsTheyAreAndRepliesUncompressed) {
  auto cli = client();
  cli.set_decompress(false);
  auto page = cli.Get(("/?token=" + shell_->token()).c_str(), {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Content-Encoding"), "");
  EXPECT_NE(page->body.find("<meta name=\"folivra-token\""), std::string::npos);
  std::string script;
  for (std::size_t at = page->body.find("src=\"/"); at != std::string::npos; at = page->body.find("src=\"/", at + 1)) {
    std::string src = page->body.substr(at + 5, page->body.find('"', at + 5) - at - 5);
    if (!src.starts_with("/__folivra/")) {
      script = src;
      break;
    }
  }
  ASSERT_FALSE(script.empty()) << page->body;

  auto plain = cli.Get(script.c_str(), auth({{"Accept-Encoding", "gzip, deflate"}}));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->get_header_value("Content-Encoding"), "");
  ASSERT_FALSE(plain->body.empty());

  auto br = cli.Get(script.c_str(), auth({{"Accept-Encoding", "gzip, deflate, br"}}));
  ASSERT_TRUE(br);
  EXPECT_EQ(br->get_header_value("Content-Encoding"), "br");
  EXPECT_EQ(br->get_header_value("Vary"), "Accept-Encoding");
  std::string decoded(plain->body.size(), '\0');
  std::size_t size = decoded.size();
  ASSERT_EQ(BrotliDecoderDecompress(br->body.size(), reinterpret_cast<const uint8_t*>(br->body.data()), &size,
                                    reinterpret_cast<uint8_t*>(decoded.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(decoded.substr(0, size), plain->body);

  auto reply = cli.Post("/ipc/plugin%3Aapp%7Cversion", auth({{"Accept-Encoding", "br, gzip"}}), "{}", "application/json");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->get_header_value("Content-Encoding"), "");
  EXPECT_TRUE(json::parse(reply->body, nullptr, false).is_object()) << reply->body;
}

TEST_F(BridgeTest, RoutesCommandsThroughTheCapabilityList) {
  EXPECT_EQ(ipc("plugin%3Aapp%7Cversion"), json::parse(R"({"ok":true,"value":"0.5.3"})"));
  EXPECT_EQ(ipc("plugin%3Aapp%7Cidentifier")["value"], "com.folivra.app");
  struct Case {
    const char* name;
    std::string error;
  } cases[] = {
      {"no_such_command", "Command no_such_command not found"},
      {"File_Exists", "Command File_Exists not found"},
      {"plugin%3Awindow%7Cmaximize", "Command plugin:window|maximize not allowed by ACL"},
      {"plugin%3Awindow%7Chide", "Command plugin:window|hide not allowed by ACL"},
      {"plugin%3Aopener%7Copen_path", "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin%3Atray%7Cnew", "Command plugin:tray|new not found"},  // permitted, not provided here
  };
  for (const auto& c : cases) {
    const json answer = ipc(c.name);
    EXPECT_EQ(answer, (json{{"ok", false}, {"error", c.error}})) << c.name;
  }
  EXPECT_EQ(ipc("plugin%3Awindow%7Cset_title", R"({"title":"Folivra — Book"})")["ok"], true);
  EXPECT_EQ(ipc("plugin%3Awindow%7Ctitle")["value"], "Folivra — Book");
  EXPECT_EQ(ipc("plugin%3Awindow%7Cset_title", R"({"title":5})")["ok"], false);

  auto bad = client().Post("/ipc/plugin%3Aapp%7Cversion", auth(), "[1,2", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(json::parse(bad->body)["ok"], false);
}

TEST_F(BridgeTest, OpenerKeepsToItsScope) {
  EXPECT_EQ(ipc("plugin%3Aopener%7Copen_url", R"({"url":"https://example.org/"})")["ok"], true);
  EXPECT_EQ(ipc("plugin%3Aopener%7Copen_url", R"({"url":"mailto:a@example.org"})")["ok"], true);
  EXPECT_EQ(ipc("plugin%3Aopener%7Copen_url", R"({"url":"file:///etc/passwd"})"),
            (json{{"ok", false}, {"error", "URL not allowed: file:///etc/passwd"}}));
  auto opened = client().Get("/test/opened", auth());
  ASSERT_TRUE(opened);
  EXPECT_EQ(json::parse(opened->body).size(), 2u);
}

// Attacks on the bridge itself, replayed in small.
TEST_F(BridgeTest, AnswersPromptRequestsWhileSlowClientsWait) {
  // More unfinished requests than there are workers, and than one address may keep.
  std::vector<std::unique_ptr<testing::RawConnection>> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<testing::RawConnection>(port_));
    ASSERT_TRUE(slow.back()->connected());
    ASSERT_TRUE(slow.back()->send("POST /ipc/plugin%3Aapp%7Cversion HTTP/1.1\r\nHost: 127.0.0.1:" +
                                  std::to_string(port_) + "\r\nX-Folivra-"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto cli = client();
  cli.set_read_timeout(3, 0);
  auto res = cli.Post("/ipc/plugin%3Aapp%7Cversion", auth(), "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body), json::parse(R"({"ok":true,"value":"0.5.3"})"));
}

// The page's kept-alive connection carried the token: a local program's unfinished heads, more
// than the address may keep, take their places from one another and never from it.
TEST_F(BridgeTest, UnfinishedHeadsNeverPushOutThePagesConnection) {
  const std::string request = "POST /ipc/plugin%3Aapp%7Cversion HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                              "\r\nX-Folivra-Token: " + shell_->token() + "\r\nContent-Length: 2\r\n\r\n{}";
  testing::RawConnection page(port_);
  ASSERT_TRUE(page.send(request));
  ASSERT_EQ(testing::status_of(page.read_answer(std::chrono::seconds(5))), 200);
  std::vector<std::unique_ptr<testing::RawConnection>> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<testing::RawConnection>(port_));
    ASSERT_TRUE(slow.back()->send("POST /ipc/plugin%3Aapp%7Cversion HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_)));
  }
  ASSERT_TRUE(page.send(request));
  const std::string answer = page.read_answer(std::chrono::seconds(5));
  EXPECT_EQ(testing::status_of(answer), 200) << answer;
  EXPECT_EQ(json::parse(testing::body_of(answer), nullptr, false), json::parse(R"({"ok":true,"value":"0.5.3"})"));
}

TEST_F(BridgeTest, BoundsAndReadsEveryBodyTheSameWay) {
  const std::string title(20000, 't');  // beyond the form-body limit of the HTTP library
  for (const char* type : {"application/x-www-form-urlencoded", "text/plain", "multipart/form-data; boundary=x"}) {
    auto res = client().Post("/ipc/plugin%3Awindow%7Cset_title", auth(), R"({"title":")" + title + R"("})", type);
    ASSERT_TRUE(res) << type;
    EXPECT_EQ(json::parse(res->body)["ok"], true) << type << ": " << res->body;
  }
  EXPECT_EQ(ipc("plugin%3Awindow%7Ctitle")["value"], title);

  const std::string deep = R"({"a":)" + std::string(300, '[') + std::string(300, ']') + "}";
  std::string many = R"({"a":[)";
  for (int i = 0; i < 1'000'001; ++i) many += "0,";
  many += "0]}";
  struct Case {
    const char* what;
    std::string body;
    std::string error;
  } cases[] = {
      {"deep", deep, "Invalid JSON arguments: nesting deeper than 256 levels"},
      {"many values", many, "Invalid JSON arguments: more than 1000000 values"},
      {"broken", R"({"a":)", "Invalid JSON arguments: the body is not valid JSON (at byte 6)"},
      {"array", "[1]", "Invalid JSON arguments: the body must be one JSON object"},
  };
  for (const auto& c : cases) {
    auto res = client().Post("/ipc/plugin%3Aapp%7Cversion", auth(), c.body, "application/json");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 400) << c.what;
    EXPECT_EQ(json::parse(res->body), (json{{"ok", false}, {"error", c.error}})) << c.what;
  }
}

TEST_F(BridgeTest, RefusesAmbiguousOrOversizedRequestsWithItsErrorBody) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const std::string token = "X-Folivra-Token: " + shell_->token() + "\r\n";
  const std::string post = "POST /ipc/plugin%3Aapp%7Cversion HTTP/1.1\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
    std::string error;
  } cases[] = {
      {"duplicate Host", post + host + "Host: evil.example\r\n" + token + "\r\n", 403,
       "Forbidden: duplicate Host header"},
      {"duplicate Origin", post + host + token + "Origin: " + origin() + "\r\nOrigin: http://evil.example\r\n\r\n",
       403, "Forbidden: duplicate Origin header"},
      {"duplicate Content-Length", post + host + token + "Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}", 400,
       "Bad Request: duplicate Content-Length header"},
      {"too large", post + host + token + "Content-Length: 2000000000\r\n\r\n", 413,
       "Payload Too Large: a request body may hold at most 4 MiB"},
      {"chunked", post + host + token + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 411,
       "Length Required: send the body with a Content-Length"},
      {"malformed request line", "NONSENSE\r\n" + host + "\r\n", 400, "Bad Request"},
  };
  for (const auto& c : cases) {
    testing::RawConnection raw(port_);
    ASSERT_TRUE(raw.send(c.request)) << c.what;
    const std::string answer = raw.read_answer(std::chrono::seconds(3));
    EXPECT_EQ(testing::status_of(answer), c.status) << c.what << ": " << answer;
    EXPECT_EQ(json::parse(testing::body_of(answer), nullptr, false), (json{{"ok", false}, {"error", c.error}}))
        << c.what << ": " << answer;
  }
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

TEST_F(BridgeTest, HandsMemoryBackAfterALargeRequest) {
  const long before = resident_kib();
  {
    // About 40 MB of arguments that parse into 990,000 values.
    std::string body = R"({"a":[)";
    for (int i = 0; i < 330'000; ++i) body += R"({"k":")" + std::string(100, 'x') + R"("},)";
    body += "1]}";
    auto cli = client();
    cli.set_read_timeout(60, 0);
    // A command whose body may be this large; the path is none the page may name, and comes
    // last, so that the whole body is read and parsed before it is refused.
    body.pop_back();
    body += R"(,"path":"/nowhere/x.bookproject","force":true,"data":""})";
    auto res = cli.Post("/ipc/save_project", auth(), body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body)["ok"], false);
  }
  // The request needed well over 100 MB while it ran; most of it goes back to the system.
  long after = resident_kib();
  for (int i = 0; i < 100 && after > before + (64 << 10); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = resident_kib();
  }
  EXPECT_LT(after, before + (64 << 10)) << "KiB before " << before;
}

// Each command reads at most what it carries, and says so from the head, before any of the
// body arrives: the memory of the bridge does not follow what a client announces or sends.
TEST_F(BridgeTest, BodiesBeyondTheirCommandsLimitAreRefusedFromTheHead) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const std::string token = "X-Folivra-Token: " + shell_->token() + "\r\n";
  const long before = resident_kib();
  struct Case {
    const char* command;
    std::uint64_t length;
    const char* limit;
  } cases[] = {
      {"save_project", 1'277'752'000, "384 MiB"},  // 1.19 GiB
      {"plugin%3Awindow%7Cset_title", 5u << 20, "4 MiB"},
      {"save_text_file", 65u << 20, "64 MiB"},
  };
  for (const auto& c : cases) {
    testing::RawConnection raw(port_);
    ASSERT_TRUE(raw.send("POST /ipc/" + std::string(c.command) + " HTTP/1.1\r\n" + host + token +
                         "Content-Length: " + std::to_string(c.length) + "\r\n\r\n"));
    // The client goes on sending; the answer comes all the same.
    const std::string chunk(1u << 20, 'x');
    for (int i = 0; i < 8 && raw.send(chunk); ++i) {
    }
    const std::string answer = raw.read_answer(std::chrono::seconds(5));
    EXPECT_EQ(testing::status_of(answer), 413) << c.command << ": " << answer;
    EXPECT_EQ(json::parse(testing::body_of(answer), nullptr, false),
              (json{{"ok", false}, {"error", "Payload Too Large: a request body may hold at most " + std::string(c.limit)}}))
        << c.command;
  }
  EXPECT_LT(resident_kib(), before + (32 << 10)) << "KiB before " << before;
}

// Connections still sending their bodies wait in the gate, not in the workers, and are pushed
// out by new ones: complete requests are answered all the while.
TEST_F(BridgeTest, SlowBodiesDoNotKeepCompleteRequestsOut) {
  const std::string head = "POST /ipc/plugin%3Aapp%7Cversion HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                           "\r\nX-Folivra-Token: " + shell_->token() + "\r\nContent-Length: 1000\r\n\r\n{\"a\":";
  std::vector<std::unique_ptr<testing::RawConnection>> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<testing::RawConnection>(port_));
    ASSERT_TRUE(slow.back()->send(head));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int answered = 0;
  for (int i = 0; i < 20; ++i) {
    auto cli = client();
    // A limit that only ends a request never answered: a loaded machine may take seconds.
    cli.set_read_timeout(20, 0);
    auto res = cli.Post("/ipc/plugin%3Aapp%7Cversion", auth(), "{}", "application/json");
    if (res && res->status == 200 && json::parse(res->body, nullptr, false) == json::parse(R"({"ok":true,"value":"0.5.3"})")) {
      ++answered;
    }
    // The slow senders go on, a byte at a time.
    for (auto& c : slow) (void)c->send(" ");
  }
  EXPECT_EQ(answered, 20);
}

// Who may send a body is judged from the head: tokenless bodies are refused before any of them
// is read, so slow ones hold nothing and keep no page save out of the gate.
TEST_F(BridgeTest, TokenlessBodiesAreRefusedBeforeTheyAreRead) {
  char folder[] = "/tmp/folivra-tokenless-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string target = std::string(folder) + "/book.txt";
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const long before = resident_kib();
  std::vector<std::unique_ptr<testing::RawConnection>> slow;
  for (const std::uint64_t length : {384ull << 20, 384ull << 20, 250ull << 20}) {
    slow.push_back(std::make_unique<testing::RawConnection>(port_));
    ASSERT_TRUE(slow.back()->send("POST /ipc/save_project HTTP/1.1\r\n" + host + "Content-Length: " +
                                  std::to_string(length) + "\r\n\r\n{"));
  }
  for (auto& c : slow) {
    const std::string answer = c->read_answer(std::chrono::seconds(10));
    EXPECT_EQ(testing::status_of(answer), 403) << answer;
    EXPECT_EQ(json::parse(testing::body_of(answer), nullptr, false)["error"], "Forbidden: missing or wrong token");
  }
  EXPECT_LT(resident_kib(), before + (50 << 10)) << "KiB before " << before;
  // Page saves above the size of a small body are answered all the while.
  client().Post("/test/dialog-answer", auth(), json{{"value", target}}.dump(), "application/json");
  ASSERT_EQ(ipc("plugin%3Adialog%7Csave"), (json{{"ok", true}, {"value", target}}));
  const std::string save = json{{"path", target}, {"contents", std::string(12'000'000, 'b')}}.dump();
  for (int i = 0; i < 3; ++i) {
    for (auto& c : slow) (void)c->send("x");  // the refused senders go on
    auto cli = client();
    cli.set_read_timeout(60, 0);
    auto res = cli.Post("/ipc/save_text_file", auth(), save, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body, nullptr, false), (json{{"ok", true}, {"value", nullptr}}));
  }
  // A fast tokenless body is not read either: its sender is answered and cut off.
  const long before_fast = resident_kib();
  testing::RawConnection fast(port_);
  ASSERT_TRUE(fast.send("POST /ipc/save_project HTTP/1.1\r\n" + host + "Content-Length: 300000000\r\n\r\n"));
  const std::string chunk(1u << 20, 'x');
  for (int i = 0; i < 32 && fast.send(chunk); ++i) {
  }
  EXPECT_EQ(testing::status_of(fast.read_answer(std::chrono::seconds(10))), 403);
  EXPECT_LT(resident_kib(), before_fast + (50 << 10)) << "KiB before " << before_fast;
  std::filesystem::remove_all(folder);
}

// A large body that names a file the page was not given is answered from its start; the
// rest is never read, so several at once do not fill the memory.
TEST_F(BridgeTest, BodiesForFilesNotChosenAreRefusedFromTheirStart) {
  const std::string head = "POST /ipc/save_project HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                           "\r\nX-Folivra-Token: " + shell_->token() + "\r\nContent-Length: 200000000\r\n\r\n" +
                           R"({"path":"/nowhere/book.bookproject","force":true,"data":")";
  const long before = resident_kib();
  std::vector<std::unique_ptr<testing::RawConnection>> saves;
  const std::string chunk(1u << 20, 'x');
  // Each refused save stays connected while the next comes: what it announced is no longer held.
  for (int i = 0; i < 5; ++i) {
    saves.push_back(std::make_unique<testing::RawConnection>(port_));
    ASSERT_TRUE(saves.back()->send(head));
    for (int k = 0; k < 4 && saves.back()->send(chunk); ++k) {
    }
    const std::string answer = saves.back()->read_answer(std::chrono::seconds(10));
    EXPECT_EQ(testing::status_of(answer), 200) << answer;
    EXPECT_EQ(json::parse(testing::body_of(answer), nullptr, false),
              (json{{"ok", false}, {"error", "this file was not chosen in a dialog"}}));
  }
  EXPECT_LT(resident_kib(), before + (100 << 10)) << "KiB before " << before;
}

// The page names only the files its author chose in a dialog of this run, and those the
// application owns; the opener takes web and mail addresses only.
TEST_F(BridgeTest, ThePageReachesOnlyChosenFiles) {
  char folder[] = "/tmp/folivra-bridge-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string dir = folder;
  ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  reset_path_scope_for_testing();
  const std::string target = dir + "/review.txt";
  const std::string save = json{{"path", target}, {"contents", "text"}}.dump();
  EXPECT_EQ(ipc("save_text_file", save), (json{{"ok", false}, {"error", "this file was not chosen in a dialog"}}));
  EXPECT_EQ(ipc("plugin%3Aopener%7Creveal_item_in_dir", json{{"path", target}}.dump()),
            (json{{"ok", false}, {"error", "this file was not chosen in a dialog"}}));
  EXPECT_EQ(::access(target.c_str(), F_OK), -1);

  client().Post("/test/dialog-answer", auth(), json{{"value", target}}.dump(), "application/json");
  EXPECT_EQ(ipc("plugin%3Adialog%7Csave"), (json{{"ok", true}, {"value", target}}));
  EXPECT_EQ(ipc("save_text_file", save), (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(ipc("plugin%3Aopener%7Creveal_item_in_dir", json{{"path", target}}.dump())["ok"], true);
  // A cancelled dialog grants nothing.
  client().Post("/test/dialog-answer", auth(), R"({"value":null})", "application/json");
  ipc("plugin%3Adialog%7Csave");
  EXPECT_EQ(ipc("save_text_file", json{{"path", dir + "/other.txt"}, {"contents", "x"}}.dump())["error"],
            "this file was not chosen in a dialog");

  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)"}) {
    EXPECT_EQ(ipc("open_external_url", json{{"url", url}}.dump()),
              (json{{"ok", false}, {"error", "Could not open URL: only http, https, mailto and tel URLs can be opened"}}))
        << url;
  }
  reset_path_scope_for_testing();
  std::filesystem::remove_all(dir);
  ::unsetenv("XDG_DATA_HOME");
}

// The page can store an assistant address, but what it stores sends nothing until the author
// types the code the application showed outside the page (here: the test state).
TEST_F(BridgeTest, ANewAssistantAddressWaitsForTheAuthorsCode) {
  char folder[] = "/tmp/folivra-assistant-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  ::setenv("XDG_DATA_HOME", folder, 1);
  std::atomic<int> received{0};
  httplib::Server service;
  service.Post("/api/ai", [&](const httplib::Request&, httplib::Response& res) {
    ++received;
    res.set_content(R"({"content":"ok"})", "application/json");
  });
  const int service_port = service.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { service.listen_after_bind(); });
  const std::string address = "http://127.0.0.1:" + std::to_string(service_port);
  const std::string request = json{{"body", R"({"feature":"blurb"})"}, {"timeoutMs", 5000}}.dump();
  // The code shown for the address, once it is another than `before`.
  const auto shown_code = [&](const std::string& before) -> std::string {
    for (int i = 0; i < 500; ++i) {
      const json code = shell_->test_state()["assistantCode"];
      if (code.is_object() && code["address"] == address && code["code"] != before) return code["code"].get<std::string>();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  };
  const auto confirm = [&](const std::string& code) {
    return ipc("confirm_assistant_address", json{{"address", address}, {"code", code}}.dump());
  };

  ASSERT_EQ(ipc("set_assistant_address", json{{"address", address}}.dump())["ok"], true);
  // A script that guesses codes gets nowhere, and its request is refused with nothing sent.
  json answer;
  std::thread guessing([&] { answer = ipc("assistant_request", request); });
  const std::string first = shown_code("");
  ASSERT_EQ(first.size(), 6u);
  const std::string wrong = first == "000000" ? "000001" : "000000";
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(confirm(wrong), (json{{"ok", false}, {"error", "This is not the code Folivra showed"}}));
  }
  EXPECT_EQ(confirm(wrong), (json{{"ok", false}, {"error", "Too many wrong codes: ask for a new code"}}));
  guessing.join();
  EXPECT_EQ(answer, (json{{"ok", false}, {"error", "Assistant address not confirmed: nothing was sent"}}));
  EXPECT_EQ(confirm(first)["ok"], false) << "a withdrawn code confirms nothing";
  EXPECT_EQ(received.load(), 0);

  // The settings screen asks for a code, the author types it, and the waiting request goes.
  std::thread waiting([&] { answer = ipc("assistant_request", request); });
  const json asked = ipc("confirm_assistant_address", json{{"address", address}}.dump());
  EXPECT_EQ(asked, (json{{"ok", true}, {"value", {{"confirmed", false}, {"codeShownIn", "test"}}}}));
  const std::string second = shown_code(first);
  EXPECT_EQ(confirm(second), (json{{"ok", true}, {"value", {{"confirmed", true}}}}));
  waiting.join();
  EXPECT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_EQ(received.load(), 1);
  // Agreed once, the address serves at once; a different one the page stores waits again.
  EXPECT_EQ(ipc("assistant_request", request)["ok"], true);
  EXPECT_EQ(received.load(), 2);
  EXPECT_EQ(ipc("confirm_assistant_address", json{{"address", "https://elsewhere.example"}}.dump()),
            (json{{"ok", false}, {"error", "This is not the stored assistant address"}}));

  service.stop();
  serving.join();
  std::filesystem::remove_all(folder);
  ::unsetenv("XDG_DATA_HOME");
}

TEST_F(BridgeTest, DialogsAreAnsweredByTestControl) {
  json answer;
  std::thread caller([&] {
    answer = ipc("plugin%3Adialog%7Copen", R"({"filters":[{"name":"Folivra Project","extensions":["bookproject"]}]})");
  });
  json dialogs;
  for (int i = 0; i < 100 && dialogs.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dialogs = json::parse(client().Get("/test/dialogs", auth())->body);
  }
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]["command"], "plugin:dialog|open");
  EXPECT_EQ(dialogs[0]["args"]["filters"][0]["name"], "Folivra Project");
  client().Post("/test/dialog-answer", auth(), R"({"value":"/tmp/book.bookproject"})", "application/json");
  caller.join();
  EXPECT_EQ(answer, (json{{"ok", true}, {"value", "/tmp/book.bookproject"}}));

  // A value given before the dialog opens answers it at once (cancel: null).
  client().Post("/test/dialog-answer", auth(), R"({"value":null})", "application/json");
  EXPECT_EQ(ipc("plugin%3Adialog%7Csave"), (json{{"ok", true}, {"value", nullptr}}));
}

TEST_F(BridgeTest, CloseRequestReachesTheEventStreamUnlessAnUpdateInstalls) {
  std::string received;
  std::thread listener([&] {
    auto cli = client();
    cli.Get(("/events?token=" + shell_->token()).c_str(), [&](const char* data, std::size_t n) {
      received.append(data, n);
      return received.find("\n\n", received.find("event: ")) == std::string::npos;  // stop after one event
    });
  });
  json state;
  for (int i = 0; i < 100; ++i) {
    state = json::parse(client().Get("/test/state", auth())->body);
    if (state["eventClients"] == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(state["eventClients"], 1);
  auto close = client().Post("/test/close-request", auth(), "", "application/json");
  ASSERT_TRUE(close);
  EXPECT_EQ(json::parse(close->body)["closed"], false);
  listener.join();
  EXPECT_NE(received.find("event: folivra:close-requested\ndata: null\n\n"), std::string::npos) << received;
  state = json::parse(client().Get("/test/state", auth())->body);
  EXPECT_EQ(state["closeRequests"], 1);
  EXPECT_EQ(state["closeEventsSent"], 1);

  // While an update installs the window closes at once and the page is not asked.
  set_update_installing(true);
  close = client().Post("/test/close-request", auth(), "", "application/json");
  ASSERT_TRUE(close);
  EXPECT_EQ(json::parse(close->body)["closed"], true);
}

TEST_F(BridgeTest, APortServesOneApplicationOnly) {
  // A second copy of the application cannot share the port of the first...
  auto loop = make_queue_loop();
  Shell second(build_app_context(AssetTable::embedded()), ShellOptions{ShellMode::Serve, true, ""}, *loop);
  BridgeServer exact(second);
  EXPECT_EQ(exact.start(port_), std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(port_)));
  // ...and when it would rather have any port than none, it gets a free one and says so.
  BridgeServer elsewhere(second);
  auto other = elsewhere.start(port_, BridgeServer::PortChoice::AnyIfTaken);
  ASSERT_TRUE(other) << other.error();
  EXPECT_NE(*other, port_);
  EXPECT_TRUE(elsewhere.fell_back());
  EXPECT_FALSE(server_->fell_back());
  // Every request to the first port reaches the first application, which knows its token.
  for (int i = 0; i < 20; ++i) {
    auto res = client().Post("/ipc/plugin%3Aapp%7Cversion", auth(), "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << "request " << i;
  }
  elsewhere.stop();
}

// A served application without test control, in a home of its own, with a page that listens to
// the events: the page draws the dialogs and answers them itself.
class ServedPageTest : public BridgeTest {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/folivra-served-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    home_ = std::filesystem::canonical(folder);
    std::filesystem::create_directories(home_ / ".config" / "autostart");
    std::filesystem::create_directories(home_ / "Books");
    std::filesystem::create_directory_symlink(home_ / ".config", home_ / "settings-link");
    // A desktop folder outside home is no place to offer.
    std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Books\"\nXDG_DESKTOP_DIR=\"/\"\n";
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("HOME", home_.c_str(), 1);
    reset_path_scope_for_testing();
    start(false);
    listen_client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    listen_client_->set_read_timeout(120, 0);
    listener_ = std::thread([this] {
      listen_client_->Get(("/events?token=" + shell_->token()).c_str(), [this](const char* data, std::size_t n) {
        std::lock_guard lock(mutex_);
        events_.append(data, n);
        return true;
      });
    });
    for (int i = 0; i < 500 && shell_->test_state()["eventClients"] != 1; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void TearDown() override {
    listen_client_->stop();
    if (listener_.joinable()) listener_.join();
    server_->stop();
    loop_->quit();
    main_.join();
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name, value->c_str(), 1);
      else ::unsetenv(name);
    }
    reset_path_scope_for_testing();
    std::filesystem::remove_all(home_);
  }

  // The id of the next dialog the page is asked to show.
  int next_dialog() {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard lock(mutex_);
        const std::string marker = "event: folivra:dialog\ndata: ";
        if (const auto at = events_.find(marker); at != std::string::npos) {
          const auto end = events_.find('\n', at + marker.size());
          const json event = json::parse(events_.substr(at + marker.size(), end - at - marker.size()), nullptr, false);
          events_.erase(0, end);
          return event.value("id", 0);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  json post(const std::string& route, const json& body) {
    auto res = client().Post(route.c_str(), auth(), body.dump(), "application/json");
    return res ? json::parse(res->body, nullptr, false) : json();
  }
  // Shows a dialog as the page's script would ask for it, and answers it with `values` in turn
  // (each answer's reply in `replies`); the last is expected to close it.
  json dialog(const std::string& command, const json& args, const std::vector<json>& values, std::vector<json>& replies) {
    json result;
    std::thread caller([&] { result = ipc(command, args.dump()); });
    const int id = next_dialog();
    for (const json& value : values) replies.push_back(post("/__folivra/dialog/answer", {{"id", id}, {"value", value}}));
    caller.join();
    return result;
  }
  std::string h(std::string_view rest) const { return home_.string() + std::string(rest); }

  static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                               "XDG_CACHE_HOME"};
  std::filesystem::path home_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  std::unique_ptr<httplib::Client> listen_client_;
  std::thread listener_;
  std::mutex mutex_;
  std::string events_;
};

// What a holder of the token could do with plain requests: answer the page's own dialogs with
// a dotfile, a settings folder or the home folder, then write through what was granted.
TEST_F(ServedPageTest, DialogAnswersReachOnlyTheUsersDocuments) {
  const std::string hidden = "Hidden files and settings folders cannot be chosen: ";
  const json not_chosen = {{"ok", false}, {"error", "this file was not chosen in a dialog"}};
  std::vector<json> replies;
  const json saved = dialog("plugin%3Adialog%7Csave", json::object(),
                            {h("/.bashrc"), h("/.config/autostart/x.desktop"), h("/settings-link/autostart/x.desktop"),
                             "/etc/x.desktop", nullptr},
                            replies);
  EXPECT_EQ(saved, (json{{"ok", true}, {"value", nullptr}}));
  const std::vector<json> refused = {
      {{"ok", false}, {"error", hidden + h("/.bashrc")}},
      {{"ok", false}, {"error", hidden + h("/.config/autostart")}},
      {{"ok", false}, {"error", hidden + h("/settings-link/autostart")}},
      {{"ok", false}, {"error", "Outside your home folder: /etc"}},
      {{"ok", true}, {"value", nullptr}},
  };
  EXPECT_EQ(replies, refused);
  EXPECT_EQ(ipc("save_text_file", json{{"path", h("/.bashrc")}, {"contents", "x"}}.dump()), not_chosen);

  // The home folder chosen as a folder gives its documents, not its settings.
  replies.clear();
  EXPECT_EQ(dialog("plugin%3Adialog%7Copen", {{"directory", true}}, {h("")}, replies),
            (json{{"ok", true}, {"value", home_.string()}}));
  for (const char* path : {"/.bashrc", "/.config/autostart/x.desktop", "/settings-link/autostart/x.desktop",
                           "/.config/user-dirs.dirs", "/Books/.hidden/x.txt"}) {
    EXPECT_EQ(ipc("save_text_file", json{{"path", h(path)}, {"contents", "x"}}.dump()), not_chosen) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(home_ / ".bashrc"));
  EXPECT_FALSE(std::filesystem::exists(home_ / ".config" / "autostart" / "x.desktop"));
  EXPECT_EQ(ipc("save_text_file", json{{"path", h("/Books/notes.txt")}, {"contents", "x"}}.dump()),
            (json{{"ok", true}, {"value", nullptr}}));
}

// A folder or a file the page's own open dialog answered gives no more than a save dialog's
// answer may: nothing written in a folder of programs (one on $PATH, one reached through a
// link), no launcher, only the kind of file the command writes, judged on the file written.
TEST_F(ServedPageTest, AnOpenAnswerWritesOnlyWhatASaveAnswerMay) {
  namespace fs = std::filesystem;
  const std::string program = "#!/bin/sh\necho the user's own\n";
  fs::create_directories(home_ / "bin");
  fs::create_directories(home_ / "tools");
  fs::create_directories(home_ / "Desktop");
  std::ofstream(home_ / "bin" / "ls") << program;
  fs::permissions(home_ / "bin" / "ls", fs::perms::owner_all);
  fs::create_directory_symlink(home_ / "bin", home_ / "Books" / "programs");
  fs::create_symlink(home_ / "bin" / "ls", home_ / "Books" / "notes.txt");
  const char* was_path = std::getenv("PATH");
  const std::string old_path = was_path ? was_path : "";
  ::setenv("PATH", (h("/tools") + ":" + old_path).c_str(), 1);

  std::vector<json> replies;
  EXPECT_EQ(dialog("plugin%3Adialog%7Copen", {{"directory", true}}, {h("")}, replies),
            (json{{"ok", true}, {"value", home_.string()}}));
  const auto save = [&](const std::string& path) { return ipc("save_text_file", json{{"path", path}, {"contents", "x"}}.dump()); };
  const auto refusal = [](const std::string& why) { return json{{"ok", false}, {"error", why}}; };
  const std::string programs = "Nothing is saved in a folder of programs or launchers: ";
  const std::string kind = "This dialog saves a text: choose a name that ends in .txt";
  const std::vector<std::pair<std::string, json>> writes = {
      {h("/bin/ls"), refusal(programs + h("/bin/ls"))},
      {h("/bin/evil.sh"), refusal(programs + h("/bin/evil.sh"))},
      {h("/bin/notes.txt"), refusal(programs + h("/bin/notes.txt"))},
      {h("/tools/notes.txt"), refusal(programs + h("/tools/notes.txt"))},
      {h("/Books/programs/ls"), refusal(programs + h("/Books/programs/ls"))},
      {h("/Books/notes.txt"), refusal(programs + h("/Books/notes.txt"))},
      {h("/Desktop/app.desktop"), refusal(kind)},
      {h("/Books/run.sh"), refusal(kind)},
  };
  for (const auto& [path, answer] : writes) EXPECT_EQ(save(path), answer) << path;
  EXPECT_EQ(save(h("/Books/review.txt")), (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(ipc("save_binary_file", json{{"path", h("/Books/other.txt")}, {"contents", "AA=="}}.dump()),
            refusal("This dialog saves a Word document: choose a name that ends in .docx"));

  // A file the open dialog answered likewise.
  replies.clear();
  EXPECT_EQ(dialog("plugin%3Adialog%7Copen", json::object(), {h("/bin/ls")}, replies), (json{{"ok", true}, {"value", h("/bin/ls")}}));
  EXPECT_EQ(save(h("/bin/ls")), refusal(programs + h("/bin/ls")));

  ::setenv("PATH", old_path.c_str(), 1);
  std::ifstream in(home_ / "bin" / "ls");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), program);
  for (const char* left : {"/bin/evil.sh", "/bin/notes.txt", "/tools/notes.txt", "/Desktop/app.desktop", "/Books/run.sh",
                           "/Books/other.txt"}) {
    EXPECT_FALSE(fs::exists(h(left))) << left;
  }
}

// The chooser's places are those of the start: a user-dirs entry outside home is none, and a
// user-dirs file written afterwards widens nothing.
TEST_F(ServedPageTest, TheChoosersPlacesAreFixedAtStart) {
  const json roots = {{{"name", "Home"}, {"path", home_.string()}}, {{"name", "Documents"}, {"path", h("/Books")}}};
  EXPECT_EQ(post("/__folivra/dialog/list", json::object())["value"]["roots"], roots);
  std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/\"\n";
  EXPECT_EQ(post("/__folivra/dialog/list", json::object())["value"]["roots"], roots);
  EXPECT_EQ(post("/__folivra/dialog/list", {{"path", "/"}}), (json{{"ok", false}, {"error", "Outside your home folder: /"}}));
  std::vector<json> replies;
  dialog("plugin%3Adialog%7Csave", json::object(), {"/x.txt", nullptr}, replies);
  EXPECT_EQ(replies.front(), (json{{"ok", false}, {"error", "Outside your home folder: /"}}));
}

class BridgeWithoutTestControl : public BridgeTest {
  void SetUp() override { start(false); }
};

TEST_F(BridgeWithoutTestControl, HasNoTestEndpointsAndThePageDrawsTheDialogs) {
  // Without test control /test/ paths are ordinary page paths (the page answers them).
  auto res = client().Post("/test/close-request", auth(), "", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  // The page's dialogs need a page that listens to events.
  EXPECT_EQ(ipc("plugin%3Adialog%7Csave"), (json{{"ok", false}, {"error", "No page is open to show the dialog"}}));
  // Their routes are behind the token like every request, and keep to the chooser's folders.
  res = client().Post("/__folivra/dialog/list", R"({"path":"/etc"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  res = client().Post("/__folivra/dialog/list", auth(), R"({"path":"/etc"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body)["ok"], false);
  res = client().Post("/__folivra/dialog/answer", auth(), "[1]", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
}

}  // namespace
}  // namespace folivra::shell
