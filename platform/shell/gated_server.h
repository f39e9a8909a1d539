#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace folivra::shell {

// How long a client may take to send a request and how many connections it may hold. The
// idle time between kept-alive requests, the write timeout and the number of requests per
// connection are the server's own settings (set_keep_alive_timeout and friends).
struct ConnectionLimits {
  // A request head must be complete this long after the connection opened, or after the
  // first byte of a kept-alive connection's next request.
  std::chrono::milliseconds head_timeout{10'000};
  // The whole body, from the end of its head: a sender slower than that is closed (408).
  std::chrono::milliseconds body_timeout{30'000};
  std::size_t max_head_bytes = std::size_t{64} << 10;
  std::size_t max_per_peer = 64;      // connections from one address, waiting or served
  std::size_t max_connections = 256;  // from all addresses; keeps file descriptors for the rest
  // With a trust check: connections from one address on which no request has passed it yet
  // (a new connection among them). They push out only one another, never a trusted one.
  std::size_t max_untrusted_per_peer = 16;
  std::size_t workers = 48;           // requests handled at once (event streams, long commands)
  // Bodies above small_body_bytes that are arriving, or waiting for their handler to take
  // them, may announce this much together; one beyond it is refused (503) so that large
  // bodies cannot fill the memory. Small bodies are never refused for it.
  std::size_t small_body_bytes = std::size_t{4} << 20;
  std::size_t large_bodies_bytes = std::size_t{512} << 20;
};

// The largest body that a request for `target` (the request line's path and query) may
// announce; a larger one is refused with 413 before any of it is read.
using BodyLimit = std::function<std::size_t(std::string_view target)>;

// Why a request body was not read: the HTTP status and the message for the answer.
struct BodyRefusal {
  int status = 400;
  std::string message;
};

// Looks at the head of a request that carries a body, before any of the body is read; a
// refusal is answered at once and the body is never read.
using HeadCheck = std::function<std::optional<BodyRefusal>(const httplib::Request& head)>;

// Whether a complete request head shows that its connection is a trusted client's; one that
// did stays trusted for the rest of its life.
using TrustCheck = std::function<bool(const httplib::Request& head)>;

// Looks at the start of a body while it arrives: the request's target, the bytes so far and
// whether they are the whole body.
struct BodyStartVerdict {
  enum class Kind { Accept, Refuse, NeedMore } kind = Kind::Accept;
  BodyRefusal refusal;  // for Refuse
};
using BodyStartCheck =
    std::function<BodyStartVerdict(std::string_view target, std::string_view body_start, bool whole)>;

// An HTTP server on which a connection takes a worker thread only once its request has fully
// arrived, head and body (a body sent with Content-Length; other requests once their head
// has). Until then, and between kept-alive requests, connections wait in one poll loop under
// a deadline, so slow or idle clients cannot hold the workers. A new connection from an
// address at its cap pushes out that address's longest-waiting one, so connections still
// sending never take the place of a complete request. With a trust check, the connections not
// yet trusted hold a small share of an address's places and push out only one another: however
// many a local program opens and leaves unfinished, the trusted client's stay. A body larger than the limit of its
// target is refused from its head, and so is one that the head check refuses. Handlers take
// the body with read_body; a refused request's unread body closes the connection.
class GatedServer : public httplib::Server {
 public:
  explicit GatedServer(ConnectionLimits limits = {}, BodyLimit body_limit = {});
  ~GatedServer() override;
  GatedServer(const GatedServer&) = delete;
  GatedServer& operator=(const GatedServer&) = delete;

  // Set before listening. The head check runs for every request with a body; the body-start
  // check for bodies above small_body_bytes, each time a few more KiB of the first MiB have
  // arrived, until it accepts or refuses (a body whose first MiB it cannot judge is read).
  void set_head_check(HeadCheck check);
  void set_body_start_check(BodyStartCheck check);
  // Without one, every connection is trusted alike.
  void set_trust_check(TrustCheck check);

  // Listens on the bound socket, as the base does, with an accept queue long enough that a
  // burst of connections is not met with dropped handshakes. Hides the base's.
  bool listen_after_bind();

  // After stop() and the end of listening: closes waiting connections, lets the workers
  // finish their requests and joins them. Also done by the destructor.
  void shut_down();

  // The body of the request handled on the calling thread, read in one buffer of
  // Content-Length bytes within the body deadline. For route handlers only. Refused: a body
  // larger than max_bytes (413), a chunked one (411), a malformed length (400), one that
  // stops coming (408).
  static std::expected<std::string, BodyRefusal> read_body(const httplib::Request& req, std::size_t max_bytes);

 private:
  // Called by the accept loop for every new connection; hands it to the gate.
  bool process_and_close_socket(socket_t sock) override;

  struct Gate;
  std::unique_ptr<Gate> gate_;
};

}  // namespace folivra::shell
