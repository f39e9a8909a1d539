/*
 * Pairs dialog requests with scripted answers in arrival order, whichever side comes first; with
 * no window, a request fails at once. At most one of waiting_ and kept_ holds entries, because
 * show() and answer() each look in the other's queue before adding to their own.
 */
#include "shell/dialogs.h"

#include <nlohmann/json.hpp>

namespace folivra::shell {

std::string_view dialog_command_name(DialogKind kind) {
  switch (kind) {
    case DialogKind::Open: return "plugin:dialog|open";
    case DialogKind::Save: return "plugin:dialog|save";
    case DialogKind::Message: return "plugin:dialog|message";
  }
  return "";
}

void ScriptedDialogs::show(DialogKind kind, const nlohmann::json& args, Responder respond) {
  std::unique_lock lock(mutex_);
  // Ids are 1-based positions in records_, which only grows: the third request gets id 3, and
  // answer() finds it at index 2.
  const int id = static_cast<int>(records_.size()) + 1;
  records_.push_back({id, std::string(dialog_command_name(kind)), args.dump(), false});
  if (!kept_.empty()) {
    std::string value = std::move(kept_.front());
    kept_.pop_front();
    records_.back().answered = true;
    // Released first because the mutex is not recursive: a responder may then call show(),
    // answer() or records() itself.
    lock.unlock();
    respond({true, std::move(value)});
    return;
  }
  waiting_.emplace_back(id, std::move(respond));
}

int ScriptedDialogs::answer(std::string value_json) {
  std::unique_lock lock(mutex_);
  if (waiting_.empty()) {
    kept_.push_back(std::move(value_json));
    return 0;
  }
  auto [id, respond] = std::move(waiting_.front());
  waiting_.pop_front();
  records_[static_cast<std::size_t>(id - 1)].answered = true;
  lock.unlock();
  respond({true, std::move(value_json)});
  return id;
}

std::vector<ScriptedDialogs::Record> ScriptedDialogs::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

void NoDialogs::show(DialogKind, const nlohmann::json&, Responder respond) {
  respond({false, "Dialogs are not available: the window is not open"});
}

}  // namespace folivra::shell
