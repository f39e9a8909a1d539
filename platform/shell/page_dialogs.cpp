/*
 * Keeps dialog requests waiting while the page draws them, and passes each answer back to the
 * request's responder. show() queues a request under a new id and emits it as an event; the page
 * browses through list() and replies through answer(), which checks the value, removes the entry
 * and responds. mutex_ guards the queue and the id counter, and is released before responders run
 * or events go out.
 */
#include "shell/page_dialogs.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "shell/event_hub.h"
#include "shell/gated_server.h"
#include "shell/json_arguments.h"

namespace folivra::shell {

using nlohmann::json;

namespace {

// A dialog's request carries a path or two; anything near this size is no dialog's.
constexpr std::size_t kMaxDialogBodyBytes = std::size_t{1} << 20;

// Invalid UTF-8, which a file name may hold, becomes U+FFFD; the default handler would throw.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

json ok(json value) { return {{"ok", true}, {"value", std::move(value)}}; }
json failed(std::string message) { return {{"ok", false}, {"error", std::move(message)}}; }

// The answer a dialog gives when it goes away unanswered: cancelled, or No.
std::string cancelled(DialogKind kind) { return kind == DialogKind::Message ? "false" : "null"; }

// A missing key or a value that is no boolean counts as false instead of raising an error.
bool flag(const json& args, const char* key) {
  const auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

PageDialogs::PageDialogs(EventHub& events, ChooserFolders folders)
    : events_(events), folders_(std::move(folders)) {}

void PageDialogs::show(DialogKind kind, const json& args, Responder respond) {
  // Without an open event stream nothing could draw the dialog, so the request fails at once
  // instead of waiting.
  if (events_.stream_count() == 0) {
    respond({false, "No page is open to show the dialog"});
    return;
  }
  Waiting w;
  w.kind = kind;
  // These fields come from the request and stay with the entry, so the answer is later judged by
  // what was asked for.
  w.multiple = kind == DialogKind::Open && flag(args, "multiple");
  w.folder = kind == DialogKind::Open && flag(args, "directory");
  if (kind == DialogKind::Save) w.kinds = save_kinds_asked(args);
  w.respond = std::move(respond);
  std::optional<Waiting> withdrawn;
  int id = 0;
  {
    // The entry is queued before its event goes out, so even a very quick answer finds the id.
    std::lock_guard lock(mutex_);
    id = w.id = next_id_++;
    // With eight waiting, a ninth pushes out the front entry, the oldest because entries are
    // appended in order. Its responder is called after this block, so that outside code does not
    // run under the lock.
    if (waiting_.size() == kMaxWaiting) {
      withdrawn = std::move(waiting_.front());
      waiting_.erase(waiting_.begin());
    }
    waiting_.push_back(std::move(w));
  }
  if (withdrawn) {
    withdrawn->respond({true, cancelled(withdrawn->kind)});
    closed(withdrawn->id);
  }
  const json payload = {{"id", id}, {"command", std::string(dialog_command_name(kind))}, {"args", args}};
  if (auto sent = events_.emit("folivra:dialog", dump(payload)); !sent) {
    std::optional<Waiting> unsent;
    {
      std::lock_guard lock(mutex_);
      // The entry may be gone by now, answered or withdrawn through another call. Whoever removes
      // it calls the responder, so it is called once.
      const auto it = std::ranges::find(waiting_, id, &Waiting::id);
      if (it != waiting_.end()) {
        unsent = std::move(*it);
        waiting_.erase(it);
      }
    }
    if (unsent) unsent->respond({false, "The dialog could not be shown: " + sent.error()});
  }
}

void PageDialogs::closed(int id) { (void)events_.emit("folivra:dialog-closed", dump({{"id", id}})); }

json PageDialogs::list(const json& request) const {
  const ChooserFolders& folders = folders_;
  if (folders.roots().empty()) return failed("There is no home folder to choose from");
  // A missing or null path starts the listing at the first root. folders_ is const, so no lock is
  // needed here.
  std::string path = folders.roots().front().path.string();
  if (request.contains("path") && !request.at("path").is_null()) {
    if (!request.at("path").is_string()) return failed("`path` must be a string");
    path = request.at("path").get<std::string>();
  }
  auto listing = folders.list(path);
  if (!listing) return failed(listing.error());
  json entries = json::array();
  for (const auto& e : listing->entries) entries.push_back({{"name", e.name}, {"folder", e.folder}});
  json roots = json::array();
  for (const auto& r : folders.roots()) roots.push_back({{"name", r.name}, {"path", r.path.string()}});
  return ok({{"path", listing->path.string()},
             {"parent", listing->parent ? json(listing->parent->string()) : json(nullptr)},
             {"entries", std::move(entries)},
             {"truncated", listing->truncated},
             {"roots", std::move(roots)}});
}

// Copies what the entry asks for under the lock, checks the value without it, then looks the entry
// up again to remove it. A refused value leaves the entry waiting, so the page can send another
// answer.
json PageDialogs::answer(const json& request) {
  if (!request.contains("id") || !request.at("id").is_number_integer()) return failed("`id` must be a dialog's number");
  if (!request.contains("value")) return failed("`value` is missing");
  const int id = request.at("id").get<int>();
  const json& value = request.at("value");

  Waiting w;
  {
    std::lock_guard lock(mutex_);
    const auto it = std::ranges::find(waiting_, id, &Waiting::id);
    if (it == waiting_.end()) return failed("This dialog is no longer waiting for an answer");
    w.kind = it->kind;
    w.multiple = it->multiple;
    w.folder = it->folder;
    w.kinds = it->kinds;
  }

  // The answer that the request receives: checked paths, resolved.
  json result = nullptr;
  if (w.kind == DialogKind::Message) {
    if (!value.is_boolean()) return failed("A message box answers true or false");
    result = value;
  } else if (!value.is_null()) {
    // A null value does not get here: result stays null, which tells the request that the dialog
    // was cancelled.
    const ChooserFolders& folders = folders_;
    const auto check = [&](const json& path) -> std::expected<std::string, std::string> {
      if (!path.is_string()) return std::unexpected("A path must be a string");
      const std::string p = path.get<std::string>();
      if (w.kind != DialogKind::Save) return folders.openable(p, w.folder);
      // Judged by the file that is written: a link is taken where it leads.
      auto target = folders.savable(p);
      if (!target) return target;
      if (auto why = save_kind_refusal(*target, w.kinds)) return std::unexpected(std::move(*why));
      return target;
    };
    if (w.multiple) {
      // A lone path counts as a list of one, "/a" as ["/a"], so a request for several files
      // receives an array. One refused path refuses the whole answer.
      const json paths = value.is_array() ? value : json::array({value});
      if (paths.empty()) return failed("Choose at least one file");
      result = json::array();
      for (const json& p : paths) {
        auto checked = check(p);
        if (!checked) return failed(checked.error());
        result.push_back(*checked);
      }
    } else {
      auto checked = check(value);
      if (!checked) return failed(checked.error());
      result = *checked;
    }
  }

  {
    // Another page may have answered meanwhile; the first answer counts.
    std::lock_guard lock(mutex_);
    const auto it = std::ranges::find(waiting_, id, &Waiting::id);
    if (it == waiting_.end()) return failed("This dialog is no longer waiting for an answer");
    w.respond = std::move(it->respond);
    waiting_.erase(it);
  }
  // The request has its answer before the pages hear that the dialog closed.
  w.respond({true, dump(result)});
  closed(id);
  return ok(nullptr);
}

void add_page_dialog_routes(httplib::Server& server, PageDialogs& dialogs) {
  // Both routes share this wrapper. An HTTP error status is set only for a body that cannot be
  // read or accepted; a refusal by the work itself travels as "ok": false. The handlers keep a
  // reference to dialogs, which must outlive their use by the server.
  const auto route = [](auto work) {
    // Read and checked like a command's arguments, whatever the content type says.
    return [work](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader&) {
      auto received = GatedServer::read_body(req, kMaxDialogBodyBytes);
      if (!received) {
        res.status = received.error().status;
        res.set_content(dump(failed(received.error().message)), "application/json");
        return;
      }
      auto text = accept_json_arguments(std::move(*received));
      if (!text) {
        res.status = 400;
        res.set_content(dump(failed("Invalid JSON arguments: " + text.error())), "application/json");
        return;
      }
      res.set_content(dump(work(json::parse(*text))), "application/json");
    };
  };
  server.Post("/__folivra/dialog/list", route([&dialogs](const json& body) { return dialogs.list(body); }));
  server.Post("/__folivra/dialog/answer", route([&dialogs](const json& body) { return dialogs.answer(body); }));
}

}  // namespace folivra::shell
