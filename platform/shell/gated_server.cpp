#include "shell/gated_server.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace folivra::shell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = std::size_t{16} << 10;
// A request whose body and answer reach this size leaves enough freed memory behind to be
// worth handing back to the system: a moment after it ended, when the threads that ran its
// command have let go of their parts too.
constexpr std::size_t kTrimAfterBytes = std::size_t{8} << 20;
constexpr auto kTrimDelay = std::chrono::milliseconds(250);
constexpr auto kLateTrimDelay = std::chrono::seconds(2);
// A connection closed with a body still coming reads and drops it for a while, so the client
// sees the answer instead of a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = std::size_t{4} << 20;
// A body is read into a buffer that grows with what has arrived, never ahead of it by more
// than this; a client that announces a large body and sends little holds little.
constexpr std::size_t kBodyReadStep = std::size_t{1} << 20;
// The start of a large body is looked at when this much of it has arrived, then at each
// doubling, up to kBodyStartBytes.
constexpr std::size_t kBodyStartFirst = std::size_t{64} << 10;
constexpr std::size_t kBodyStartBytes = std::size_t{1} << 20;

// Milliseconds left until `deadline`, as poll wants them.
int poll_timeout(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, poll_timeout(deadline));
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

void address_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  auto* raw = reinterpret_cast<sockaddr*>(&addr);
  ip.clear();
  port = 0;
  if ((peer ? ::getpeername(fd, raw, &len) : ::getsockname(fd, raw, &len)) != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  ip = text;
}

const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

// A short answer written without waiting, for connections the gate gives up on.
void answer_and_forget(int fd, int status, std::string_view message) {
  const std::string body = nlohmann::json{{"ok", false}, {"error", message}}.dump(-1, ' ', false,
                                                                                 nlohmann::json::error_handler_t::replace);
  const std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
  [[maybe_unused]] const auto sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The Content-Length of a request: nullopt when absent, or when malformed (then `valid` is false).
std::optional<std::uint64_t> content_length(const httplib::Request& req, bool& valid) {
  valid = true;
  if (!req.has_header("Content-Length")) return std::nullopt;
  const std::string text = req.get_header_value("Content-Length");
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    valid = false;
    return std::nullopt;
  }
  return value;
}

std::string too_large_message(std::size_t max_bytes) {
  return "Payload Too Large: a request body may hold at most " +
         (max_bytes >= (std::size_t{1} << 20) ? std::to_string(max_bytes >> 20) + " MiB"
                                              : std::to_string(max_bytes) + " bytes");
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// What the gate needs to know of a complete request head to wait for its body. `plain` is
// false for a head whose body is not one plain Content-Length (chunked, a malformed or a
// repeated length): the handler's thread answers those.
struct HeadFacts {
  std::string_view target;
  std::size_t head_bytes = 0;
  std::uint64_t length = 0;
  bool plain = true;
};

HeadFacts read_head(std::string_view buffered) {
  HeadFacts facts;
  facts.head_bytes = buffered.find("\n\r\n") + 3;
  std::string_view rest = buffered.substr(0, facts.head_bytes);
  const auto next_line = [&rest] {
    const std::size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  };
  const std::string_view request_line = next_line();
  const std::size_t first = request_line.find(' ');
  if (first != std::string_view::npos) {
    const std::size_t second = request_line.find(' ', first + 1);
    facts.target = request_line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                    : second - first - 1);
  }
  int lengths = 0;
  bool valid = true;
  while (!rest.empty()) {
    const std::string_view line = next_line();
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (equals_ignoring_case(name, "Transfer-Encoding")) facts.plain = false;
    if (equals_ignoring_case(name, "Content-Length")) {
      ++lengths;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), facts.length);
      valid = valid && !value.empty() && error == std::errc() && end == value.data() + value.size();
    }
  }
  facts.plain = facts.plain && valid && lengths <= 1;
  return facts;
}

