#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lib/dispatcher.h"

namespace folivra::shell {

enum class DialogKind { Open, Save, Message };

// Native file dialogs and message boxes. Called on the main thread; each request is answered
// exactly once through its responder (a JSON value: path, array of paths, null, or boolean).
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void show(DialogKind kind, const nlohmann::json& args, Responder respond) = 0;
};

// Dialogs answered by the test-control endpoint instead of a person.
class ScriptedDialogs final : public Dialogs {
 public:
  struct Record {
    int id = 0;
    std::string command;
    std::string args_json;
    bool answered = false;
  };

  void show(DialogKind kind, const nlohmann::json& args, Responder respond) override;

  // Answers the oldest waiting dialog with `value_json`, or keeps the value for the next one.
  // Gives the id of the dialog answered, 0 when the value was kept.
  int answer(std::string value_json);

  std::vector<Record> records() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
  std::deque<std::pair<int, Responder>> waiting_;
  std::deque<std::string> kept_;
};

// Dialogs where none can be shown (a window mode before its window is open).
class NoDialogs final : public Dialogs {
 public:
  void show(DialogKind kind, const nlohmann::json& args, Responder respond) override;
};

std::string_view dialog_command_name(DialogKind kind);

}  // namespace folivra::shell
