#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "raw_connection.h"
#include "shell/gated_server.h"

namespace folivra::shell {
namespace {

using namespace std::chrono_literals;
using testing::body_of;
using testing::RawConnection;
using testing::status_of;

// A small gated server on a free port: GET /hello answers "hello"; POST /echo answers its body
// (of 8 MiB at most; /echo/small of 1000 bytes); POST /ignore answers without reading the body.
class GatedServerTest : public ::testing::Test {
 protected:
  void start(ConnectionLimits limits, const std::function<void(GatedServer&)>& configure = {}) {
    server_ = std::make_unique<GatedServer>(
        limits, [](std::string_view target) -> std::size_t { return target.starts_with("/echo/small") ? 1000 : 8u << 20; });
    server_->Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    server_->Post("/echo", [](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader&) {
      auto body = GatedServer::read_body(req, 8u << 20);
      if (!body) {
        res.status = body.error().status;
        res.set_content(body.error().message, "text/plain");
        return;
      }
      res.set_content(std::move(*body), "application/octet-stream");
    });
    server_->Post("/ignore", [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader&) {
      res.set_content("ignored", "text/plain");
    });
    if (configure) configure(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 200 && !server_->is_running(); ++i) std::this_thread::sleep_for(5ms);
  }
  void TearDown() override {
    server_->stop();
    thread_.join();
    server_->shut_down();
  }

  std::string get_hello() const {
    return "GET /hello HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
  }
  // A server that trusts a connection once a request on it has said so.
  void start_trusting(ConnectionLimits limits) {
    start(limits, [](GatedServer& server) {
      server.set_trust_check([](const httplib::Request& head) { return head.get_header_value("X-Trusted") == "yes"; });
    });
  }
  std::string trusted_hello() const {
    return "GET /hello HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nX-Trusted: yes\r\n\r\n";
  }

  std::unique_ptr<GatedServer> server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(GatedServerTest, SlowClientsNeitherHoldWorkersNorLockOutOthers) {
  ConnectionLimits limits;
  limits.workers = 2;
  limits.max_per_peer = 6;
  start(limits);
  // Far more unfinished heads and bodies than workers and than one address may hold.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(slow.back()->send(i % 2 ? "GET /hello HTTP/1.1\r\nHost: 127.0.0"
                                        : "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\npart"));
  }
  std::this_thread::sleep_for(100ms);
  RawConnection prompt(port_);
  ASSERT_TRUE(prompt.send(get_hello()));
  const std::string answer = prompt.read_answer(2s);
  EXPECT_EQ(status_of(answer), 200) << answer;
  EXPECT_EQ(body_of(answer), "hello");
  // The longest-waiting slow connections were pushed out.
  bool closed = false;
  slow.front()->read_until_closed(1s, &closed);
  EXPECT_TRUE(closed);
}

// A local program that opens connections and never finishes their heads gets a few places and
// takes them from itself: the trusted client's connections, kept alive or new, are served.
TEST_F(GatedServerTest, UntrustedConnectionsNeverPushOutTrustedOnes) {
  ConnectionLimits limits;
  limits.workers = 2;
  limits.max_per_peer = 12;
  limits.max_untrusted_per_peer = 3;
  start_trusting(limits);
  const std::string trusted_hello = this->trusted_hello();
  RawConnection page(port_);
  ASSERT_TRUE(page.send(trusted_hello));
  ASSERT_EQ(status_of(page.read_answer(5s)), 200);

  // Many more unfinished heads than the address holds, the page's kept-alive connection waiting
  // among them, and a complete request without trust.
  std::vector<std::unique_ptr<RawConnection>> flood;
  for (int i = 0; i < 30; ++i) {
    flood.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(flood.back()->send(i == 29 ? get_hello() : "GET /hello HTTP/1.1\r\nHost: 127.0.0"));
  }
  ASSERT_TRUE(page.send(trusted_hello));
  const std::string again = page.read_answer(5s);
  EXPECT_EQ(status_of(again), 200) << "the kept-alive connection was not pushed out: " << again;
  RawConnection fresh(port_);
  ASSERT_TRUE(fresh.send(trusted_hello));
  EXPECT_EQ(status_of(fresh.read_answer(5s)), 200);

  // The untrusted pushed out one another: all but the newest few are closed.
  int closed_count = 0;
  for (std::size_t i = 0; i + 3 < flood.size(); ++i) {
    bool closed = false;
    flood[i]->read_until_closed(5s, &closed);
    closed_count += closed ? 1 : 0;
  }
  EXPECT_EQ(closed_count, 27);
}