// The request line and header fields of a complete head, as the handlers would see them.
httplib::Request request_of_head(std::string_view head) {
  httplib::Request req;
  std::string_view rest = head;
  bool first = true;
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (first) {
      first = false;
      const std::size_t a = line.find(' ');
      const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
      req.method = std::string(line.substr(0, a));
      if (a != std::string_view::npos) {
        req.target = std::string(line.substr(a + 1, b == std::string_view::npos ? b : b - a - 1));
        const std::size_t q = req.target.find('?');
        req.path = httplib::detail::decode_url(req.target.substr(0, q), false);
        if (q != std::string::npos) httplib::detail::parse_query_text(req.target.substr(q + 1), req.params);
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    req.headers.emplace(std::string(line.substr(0, colon)), std::string(value));
  }
  return req;
}

// One client connection: its socket, the bytes received and not yet consumed, and where it is.
struct Connection {
  enum class Phase {
    Idle,       // kept alive, nothing of the next request yet
    Head,       // a request head is arriving
    Body,       // the head is here, its body is arriving
    Lingering,  // closing: its write side is shut, incoming bytes are dropped
  };

  int fd = -1;
  std::string peer;
  bool trusted = false;  // a request on it passed the trust check (or there is none)
  const ConnectionLimits* limits = nullptr;
  std::string in;
  std::size_t pos = 0;
  Phase phase = Phase::Head;
  Clock::time_point deadline;
  Clock::time_point since;  // began waiting; the longest-waiting is pushed out first
  std::size_t served = 0;
  std::size_t lingered = 0;
  bool read_again = false;        // read once more before it was pushed out
  bool body_pending = false;      // the current request has a body nobody read
  std::size_t request_bytes = 0;  // body and answer of the current request
  std::size_t need = 0;           // Body: the bytes of head and body, from pos
  std::size_t head_bytes = 0;     // Body: the bytes of the head, from pos
  std::string target;             // Body: the request's target, for the body-start check
  std::size_t judge_at = 0;       // Body: buffered bytes at which to look at its start again; 0: judged
  // What a large body counts against the gate's budget, from its head until the handler has
  // taken it (or the connection ends).
  std::size_t reserved = 0;
  std::atomic<std::size_t>* budget = nullptr;

  void unreserve() {
    if (reserved == 0) return;
    budget->fetch_sub(reserved);
    reserved = 0;
  }

  ~Connection() {
    if (fd >= 0) ::close(fd);
  }

  std::string_view buffered() const { return std::string_view(in).substr(pos); }
  // httplib ends a head at its first empty CRLF line; the line before it ends with '\n'.
  bool head_complete() const { return buffered().find("\n\r\n") != std::string_view::npos; }
  void compact() {
    in.erase(0, pos);
    pos = 0;
  }
  // Moves up to n buffered bytes to out.
  std::size_t take(char* out, std::size_t n) {
    const std::size_t k = std::min(n, in.size() - pos);
    std::copy_n(in.data() + pos, k, out);
    pos += k;
    return k;
  }
};

thread_local Connection* t_connection = nullptr;

// What a handler's thread reads and writes through: the connection's buffer, then the socket,
// within the connection's deadline.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(Connection& c, std::chrono::seconds write_timeout) : c_(c), write_timeout_(write_timeout) {}

  bool is_readable() const override { return c_.pos < c_.in.size() || wait_for(c_.fd, POLLIN, c_.deadline); }
  bool is_writable() const override { return wait_for(c_.fd, POLLOUT, Clock::now() + write_timeout_); }

  ssize_t read(char* ptr, std::size_t size) override {
    if (c_.pos == c_.in.size()) {
      c_.in.clear();
      c_.pos = 0;
      if (!wait_for(c_.fd, POLLIN, c_.deadline)) return -1;
      c_.in.resize(kReadChunk);
      const ssize_t n = ::recv(c_.fd, c_.in.data(), kReadChunk, MSG_DONTWAIT);
      c_.in.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      if (n <= 0) return n == 0 ? 0 : -1;
    }
    return static_cast<ssize_t>(c_.take(ptr, size));
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      if (!wait_for(c_.fd, POLLOUT, Clock::now() + write_timeout_)) return -1;
      const ssize_t n = ::send(c_.fd, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return -1;
      }
      done += static_cast<std::size_t>(n);
    }
    c_.request_bytes += size;
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(c_.fd, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(c_.fd, false, ip, port); }
  socket_t socket() const override { return c_.fd; }

 private:
  Connection& c_;
  std::chrono::seconds write_timeout_;
};

