#pragma once

#include <expected>
#include <memory>
#include <string>

namespace folivra::shell {

class Shell;

// The loopback HTTP bridge: serves the embedded user interface, takes commands
// (POST /ipc/<name>), streams events (GET /events) and, with --test-control, the test
// endpoints. Listens on 127.0.0.1 only.
class BridgeServer {
 public:
  static constexpr int kDefaultPort = 47815;
  static constexpr std::size_t kMaxBodyBytes = std::size_t{256} << 20;

  explicit BridgeServer(Shell& shell);
  ~BridgeServer();

  // Binds 127.0.0.1:port (0: any free port) and starts serving on its own threads.
  std::expected<int, std::string> start(int port);
  void stop();

  int port() const { return port_; }
  // The address the window loads and --serve prints.
  std::string entry_url() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace folivra::shell
