#include "shell/bridge_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <array>
#include <future>
#include <mutex>
#include <thread>

#include "lib/base64.h"
#include "lib/path_scope.h"
#include "shell/page_dialogs.h"
#include "shell/shell.h"
#include "shell_data.h"
// The connection layer and the argument check of the bridge.
#include "shell/gated_server.h"
#include "shell/json_arguments.h"

namespace folivra::shell {

using nlohmann::json;

namespace {

constexpr std::string_view kTokenHeader = "X-Folivra-Token";
// Browsers send a 127.0.0.1 cookie to every port of that host, so whatever listens on another
// port (a program that took an earlier run's port, say) reads it: the cookie holds a key of its
// own, never the token, and lets the page's scripts, styles, fonts and pictures load, nothing
// else. Its name carries the port, so that runs on other ports keep their own.
constexpr std::string_view kAssetCookie = "folivra_assets_";
constexpr auto kKeepAliveInterval = std::chrono::seconds(15);

// One line; the page has no inline scripts and talks only to its own origin.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; media-src 'self' data: blob:; worker-src 'self' blob:; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Every answer goes out as the bytes it is: the HTTP library would otherwise compress large
// bodies again on every request, which over the loopback connection costs far more than the
// bytes it saves. (The library compresses only bodies set as content, not those that a
// provider of known length writes.)
void send_body(httplib::Response& res, std::string body, const char* content_type) {
  auto kept = std::make_shared<const std::string>(std::move(body));
  res.set_content_provider(kept->size(), content_type,
                           [kept](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(kept->data() + offset, length);
                           });
}

// A command's success value wrapped as {"ok":true,"value":…}, written in its three parts
// rather than copied into one more string (an answer may hold a whole book); the answer, and
// what it keeps alive, lives until the body is sent.
void send_value(httplib::Response& res, CommandAnswer answer) {
  static constexpr std::string_view kHead = "{\"ok\":true,\"value\":";
  static constexpr std::string_view kTail = "}";
  if (answer.body.empty()) answer.body = "null";
  auto kept = std::make_shared<const CommandAnswer>(std::move(answer));
  const std::size_t size = kHead.size() + kept->body.size() + kTail.size();
  res.set_content_provider(size, "application/json", [kept](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    const std::string_view parts[] = {kHead, kept->body, kTail};
    for (const std::string_view part : parts) {
      if (length == 0) break;
      if (offset >= part.size()) {
        offset -= part.size();
        continue;
      }
      const std::size_t n = std::min(length, part.size() - offset);
      if (!sink.write(part.data() + offset, n)) return false;
      length -= n;
      offset = 0;
    }
    return true;
  });
}

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  send_body(res, dump(body), "application/json");
}

// Answers that the HTTP library makes itself (a malformed request, an unknown route) get the
// bridge's error body too, so the page always reads {"ok":false,"error":…}.
httplib::Server::HandlerResponse fill_error_body(const httplib::Request&, httplib::Response& res) {
  if (!res.body.empty() || res.content_provider_) return httplib::Server::HandlerResponse::Unhandled;
  std::string reason;
  switch (res.status) {
    case 400: reason = "Bad Request"; break;
    case 404: reason = "Not Found"; break;
    case 413: reason = "Payload Too Large"; break;
    case 414: reason = "URI Too Long"; break;
    case 416: reason = "Range Not Satisfiable"; break;
    default: reason = "Request failed with status " + std::to_string(res.status);
  }
  send_json(res, res.status, {{"ok", false}, {"error", reason}});
  return httplib::Server::HandlerResponse::Handled;
}

std::string cookie_value(const httplib::Request& req, std::string_view name) {
  const std::string header = req.get_header_value("Cookie");
  std::string_view rest = header;
  while (!rest.empty()) {
    const auto semi = rest.find(';');
    std::string_view part = rest.substr(0, semi);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > name.size() && part.starts_with(name) && part[name.size()] == '=') {
      return std::string(part.substr(name.size() + 1));
    }
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return {};
}

// Adds the token for the page's scripts and the shell's link handler to the served page, and what
// the page needs of its storage (`storage`: meta tags, see BridgeServer::set_page_storage).
std::string prepare_page(std::string html, const std::string& token, const std::string& storage) {
  std::string inject = "<meta name=\"folivra-token\" content=\"" + token +
                       "\">\n<script src=\"/__folivra/links.js\"></script>\n" + storage;
  std::size_t at = std::string::npos;
  for (std::size_t i = 0; i + 7 <= html.size(); ++i) {
    if (strncasecmp(html.c_str() + i, "</head>", 7) == 0) {
      at = i;
      break;
    }
  }
  html.insert(at == std::string::npos ? 0 : at, inject);
  return html;
}

// The command a request names, "" for any other route.
std::string command_of(std::string_view target) {
  constexpr std::string_view kPrefix = "/ipc/";
  if (!target.starts_with(kPrefix)) return {};
  target.remove_prefix(kPrefix.size());
  return httplib::detail::decode_url(std::string(target.substr(0, target.find('?'))), false);
}

// Each command's body may be as large as what it carries; the shell's own commands, the
// dialog routes and the test endpoints take a few small values.
std::size_t body_limit_of(std::string_view target) { return command_body_limit(command_of(target)); }

}  // namespace

