#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "lib/dispatcher.h"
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
