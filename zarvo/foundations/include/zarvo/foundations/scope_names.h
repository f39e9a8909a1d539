#pragma once

// The names a scope binds, in order, and a list of names written as words: what the tests of
// the library's shape compare (this library's own names, and the whole library once every
// module has taken its place).

#include <string>
#include <string_view>
#include <vector>

#include "zarvo/foundations/scope.h"

namespace zarvo {

inline std::vector<std::string> scope_names(const Scope& scope) {
  std::vector<std::string> out;
  for (const Binding& b : scope.bindings()) out.push_back(b.name.str());
  return out;
}

// The words of `text`, split at spaces and line breaks.
inline std::vector<std::string> name_words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
    if (j > i) out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace zarvo