// A page's new connection that has not yet sent its head is no untrusted connection among the
// others: connections that show nothing never push it out, however many come after it.
TEST_F(GatedServerTest, FloodsNeverPushOutAConnectionBeforeItsHead) {
  ConnectionLimits limits;
  limits.workers = 4;
  limits.max_per_peer = 64;
  limits.max_untrusted_per_peer = 3;
  start_trusting(limits);
  const std::string trusted_hello = this->trusted_hello();
  const std::string kinds[] = {"", "GET /hello HTTP/1.1\r\nHost: 127.0.0", get_hello()};
  // Three runs of page requests, each on a connection opened before a flood of connections
  // that send nothing, an unfinished head or a request without trust, and sent after it.
  for (int run = 0; run < 3; ++run) {
    for (int request = 0; request < 10; ++request) {
      RawConnection page(port_);
      ASSERT_TRUE(page.connected());
      std::vector<std::unique_ptr<RawConnection>> flood;
      for (int i = 0; i < 12; ++i) {
        flood.push_back(std::make_unique<RawConnection>(port_));
        ASSERT_TRUE(flood.back()->send(kinds[i % 3]));
      }
      // The gate has taken in the flood: the first connection that sent something was pushed out
      // by the later ones.
      bool closed = false;
      flood[1]->read_until_closed(10s, &closed);
      ASSERT_TRUE(closed);
      ASSERT_TRUE(page.send(trusted_hello)) << "run " << run << ", request " << request;
      const std::string answer = page.read_answer(10s);
      ASSERT_EQ(status_of(answer), 200) << "run " << run << ", request " << request << ": " << answer;
    }
  }
}

// Untrusted connections beyond their share that are all being answered take no place from a
// newcomer: the page's connection, its head still arriving, waits and is served.
TEST_F(GatedServerTest, UntrustedRequestsAtWorkTakeNoPlaceFromANewcomer) {
  ConnectionLimits limits;
  limits.workers = 4;
  limits.max_untrusted_per_peer = 1;
  std::mutex mutex;
  std::condition_variable changed;
  int at_work = 0;
  bool release = false;
  start(limits, [&](GatedServer& server) {
    server.set_trust_check([](const httplib::Request& head) { return head.get_header_value("X-Trusted") == "yes"; });
    server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex);
      ++at_work;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
      res.set_content("slow", "text/plain");
    });
  });
  const std::string slow = "GET /slow HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
  RawConnection first(port_), second(port_);
  ASSERT_TRUE(first.send(slow));
  ASSERT_TRUE(second.send(slow));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return at_work == 2; }));
  }
  const std::string head = trusted_hello();
  RawConnection page(port_);
  ASSERT_TRUE(page.send(head.substr(0, 20)));
  std::this_thread::sleep_for(100ms);  // only gives the gate the time to take it in first
  ASSERT_TRUE(page.send(head.substr(20)));
  const std::string answer = page.read_answer(10s);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  EXPECT_EQ(status_of(answer), 200) << answer;
  EXPECT_EQ(status_of(first.read_answer(10s)), 200);
}

