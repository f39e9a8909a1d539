// zarvo: the engine's developer tool.
//   zarvo parse [--code | --math] FILE   prints the syntax tree (kinds, byte ranges, errors)
//   zarvo eval ... / zarvo compile ...    not yet available
// Exit status: 0 for a tree without errors, 2 when it holds syntax errors, 1 when the file
// cannot be read or the command line is wrong.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/syntax/chars.h"
#include "zarvo/syntax/debug.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/syntax/located.h"
#include "zarvo/syntax/parser.h"
#include "zarvo/syntax/source.h"

namespace {

using namespace zarvo::syntax;

int usage() {
  std::cerr << "usage: zarvo parse [--code | --math] FILE\n"
               "       zarvo eval FILE | zarvo eval --code TEXT\n"
               "       zarvo compile FILE -o OUT.pdf\n";
  return 1;
}

int parse_command(const std::vector<std::string_view>& args) {
  enum class Mode { Markup, Code, Math } mode = Mode::Markup;
  std::string_view path;
  for (std::string_view arg : args) {
    if (arg == "--code") {
      mode = Mode::Code;
    } else if (arg == "--math") {
      mode = Mode::Math;
    } else if (path.empty() && !arg.starts_with("--")) {
      path = arg;
    } else {
      return usage();
    }
  }
  if (path.empty()) return usage();
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) {
    std::cerr << "zarvo: cannot read " << path << "\n";
    return 1;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();

  SyntaxNode root = mode == Mode::Code   ? parse_code(text)
                    : mode == Mode::Math ? parse_math(text)
                                         : parse_markup(text);
  std::fputs(debug_tree(root).c_str(), stdout);
  if (!root.erroneous()) return 0;

  // Number the tree over a private file id so that each error's span leads back to its
  // place in the text.
  FileTable table(1);
  FileId id = *table.intern(std::nullopt, project_path_new("/input"));
  (void)root.numberize(id, Span::kNumberMin, Span::kNumberEnd);
  LineIndex lines(text);
  std::vector<SyntaxError> errors = root.errors();
  std::printf("errors: %zu\n", errors.size());
  LocatedNode located = LocatedNode::root(root);
  for (const SyntaxError& error : errors) {
    std::size_t start = 0;
    if (auto node = located.find(error.span)) start = node->offset();
    std::size_t line = lines.byte_to_line(start).value_or(0);
    std::size_t line_start = lines.line_to_byte(line).value_or(0);
    std::size_t column = count_chars(std::string_view(text).substr(line_start, start - line_start));
    std::printf("%zu:%zu: error: %s\n", line + 1, column + 1, error.message.str().c_str());
    for (const auto& hint : error.hints) std::printf("  hint: %s\n", hint.str().c_str());
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  std::string_view command = args.front();
  args.erase(args.begin());
  if (command == "parse") return parse_command(args);
  if (command == "eval" || command == "compile") {
    std::cerr << "zarvo " << command << ": not yet available\n";
    return 1;
  }
  return usage();
}
