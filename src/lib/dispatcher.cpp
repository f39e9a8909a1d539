#include "lib/dispatcher.h"

#include <algorithm>
#include <array>
#include <exception>
#include <expected>
#include <filesystem>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>

#include "commands/assistant.h"
#include "commands/backup.h"
#include "commands/draft_store.h"
#include "commands/export.h"
#include "commands/misc.h"
#include "commands/pdf/embedded_fonts.h"
#include "commands/project.h"
#include "commands/ui_state.h"
#include "commands/snapshot_store.h"
#include "commands/unsaved_copy.h"
#include "epub/builtin_fonts.h"
#include "lib/json_limits.h"
#include "lib/log.h"
#include "lib/path_scope.h"
#include "lib/paths.h"
#include "lib/worker_pool.h"
#include "print/json_records.h"
#include "print/payload.h"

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

// What a command takes: each argument's key, JSON type and whether it must be present. The
// table below is the one description of the arguments: they are checked against it, in its
// order, before a command runs (the first failure is the answer), and `folivra invoke`
// prints it as help.
// A ScopedPath names a file the command reads or writes for the page: one the author chose or
// the application owns (lib/path_scope.h). A command whose work on it succeeded records it,
// as a project it opened or saved, or as a file it wrote.
enum class ArgType { String, Path, ScopedPath, Boolean, Number, ColorMode };
enum class Need { Required, Optional };
struct ArgSpec {
  std::string_view key;
  ArgType type;
  Need need = Need::Required;
};

// Every path reaches the system as a C string, where a NUL would silently cut it short.
constexpr std::string_view kNulInPath = "path contains a NUL character";