struct BridgeServer::Impl {
  Shell& shell;
  GatedServer server;
  // The value of the asset cookie (see kAssetCookie), made with each run as the token is.
  std::string asset_key;
  std::thread thread;
  int port = 0;
  std::atomic<bool> stopping{false};
  // The meta tags that tell the page of its storage, and the policy that lets it frame the
  // hand-over pages.
  mutable std::mutex handover_mutex;
  std::string storage_meta;
  std::string policy{kContentSecurityPolicy};

  std::string page_storage_meta() const {
    const std::lock_guard lock(handover_mutex);
    return storage_meta;
  }
  std::string content_security_policy() const {
    const std::lock_guard lock(handover_mutex);
    return policy;
  }

  explicit Impl(Shell& s) : shell(s), server(ConnectionLimits{}, body_limit_of), asset_key(make_token()) {}

  // What the asset cookie lets load: an asset of the interface other than the page (which holds
  // the token); never the events, the commands or the test routes.
  bool serves_a_bare_asset(const std::string& path) const {
    if (path == "/__folivra/links.js") return true;
    for (std::string_view route : {"/ipc", "/events", "/test/", "/__folivra/dialog"})
      if (path.starts_with(route)) return false;
    const auto asset = shell.context().assets.resolve(path);
    return asset && asset->key != "/index.html";
  }
  std::string asset_cookie_name() const { return std::string(kAssetCookie) + std::to_string(port); }

