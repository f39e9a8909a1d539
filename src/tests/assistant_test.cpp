#include "commands/assistant.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "lib/dispatcher.h"

namespace folivra {
namespace {

// A loopback service on a free port that answers POST /api/ai as the test's handler says.
class LocalService {
 public:
  explicit LocalService(httplib::Server::Handler handler) {
    server_.Post("/api/ai", std::move(handler));
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~LocalService() {
    server_.stop();
    thread_.join();
  }
  std::string url(std::string_view path = "/api/ai") const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

nlohmann::json request_args(const std::string& url, int timeout_ms = 5000) {
  return {{"url", url}, {"body", R"({"feature":"blurb"})"}, {"timeoutMs", timeout_ms}};
}

TEST(AssistantRequest, PassesStatusAndBodyThrough) {
  std::string received_type, received_body;
  LocalService service([&](const httplib::Request& req, httplib::Response& res) {
    received_type = req.get_header_value("Content-Type");
    received_body = req.body;
    res.status = 429;
    res.set_content(R"({"error":"slow down"})", "application/json");
  });
  const CommandAnswer answer = invoke_command("assistant_request", request_args(service.url()).dump());
  ASSERT_TRUE(answer.ok) << answer.body;
  const auto value = nlohmann::json::parse(answer.body);
  EXPECT_EQ(value["status"], 429);
  EXPECT_EQ(value["body"], R"({"error":"slow down"})");
  EXPECT_EQ(received_type, "application/json");
  EXPECT_EQ(received_body, R"({"feature":"blurb"})");
}

TEST(AssistantRequest, TimesOutWithItsOwnMessage) {
  LocalService service([](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    res.set_content("{}", "application/json");
  });
  const CommandAnswer answer = invoke_command("assistant_request", request_args(service.url(), 1000).dump());
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.body.rfind(std::string(kAssistantTimedOut), 0), 0u) << answer.body;
}

TEST(AssistantRequest, RefusesAddressesOtherThanTheEndpoint) {
  struct Case {
    std::string url;
    std::string_view says;
  };
  const Case cases[] = {
      {"http://example.com/api/ai", "must use https"},        // plain HTTP beyond this computer
      {"ftp://127.0.0.1/api/ai", "must use https"},
      {"http://127.0.0.1:9/other", "not the service's endpoint"},
      {"http://127.0.0.1:9/api/ai?x=1", "not the service's endpoint"},
      {"not a url", "not a valid address"},
  };
  for (const Case& c : cases) {
    const CommandAnswer answer = invoke_command("assistant_request", request_args(c.url).dump());
    EXPECT_FALSE(answer.ok) << c.url;
    EXPECT_NE(answer.body.find(c.says), std::string::npos) << c.url << ": " << answer.body;
  }
  // A closed loopback port: no answer at all.
  const CommandAnswer closed = invoke_command("assistant_request", request_args("http://127.0.0.1:1/api/ai").dump());
  ASSERT_FALSE(closed.ok);
  EXPECT_EQ(closed.body.rfind("Could not reach the assistant service: ", 0), 0u) << closed.body;
}

}  // namespace
}  // namespace folivra
