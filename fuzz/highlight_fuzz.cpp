// The syntax highlighter with a user grammar: the input is a grammar file, a line holding
// "---8<---", and the text to highlight. Whatever the grammar, highlighting must end, and
// every line that succeeds must be covered by its regions exactly, in order; the text is also
// highlighted with the built-in C grammar, and the grammar's bytes are read as a theme.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "zarvo/highlight/highlight.h"

namespace {

using namespace zarvo::highlight;

void check_lines(LineHighlighter& h, std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(start, nl - start);
    if (auto regions = h.highlight_line(line)) {
      std::string joined;
      for (const Region& r : *regions) joined += r.text;
      FUZZ_CHECK(joined == line);
    }
    start = nl + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find("\n---8<---\n");
  const std::string_view grammar = input.substr(0, cut);
  const std::string_view text = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 10);
  const Theme theme;
  if (auto syntax = parse_syntax_definition(grammar)) {
    SyntaxSetBuilder builder;
    builder.add(*syntax);
    auto set = std::move(builder).build();
    (void)unresolved_reference(*set);
    LineHighlighter h(*set, *set->syntaxes()[0], theme);
    check_lines(h, text);
  }
  LineHighlighter c(SyntaxSet::builtin(), *SyntaxSet::builtin().find_by_token("c"), theme);
  check_lines(c, text);
  if (auto t = theme_from_plist(grammar)) {
    ThemeHighlighter th(*t);
    (void)th.style_for(ScopeStack{"source.c", "comment.line"});
  }
  return 0;
}
