#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace folivra::shell {

// Typing that a page could not hand to the back end (it had stopped) waits in the page's own
// storage, and that storage belongs to the page's origin: 127.0.0.1 and the port of its run. A
// run on another port serves, on each port that runs before it served on and that is free now, a
// page whose only work is to pass what its origin's storage holds to this run's page (by a
// message to that origin alone) and to forget what this run's page has taken. What pages keep
// there is sealed (shell/page_storage_key.h): the hand-over page passes it as it is.
//
// An earlier port that another program holds cannot be served: its typing waits there, the
// port stays noted, and the page is told where (held()), so that a start after that program has
// gone hands the typing over.
class TypingHandover {
 public:
  // Notes `port` among the last ports runs served on (in `data_dir`), and serves the hand-over
  // page on the earlier ones that can be had; those that cannot stay noted.
  TypingHandover(const std::filesystem::path& data_dir, int port);
  ~TypingHandover();
  TypingHandover(const TypingHandover&) = delete;
  TypingHandover& operator=(const TypingHandover&) = delete;

  // The addresses of the hand-over pages, "http://127.0.0.1:<port>/typing-handover".
  const std::vector<std::string>& urls() const { return urls_; }
  // The earlier origins that another program holds, "http://127.0.0.1:<port>".
  const std::vector<std::string>& held() const { return held_; }

 private:
  struct Listener {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
  };
  // Serves the hand-over page on `port` for the page of origin `to`; false when it is held.
  bool serve(int port, const std::string& to, const std::string& script);

  std::vector<Listener> listeners_;
  std::vector<std::string> urls_;
  std::vector<std::string> held_;
};

}  // namespace folivra::shell