// The accept loop hands each connection straight on; the gate decides when it needs a worker.
class InlineQueue final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

}  // namespace

struct GatedServer::Gate {
  using ConnectionPtr = std::shared_ptr<Connection>;

  GatedServer& server;
  const ConnectionLimits limits;
  const BodyLimit body_limit;
  httplib::ThreadPool workers;
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

  std::mutex mutex;  // guards the fields below
  bool stopping = false;
  std::vector<std::pair<ConnectionPtr, bool>> inbox;  // (connection, new) for the poll thread
  std::map<std::string, std::size_t, std::less<>> per_peer;
  std::map<std::string, std::size_t, std::less<>> untrusted_per_peer;
  std::size_t total = 0;
  HeadCheck head_check;             // set before listening, then only read
  BodyStartCheck body_start_check;  // likewise
  TrustCheck trust_check;           // likewise
  std::atomic<std::size_t> large_reserved{0};  // announced by large bodies not yet taken
  std::optional<Clock::time_point> trim_at;
  bool trim_again = false;  // a second, later pass for what the command's threads free late

  std::vector<ConnectionPtr> waiting;  // the poll thread's own
  std::thread thread;

  Gate(GatedServer& s, ConnectionLimits l, BodyLimit b) : server(s), limits(l), body_limit(std::move(b)), workers(l.workers) {
    thread = std::thread([this] { run(); });
  }

  ~Gate() {
    stop();
    if (wake >= 0) ::close(wake);
  }

