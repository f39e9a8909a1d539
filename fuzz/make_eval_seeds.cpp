// Writes seed texts for the evaluator targets from the string literals of the evaluator's
// tests (the sources they evaluate, and what else they spell out), so the seeds follow the
// tests as they grow:
//   OUT_DIR/eval_code    every literal as it is
//   OUT_DIR/eval_markup  every literal as it is, and inside a code block `#{ .. }`
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The contents of the ordinary string literals of a C++ source (the tests use the escapes
// \n, \t, \" and \\ and no raw strings).
std::set<std::string> literals(const std::string& source) {
  std::set<std::string> out;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\'') {  // a character literal such as '"'
      i = source.find('\'', i + (source.compare(i, 2, "'\\") == 0 ? 3 : 2));
      if (i == std::string::npos) break;
      continue;
    }
    if (source.compare(i, 2, "//") == 0) {
      i = source.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (source[i] != '"') continue;
    std::string text;
    for (++i; i < source.size() && source[i] != '"'; ++i) {
      if (source[i] == '\\' && i + 1 < source.size()) {
        const char c = source[++i];
        text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
      } else {
        text += source[i];
      }
    }
    if (text.size() >= 2) out.insert(text);
  }
  return out;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_eval_seeds: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_eval_seeds OUT_DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  std::set<std::string> texts;
  for (const auto& entry : fs::directory_iterator(EVAL_TESTS_DIR)) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    texts.merge(literals(buffer.str()));
  }
  fs::create_directories(out / "eval_code");
  fs::create_directories(out / "eval_markup");
  std::size_t n = 0;
  for (const std::string& text : texts) {
    char name[32];
    std::snprintf(name, sizeof name, "test-%04zu", n++);
    write_file(out / "eval_code" / name, text);
    write_file(out / "eval_markup" / name, text);
    write_file(out / "eval_markup" / (std::string(name) + "-code"), "#{ " + text + " }");
  }
  return 0;
}
