#include "shell/typing_handover.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "lib/file_io.h"

namespace folivra::shell {
namespace {

using Json = nlohmann::json;

// The ports of the last runs, newest first: this run's and a few before it.
constexpr std::size_t kKeptPorts = 4;
// A port that another program held at a start stays listed (up to this many ports in all) until
// a run can serve it: typing may wait in its origin's storage.
constexpr std::size_t kMostPorts = 8;
constexpr std::string_view kPortsFile = "served-ports.json";

std::vector<int> earlier_ports(const std::filesystem::path& file) {
  std::vector<int> ports;
  auto text = read_whole_file(file, 4096);
  if (!text) return ports;
  const Json listed = Json::parse(*text, nullptr, false);
  if (!listed.is_array()) return ports;
  for (const Json& port : listed) {
    if (port.is_number_integer() && port.get<int>() > 0 && port.get<int>() <= 65535) ports.push_back(port.get<int>());
  }
  return ports;
}

// What the page of an earlier origin runs: the typing its storage holds (under the page's key,
// see ui/src/project/drafts.ts) goes to this run's page, which alone may ask it to forget some.
std::string handover_script(const std::string& to) {
  return "(() => {\n"
         "  const to = '" + to + "'\n"
         "  const prefix = 'folivra_typing:'\n"
         "  const items = []\n"
         "  try {\n"
         "    for (let i = 0; i < localStorage.length; i++) {\n"
         "      const key = localStorage.key(i)\n"
         "      if (key && key.startsWith(prefix)) items.push([key.slice(prefix.length), localStorage.getItem(key)])\n"
         "    }\n"
         "  } catch {}\n"
         "  addEventListener('message', (e) => {\n"
         "    if (e.origin !== to || e.source !== parent || !e.data || e.data.kind !== 'folivra-typing-taken') return\n"
         "    for (const page of Array.isArray(e.data.pages) ? e.data.pages : []) {\n"
         "      try { localStorage.removeItem(prefix + page) } catch {}\n"
         "    }\n"
         "    parent.postMessage({ kind: 'folivra-typing-forgotten' }, to)\n"
         "  })\n"
         "  parent.postMessage({ kind: 'folivra-typing', items }, to)\n"
         "})()\n";
}

}  // namespace

TypingHandover::TypingHandover(const std::filesystem::path& data_dir, int port) {
  if (data_dir.empty()) return;
  const std::filesystem::path file = data_dir / kPortsFile;
  std::vector<int> earlier;
  for (const int listed : earlier_ports(file)) {
    if (listed != port && earlier.size() + 1 < kMostPorts && std::find(earlier.begin(), earlier.end(), listed) == earlier.end()) {
      earlier.push_back(listed);
    }
  }

  const std::string to = "http://127.0.0.1:" + std::to_string(port);
  const std::string script = handover_script(to);
  std::vector<int> ports{port};
  for (const int earlier_port : earlier) {
    const bool served = serve(earlier_port, to, script);
    if (!served) held_.push_back("http://127.0.0.1:" + std::to_string(earlier_port));
    if (ports.size() < kKeptPorts || !served) ports.push_back(earlier_port);
  }
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  (void)replace_file(file, sibling_with_extension(file, "tmp"), Json(ports).dump());
}

bool TypingHandover::serve(int port, const std::string& to, const std::string& script) {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  auto server = std::make_unique<httplib::Server>();
  server->set_pre_routing_handler([host](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Host") == host) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    return httplib::Server::HandlerResponse::Handled;
  });
  server->set_post_routing_handler([to](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Security-Policy", "default-src 'none'; script-src 'self'; frame-ancestors " + to);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
  });
  server->Get("/typing-handover", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><meta charset=\"utf-8\"><script src=\"/typing-handover.js\"></script>\n", "text/html");
  });
  server->Get("/typing-handover.js", [script](const httplib::Request&, httplib::Response& res) {
    res.set_content(script, "text/javascript");
  });
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // A port taken by another program (or another copy), or that one of its connections still
  // holds, is left to it.
  if (!server->bind_to_port("127.0.0.1", port)) return false;
  urls_.push_back("http://" + host + "/typing-handover");
  Listener listener{std::move(server), {}};
  listener.thread = std::thread([s = listener.server.get()] { s->listen_after_bind(); });
  // A stop that comes before the listener runs is lost, and the listener would never end: it is
  // running before anything can stop it.
  for (int i = 0; i < 5000 && !listener.server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  listeners_.push_back(std::move(listener));
  return true;
}

TypingHandover::~TypingHandover() {
  for (Listener& listener : listeners_) {
    listener.server->stop();
    if (listener.thread.joinable()) listener.thread.join();
  }
}

}  // namespace folivra::shell
