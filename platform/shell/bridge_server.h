#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "lib/dispatcher.h"

namespace folivra::shell {

class Shell;

// The loopback HTTP bridge: serves the embedded user interface, takes commands
// (POST /ipc/<name>), streams events (GET /events) and, with --test-control, the test
// endpoints. Listens on 127.0.0.1 only.
class BridgeServer {
 public:
  static constexpr int kDefaultPort = 47815;
  // The largest body any route reads: a project save's. Each command has its own limit
  // (command_body_limit), checked from the request head.
  static constexpr std::size_t kMaxBodyBytes = kProjectBodyBytes;

  explicit BridgeServer(Shell& shell);
  ~BridgeServer();

  enum class PortChoice { Exact, AnyIfTaken };

  // Binds 127.0.0.1:port (0: any free port), the port for this server alone, and starts
  // serving on its own threads. With AnyIfTaken a port that cannot be had gives a free one.
  std::expected<int, std::string> start(int port, PortChoice choice = PortChoice::Exact);
  void stop();

  // Whether start() had to take another port than the one asked for.
  bool fell_back() const { return fell_back_; }

  int port() const { return port_; }
  // What the served page is told of its own storage.
  struct PageStorage {
    // The 32 bytes that seal what the page keeps (shell/page_storage_key.h); none: it keeps nothing.
    std::string key;
    // The pages of earlier runs' origins that hand their typing over (shell/typing_handover.h),
    // which the page may frame, and the earlier origins that another program holds.
    std::vector<std::string> handover;
    std::vector<std::string> held;
  };
  void set_page_storage(const PageStorage& storage);
  // The address the window loads and --serve prints.
  std::string entry_url() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  bool fell_back_ = false;
};

}  // namespace folivra::shell
