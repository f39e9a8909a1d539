/*
 * Gives tests a bare TCP client on the loopback address, with helpers that pick an answer apart. A
 * test constructs it, checks connected(), sends raw bytes and then reads either whole answers one
 * by one or everything up to the close. Both ways of reading are bounded by a timeout, so a silent
 * server cannot hang a test.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

namespace folivra::shell::testing {

// A client socket that sends exactly the bytes a test gives, for requests no HTTP client
// library would make: unfinished heads, duplicate headers, bodies that stop coming.
class RawConnection {
 public:
  // A failure does not throw; it shows in connected(), which tests have to check before they send.
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
      // closed by the server into an error; otherwise SIGPIPE would end the test program.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // What arrives until the server closes the connection or `timeout` passes; `closed` says which.
  std::string read_until_closed(std::chrono::milliseconds timeout, bool* closed = nullptr) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (closed) *closed = false;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Stops before a negative number reaches poll(), which would take it as a wait without end.
      if (left.count() <= 0) return got;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return got;
      char buf[65536];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        // A reset counts as closed just like an orderly end.
        if (closed) *closed = true;
        return got;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
  }

  // One whole answer (head and Content-Length body), or what came before `timeout`.
  std::string read_answer(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto head_end = pending_.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::size_t length = 0;
        const auto at = pending_.find("Content-Length: ");
        // "Content-Length: " is 16 characters long, and stoul stops at the line's end. Without the
        // header the length stays 0, so the answer ends with its head.
        if (at != std::string::npos && at < head_end) length = std::stoul(pending_.substr(at + 16));
        if (pending_.size() >= head_end + 4 + length) {
          std::string answer = pending_.substr(0, head_end + 4 + length);
          // Bytes of a following answer stay for the next call.
          pending_.erase(0, answer.size());
          return answer;
        }
      }
      pollfd p{fd_, POLLIN, 0};
      // Waits in short slices so that the loop looks at the deadline again.
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[65536];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      pending_.append(buf, static_cast<std::size_t>(n));
    }
    return std::exchange(pending_, {});
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  // Bytes received by read_answer() but not yet returned; read_until_closed() does not look here.
  std::string pending_;
};

// The status code of an answer's first line, or 0.
inline int status_of(std::string_view answer) {
  // "HTTP/1.1 " takes 9 characters and the code 3, so "HTTP/1.1 404" with its 12 is the shortest
  // line that can be read.
  if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) return 0;
  return std::stoi(std::string(answer.substr(9, 3)));
}

inline std::string body_of(std::string_view answer) {
  const auto at = answer.find("\r\n\r\n");
  return at == std::string_view::npos ? std::string() : std::string(answer.substr(at + 4));
}

}  // namespace folivra::shell::testing