  // Host, Origin and fetch-site checks, then the token: why the request is refused, if it is.
  // Runs before every route, and on the head of a request with a body before any of it is read.
  std::optional<BodyRefusal> refusal_of(const httplib::Request& req) const {
    const auto forbidden = [](std::string why) { return BodyRefusal{403, "Forbidden: " + why}; };
    // A second copy of these could say something else to whatever reads the first.
    for (const char* name : {"Host", "Origin"}) {
      if (req.get_header_value_count(name) > 1) return forbidden("duplicate " + std::string(name) + " header");
    }
    if (req.get_header_value_count("Content-Length") > 1) {
      return BodyRefusal{400, "Bad Request: duplicate Content-Length header"};
    }
    const std::string p = std::to_string(port);
    const std::string host = req.get_header_value("Host");
    if (host != "127.0.0.1:" + p && host != "localhost:" + p) return forbidden("unexpected Host");
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (origin != "http://127.0.0.1:" + p && origin != "http://localhost:" + p) return forbidden("foreign Origin");
    }
    if (req.has_header("Sec-Fetch-Site")) {
      const std::string site = req.get_header_value("Sec-Fetch-Site");
      if (site == "cross-site" || site == "same-site") return forbidden("cross-site request");
    }
    const std::string& token = shell.token();
    bool authorised = token_matches(req.get_header_value(std::string(kTokenHeader).c_str()), token);
    // Only the header counts for requests that change something: a page elsewhere cannot set it.
    if (!authorised && req.method == "GET") {
      authorised = token_matches(req.get_param_value("token"), token) ||
                   (token_matches(cookie_value(req, asset_cookie_name()), asset_key) && serves_a_bare_asset(req.path));
    }
    if (!authorised) return forbidden("missing or wrong token");
    return std::nullopt;
  }

  httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res) const {
    const auto refusal = refusal_of(req);
    if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
    send_json(res, refusal->status, {{"ok", false}, {"error", refusal->message}});
    return httplib::Server::HandlerResponse::Handled;
  }

  // A large body that names a file the page was not given is answered as the command would
  // answer it, from its first KiB: nothing of the rest is read.
  static BodyStartVerdict judge_body_start(std::string_view target, std::string_view start, bool whole) {
    const std::string_view key = command_scoped_path_key(command_of(target));
    if (key.empty()) return {};
    const LeadingMember path = leading_string_member(start, key, whole);
    if (path.kind == LeadingMember::Kind::Unknown) return {BodyStartVerdict::Kind::NeedMore, {}};
    if (path.kind == LeadingMember::Kind::Found && !path_in_scope(path.value)) {
      return {BodyStartVerdict::Kind::Refuse, {200, std::string(kPathNotChosen)}};
    }
    return {};
  }

  // Waits for the command's one answer. The responder may be called from any thread.
  void handle_ipc(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    auto received = GatedServer::read_body(req, command_body_limit(name));
    if (!received) {
      send_json(res, received.error().status, {{"ok", false}, {"error", received.error().message}});
      return;
    }
    auto body = accept_json_arguments(std::move(*received));
    if (!body) {
      send_json(res, 400, {{"ok", false}, {"error", "Invalid JSON arguments: " + body.error()}});
      return;
    }
    auto answer = std::make_shared<std::promise<CommandAnswer>>();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::future<CommandAnswer> result = answer->get_future();
    Responder respond = [answer, answered](CommandAnswer a) {
      if (!answered->exchange(true)) answer->set_value(std::move(a));
    };
    // The bearer of the run's token is the page in the main window, showing local content.
    shell.invoke(name, std::move(*body), Caller{shell.context().config.window.label, true}, std::move(respond));
    // A command still running when the application ends gets no answer from it.
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (stopping) {
        send_json(res, 503, {{"ok", false}, {"error", "Folivra is closing"}});
        return;
      }
    }
    CommandAnswer a = result.get();
    res.status = 200;
    if (a.ok) {
      send_value(res, std::move(a));
    } else {
      send_body(res, dump({{"ok", false}, {"error", a.body}}), "application/json");
    }
  }

  void handle_events(const httplib::Request&, httplib::Response& res) {
    auto stream = shell.events().subscribe();
    if (!stream) {
      send_json(res, 503, {{"ok", false}, {"error", "too many event streams"}});
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Accel-Buffering", "no");
    auto first = std::make_shared<bool>(true);
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream, first](std::size_t, httplib::DataSink& sink) {
          std::optional<std::string> chunk;
          if (*first) {
            *first = false;
            chunk = ": connected\nretry: 1000\n\n";
          } else {
            chunk = stream->next(kKeepAliveInterval);
          }
          if (!chunk) {
            sink.done();
            return true;
          }
          return sink.write(chunk->data(), chunk->size());
        },
        [stream](bool) {});
  }

  void handle_asset(const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/__folivra/links.js") {
      res.set_header("Cache-Control", "no-store");
      send_body(res, std::string(shell_data("links.js")), "text/javascript; charset=utf-8");
      return;
    }
    auto asset = shell.context().assets.resolve(req.path);
    if (!asset) {
      send_json(res, 404, {{"ok", false}, {"error", asset.error()}});
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_header("Vary", "Accept-Encoding");
    const bool page = asset->key == "/index.html";
    // The stored Brotli stream goes out unchanged when the client takes it; the page itself is
    // decompressed to carry the run's token.
    if (!page && accepts_brotli(req.get_header_value("Accept-Encoding"))) {
      res.set_header("Content-Encoding", "br");
      send_body(res, std::string(asset->stored), asset->content_type.c_str());
      return;
    }
    auto bytes = asset->decoded();
    if (!bytes) {
      send_json(res, 500, {{"ok", false}, {"error", bytes.error()}});
      return;
    }
    if (page) {
      *bytes = prepare_page(std::move(*bytes), shell.token(), page_storage_meta());
      res.set_header("Set-Cookie", asset_cookie_name() + "=" + asset_key + "; Path=/; HttpOnly; SameSite=Strict");
    }
    send_body(res, std::move(*bytes), asset->content_type.c_str());
  }

  void add_test_control() {
    server.Get("/test/state", [this](const httplib::Request&, httplib::Response& res) {
      std::promise<json> state;
      auto got = state.get_future();
      shell.loop().post([&] { state.set_value(shell.test_state()); });
      send_json(res, 200, got.get());
    });
    server.Post("/test/close-request", [this](const httplib::Request&, httplib::Response& res) {
      std::promise<bool> closed;
      auto got = closed.get_future();
      shell.loop().post([&] { closed.set_value(shell.author_close_request()); });
      send_json(res, 200, {{"closed", got.get()}});
    });
    server.Get("/test/screenshot", [this](const httplib::Request&, httplib::Response& res) {
      auto png = std::make_shared<std::promise<std::expected<std::string, std::string>>>();
      auto got = png->get_future();
      shell.loop().post([this, png] { shell.screenshot([png](auto result) { png->set_value(std::move(result)); }); });
      auto result = got.get();
      if (!result) {
        send_json(res, 404, {{"ok", false}, {"error", result.error()}});
        return;
      }
      send_body(res, std::move(*result), "image/png");
    });
    server.Get("/test/dialogs", [this](const httplib::Request&, httplib::Response& res) {
      json list = json::array();
      for (const auto& r : shell.scripted_dialogs()->records()) {
        list.push_back({{"id", r.id}, {"command", r.command}, {"args", json::parse(r.args_json, nullptr, false)},
                        {"answered", r.answered}});
      }
      send_json(res, 200, list);
    });
    server.Post("/test/dialog-answer", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body, nullptr, false);
      if (body.is_discarded() || !body.is_object() || !body.contains("value")) {
        send_json(res, 400, {{"ok", false}, {"error", "expected {\"value\": …}"}});
        return;
      }
      send_json(res, 200, {{"id", shell.scripted_dialogs()->answer(dump(body.at("value")))}});
    });
    server.Get("/test/opened", [this](const httplib::Request&, httplib::Response& res) {
      send_json(res, 200, shell.opened_log());
    });
  }
};

