// Syntax sets, their lookups, and the grammars carried in the program.

#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "syntax_definition.h"
#include "yaml_tree.h"
#include "zarvo_highlight_grammar.h"
#include "zarvo_highlight_tm_grammar.h"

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

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

// Where a packed grammar lies in the embedded data.
struct Packed {
  std::string_view data;
};

// A packed grammar's contexts, read on first use. The packed grammars were checked when the
// program was built; one that still cannot be read highlights nothing (an empty main context).
void load_packed(SyntaxDefinition& syntax, const void* source) {
  const std::string_view data = static_cast<const Packed*>(source)->data;
  std::string text;
  z_stream z{};
  if (inflateInit(&z) == Z_OK) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char buffer[1 << 15];
    int status = Z_OK;
    while (status == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      status = inflate(&z, Z_NO_FLUSH);
      text.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) text.clear();
  }
  std::string error;
  if (auto doc = parse_yaml(text); !doc || !read_textmate_contexts(**doc, syntax, CheckRegexes::No, error)) {
    syntax.contexts.clear();
    syntax.named.clear();
  }
  if (!syntax.named.contains("main")) {
    syntax.contexts.emplace_back();
    syntax.named.emplace("main", syntax.contexts.size() - 1);
  }
}

// The packed grammars from the collection, as stubs that read themselves on first use. Each
// list line: scope, name, extensions (comma-separated), offset and size in the packed data.
void add_packed(SyntaxSetBuilder& builder) {
  static std::vector<Packed> sources;  // stable: reserved before any stub points into it
  const std::string_view blob = zarvo_highlight_tm_grammar("tm-grammars.bin");
  const std::vector<std::string_view> lines = split(zarvo_highlight_tm_grammar("tm-grammars.list"), '\n');
  sources.reserve(lines.size());
  for (std::string_view line : lines) {
    const std::vector<std::string_view> cells = split(line, '\t');
    if (cells.size() != 5) continue;
    std::size_t offset = 0, size = 0;
    std::from_chars(cells[3].data(), cells[3].data() + cells[3].size(), offset);
    std::from_chars(cells[4].data(), cells[4].data() + cells[4].size(), size);
    if (offset > blob.size() || size > blob.size() - offset) continue;
    sources.push_back(Packed{blob.substr(offset, size)});
    auto syntax = std::make_shared<SyntaxDefinition>();
    syntax->scope = std::string(cells[0]);
    syntax->name = std::string(cells[1]);
    for (std::string_view e : split(cells[2], ','))
      if (!e.empty()) syntax->extensions.emplace_back(e);
    syntax->loader = &load_packed;
    syntax->source = &sources.back();
    builder.add(std::move(syntax));
  }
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
  // fixed, so a failure here is a broken build. "@collection" marks where the grammars packed
  // from the collection go: after Plain Text and before the hand-written ones, which win
  // lookups of the same extension or name.
  static const SyntaxSet set = [] {
    SyntaxSetBuilder builder;
    std::string_view list = zarvo_highlight_grammar("grammars.list");
    while (!list.empty()) {
      const std::size_t nl = list.find('\n');
      std::string_view line = list.substr(0, nl);
      list = nl == std::string_view::npos ? std::string_view() : list.substr(nl + 1);
      if (line.empty() || line[0] == '#') continue;
      if (line == "@collection") {
        add_packed(builder);
        continue;
      }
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
