#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "shell/chooser_folders.h"
#include "shell/dialogs.h"
#include "shell/save_kinds.h"

namespace httplib {
class Server;
}

namespace folivra::shell {

class EventHub;

// The dialogs of the shell without a window, drawn by the page itself. Each request goes to
// the page as the event "folivra:dialog" ({"id","command","args"}); the page lists folders and
// gives its answer through the shell's own routes below, and a file dialog's answer is
// checked against the chooser's folders (a save dialog's against the kinds of file it asks
// for, too) before the waiting request receives it. When a dialog
// is answered or withdrawn, "folivra:dialog-closed" ({"id"}) tells every page.
class PageDialogs final : public Dialogs {
 public:
  // A page that went away leaves its dialog waiting; beyond this many the oldest is withdrawn.
  static constexpr std::size_t kMaxWaiting = 8;

  // `folders` are the chooser's places for the whole run, taken at start: nothing the page
  // writes afterwards (a user-dirs file, say) widens them.
  PageDialogs(EventHub& events, ChooserFolders folders);

  void show(DialogKind kind, const nlohmann::json& args, Responder respond) override;

  // The routes' work. Both take the request's JSON body and give the answer object,
  // {"ok":true,"value":…} or {"ok":false,"error":"…"}.
  // {"path"?: folder} -> {"path","parent","entries":[{"name","folder"}],"truncated","roots":[{"name","path"}]}
  nlohmann::json list(const nlohmann::json& request) const;
  // {"id": n, "value": path | [paths] | null | boolean} -> null, once the dialog has its answer.
  nlohmann::json answer(const nlohmann::json& request);

 private:
  struct Waiting {
    int id = 0;
    DialogKind kind = DialogKind::Open;
    bool multiple = false;
    bool folder = false;
    std::vector<SaveKind> kinds;  // what a save dialog asks for
    Responder respond;
  };

  void closed(int id);

  EventHub& events_;
  const ChooserFolders folders_;
  std::mutex mutex_;
  std::vector<Waiting> waiting_;
  int next_id_ = 1;
};

// POST /__folivra/dialog/list and POST /__folivra/dialog/answer (behind the bridge's guard).
void add_page_dialog_routes(httplib::Server& server, PageDialogs& dialogs);

}  // namespace folivra::shell
