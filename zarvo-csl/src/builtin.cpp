// The archive of built-in styles: a table made at build time from the styles package, with the
// files packed into the library.

#include <string>
#include <vector>

#include "csl_style_table.h"
#include "csl_styles.h"
#include "zarvo/csl/csl.h"

namespace zarvo::csl {
namespace {

// Council of Science Editors' sequence style shows its brackets in the name users choose from.
constexpr std::string_view kCseDisplay = "Council of Science Editors, Citation-Sequence (numeric, brackets)";

const std::vector<BuiltinStyleInfo>& infos() {
  static const std::vector<BuiltinStyleInfo> list = [] {
    std::vector<BuiltinStyleInfo> out;
    for (const StyleRow& r : kStyleRows) {
      BuiltinStyleInfo info{r.name, r.alias, r.title};
      if (r.name == "council-of-science-editors") info.display_name = kCseDisplay;
      out.push_back(info);
    }
    return out;
  }();
  return list;
}

}  // namespace

std::size_t builtin_style_count() { return std::size(kStyleRows); }

const BuiltinStyleInfo& builtin_style_info(std::size_t index) { return infos().at(index); }

std::optional<std::size_t> builtin_style_find(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kStyleRows); ++i)
    if (kStyleRows[i].name == name || (!kStyleRows[i].alias.empty() && kStyleRows[i].alias == name)) return i;
  return std::nullopt;
}

std::expected<StylePtr, std::string> builtin_style(std::size_t index) {
  if (index >= std::size(kStyleRows)) return std::unexpected(std::string("no such built-in style"));
  std::string_view path = kStyleRows[index].path;
  if (path.starts_with('/')) path.remove_prefix(1);
  std::string_view data = csl_styles(path);
  if (data.empty()) return std::unexpected(std::string("the built-in style is missing"));
  return parse_style(data);
}

}  // namespace zarvo::csl
