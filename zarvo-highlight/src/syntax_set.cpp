// Syntax sets, their lookups, and the grammars carried in the program.

#include <cstdio>
#include <cstdlib>

#include "syntax_definition.h"
#include "zarvo_highlight_grammar.h"

namespace zarvo::highlight {

namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

const SyntaxDefinition* SyntaxSet::find_by_token(std::string_view token) const {
  for (auto it = syntaxes_.rbegin(); it != syntaxes_.rend(); ++it)
    for (const std::string& ext : (*it)->extensions)
      if (ascii_iequal(ext, token)) return it->get();
  for (auto it = syntaxes_.rbegin(); it != syntaxes_.rend(); ++it)
    if (ascii_iequal((*it)->name, token)) return it->get();
  return nullptr;
}

const SyntaxDefinition* SyntaxSet::find_by_scope(std::string_view scope) const {
  for (auto it = syntaxes_.rbegin(); it != syntaxes_.rend(); ++it)
    if ((*it)->scope == scope) return it->get();
  return base_ ? base_->find_by_scope(scope) : nullptr;
}

std::shared_ptr<const SyntaxSet> SyntaxSetBuilder::build(const SyntaxSet* base) && {
  auto set = std::make_shared<SyntaxSet>();
  set->syntaxes_ = std::move(syntaxes_);
  set->base_ = base;
  return set;
}

const SyntaxSet& SyntaxSet::builtin() {
  // The grammar list names the embedded files in their order; the grammars are ours and
  // fixed, so a failure here is a broken build.
  static const SyntaxSet set = [] {
    SyntaxSetBuilder builder;
    std::string_view list = zarvo_highlight_grammar("grammars.list");
    while (!list.empty()) {
      const std::size_t nl = list.find('\n');
      std::string_view line = list.substr(0, nl);
      list = nl == std::string_view::npos ? std::string_view() : list.substr(nl + 1);
      if (line.empty() || line[0] == '#') continue;
      auto syntax = parse_syntax(zarvo_highlight_grammar(line), CheckRegexes::No);
      if (!syntax) {
        std::fprintf(stderr, "zarvo: built-in grammar %.*s: %s\n", static_cast<int>(line.size()), line.data(),
                     syntax.error().c_str());
        std::abort();
      }
      builder.add(std::move(*syntax));
    }
    return std::move(*std::move(builder).build());
  }();
  return set;
}

}  // namespace zarvo::highlight
