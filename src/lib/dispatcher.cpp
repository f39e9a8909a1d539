#include "lib/dispatcher.h"

#include <array>
#include <exception>
#include <expected>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "commands/backup.h"
#include "commands/export.h"
#include "commands/misc.h"
#include "commands/project.h"
#include "lib/worker_pool.h"
#include "print/json_records.h"

namespace folivra {
namespace {

using Json = nlohmann::json;

// A command body's outcome: the JSON text of its success value, or its failure message.
using Outcome = std::expected<std::string, std::string>;

Outcome json_null() { return std::string("null"); }

Outcome json_string(std::string_view text) {
  // Paths can hold bytes that are not UTF-8; those become U+FFFD rather than a failure.
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Outcome from(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json_null();
}

// What a JSON value is, for the type-mismatch text.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// Reads the arguments of one command in the order the command asks for them; the first
// failure is the command's answer.
class ArgReader {
 public:
  ArgReader(Json& args, std::string_view command) : args_(args), command_(command) {}

  // Each argument is read once, so a string is moved out rather than copied (the export
  // commands' arguments hold the whole book).
  std::expected<std::string, std::string> string(std::string_view key) {
    Json* value = find(key);
    if (value == nullptr) return missing(key);
    if (!value->is_string()) return mismatch(key, *value, "a string");
    return std::move(value->get_ref<std::string&>());
  }

  std::expected<bool, std::string> boolean(std::string_view key) {
    const Json* value = find(key);
    if (value == nullptr) return missing(key);
    if (!value->is_boolean()) return mismatch(key, *value, "a boolean");
    return value->get<bool>();
  }

  std::expected<std::optional<std::string>, std::string> optional_string(std::string_view key) {
    Json* value = find(key);
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return mismatch(key, *value, "a string");
    return std::move(value->get_ref<std::string&>());
  }

  std::expected<std::optional<bool>, std::string> optional_boolean(std::string_view key) {
    const Json* value = find(key);
    if (value == nullptr || value->is_null()) return std::optional<bool>();
    if (!value->is_boolean()) return mismatch(key, *value, "a boolean");
    return value->get<bool>();
  }

  std::expected<std::string, std::string> variant(std::string_view key, std::span<const std::string_view> names) {
    auto text = string(key);
    if (!text) return text;
    for (std::string_view name : names) {
      if (*text == name) return text;
    }
    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
      expected += (i == 0 ? "`" : ", `") + std::string(names[i]) + "`";
    }
    return fail(key, "unknown variant " + Json(*text).dump(-1, ' ', false, Json::error_handler_t::replace) +
                         ", expected one of " + expected);
  }

 private:
  Json* find(std::string_view key) const {
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
  }

  std::unexpected<std::string> fail(std::string_view key, const std::string& cause) const {
    return std::unexpected("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                           "`: " + cause);
  }
  std::unexpected<std::string> missing(std::string_view key) const {
    return fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  }
  std::unexpected<std::string> mismatch(std::string_view key, const Json& value, std::string_view expected) const {
    return fail(key, "invalid type: " + describe(value) + ", expected " + std::string(expected));
  }

  Json& args_;
  std::string_view command_;
};

constexpr std::array<std::string_view, 4> kInteriorColors = {"bwWhite", "bwCream", "stdColor", "premiumColor"};

// The command bodies: read the arguments, run the command, shape the success value.
// Each `if (!x) return unexpected(...)` below is one argument read; the first failure wins.
#define FOLIVRA_READ(var, expr)                                    \
  auto var = (expr);                                               \
  if (!var) return std::unexpected(std::move(var.error()))

Outcome run_file_exists(ArgReader& args) {
  FOLIVRA_READ(path, args.string("path"));
  return file_exists(*path) ? std::string("true") : std::string("false");
}

Outcome run_open_external_url(ArgReader& args) {
  FOLIVRA_READ(url, args.string("url"));
  return from(open_external_url(*url));
}

Outcome run_default_project_dir(ArgReader&) {
  auto folder = default_project_dir();
  if (!folder) return std::unexpected(folder.error());
  return json_string(*folder);
}

Outcome run_prepare_update_install(ArgReader&) {
  set_update_installing(true);
  return json_null();
}

Outcome run_cancel_update_install(ArgReader&) {
  set_update_installing(false);
  return json_null();
}

Outcome run_save_text_file(ArgReader& args) {
  FOLIVRA_READ(path, args.string("path"));
  FOLIVRA_READ(contents, args.string("contents"));
  return from(save_text_file(*path, *contents));
}

Outcome run_save_binary_file(ArgReader& args) {
  FOLIVRA_READ(path, args.string("path"));
  FOLIVRA_READ(contents, args.string("contents"));
  return from(save_binary_file(*path, *contents));
}

Outcome run_show_in_folder(ArgReader& args) {
  FOLIVRA_READ(path, args.string("path"));
  return from(show_in_folder(*path));
}

Outcome run_save_project(ArgReader& args) {
  FOLIVRA_READ(path, args.string("path"));
  FOLIVRA_READ(data, args.string("data"));
  FOLIVRA_READ(force, args.boolean("force"));
  return from(save_project(*path, *data, *force));
}

Outcome run_load_project(ArgReader& args) {
  FOLIVRA_READ(path, args.string("path"));
  auto document = load_project(*path);
  if (!document) return std::unexpected(document.error());
  return json_string(*document);
}

Outcome run_list_backups(ArgReader& args) {
  FOLIVRA_READ(path, args.string("path"));
  return list_backups(*path);
}

Outcome run_restore_backup(ArgReader& args) {
  FOLIVRA_READ(path, args.string("path"));
  FOLIVRA_READ(snapshot_id, args.string("snapshotId"));
  auto document = restore_backup(*path, *snapshot_id);
  if (!document) return std::unexpected(document.error());
  return json_string(*document);
}

Outcome run_export_pdf(ArgReader& args) {
  PdfExportRequest request;
  FOLIVRA_READ(path, args.string("path"));
  FOLIVRA_READ(chapters, args.string("chapters"));
  FOLIVRA_READ(metadata, args.string("metadata"));
  FOLIVRA_READ(theme, args.string("theme"));
  FOLIVRA_READ(trim_size, args.string("trimSize"));
  FOLIVRA_READ(chapter_start, args.string("chapterStart"));
  FOLIVRA_READ(interior_color, args.variant("interiorColor", kInteriorColors));
  FOLIVRA_READ(export_target, args.optional_string("exportTarget"));
  FOLIVRA_READ(include_front_matter, args.optional_boolean("includeFrontMatter"));
  request.path = std::move(*path);
  request.chapters = std::move(*chapters);
  request.metadata = std::move(*metadata);
  request.theme = std::move(*theme);
  request.trim_size = std::move(*trim_size);
  request.chapter_start = std::move(*chapter_start);
  request.interior_color = std::move(*interior_color);
  request.export_target = std::move(*export_target);
  request.include_front_matter = *include_front_matter;
  return export_pdf(request);
}

Outcome run_export_epub(ArgReader& args) {
  EpubExportRequest request;
  FOLIVRA_READ(path, args.string("path"));
  FOLIVRA_READ(chapters, args.string("chapters"));
  FOLIVRA_READ(metadata, args.string("metadata"));
  FOLIVRA_READ(theme, args.string("theme"));
  FOLIVRA_READ(cover_base64, args.optional_string("coverBase64"));
  FOLIVRA_READ(cover_mime, args.optional_string("coverMime"));
  FOLIVRA_READ(variant, args.string("variant"));
  request.path = std::move(*path);
  request.chapters = std::move(*chapters);
  request.metadata = std::move(*metadata);
  request.theme = std::move(*theme);
  request.cover_base64 = std::move(*cover_base64);
  request.cover_mime = std::move(*cover_mime);
  request.variant = std::move(*variant);
  return export_epub(request);
}

#undef FOLIVRA_READ

enum class Runs { AtOnce, Task };

struct Command {
  std::string_view name;
  Runs runs;
  Outcome (*body)(ArgReader&);
};

// The fourteen commands. Immediate ones run on the caller's thread and must stay short.
constexpr std::array<Command, 14> kCommands{{
    {"file_exists", Runs::AtOnce, run_file_exists},
    {"open_external_url", Runs::AtOnce, run_open_external_url},
    {"default_project_dir", Runs::AtOnce, run_default_project_dir},
    {"prepare_update_install", Runs::AtOnce, run_prepare_update_install},
    {"cancel_update_install", Runs::AtOnce, run_cancel_update_install},
    {"save_text_file", Runs::Task, run_save_text_file},
    {"save_binary_file", Runs::Task, run_save_binary_file},
    {"show_in_folder", Runs::Task, run_show_in_folder},
    {"save_project", Runs::Task, run_save_project},
    {"load_project", Runs::Task, run_load_project},
    {"list_backups", Runs::Task, run_list_backups},
    {"restore_backup", Runs::Task, run_restore_backup},
    {"export_pdf", Runs::Task, run_export_pdf},
    {"export_epub", Runs::Task, run_export_epub},
}};

CommandAnswer answer_of(Outcome outcome) {
  if (outcome) return {true, std::move(*outcome)};
  return {false, std::move(outcome.error())};
}

// Well-formed arguments (what the user interface sends) as a JSON value, read at speed with
// their strings moved into place; none for any other text, which the JSON library then
// parses and words the fault of.
std::optional<Json> read_well_formed(std::string_view text) {
  std::vector<json_records::Event> events;
  if (!json_records::read_well_formed_events(text, events)) return std::nullopt;
  using Kind = json_records::EventKind;
  Json root;
  std::vector<Json*> open;  // the objects and arrays being filled
  std::string key;
  for (json_records::Event& e : events) {
    Json value;
    switch (e.kind) {
      case Kind::Key: key = std::move(e.text); continue;
      case Kind::EndObject:
      case Kind::EndArray: open.pop_back(); continue;
      case Kind::Null: break;
      case Kind::Boolean: value = e.boolean; break;
      case Kind::Signed: value = e.signed_value; break;
      case Kind::Unsigned: value = e.unsigned_value; break;
      case Kind::Float: value = e.float_value; break;
      case Kind::String: value = std::move(e.text); break;
      case Kind::BeginObject: value = Json::object(); break;
      case Kind::BeginArray: value = Json::array(); break;
    }
    Json* placed = &root;
    if (!open.empty()) {
      Json& parent = *open.back();
      if (parent.is_object()) {
        placed = &(parent[key] = std::move(value));  // a repeated key keeps the last value
      } else {
        parent.push_back(std::move(value));
        placed = &parent.back();
      }
    } else {
      root = std::move(value);
    }
    if (e.kind == Kind::BeginObject || e.kind == Kind::BeginArray) open.push_back(placed);
  }
  return root;
}

// Parses the arguments and runs the body; no exception leaves this function.
CommandAnswer run_command(const Command& command, std::string_view args_json) {
  try {
    Json args = Json::object();
    if (auto quick = args_json.empty() ? std::nullopt : read_well_formed(args_json)) {
      args = std::move(*quick);
    } else if (!args_json.empty()) {
      try {
        args = Json::parse(args_json);
      } catch (const Json::parse_error& e) {
        return {false, "invalid args for command `" + std::string(command.name) + "`: " + e.what()};
      }
    }
    if (args.is_null()) args = Json::object();
    if (!args.is_object()) {
      return {false, "invalid args for command `" + std::string(command.name) + "`: expected a JSON object"};
    }
    ArgReader reader(args, command.name);
    return answer_of(command.body(reader));
  } catch (const std::exception& e) {
    return {false, "internal error in command `" + std::string(command.name) + "`: " + e.what()};
  }
}

std::mutex& update_mutex() {
  static std::mutex mutex;
  return mutex;
}
bool g_update_installing = false;

}  // namespace

bool dispatch_command(std::string_view name, std::string_view args_json, Responder respond) {
  const Command* command = nullptr;
  for (const Command& candidate : kCommands) {
    if (candidate.name == name) command = &candidate;
  }
  if (command == nullptr) return false;
  if (command->runs == Runs::AtOnce) {
    respond(run_command(*command, args_json));
    return true;
  }
  task_pool().post([command, args = std::string(args_json), respond = std::move(respond)] {
    respond(run_command(*command, args));
  });
  return true;
}

CommandAnswer invoke_command(std::string_view name, std::string_view args_json) {
  auto promise = std::make_shared<std::promise<CommandAnswer>>();
  auto future = promise->get_future();
  if (!dispatch_command(name, args_json, [promise](CommandAnswer answer) { promise->set_value(std::move(answer)); })) {
    return {false, "Command " + std::string(name) + " not found"};
  }
  return future.get();
}

bool update_installing() {
  std::lock_guard lock(update_mutex());
  return g_update_installing;
}

void set_update_installing(bool installing) {
  std::lock_guard lock(update_mutex());
  g_update_installing = installing;
}

}  // namespace folivra