  void stop() {
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      stopping = true;
    }
    notify();
    thread.join();
    workers.shutdown();
  }

  bool is_stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }

  void notify() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake, &one, sizeof one);
  }

  // From any thread: a connection for the poll loop, new or back from a worker.
  void hand_over(ConnectionPtr c, bool fresh) {
    {
      std::lock_guard lock(mutex);
      if (!stopping) {
        inbox.emplace_back(std::move(c), fresh);
        c = nullptr;
      }
    }
    if (c) {
      if (!fresh) release(*c);
      return;
    }
    notify();
  }

  static void count_down(std::map<std::string, std::size_t, std::less<>>& counts, const std::string& peer) {
    if (auto it = counts.find(peer); it != counts.end() && --it->second == 0) counts.erase(it);
  }

  void release(Connection& c) {
    c.unreserve();
    std::lock_guard lock(mutex);
    count_down(per_peer, c.peer);
    if (!c.trusted) count_down(untrusted_per_peer, c.peer);
    --total;
  }

  void trust(Connection& c) {
    std::lock_guard lock(mutex);
    if (c.trusted) return;
    c.trusted = true;
    count_down(untrusted_per_peer, c.peer);
  }

  // Counts `length` against the budget of large bodies, unless it would go beyond it.
  bool reserve(Connection& c, std::size_t length) {
    std::size_t held = large_reserved.load();
    do {
      if (held + length > limits.large_bodies_bytes) return false;
    } while (!large_reserved.compare_exchange_weak(held, held + length));
    c.reserved = length;
    c.budget = &large_reserved;
    return true;
  }

  // Answers at once and drops the rest of the request, whose body no longer counts.
  void refuse(ConnectionPtr& c, const BodyRefusal& refusal) {
    c->unreserve();
    answer_and_forget(c->fd, refusal.status, refusal.message);
    close_lingering(std::move(c));
  }

  void close(ConnectionPtr& c) {
    release(*c);
    c = nullptr;
  }

  // Shuts the write side and drops what still comes, so the answer already written is read.
  void close_lingering(ConnectionPtr c) {
    ::shutdown(c->fd, SHUT_WR);
    c->phase = Connection::Phase::Lingering;
    c->deadline = Clock::now() + kLingerTime;
    c->in.clear();
    c->pos = 0;
    hand_over(std::move(c), false);
  }

  // ---- the poll thread ----

  void run() {
    std::vector<pollfd> fds;
    for (;;) {
      std::vector<std::pair<ConnectionPtr, bool>> arrived;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        arrived.swap(inbox);
      }
      for (auto& [c, fresh] : arrived) fresh ? admit(std::move(c)) : resume(std::move(c));
      expire();
      trim_if_due();

      fds.assign(1, pollfd{wake, POLLIN, 0});
      Clock::time_point next = Clock::now() + std::chrono::hours(1);
      for (const auto& c : waiting) {
        fds.push_back(pollfd{c->fd, POLLIN, 0});
        next = std::min(next, c->deadline);
      }
      {
        std::lock_guard lock(mutex);
        if (trim_at) next = std::min(next, *trim_at);
      }
      if (::poll(fds.data(), fds.size(), poll_timeout(next)) < 0) continue;  // interrupted: look again
      if (fds[0].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(wake, &count, sizeof count);
      }
      // Only this thread changes `waiting`, so the indices still match.
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents != 0 && waiting[i - 1]) receive(waiting[i - 1]);
      }
      std::erase(waiting, nullptr);
    }
    for (auto& c : waiting) close(c);
    waiting.clear();
    std::vector<std::pair<ConnectionPtr, bool>> left;
    {
      std::lock_guard lock(mutex);
      left.swap(inbox);
    }
    for (auto& [c, fresh] : left) {
      if (!fresh) release(*c);
    }
  }

  // A complete head: the request goes to a worker once its body is here too. A body larger
  // than its target may carry is refused now, unread.
  void head_arrived(ConnectionPtr& c) {
    const HeadFacts facts = read_head(c->buffered());
    const bool has_body = !facts.plain || facts.length > 0;
    std::optional<httplib::Request> head;
    const auto parsed = [&]() -> const httplib::Request& {
      if (!head) head = request_of_head(c->buffered().substr(0, facts.head_bytes));
      return *head;
    };
    // Trusted now, it may push out the longest-waiting trusted connection of its address.
    if (!c->trusted && trust_check(parsed())) {
      trust(*c);
      (void)make_room(c->peer, c.get());
    }
    // Who may send a body is known from the head: a refused request's body is never read.
    if (has_body && head_check) {
      if (auto refusal = head_check(parsed())) {
        refuse(c, *refusal);
        return;
      }
    }
    if (!has_body || !facts.plain) {
      dispatch(c);
      return;
    }
    const std::size_t limit = body_limit ? body_limit(facts.target) : SIZE_MAX;
    if (facts.length > limit) {
      refuse(c, {413, too_large_message(limit)});
      return;
    }
    const auto length = static_cast<std::size_t>(facts.length);
    c->judge_at = 0;
    if (length > limits.small_body_bytes) {
      if (!reserve(*c, length)) {
        refuse(c, {503, "Service Unavailable: too many large requests are arriving at once"});
        return;
      }
      if (body_start_check) c->judge_at = facts.head_bytes + kBodyStartFirst;
    }
    c->phase = Connection::Phase::Body;
    c->head_bytes = facts.head_bytes;
    c->target = std::string(facts.target);
    c->need = facts.head_bytes + length;
    c->deadline = Clock::now() + limits.body_timeout;
    body_progress(c);
  }

  // After more of a body arrived: its start judged once enough of it is here, and the request
  // handed to a worker once all of it is.
  void body_progress(ConnectionPtr& c) {
    const std::size_t have = c->buffered().size();
    const bool whole = have >= c->need;
    if (c->judge_at != 0 && (whole || have >= c->judge_at)) {
      const std::string_view start = c->buffered().substr(c->head_bytes, std::min(have, c->need) - c->head_bytes);
      const BodyStartVerdict verdict = body_start_check(c->target, start, whole);
      if (verdict.kind == BodyStartVerdict::Kind::Refuse) {
        refuse(c, verdict.refusal);
        return;
      }
      const bool more = verdict.kind == BodyStartVerdict::Kind::NeedMore && start.size() < kBodyStartBytes;
      c->judge_at = more ? c->head_bytes + std::min(start.size() * 2, kBodyStartBytes) : 0;
    }
    if (whole) dispatch(c);
  }

  void dispatch(ConnectionPtr& c) {
    workers.enqueue([this, c = std::move(c)]() mutable { serve(std::move(c)); });
  }

  // A new connection, within the caps. The longest-waiting connections make room, so a flood
  // of slow connections cannot lock out a prompt request. With a trust check, a new connection
  // is not trusted until a head on it passes: what has already arrived of it is read at once, and
  // the untrusted connections make room only among themselves (see make_room).
  void admit(ConnectionPtr c) {
    c->trusted = !trust_check;
    c->limits = &limits;
    c->phase = Connection::Phase::Head;
    c->since = Clock::now();
    c->deadline = c->since + limits.head_timeout;
    {
      std::lock_guard lock(mutex);
      ++per_peer[c->peer];
      if (!c->trusted) ++untrusted_per_peer[c->peer];
      ++total;
    }
    const std::string peer = c->peer;
    const ConnectionPtr admitted = c;  // alive here, whether it still waits or went to a worker
    waiting.push_back(std::move(c));
    if (trust_check) receive(waiting.back());
    if (!make_room(peer, admitted.get())) {
      // Nothing could make room for it: the newcomer goes, if it still waits.
      for (auto& w : waiting) {
        if (w != admitted) continue;
        answer_and_forget(w->fd, 503, "Too many connections");
        close(w);
      }
    }
    std::erase(waiting, nullptr);
  }

  static std::size_t count_of(const std::map<std::string, std::size_t, std::less<>>& counts, const std::string& peer) {
    const auto it = counts.find(peer);
    return it == counts.end() ? 0 : it->second;
  }

  // Pushes out the longest-waiting connections until the caps hold, `spared` (the connection
  // just admitted or trusted) aside: the untrusted of an address beyond their share make room
  // among themselves, the trusted of an address beyond its cap among themselves, and beyond the
  // overall cap the untrusted of any address go first. A connection that has not shown the token
  // never pushes out one that has. An untrusted one is read once more before it goes: a head that
  // has arrived meanwhile may show the token. Untrusted connections beyond their share that are
  // all at work on a request (they go once answered) take no waiting one's place. False when
  // nothing that may go is waiting.
  bool make_room(const std::string& peer, const Connection* spared) {
    for (;;) {
      std::size_t own = 0, untrusted = 0, all = 0;
      {
        std::lock_guard lock(mutex);
        own = count_of(per_peer, peer);
        untrusted = count_of(untrusted_per_peer, peer);
        all = total;
      }
      const auto oldest = [&](auto may_go) {
        ConnectionPtr* found = nullptr;
        for (auto& w : waiting) {
          if (w && w.get() != spared && may_go(*w) && (!found || w->since < (*found)->since)) found = &w;
        }
        return found;
      };
      const bool over_share = untrusted > limits.max_untrusted_per_peer;
      const bool over_peer = own - untrusted > limits.max_per_peer;
      const bool over_all = all > limits.max_connections;
      if (!over_share && !over_peer && !over_all) return true;
      ConnectionPtr* victim = nullptr;
      if (over_share) victim = oldest([&](const Connection& w) { return !w.trusted && w.peer == peer; });
      if (!victim && over_peer) victim = oldest([&](const Connection& w) { return w.trusted && w.peer == peer; });
      if (!victim && over_all) {
        victim = oldest([](const Connection& w) { return !w.trusted; });
        if (!victim && spared->trusted) victim = oldest([](const Connection& w) { return w.trusted; });
      }
      if (!victim) return !over_peer && !over_all;
      if (!(*victim)->trusted && !(*victim)->read_again && (*victim)->phase == Connection::Phase::Head) {
        // Read once more (it may trust it, answer it or find it gone), then look again.
        (*victim)->read_again = true;
        receive(*victim);
        continue;
      }
      // Left empty in `waiting` (the caller may hold a place in it); taken out by the caller.
      close(*victim);
    }
  }

  // A connection back from a worker: kept alive (perhaps with the next request already
  // here), or closing.
  void resume(ConnectionPtr c) {
    c->since = Clock::now();
    c->read_again = false;
    const bool lingering = c->phase == Connection::Phase::Lingering;
    if (!lingering) {
      c->phase = c->in.size() > c->pos ? Connection::Phase::Head : Connection::Phase::Idle;
      const std::chrono::milliseconds idle = std::chrono::seconds(server.keep_alive_timeout_sec_);
      c->deadline = c->since + (c->phase == Connection::Phase::Idle ? idle : limits.head_timeout);
    }
    waiting.push_back(std::move(c));
    if (!lingering && waiting.back()->head_complete()) {
      waiting.back()->compact();
      head_arrived(waiting.back());
      std::erase(waiting, nullptr);
    }
  }

  void trim_if_due() {
    {
      std::lock_guard lock(mutex);
      if (!trim_at || *trim_at > Clock::now()) return;
      trim_at.reset();
      // Under load a command's thread can still hold its copy when the first pass runs.
      if (trim_again) {
        trim_again = false;
        trim_at = Clock::now() + kLateTrimDelay;
      }
    }
    ::malloc_trim(0);
  }

  void trim_soon() {
    {
      std::lock_guard lock(mutex);
      trim_at = Clock::now() + kTrimDelay;
      trim_again = true;
    }
    notify();
  }

  void expire() {
    const auto now = Clock::now();
    for (auto& c : waiting) {
      if (c->deadline > now) continue;
      if (c->phase == Connection::Phase::Head) {
        answer_and_forget(c->fd, 408, "Request Timeout: the request did not arrive in time");
      } else if (c->phase == Connection::Phase::Body) {
        answer_and_forget(c->fd, 408, "Request Timeout: the request body did not arrive in time");
      }
      close(c);
    }
    std::erase(waiting, nullptr);
  }

  void receive(ConnectionPtr& c) {
    if (c->phase == Connection::Phase::Lingering) {
      char scratch[4096];
      const ssize_t n = ::recv(c->fd, scratch, sizeof scratch, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      c->lingered += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
      if (n <= 0 || c->lingered > kLingerBytes) close(c);
      return;
    }
    if (c->phase == Connection::Phase::Body) {
      receive_body(c);
      return;
    }
    if (c->phase == Connection::Phase::Idle) {
      c->phase = Connection::Phase::Head;
      c->deadline = Clock::now() + limits.head_timeout;
    }
    c->compact();
    const std::size_t old = c->in.size();
    const std::size_t room = limits.max_head_bytes - std::min(old, limits.max_head_bytes);
    c->in.resize(old + room);
    const ssize_t n = room == 0 ? 0 : ::recv(c->fd, c->in.data() + old, room, MSG_DONTWAIT);
    c->in.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (c->head_complete()) {
      head_arrived(c);
    } else if (n <= 0 && room > 0) {
      close(c);  // the client went away
    } else if (c->in.size() >= limits.max_head_bytes) {
      refuse(c, {431, "Request Header Fields Too Large: the request head is too long"});
    }
  }

  // The head stays in the buffer for the worker to parse; the body is read in behind it, the
  // buffer growing with what arrives (at most doubling, never beyond the whole request).
  void receive_body(ConnectionPtr& c) {
    c->compact();
    const std::size_t have = c->in.size();
    const std::size_t want = std::min(c->need - std::min(have, c->need), kBodyReadStep);
    if (want > 0) {
      if (c->in.capacity() < have + want) c->in.reserve(std::min(c->need, std::max(have + want, have * 2)));
      ssize_t n = 0;
      c->in.resize_and_overwrite(have + want, [&](char* data, std::size_t) {
        n = ::recv(c->fd, data + have, want, MSG_DONTWAIT);
        return have + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
      });
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      if (n <= 0) {
        close(c);  // the client went away
        return;
      }
    }
    body_progress(c);
  }

  // ---- a worker: the requests that have arrived ----

  void serve(ConnectionPtr c) {
    t_connection = c.get();
    ConnectionStream stream(*c, std::chrono::seconds(std::max<time_t>(server.write_timeout_sec_, 1)));
    c->body_pending = false;
    c->request_bytes = 0;
    const bool last = ++c->served >= server.keep_alive_max_count_;
    bool closed = false;
    const bool ok = server.process_request(stream, last, closed, [&c](httplib::Request& req) {
      bool valid = true;
      const auto length = content_length(req, valid);
      c->body_pending = !valid || req.has_header("Transfer-Encoding") || length.value_or(0) > 0;
    });
    t_connection = nullptr;
    c->unreserve();
    if (c->request_bytes >= kTrimAfterBytes) trim_soon();
    if (!ok || closed || last || c->body_pending || is_stopping()) {
      if (c->body_pending && ok) {
        close_lingering(std::move(c));
      } else {
        close(c);
      }
      return;
    }
    // The next request, pipelined or still to come, waits for its body in the poll loop.
    hand_over(std::move(c), false);
  }
};