std::unexpected<std::string> arg_failure(std::string_view command, std::string_view key, const std::string& cause) {
  return std::unexpected("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + cause);
}

std::string_view expected_text(ArgType type) {
  switch (type) {
    case ArgType::String:
    case ArgType::Path:
    case ArgType::ScopedPath: return "a string";
    case ArgType::Boolean: return "a boolean";
    case ArgType::Number: return "a number";
    case ArgType::ColorMode: return "string or map";
  }
  return "";
}

// Checks one argument; gives nothing or the command's answer.
std::optional<std::unexpected<std::string>> check_arg(std::string_view command, const ArgSpec& spec, const Json& args) {
  const auto it = args.find(spec.key);
  const bool absent = it == args.end();
  if (spec.need == Need::Optional && (absent || it->is_null())) return std::nullopt;
  if (absent) {
    return arg_failure(command, spec.key,
                       "command " + std::string(command) + " missing required key " + std::string(spec.key));
  }
  const Json& value = *it;
  const auto mismatch = [&] {
    return arg_failure(command, spec.key, "invalid type: " + describe(value) + ", expected " + std::string(expected_text(spec.type)));
  };
  switch (spec.type) {
    case ArgType::String:
      if (!value.is_string()) return mismatch();
      break;
    case ArgType::Path:
    case ArgType::ScopedPath:
      if (!value.is_string()) return mismatch();
      if (value.get_ref<const std::string&>().find('\0') != std::string::npos) {
        return arg_failure(command, spec.key, std::string(kNulInPath));
      }
      break;
    case ArgType::Boolean:
      if (!value.is_boolean()) return mismatch();
      break;
    case ArgType::Number:
      if (!value.is_number()) return mismatch();
      break;
    case ArgType::ColorMode:
      // The payload's own reader: the same forms and texts as the print payload.
      if (auto mode = read_color_mode(value.dump(-1, ' ', false, Json::error_handler_t::replace)); !mode) {
        return arg_failure(command, spec.key, mode.error());
      }
      break;
  }
  return std::nullopt;
}

// The arguments of one command once they have been checked against its table: reading
// cannot fail. Reading a key the table does not declare is a fault of this file.
class Args {
 public:
  Args(Json& args, std::string_view command, std::span<const ArgSpec> specs, CallerTrust trust,
       std::shared_ptr<const void>& hold)
      : args_(args), command_(command), specs_(specs), trust_(trust), hold_(hold) {}

  CallerTrust trust() const { return trust_; }
  // What the answer keeps alive until it is sent (a reservation of the answers' budget).
  void hold_answer(std::shared_ptr<const void> hold) const { hold_ = std::move(hold); }

  // Each argument is read once, so a string is moved out rather than copied (the export
  // commands' arguments hold the whole book).
  std::string string(std::string_view key) const {
    return std::move(value(key, Need::Required)->get_ref<std::string&>());
  }
  bool boolean(std::string_view key) const { return value(key, Need::Required)->get<bool>(); }
  std::optional<std::string> optional_string(std::string_view key) const {
    Json* v = value(key, Need::Optional);
    return v ? std::optional(std::move(v->get_ref<std::string&>())) : std::nullopt;
  }
  std::optional<bool> optional_boolean(std::string_view key) const {
    const Json* v = value(key, Need::Optional);
    return v ? std::optional(v->get<bool>()) : std::nullopt;
  }
  std::optional<double> optional_number(std::string_view key) const {
    const Json* v = value(key, Need::Optional);
    return v ? std::optional(v->get<double>()) : std::nullopt;
  }
  ColorMode color_mode(std::string_view key) const {
    return *read_color_mode(value(key, Need::Required)->dump(-1, ' ', false, Json::error_handler_t::replace));
  }

 private:
  Json* value(std::string_view key, Need need) const {
    const bool declared = std::any_of(specs_.begin(), specs_.end(),
                                      [&](const ArgSpec& s) { return s.key == key && s.need == need; });
    if (!declared) {
      throw std::logic_error("command " + std::string(command_) + " reads undeclared argument " + std::string(key));
    }
    const auto it = args_.find(key);
    return it == args_.end() || it->is_null() ? nullptr : &*it;
  }

  Json& args_;
  std::string_view command_;
  std::span<const ArgSpec> specs_;
  CallerTrust trust_;
  std::shared_ptr<const void>& hold_;
};

Outcome run_file_exists(const Args& args) {
  return file_exists(args.string("path")) ? std::string("true") : std::string("false");
}

Outcome run_open_external_url(const Args& args) { return from(open_external_url(args.string("url"))); }

Outcome run_default_project_dir(const Args&) {
  auto folder = default_project_dir();
  if (!folder) return std::unexpected(folder.error());
  return json_string(*folder);
}

Outcome run_prepare_update_install(const Args&) {
  set_update_installing(true);
  return json_null();
}

Outcome run_cancel_update_install(const Args&) {
  set_update_installing(false);
  return json_null();
}

Outcome run_print_font_coverage(const Args&) {
  return Json(embedded_font_coverage()).dump();
}

Outcome run_save_text_file(const Args& args) {
  return from(save_text_file(args.string("path"), args.string("contents")));
}

Outcome run_save_binary_file(const Args& args) {
  return from(save_binary_file(args.string("path"), args.string("contents")));
}

Outcome run_show_in_folder(const Args& args) { return from(show_in_folder(args.string("path"))); }

// The page that sent a save as it closed hears no answer: the outcome is kept for its next start,
// and the document it would have lost to a file saved elsewhere is kept as a copy beside it.
// Once the document is in a file, the page's draft (`draftPage`) goes; a save that failed
// otherwise leaves the document as that draft, for the next start to offer.
Outcome leaving_save_outcome(const Args& args, const std::string& path, std::string_view data,
                             std::string_view expected_stamp, const std::expected<std::string, std::string>& stamp,
                             const std::optional<std::string>& kept_for = std::nullopt) {
  const auto page = args.optional_string("draftPage");
  const auto keep_as_draft = [&] {
    if (!page) return;
    // Whatever the page kept before, this is the last it had.
    const DraftNote note{*page, kept_for.value_or(path), args.optional_string("title").value_or(""), std::string(expected_stamp), {},
                         UINT64_MAX, false, ""};
    if (auto kept = keep_draft(app_data_dir(), note, data, now_ms()); !kept) {
      log_message(LogLevel::Warning, "app_lib::commands::project", "a closing page's typing was not kept: " + kept.error());
    }
  };
  Json outcome{{"id", args.optional_string("leaveId").value_or("")}, {"path", path}};
  if (stamp) {
    outcome["saved"] = true;
  } else if (stamp.error() == kProjectChangedElsewhere) {
    auto copy = keep_unsaved_copy(path, data);
    if (!copy) {
      keep_as_draft();
      return std::unexpected(stamp.error() + " " + copy.error());
    }
    outcome["copy"] = *copy;
  } else {
    keep_as_draft();
    return std::unexpected(stamp.error());
  }
  if (page) (void)discard_draft(app_data_dir(), *page);
  const std::string text = outcome.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (auto kept = store_ui_state(app_data_dir(), "folivra_leave_outcome", text); !kept) {
    log_message(LogLevel::Warning, "app_lib::commands::project", "the outcome of a closing page's save was not kept: " + kept.error());
  }
  return text;
}

// The interface's recent-projects list that a save brings (`recentProjects`) is kept once the
// file is written: a browser that quits right after the save still finds it at the next start.
void keep_recent_projects(const Args& args) {
  const auto recent = args.optional_string("recentProjects");
  if (!recent) return;
  if (auto kept = store_ui_state(app_data_dir(), "folivra_recent_projects", *recent); !kept) {
    log_message(LogLevel::Warning, "app_lib::commands::project", "the recent projects were not kept: " + kept.error());
  }
}

// A save told the stamp of the file it replaces (`expectedStamp`, empty for no check) answers
// the new file's stamp and content hash, {"stamp": …, "hash": …}; without it, null. A save with
// `leaving` answers its outcome.
Outcome run_save_project(const Args& args) {
  const auto expected = args.optional_string("expectedStamp");
  if (args.optional_boolean("leaving").value_or(false)) {
    // The document is read once: a copy may need it after the save.
    const std::string path = args.string("path");
    const std::string data = args.string("data");
    // The file the page knew has gone from its name (renamed, moved, deleted): a file written
    // there now would stand beside the renamed one unannounced, and nobody sees the answer. The
    // typing stays as the page's draft, for the file under its new name when it is in the
    // same folder, and the next start offers it.
    std::error_code missing;
    if (expected && !expected->empty() && !std::filesystem::exists(std::filesystem::symlink_status(path, missing))) {
      const auto renamed = renamed_project_file(path, *expected);
      // The author's own file under its new name: the page may open it to take the typing back.
      if (renamed) remember_used_path(*renamed, FileRole::Project);
      return leaving_save_outcome(args, path, data, *expected,
                                  std::unexpected("The project file is no longer at " + path + ": the typing is kept as a draft."),
                                  renamed ? std::optional(renamed->string()) : std::nullopt);
    }
    auto stamp = save_project(path, data, args.boolean("force"), expected.value_or(""));
    if (stamp) keep_recent_projects(args);
    return leaving_save_outcome(args, path, data, expected.value_or(""), stamp);
  }
  std::string hash;
  auto stamp = save_project(args.string("path"), args.string("data"), args.boolean("force"), expected.value_or(""),
                            expected ? &hash : nullptr);
  if (!stamp) return std::unexpected(std::move(stamp.error()));
  keep_recent_projects(args);
  if (!expected) return json_null();
  return Json{{"stamp", *stamp}, {"hash", hash}}.dump();
}

// The typing of a page since its last save (see commands/draft_store.h), dated by `typedAt`
// (ms) when the page says when it was typed: typing a page kept in its own storage reaches the
// back end only at a later start.
Outcome run_keep_draft(const Args& args) {
  const double revision = args.optional_number("revision").value_or(0);
  const std::uint64_t now = now_ms();
  const double typed_at = args.optional_number("typedAt").value_or(-1);
  const std::uint64_t dated = typed_at >= 0 && typed_at < static_cast<double>(now) ? static_cast<std::uint64_t>(typed_at) : now;
  const DraftNote note{args.string("page"),
                       args.optional_string("path"),
                       args.string("title"),
                       args.optional_string("baseStamp").value_or(""),
                       args.optional_string("baseHash").value_or(""),
                       revision >= 0 && revision < 9e15 ? static_cast<std::uint64_t>(revision) : 0,
                       args.optional_boolean("changes").value_or(false),
                       args.optional_string("marker").value_or("")};
  return from(keep_draft(app_data_dir(), note, args.string("data"), dated, args.optional_string("pictures").value_or("")));
}

Outcome run_discard_draft(const Args& args) { return from(discard_draft(app_data_dir(), args.string("page"))); }

Outcome run_list_drafts(const Args&) { return list_drafts(app_data_dir()); }

// The answer holds its share of the budget of large answers until the bridge has sent it.
Outcome run_read_draft(const Args& args) {
  auto read = read_draft(app_data_dir(), args.string("page"));
  if (!read) return std::unexpected(std::move(read.error()));
  args.hold_answer(std::move(read->hold));
  return Json(std::move(read->document)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Outcome run_keep_unsaved_copy(const Args& args) {
  auto copy = keep_unsaved_copy(args.string("path"), args.string("data"));
  if (!copy) return std::unexpected(std::move(copy.error()));
  return json_string(*copy);
}

// With `withStamp` true the answer is {"document": …, "stamp": …, "hash": …} (the hash of the
// file's content the document was read from); otherwise the document text.
// With `skipDamaged` true (and `withStamp`, as the page opens a file) a damaged chapter or
// picture is left out and named in the document, for a copy the page opens; without it the load
// fails and names it. The answer holds its share of the budget of large answers until the
// bridge has sent it.
Outcome run_load_project(const Args& args) {
  const bool with_stamp = args.optional_boolean("withStamp").value_or(false);
  const auto damaged = with_stamp && args.optional_boolean("skipDamaged").value_or(false) ? DamagedEntries::PassOver
                                                                                        : DamagedEntries::Refuse;
  auto loaded = load_project_stamped(args.string("path"), damaged, with_stamp ? ContentHash::Yes : ContentHash::No);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  args.hold_answer(std::move(loaded->hold));
  if (!with_stamp) return json_string(loaded->document);
  return Json{{"document", std::move(loaded->document)}, {"stamp", std::move(loaded->stamp)}, {"hash", std::move(loaded->hash)}}.dump(
      -1, ' ', false, Json::error_handler_t::replace);
}

Outcome run_list_backups(const Args& args) { return list_backups(args.string("path")); }

// The answer holds its share of the budget of large answers until the bridge has sent it.
Outcome run_restore_backup(const Args& args) {
  auto restored = restore_backup(args.string("path"), args.string("snapshotId"));
  if (!restored) return std::unexpected(std::move(restored.error()));
  args.hold_answer(std::move(restored->hold));
  return json_string(restored->document);
}

Outcome run_export_pdf(const Args& args) {
  PdfExportRequest request;
  request.path = args.string("path");
  request.chapters = args.string("chapters");
  request.metadata = args.string("metadata");
  request.theme = args.string("theme");
  request.trim_size = args.string("trimSize");
  request.chapter_start = args.string("chapterStart");
  request.interior_color = std::string(color_mode_json(args.color_mode("interiorColor")));
  request.export_target = args.optional_string("exportTarget");
  request.include_front_matter = args.optional_boolean("includeFrontMatter");
  return export_pdf(std::move(request));
}

Outcome run_export_epub(const Args& args) {
  EpubExportRequest request;
  request.path = args.string("path");
  request.chapters = args.string("chapters");
  request.metadata = args.string("metadata");
  request.theme = args.string("theme");
  request.cover_base64 = args.optional_string("coverBase64");
  request.cover_mime = args.optional_string("coverMime");
  request.variant = args.string("variant");
  return export_epub(request);
}

// The service's answer whatever its HTTP status; the page reads the status and the body. The
// address is the stored one: the page has no say in where the request goes.
Outcome run_assistant_request(const Args& args) {
  constexpr double kDefaultMs = 120'000;
  constexpr double kMaxMs = 600'000;
  const double ms = std::clamp(args.optional_number("timeoutMs").value_or(kDefaultMs), 1'000.0, kMaxMs);
  // The page's requests go only to an address the author agreed to.
  const AddressNeeds needs = args.trust() == CallerTrust::Page ? AddressNeeds::Agreed : AddressNeeds::Stored;
  auto reply = assistant_request(app_data_dir(), args.string("body"), std::chrono::milliseconds(static_cast<long long>(ms)), needs);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return Json{{"status", reply->status}, {"body", std::move(reply->body)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Outcome run_get_assistant_address(const Args&) { return json_string(stored_assistant_address(app_data_dir())); }

Outcome run_set_assistant_address(const Args& args) {
  // An address typed on the author's own command line is agreed to as it is stored.
  const AddressAgreed agreed = args.trust() == CallerTrust::Local ? AddressAgreed::Yes : AddressAgreed::No;
  if (auto stored = store_assistant_address(app_data_dir(), args.string("address"), agreed); !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  return json_null();
}

// The bytes of the fonts an EPUB of these families embeds (one CSS family list a line), for the
// export dialog's size estimate.
Outcome run_epub_font_bytes(const Args& args) {
  const std::string text = args.string("families");
  std::vector<std::string_view> lists;
  std::string_view rest = text;
  constexpr std::size_t kMaxLists = 16;
  while (!rest.empty() && lists.size() < kMaxLists) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    lists.push_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return std::to_string(epub::embedded_font_bytes(epub::embedded_font_families(lists)));
}

// The size in bytes of a file, or null when there is none.
Outcome run_file_size(const Args& args) {
  std::error_code error;
  const std::filesystem::path path(args.string("path"));
  if (!std::filesystem::is_regular_file(path, error)) return json_null();
  const auto size = std::filesystem::file_size(path, error);
  if (error) return json_null();
  return std::to_string(size);
}

Outcome run_get_ui_state(const Args&) { return read_ui_state(app_data_dir()); }

// Without `value` the key is removed.
Outcome run_set_ui_state(const Args& args) {
  return from(store_ui_state(app_data_dir(), args.string("key"), args.optional_string("value")));
}

enum class Runs { AtOnce, Task };

// What a command's success makes of its scoped path.
enum class Records { Nothing, Project, WrittenFile };

struct Command {
  std::string_view name;
  Runs runs;
  std::span<const ArgSpec> args;
  Outcome (*body)(const Args&);
  Records records = Records::Nothing;
  // The largest request body the bridge reads for it; larger ones are refused unread.
  std::size_t body_limit = kSmallBodyBytes;
  // The extension of the files it writes at its scoped path, for one that writes there: the
  // page may have it write only what a save dialog could have answered (lib/path_scope.h).
  std::string_view writes = {};
};

constexpr ArgSpec kPathArgs[] = {{"path", ArgType::Path}};
constexpr ArgSpec kScopedPathArgs[] = {{"path", ArgType::ScopedPath}};
constexpr ArgSpec kUrlArgs[] = {{"url", ArgType::String}};
constexpr ArgSpec kSaveFileArgs[] = {{"path", ArgType::ScopedPath}, {"contents", ArgType::String}};
constexpr ArgSpec kSaveProjectArgs[] = {{"path", ArgType::ScopedPath},
                                        {"data", ArgType::String},
                                        {"force", ArgType::Boolean},
                                        {"expectedStamp", ArgType::String, Need::Optional},
                                        {"leaving", ArgType::Boolean, Need::Optional},
                                        {"leaveId", ArgType::String, Need::Optional},
                                        {"draftPage", ArgType::String, Need::Optional},
                                        {"title", ArgType::String, Need::Optional},
                                        {"recentProjects", ArgType::String, Need::Optional}};
constexpr ArgSpec kKeepDraftArgs[] = {{"page", ArgType::String},
                                      {"path", ArgType::ScopedPath, Need::Optional},
                                      {"title", ArgType::String},
                                      {"baseStamp", ArgType::String, Need::Optional},
                                      {"baseHash", ArgType::String, Need::Optional},
                                      {"revision", ArgType::Number, Need::Optional},
                                      {"data", ArgType::String},
                                      {"changes", ArgType::Boolean, Need::Optional},
                                      {"marker", ArgType::String, Need::Optional},
                                      {"pictures", ArgType::String, Need::Optional},
                                      {"typedAt", ArgType::Number, Need::Optional}};
constexpr ArgSpec kDraftPageArgs[] = {{"page", ArgType::String}};
constexpr ArgSpec kKeepCopyArgs[] = {{"path", ArgType::ScopedPath}, {"data", ArgType::String}};
constexpr ArgSpec kLoadProjectArgs[] = {{"path", ArgType::ScopedPath},
                                        {"withStamp", ArgType::Boolean, Need::Optional},
                                        {"skipDamaged", ArgType::Boolean, Need::Optional}};
constexpr ArgSpec kRestoreArgs[] = {{"path", ArgType::ScopedPath}, {"snapshotId", ArgType::String}};
constexpr ArgSpec kExportPdfArgs[] = {
    {"path", ArgType::ScopedPath},    {"chapters", ArgType::String},
    {"metadata", ArgType::String},    {"theme", ArgType::String},
    {"trimSize", ArgType::String},    {"chapterStart", ArgType::String},
    {"interiorColor", ArgType::ColorMode}, {"exportTarget", ArgType::String, Need::Optional},
    {"includeFrontMatter", ArgType::Boolean, Need::Optional}};
constexpr ArgSpec kExportEpubArgs[] = {
    {"path", ArgType::ScopedPath}, {"chapters", ArgType::String},
    {"metadata", ArgType::String}, {"theme", ArgType::String},
    {"coverBase64", ArgType::String, Need::Optional}, {"coverMime", ArgType::String, Need::Optional},
    {"variant", ArgType::String}};
constexpr ArgSpec kAssistantArgs[] = {{"body", ArgType::String}, {"timeoutMs", ArgType::Number, Need::Optional}};
constexpr ArgSpec kAssistantAddressArgs[] = {{"address", ArgType::String}};
constexpr ArgSpec kFontBytesArgs[] = {{"families", ArgType::String}};
constexpr ArgSpec kUiStateArgs[] = {{"key", ArgType::String}, {"value", ArgType::String, Need::Optional}};

// A book that opens can be sent back whole to be saved.
static_assert(kMaxLoadedDocumentBytes <= kProjectBodyBytes);

// The fourteen commands of the shell's surface, the assistant's three (its request and its
// address), the print fonts' coverage for the export pre-flight, the interface's own kept
// state, and the typing pages keep between saves. Immediate ones run on the caller's thread
// and must stay short.
constexpr std::array<Command, 27> kCommands{{
    {"file_exists", Runs::AtOnce, kPathArgs, run_file_exists},
    {"open_external_url", Runs::AtOnce, kUrlArgs, run_open_external_url},
    {"default_project_dir", Runs::AtOnce, {}, run_default_project_dir},
    {"prepare_update_install", Runs::AtOnce, {}, run_prepare_update_install},
    {"cancel_update_install", Runs::AtOnce, {}, run_cancel_update_install},
    {"save_text_file", Runs::Task, kSaveFileArgs, run_save_text_file, Records::WrittenFile, kTextFileBodyBytes, "txt"},
    {"save_binary_file", Runs::Task, kSaveFileArgs, run_save_binary_file, Records::WrittenFile, kProjectBodyBytes, "docx"},
    {"show_in_folder", Runs::Task, kScopedPathArgs, run_show_in_folder},
    {"save_project", Runs::Task, kSaveProjectArgs, run_save_project, Records::Project, kProjectBodyBytes, "bookproject"},
    {"load_project", Runs::Task, kLoadProjectArgs, run_load_project, Records::Project},
    {"keep_unsaved_copy", Runs::Task, kKeepCopyArgs, run_keep_unsaved_copy, Records::Nothing, kProjectBodyBytes},
    {"keep_draft", Runs::Task, kKeepDraftArgs, run_keep_draft, Records::Nothing, kProjectBodyBytes},
    {"discard_draft", Runs::Task, kDraftPageArgs, run_discard_draft},
    {"list_drafts", Runs::Task, {}, run_list_drafts},
    {"read_draft", Runs::Task, kDraftPageArgs, run_read_draft},
    {"list_backups", Runs::Task, kScopedPathArgs, run_list_backups},
    {"restore_backup", Runs::Task, kRestoreArgs, run_restore_backup, Records::Nothing, kSmallBodyBytes, "bookproject"},
    {"export_pdf", Runs::Task, kExportPdfArgs, run_export_pdf, Records::WrittenFile, kProjectBodyBytes, "pdf"},
    {"export_epub", Runs::Task, kExportEpubArgs, run_export_epub, Records::WrittenFile, kProjectBodyBytes, "epub"},
    {"assistant_request", Runs::Task, kAssistantArgs, run_assistant_request, Records::Nothing, kTextFileBodyBytes},
    {"get_assistant_address", Runs::Task, {}, run_get_assistant_address},
    {"set_assistant_address", Runs::Task, kAssistantAddressArgs, run_set_assistant_address},
    {"print_font_coverage", Runs::Task, {}, run_print_font_coverage},
    {"epub_font_bytes", Runs::Task, kFontBytesArgs, run_epub_font_bytes},
    {"file_size", Runs::Task, kScopedPathArgs, run_file_size},
    {"get_ui_state", Runs::Task, {}, run_get_ui_state},
    {"set_ui_state", Runs::Task, kUiStateArgs, run_set_ui_state},
}};

CommandAnswer answer_of(Outcome outcome) {
  if (outcome) return {true, std::move(*outcome)};
  return {false, std::move(outcome.error())};
}

// The arguments object holds a few strings; the payloads inside them are bounded by their
// own readers.
constexpr std::size_t kMaxArgsDepth = 64;
constexpr std::uint64_t kMaxArgsValues = 100'000;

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

// Parses the arguments, checks them and runs the body; no exception leaves this function.
// The arguments' text is let go once it is read: the command's values are moved out of the
// JSON read from it, and an export's arguments hold the whole book.
CommandAnswer run_command(const Command& command, std::string args_json, CallerTrust trust) {
  const auto invalid = [&](const std::string& cause) {
    return CommandAnswer{false, "invalid args for command `" + std::string(command.name) + "`: " + cause};
  };
  try {
    Json args = Json::object();
    if (!args_json.empty()) {
      if (auto fits = check_json_limits(args_json, kMaxArgsDepth, kMaxArgsValues); !fits) return invalid(fits.error());
      if (auto quick = read_well_formed(args_json)) {
        args = std::move(*quick);
      } else {
        try {
          args = Json::parse(args_json);
        } catch (const Json::parse_error& e) {
          return invalid(e.what());
        }
      }
      if (args.is_null()) args = Json::object();
      if (!args.is_object()) return invalid("expected a JSON object");
    }
    std::string().swap(args_json);
    std::optional<std::string> scoped_path;
    for (const ArgSpec& spec : command.args) {
      if (auto failure = check_arg(command.name, spec, args)) return {false, std::move(failure->error())};
      const auto given = args.find(spec.key);
      if (spec.type == ArgType::ScopedPath && given != args.end() && !given->is_null()) scoped_path = given->get<std::string>();
    }
    if (trust == CallerTrust::Page && scoped_path) {
      if (!command.writes.empty()) {
        if (auto why = write_refusal(*scoped_path, command.writes)) return {false, std::move(*why)};
      } else if (!path_in_scope(*scoped_path)) {
        return {false, std::string(kPathNotChosen)};
      }
    }
    std::shared_ptr<const void> hold;
    CommandAnswer answer = answer_of(command.body(Args(args, command.name, command.args, trust, hold)));
    answer.hold = std::move(hold);
    if (answer.ok && trust == CallerTrust::Page && scoped_path && command.records != Records::Nothing) {
      remember_used_path(*scoped_path, command.records == Records::Project ? FileRole::Project : FileRole::Written);
    }
    return answer;
  } catch (const std::exception& e) {
    return {false, "internal error in command `" + std::string(command.name) + "`: " + e.what()};
  }
}

std::string_view type_help(ArgType type) {
  switch (type) {
    case ArgType::String: return "string";
    case ArgType::Path:
    case ArgType::ScopedPath: return "string, a path";
    case ArgType::Boolean: return "boolean";
    case ArgType::Number: return "number";
    case ArgType::ColorMode: return "one of \"bwWhite\", \"bwCream\", \"stdColor\", \"premiumColor\"";
  }
  return "";
}

std::mutex& update_mutex() {
  static std::mutex mutex;
  return mutex;
}
bool g_update_installing = false;

// dispatch_command with the arguments' text handed over.
const Command* find_command(std::string_view name) {
  for (const Command& candidate : kCommands) {
    if (candidate.name == name) return &candidate;
  }
  return nullptr;
}

bool dispatch_owned(std::string_view name, std::string args_json, Responder respond, CallerTrust trust) {
  const Command* command = find_command(name);
  if (command == nullptr) return false;
  if (command->runs == Runs::AtOnce) {
    respond(run_command(*command, std::move(args_json), trust));
    return true;
  }
  task_pool().post([command, args = std::move(args_json), respond = std::move(respond), trust]() mutable {
    respond(run_command(*command, std::move(args), trust));
  });
  return true;
}

}  // namespace

bool dispatch_command(std::string_view name, std::string_view args_json, Responder respond, CallerTrust trust) {
  return dispatch_owned(name, std::string(args_json), std::move(respond), trust);
}

std::size_t command_body_limit(std::string_view name) {
  const Command* command = find_command(name);
  return command ? command->body_limit : kSmallBodyBytes;
}

std::string_view command_scoped_path_key(std::string_view name) {
  const Command* command = find_command(name);
  if (command == nullptr) return {};
  for (const ArgSpec& spec : command->args) {
    if (spec.type == ArgType::ScopedPath) return spec.key;
  }
  return {};
}

CommandAnswer invoke_command(std::string_view name, std::string args_json) {
  auto promise = std::make_shared<std::promise<CommandAnswer>>();
  auto future = promise->get_future();
  if (!dispatch_owned(name, std::move(args_json),
                      [promise](CommandAnswer answer) { promise->set_value(std::move(answer)); },
                      CallerTrust::Local)) {
    return {false, "Command " + std::string(name) + " not found"};
  }
  return future.get();
}

std::string command_help() {
  std::string out = "Commands and their arguments (JSON keys):\n";
  for (const Command& command : kCommands) {
    out += "  ";
    out += command.name;
    out += command.args.empty() ? "  (no arguments)\n" : "\n";
    for (const ArgSpec& spec : command.args) {
      out += "      ";
      out += spec.key;
      out += std::string(spec.key.size() < 20 ? 20 - spec.key.size() : 1, ' ');
      out += spec.need == Need::Required ? "required  " : "optional  ";
      out += type_help(spec.type);
      out += '\n';
    }
  }
  return out;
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
