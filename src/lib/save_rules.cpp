#include "lib/save_rules.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "lib/document_places.h"
#include "lib/paths.h"

namespace folivra {

namespace fs = std::filesystem;

namespace {

constexpr SaveKind kSaveKinds[] = {
    {"bookproject", "a project"}, {"pdf", "a PDF"}, {"epub", "an EPUB"}, {"docx", "a Word document"}, {"txt", "a text"},
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "a PDF or a text", ".pdf or .txt".
template <class Part>
std::string listed(const std::vector<SaveKind>& kinds, Part part) {
  std::string out;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) out += i + 1 == kinds.size() ? " or " : ", ";
    out += part(kinds[i]);
  }
  return out;
}

}  // namespace

std::span<const SaveKind> save_kinds() { return kSaveKinds; }

const SaveKind* save_kind_of_extension(std::string_view extension) {
  const std::string wanted = lower(extension);
  for (const SaveKind& kind : kSaveKinds)
    if (kind.extension == wanted) return &kind;
  return nullptr;
}

std::optional<std::string> save_kind_refusal(std::string_view path, const std::vector<SaveKind>& kinds) {
  if (kinds.empty()) return "Folivra saves no file of the kind this dialog asks for";
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    const std::string extension = lower(name.substr(dot + 1));
    if (std::ranges::any_of(kinds, [&](const SaveKind& k) { return k.extension == extension; })) return std::nullopt;
  }
  return "This dialog saves " + listed(kinds, [](const SaveKind& k) { return std::string(k.name); }) +
         ": choose a name that ends in " +
         listed(kinds, [](const SaveKind& k) { return "." + std::string(k.extension); });
}

std::vector<fs::path> program_folders_of_environment() {
  // The applications and autostart folders of XDG lie in its data and configuration folders,
  // which are no document places at all.
  std::vector<fs::path> folders;
  if (const fs::path home = home_dir(); !home.empty()) {
    for (const char* folder : {"bin", "Applications"}) folders.push_back(home / folder);
  }
  if (const char* path = std::getenv("PATH"); path != nullptr) {
    std::string_view rest(path);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      if (entry.starts_with('/')) folders.emplace_back(entry);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  return folders;
}

std::vector<fs::path> program_folders_apart_from(const std::vector<fs::path>& folders, std::span<const fs::path> places) {
  std::vector<fs::path> out;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(folder, ec);
    if (ec) resolved = folder.lexically_normal();
    if (std::ranges::find(places, resolved) == places.end()) out.push_back(std::move(resolved));
  }
  return out;
}

// Its longest existing leading part with every link followed (as the kernel walks it, ".."
// after a link included), then the names that do not exist yet. Those cannot be links, and a
// ".." among them is refused: taken lexically it would step back over a missing name onto a
// part that was never resolved (a link out of the folders), while the system would refuse it
// anyway.
std::expected<fs::path, std::string> resolve_written_path(const fs::path& given) {
  if (!given.is_absolute()) return std::unexpected("not an absolute path");
  auto part = given.begin();
  fs::path existing = *part++;  // the root
  std::error_code ec;
  for (; part != given.end(); ++part) {
    fs::path longer = existing / *part;
    if (!fs::exists(fs::status(longer, ec))) break;
    existing = std::move(longer);
  }
  fs::path resolved = fs::canonical(existing, ec);
  if (ec) return std::unexpected(ec.message());
  for (; part != given.end(); ++part) {
    if (part->empty() || *part == ".") continue;
    if (*part == "..") return std::unexpected("\"..\" after a folder that does not exist");
    resolved /= *part;
    // Present but not there: a link that leads nowhere (yet), whose target is not checked.
    if (fs::exists(fs::symlink_status(resolved, ec))) return std::unexpected("a link that leads nowhere");
  }
  return resolved;
}

std::optional<std::string> save_target_refusal(const fs::path& target, std::string_view given,
                                               std::span<const fs::path> program_folders) {
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);
  if (fs::is_directory(status)) return "This is a folder: " + std::string(given);
  if (fs::exists(status) && !fs::is_regular_file(status)) return "Not a file: " + std::string(given);
  if (std::ranges::any_of(program_folders, [&](const fs::path& folder) { return path_within(folder, target); }))
    return "Nothing is saved in a folder of programs or launchers: " + std::string(given);
  return std::nullopt;
}

}  // namespace folivra
