/*
 * Runs the assistant commands against a real HTTP server on the loopback interface. Each test
 * starts a service with its own handler, stores the service's address through the dispatcher, then
 * sends a request and compares the answer with what the handler saw or sent. The stored address
 * lives in a data folder that the fixture points at a temporary directory, so a test begins with
 * no address. The order matters: a request made before an address is stored must fail without
 * reaching the server.
 */
#include "commands/assistant.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "lib/dispatcher.h"
#include "lib/paths.h"
#include "test_support.h"

namespace folivra {
namespace {

// A loopback service on a free port that answers POST /api/ai as the test's handler says.
class LocalService {
 public:
  explicit LocalService(httplib::Server::Handler handler) {
    server_.Post("/api/ai", std::move(handler));
    // Binding comes before the thread starts, so the port is known as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~LocalService() {
    // stop() makes the listening call return; without it join() would wait for ever, and
    // destroying a thread that was not joined ends the program.
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

nlohmann::json request_args(int timeout_ms = 5000) { return {{"body", R"({"feature":"blurb"})"}, {"timeoutMs", timeout_ms}}; }

// Each test keeps its settings in a data folder of its own.
class AssistantRequest : public ::testing::Test {
 protected:
  void SetUp() override { env_.set("XDG_DATA_HOME", (dir_ / "xdg").c_str()); }
  // Goes through the dispatcher as JSON text, so the tests cover argument reading as well as the
  // command itself.
  static CommandAnswer set_address(const std::string& address) {
    return invoke_command("set_assistant_address", nlohmann::json{{"address", address}}.dump());
  }
  static CommandAnswer request(int timeout_ms = 5000) {
    return invoke_command("assistant_request", request_args(timeout_ms).dump());
  }

  // Declared before env_, so the folder outlives the environment change that points into it.
  test::TempDir dir_;
  test::ScopedEnv env_;
};

TEST_F(AssistantRequest, PassesStatusAndBodyThrough) {
  std::string received_type, received_body;
  LocalService service([&](const httplib::Request& req, httplib::Response& res) {
    received_type = req.get_header_value("Content-Type");
    received_body = req.body;
    res.status = 429;
    res.set_content(R"({"error":"slow down"})", "application/json");
  });
  // The address is stored with a trailing slash and read back with it, yet the request must still
  // arrive at /api/ai, the one path the service answers.
  ASSERT_TRUE(set_address(service.base() + "/").ok);
  EXPECT_EQ(invoke_command("get_assistant_address", "{}").body, "\"" + service.base() + "/\"");
  const CommandAnswer answer = request();
  ASSERT_TRUE(answer.ok) << answer.body;
  const auto value = nlohmann::json::parse(answer.body);
  // An HTTP error status is still a successful command: 429 and its body are handed to the page as
  // data.
  EXPECT_EQ(value["status"], 429);
  EXPECT_EQ(value["body"], R"({"error":"slow down"})");
  EXPECT_EQ(received_type, "application/json");
  EXPECT_EQ(received_body, R"({"feature":"blurb"})");
}

TEST_F(AssistantRequest, TimesOutWithItsOwnMessage) {
  LocalService service([](const httplib::Request&, httplib::Response& res) {
    // The handler needs 2500 ms and the request allows 1000 ms, so the time limit is what ends it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    res.set_content("{}", "application/json");
  });
  ASSERT_TRUE(set_address(service.base()).ok);
  const CommandAnswer answer = request(1000);
  ASSERT_FALSE(answer.ok);
  // rfind with position 0 tests for a prefix, so more text may follow the fixed message.
  EXPECT_EQ(answer.body.rfind(std::string(kAssistantTimedOut), 0), 0u) << answer.body;
}

// The request goes to the stored address only: an address the page sends with it is not
// taken, and only service addresses can be stored.
TEST_F(AssistantRequest, GoesOnlyToTheStoredAddress) {
  // Counts the requests that get as far as the handler, which shows that refused ones send
  // nothing.
  int reached = 0;
  LocalService service([&](const httplib::Request&, httplib::Response& res) {
    ++reached;
    res.set_content("{}", "application/json");
  });
  EXPECT_EQ(request().body, std::string(kAssistantNoAddress)) << "nothing is sent without an address";
  auto with_url = request_args();
  with_url["url"] = service.base() + "/api/ai";
  EXPECT_FALSE(invoke_command("assistant_request", with_url.dump()).ok);
  EXPECT_EQ(reached, 0);

  struct Case {
    std::string address;
    std::string_view says;
  };
  // The third host only starts like the loopback address; the check has to look at the whole host
  // name.
  const Case refused[] = {
      {"http://example.com", "must use https"},  // plain HTTP beyond this computer
      {"ftp://127.0.0.1", "must use https"},
      {"http://127.0.0.1.example.com", "must use https"},
      {"https://a.example/x?y=1", "not a service address"},
      {"https://a.example/#x", "not a service address"},
      {"https://user:pw@a.example", "not a service address"},
      {"https://a.example/ x", "not a valid address"},
      {"not a url", "not a valid address"},
  };
  // A good address is stored first, so that a refused one would have something to overwrite.
  ASSERT_TRUE(set_address(service.base()).ok);
  for (const Case& c : refused) {
    const CommandAnswer answer = set_address(c.address);
    EXPECT_FALSE(answer.ok) << c.address;
    EXPECT_NE(answer.body.find(c.says), std::string::npos) << c.address << ": " << answer.body;
  }
  EXPECT_EQ(invoke_command("get_assistant_address", "{}").body, "\"" + service.base() + "\"") << "a refused address changes nothing";
  EXPECT_TRUE(request().ok);
  EXPECT_EQ(reached, 1);

  // The endpoint is the base address and "/api/ai", whatever the base's own path.
  const struct {
    std::string_view base, endpoint;
  } endpoints[] = {{"https://A.example", "https://a.example/api/ai"},
                   {"https://a.example:8443/svc//", "https://a.example:8443/svc/api/ai"},
                   {"http://localhost:9", "http://localhost:9/api/ai"}};
  // The host is lower-cased and trailing slashes are dropped before the path is added: /svc//
  // becomes /svc/api/ai. A refused base shows up as the word "refused" in the comparison.
  for (const auto& e : endpoints) EXPECT_EQ(assistant_endpoint(e.base).value_or("refused"), e.endpoint) << e.base;

  // A stored file changed by hand is held to the same rules; an empty address forgets it.
  test::write_file(app_data_dir() / "assistant.json", R"({"baseUrl":"http://10.0.0.1:22"})");
  // Plain HTTP to another computer is not allowed, so the edited file counts as no address.
  EXPECT_EQ(request().body, std::string(kAssistantNoAddress));
  ASSERT_TRUE(set_address("").ok);
  EXPECT_EQ(invoke_command("get_assistant_address", "{}").body, "\"\"");

  // A closed loopback port: no answer at all.
  ASSERT_TRUE(set_address("http://127.0.0.1:1").ok);
  const CommandAnswer closed = request();
  ASSERT_FALSE(closed.ok);
  EXPECT_EQ(closed.body.rfind("Could not reach the assistant service: ", 0), 0u) << closed.body;
}

}  // namespace
}  // namespace folivra
