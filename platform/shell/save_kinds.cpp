#include "shell/save_kinds.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace folivra::shell {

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

const SaveKind* kind_of_extension(std::string_view extension) {
  const std::string wanted = lower(extension);
  for (const SaveKind& kind : kSaveKinds)
    if (kind.extension == wanted) return &kind;
  return nullptr;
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

std::vector<SaveKind> save_kinds_asked(const nlohmann::json& args) {
  const std::vector<SaveKind> every(std::begin(kSaveKinds), std::end(kSaveKinds));
  const auto filters = args.find("filters");
  if (filters == args.end() || !filters->is_array() || filters->empty()) return every;
  std::vector<SaveKind> asked;
  for (const nlohmann::json& filter : *filters) {
    const auto extensions = filter.is_object() ? filter.find("extensions") : filter.end();
    if (extensions == filter.end() || !extensions->is_array()) continue;
    for (const nlohmann::json& extension : *extensions) {
      if (!extension.is_string()) continue;
      if (extension.get<std::string>() == "*") return every;
      const SaveKind* kind = kind_of_extension(extension.get<std::string>());
      if (kind && std::ranges::none_of(asked, [&](const SaveKind& k) { return k.extension == kind->extension; }))
        asked.push_back(*kind);
    }
  }
  return asked;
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

}  // namespace folivra::shell