TEST_F(GatedServerTest, DeadlinesEndUnfinishedHeadsAndBodies) {
  ConnectionLimits limits;
  limits.head_timeout = 300ms;
  limits.body_timeout = 300ms;
  start(limits);
  struct Case {
    const char* what;
    std::string sent;
    int status;
  } cases[] = {
      {"head", "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n", 408},
      {"body", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nonly a part", 408},
  };
  for (const auto& c : cases) {
    RawConnection slow(port_);
    ASSERT_TRUE(slow.send(c.sent)) << c.what;
    // The server's own limit closes the connection (the wait here only ends a test whose
    // server never does).
    bool closed = false;
    const std::string answer = slow.read_until_closed(60s, &closed);
    EXPECT_TRUE(closed) << c.what;
    EXPECT_EQ(status_of(answer), c.status) << c.what << ": " << answer;
  }
}

TEST_F(GatedServerTest, ReadsBodiesWholeAndKeepsConnectionsInStep) {
  start({});
  RawConnection c(port_);
  // A body larger than any read chunk, sent in two parts, then a pipelined second request.
  const std::string body(3u << 20, 'x');
  ASSERT_TRUE(c.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + body.substr(0, 1000)));
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(c.send(body.substr(1000) + get_hello()));
  std::string first = c.read_answer(5s);
  EXPECT_EQ(status_of(first), 200);
  EXPECT_TRUE(body_of(first) == body);  // not printed: 3 MiB
  const std::string second = c.read_answer(2s);
  EXPECT_EQ(body_of(second), "hello") << second;
  // Kept alive: the same connection takes another request later.
  ASSERT_TRUE(c.send(get_hello()));
  EXPECT_EQ(body_of(c.read_answer(2s)), "hello");

  // A body its handler left unread is never taken for the next request: the connection closes.
  RawConnection ignoring(port_);
  ASSERT_TRUE(ignoring.send("POST /ignore HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                            std::to_string(get_hello().size()) + "\r\n\r\n" + get_hello()));
  bool closed = false;
  const std::string all = ignoring.read_until_closed(3s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_NE(all.find("ignored"), std::string::npos);
  EXPECT_EQ(all.find("hello"), std::string::npos) << all;
}

TEST_F(GatedServerTest, RefusesBodiesItCannotBound) {
  start({});
  struct Case {
    const char* what;
    std::string head;
    int status;
  } cases[] = {
      {"too large", "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 9000000000\r\n\r\n", 413},
      // Refused from its head, while the body is still coming.
      {"too large for its target", "POST /echo/small HTTP/1.1\r\nHost: h\r\nContent-Length: 1001\r\n\r\n" + std::string(500, 'x'), 413},
      {"chunked", "POST /echo HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 411},
      {"malformed length", "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 12abc\r\n\r\n", 400},
      {"head too long", "GET /hello HTTP/1.1\r\nHost: h\r\n" + std::string(70000, 'a'), 431},
  };
  for (const auto& c : cases) {
    RawConnection raw(port_);
    ASSERT_TRUE(raw.send(c.head)) << c.what;
    const std::string answer = raw.read_answer(3s);
    EXPECT_EQ(status_of(answer), c.status) << c.what << ": " << answer;
  }
}

// Large bodies announce what they hold against one budget until their handler has taken them;
// the head check and the check of a body's start refuse a request before its body is read.
TEST_F(GatedServerTest, LargeBodiesShareOneBudgetAndChecksComeBeforeTheBody) {
  ConnectionLimits limits;
  limits.small_body_bytes = 1000;
  limits.large_bodies_bytes = 200'000;
  // The gate takes in a head, checks it and counts its body against the budget in one step of
  // its poll loop: once a head has been checked, the next head is taken in after that step.
  // Shared with the check, which the server may still hold after the test's end.
  struct Checked {
    std::mutex mutex;
    std::condition_variable changed;
    int keyed_heads = 0;
  };
  const auto checked = std::make_shared<Checked>();
  const auto wait_for_keyed_heads = [checked](int n) {
    std::unique_lock lock(checked->mutex);
    return checked->changed.wait_for(lock, 30s, [&] { return checked->keyed_heads >= n; });
  };
  start(limits, [checked](GatedServer& server) {
    server.set_head_check([checked](const httplib::Request& head) -> std::optional<BodyRefusal> {
      if (head.get_header_value("X-Key") != "yes") return BodyRefusal{403, "Forbidden: \"no key\""};
      {
        const std::lock_guard lock(checked->mutex);
        ++checked->keyed_heads;
      }
      checked->changed.notify_all();
      return std::nullopt;
    });
    server.set_body_start_check([](std::string_view, std::string_view start, bool) {
      if (start.starts_with("refuse")) return BodyStartVerdict{BodyStartVerdict::Kind::Refuse, {200, "refused unread"}};
      return BodyStartVerdict{};
    });
  });
  const auto post = [](std::size_t length, bool key) {
    return "POST /echo HTTP/1.1\r\nHost: h\r\n" + std::string(key ? "X-Key: yes\r\n" : "") +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  };

  // Without the key: refused at once, though the body never comes.
  RawConnection keyless(port_);
  ASSERT_TRUE(keyless.send(post(150'000, false) + "x"));
  std::string answer = keyless.read_answer(5s);
  EXPECT_EQ(status_of(answer), 403) << answer;
  EXPECT_EQ(nlohmann::json::parse(body_of(answer), nullptr, false),
            (nlohmann::json{{"ok", false}, {"error", "Forbidden: \"no key\""}}));

  // A slow large body holds its share; the next one that would go beyond the budget is refused.
  RawConnection slow(port_);
  ASSERT_TRUE(slow.send(post(150'000, true) + "x"));
  ASSERT_TRUE(wait_for_keyed_heads(1)) << "the slow body's head was never checked";
  RawConnection second(port_);
  ASSERT_TRUE(second.send(post(100'000, true)));
  answer = second.read_answer(5s);
  EXPECT_EQ(status_of(answer), 503) << answer;
  // Small bodies are never refused for it.
  RawConnection small(port_);
  ASSERT_TRUE(small.send(post(5, true) + "small"));
  EXPECT_EQ(body_of(small.read_answer(5s)), "small");
  // Once the slow body has arrived and been taken, its share is free again.
  ASSERT_TRUE(slow.send(std::string(149'999, 'y')));
  answer = slow.read_answer(10s);
  EXPECT_EQ(status_of(answer), 200);
  EXPECT_EQ(body_of(answer), "x" + std::string(149'999, 'y'));
  RawConnection third(port_);
  ASSERT_TRUE(third.send(post(100'000, true) + std::string(100'000, 'z')));
  EXPECT_EQ(body_of(third.read_answer(10s)), std::string(100'000, 'z'));

  // A body whose start is refused is answered before the rest of it is sent.
  RawConnection refused(port_);
  ASSERT_TRUE(refused.send(post(150'000, true) + "refuse" + std::string(70'000, 'r')));
  answer = refused.read_answer(5s);
  EXPECT_EQ(status_of(answer), 200) << answer;
  EXPECT_EQ(nlohmann::json::parse(body_of(answer), nullptr, false), (nlohmann::json{{"ok", false}, {"error", "refused unread"}}));
}

}  // namespace
}  // namespace folivra::shell