GatedServer::GatedServer(ConnectionLimits limits, BodyLimit body_limit)
    : gate_(std::make_unique<Gate>(*this, limits, std::move(body_limit))) {
  new_task_queue = [] { return new InlineQueue; };  // owned and deleted by the accept loop
}

GatedServer::~GatedServer() { shut_down(); }

void GatedServer::set_head_check(HeadCheck check) { gate_->head_check = std::move(check); }

void GatedServer::set_body_start_check(BodyStartCheck check) { gate_->body_start_check = std::move(check); }

void GatedServer::set_trust_check(TrustCheck check) { gate_->trust_check = std::move(check); }

bool GatedServer::listen_after_bind() {
  if (const socket_t sock = svr_sock_; sock != INVALID_SOCKET) {
    // A connection is taken from the system once its first bytes are here, not at its
    // handshake: a client that sends its request head at once (the page does) is judged by
    // that head as the gate admits it, so it never waits among the untrusted, where
    // connections that show nothing could push it out. Those that send nothing wait in the
    // system, costing the gate no place, until they send or their time is up.
    const int seconds = static_cast<int>(std::chrono::ceil<std::chrono::seconds>(gate_->limits.head_timeout).count());
    ::setsockopt(sock, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
    // Listening again on a listening socket only changes the length of its queue.
    ::listen(sock, SOMAXCONN);
  }
  return httplib::Server::listen_after_bind();
}

void GatedServer::shut_down() {
  if (gate_) gate_->stop();
}

bool GatedServer::process_and_close_socket(socket_t sock) {
  // An answer goes out in several writes (head, then body); waiting for the client's delayed
  // acknowledgement of the first would stall the rest for tens of milliseconds.
  const int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  auto c = std::make_shared<Connection>();
  c->fd = sock;
  int port = 0;
  address_of(sock, true, c->peer, port);
  gate_->hand_over(std::move(c), true);
  return true;
}

std::expected<std::string, BodyRefusal> GatedServer::read_body(const httplib::Request& req, std::size_t max_bytes) {
  Connection* c = t_connection;
  if (c == nullptr) return std::unexpected(BodyRefusal{500, "Internal error: no request being read"});
  if (req.has_header("Transfer-Encoding")) {
    return std::unexpected(BodyRefusal{411, "Length Required: send the body with a Content-Length"});
  }
  bool valid = true;
  const auto length = content_length(req, valid);
  if (!valid) return std::unexpected(BodyRefusal{400, "Bad Request: malformed Content-Length"});
  if (!length || *length == 0) return std::string();
  if (*length > max_bytes) return std::unexpected(BodyRefusal{413, too_large_message(max_bytes)});
  const auto n = static_cast<std::size_t>(*length);
  // The gate read the whole body behind the head: it becomes the body without a copy.
  if (c->pos + n == c->in.size()) {
    c->in.erase(0, c->pos);
    c->pos = 0;
    std::string body = std::exchange(c->in, std::string());
    c->unreserve();
    c->body_pending = false;
    c->request_bytes += body.size();
    return body;
  }
  // One buffer of the announced size: the buffered start, then straight from the socket.
  const auto deadline = Clock::now() + c->limits->body_timeout;
  bool timed_out = false;
  std::string body;
  // The size given to the callback may be the grown capacity, not n.
  body.resize_and_overwrite(n, [&](char* out, std::size_t) {
    std::size_t got = c->take(out, n);
    while (got < n) {
      if (!wait_for(c->fd, POLLIN, deadline)) {
        timed_out = true;
        break;
      }
      const ssize_t r = ::recv(c->fd, out + got, n - got, MSG_DONTWAIT);
      if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got;
  });
  if (body.size() < n) {
    if (timed_out) return std::unexpected(BodyRefusal{408, "Request Timeout: the request body did not arrive in time"});
    return std::unexpected(BodyRefusal{400, "Bad Request: the request body ended early"});
  }
  c->unreserve();
  c->body_pending = false;
  c->request_bytes += body.size();
  return body;
}

}  // namespace folivra::shell
