// Writes seed texts for the evaluator targets from the string literals of the evaluator's
// tests (the sources they evaluate, and what else they spell out), so the seeds follow the
// tests as they grow:
//   OUT_DIR/eval_code    every literal as it is
//   OUT_DIR/eval_markup  every literal as it is, and inside a code block `#{ .. }`
//   OUT_DIR/compile_pdf  the literals of the engine modules' tests that look like markup
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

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
  // Documents for the whole compile: literals with markup or code in them, from the tests of
  // every engine module (the driver's whole-compile tests among them).
  std::set<std::string> documents;
  const std::string_view dirs = COMPILE_TESTS_DIRS;
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find('|', at), dirs.size());
    const fs::path dir(std::string(dirs.substr(at, end - at)));
    at = end + 1;
    if (dir.empty() || !fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != ".cpp") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream buffer;
      buffer << in.rdbuf();
      for (const std::string& text : literals(buffer.str())) {
        if (text.size() >= 6 && text.size() <= 4096 && text.find_first_of("#=*_[") != std::string::npos)
          documents.insert(text);
      }
    }
  }
  fs::create_directories(out / "compile_pdf");
  n = 0;
  for (const std::string& text : documents) {
    char name[32];
    std::snprintf(name, sizeof name, "test-%05zu", n++);
    write_file(out / "compile_pdf" / name, text);
  }
  return 0;
}
