// A command request through the loopback bridge, as the page sends it: the novel's chapters
// (about 700 KB of editor HTML) in one JSON body, to a cheap command, over a kept-alive
// connection. Measures what the bridge adds to every large command: reading, checking and
// handing on the body.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "lib/dispatcher.h"
#include "novel.h"
#include "shell/bridge_server.h"
#include "shell/shell.h"

namespace {

using namespace folivra;

std::string novel_body() {
  nlohmann::json chapters = nlohmann::json::array();
  for (const auto& c : bench::novel()) chapters.push_back({{"title", c.title}, {"type", c.type}, {"content", c.content}});
  return nlohmann::json{{"chapters", chapters}}.dump();
}

void bridge_novel_request(benchmark::State& state) {
  auto loop = shell::make_queue_loop();
  shell::Shell app(shell::build_app_context(shell::AssetTable::embedded()),
                   shell::ShellOptions{shell::ShellMode::Serve, false, ""}, *loop);
  shell::BridgeServer server(app);
  const auto port = server.start(0);
  if (!port) {
    state.SkipWithError(port.error().c_str());
    return;
  }
  std::thread main([&] { loop->run(); });
  const std::string body = novel_body();
  httplib::Client client("127.0.0.1", *port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as browsers do
  const httplib::Headers headers{{"X-Folivra-Token", app.token()}};
  for (auto _ : state) {
    auto res = client.Post("/ipc/plugin%3Aapp%7Cversion", headers, body, "application/json");
    if (!res || res->status != 200) {
      state.SkipWithError("request failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  client.stop();
  server.stop();
  loop->quit();
  main.join();
}
BENCHMARK(bridge_novel_request)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
