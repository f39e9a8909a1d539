#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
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
      {"asset with cookie", "GET", "/placeholder.js", {{"Cookie", "a=b; folivra_token=" + token}}, 200},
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
  EXPECT_EQ(res->get_header_value("Set-Cookie"),
            "folivra_token=" + shell_->token() + "; Path=/; HttpOnly; SameSite=Strict");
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
    // A command whose body may be this large; the path is none the page may name.
    body.insert(1, R"("path":"/nowhere/x.bookproject","force":true,"data":"",)");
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