BridgeServer::BridgeServer(Shell& shell) : impl_(std::make_unique<Impl>(shell)) {}

BridgeServer::~BridgeServer() { stop(); }

std::expected<int, std::string> BridgeServer::start(int port, PortChoice choice) {
  Impl& s = *impl_;
  s.server.set_payload_max_length(kMaxBodyBytes);
  s.server.set_keep_alive_max_count(1000);
  s.server.set_read_timeout(30, 0);
  s.server.set_write_timeout(30, 0);
  s.server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) { return s.guard(req, res); });
  s.server.set_head_check([&s](const httplib::Request& head) { return s.refusal_of(head); });
  // A connection that carried the run's token is the page's: connections of other local
  // programs, which cannot know the token, never push it out.
  s.server.set_trust_check([&s](const httplib::Request& head) { return !s.refusal_of(head); });
  s.server.set_body_start_check(Impl::judge_body_start);
  s.server.set_post_routing_handler([&s](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Security-Policy", s.content_security_policy());
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cross-Origin-Resource-Policy", "same-origin");
  });
  s.server.set_error_handler(httplib::Server::HandlerWithResponse(fill_error_body));
  // The handler reads the body itself, whatever its content type says.
  s.server.Post(R"(/ipc/(.+))", [&s](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader&) {
    s.handle_ipc(req, res);
  });
  s.server.Get("/events", [&s](const httplib::Request& req, httplib::Response& res) { s.handle_events(req, res); });
  if (s.shell.options().test_control) s.add_test_control();
  if (PageDialogs* dialogs = s.shell.page_dialogs()) add_page_dialog_routes(s.server, *dialogs);
  s.server.Get(R"(/.*)", [&s](const httplib::Request& req, httplib::Response& res) { s.handle_asset(req, res); });

  // The port is ours alone: SO_REUSEADDR lets a new run bind while connections of the last one
  // linger, but no SO_REUSEPORT, with which a second copy would listen on the same port and
  // take part of the requests.
  s.server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Loopback only: the bridge must not be reachable from the network.
  if (port != 0 && !s.server.bind_to_port("127.0.0.1", port)) {
    if (choice == PortChoice::Exact) return std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(port));
    fell_back_ = true;
    port = 0;
  }
  if (port == 0) {
    port = s.server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return std::unexpected("cannot listen on 127.0.0.1");
  }
  s.port = port;
  port_ = port;
  s.thread = std::thread([&s] { s.server.listen_after_bind(); });
  return port;
}

void BridgeServer::stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->stopping = true;
  impl_->shell.events().close();
  impl_->server.stop();
  impl_->thread.join();
  impl_->server.shut_down();
}

void BridgeServer::set_page_storage(const PageStorage& storage) {
  Impl& s = *impl_;
  const auto meta = [](std::string_view name, const std::string& content) {
    return "<meta name=\"" + std::string(name) + "\" content=\"" + content + "\">\n";
  };
  const auto joined = [](const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& item : list) text += (text.empty() ? "" : " ") + item;
    return text;
  };
  const std::lock_guard lock(s.handover_mutex);
  s.storage_meta.clear();
  s.policy = std::string(kContentSecurityPolicy);
  if (!storage.key.empty()) s.storage_meta += meta("folivra-page-key", base64_encode(storage.key));
  if (!storage.held.empty()) s.storage_meta += meta("folivra-typing-held", joined(storage.held));
  if (storage.handover.empty()) return;
  s.storage_meta += meta("folivra-typing-handover", joined(storage.handover));
  std::string origins;
  for (const std::string& url : storage.handover) {
    origins += " " + url.substr(0, url.find('/', std::string_view("http://").size()));
  }
  s.policy += "; frame-src" + origins;
}

std::string BridgeServer::entry_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + impl_->shell.token();
}

}  // namespace folivra::shell
