#pragma once

// Helpers for the writer's tests: hand-made frames, the file run through the real PDF tools
// (skipped when a tool is not installed), and inflating streams to read them.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <libdeflate.h>
#include <unistd.h>

#include "zarvo/pdf/pdf.h"

namespace zarvo::pdf::testing {

inline bool have_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct ToolRun {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Writes the bytes to a temporary file and runs the command with {} replaced by its path.
inline ToolRun run_on_pdf(const std::string& bytes, std::string command) {
  static int counter = 0;
  const auto dir = std::filesystem::temp_directory_path();
  const auto path = dir / ("zarvo_pdf_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + ".pdf");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  for (std::size_t at; (at = command.find("{}")) != std::string::npos;) command.replace(at, 2, path.string());
  ToolRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
    const int st = ::pclose(pipe);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::filesystem::remove(path);
  return run;
}

inline std::string inflate(std::string_view data) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::string out(std::max<std::size_t>(data.size() * 8, 1024), '\0');
  for (;;) {
    std::size_t n = 0;
    const auto r = libdeflate_zlib_decompress(d, data.data(), data.size(), out.data(), out.size(), &n);
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
      out.resize(out.size() * 2);
      continue;
    }
    out.resize(r == LIBDEFLATE_SUCCESS ? n : 0);
    break;
  }
  libdeflate_free_decompressor(d);
  return out;
}

// The file with every stream decompressed, as qpdf shows it; empty when qpdf is missing.
inline std::string qdf(const std::string& bytes) {
  if (!have_tool("qpdf")) return {};
  return run_on_pdf(bytes, "qpdf --qdf --object-streams=disable {} -").output;
}

}  // namespace zarvo::pdf::testing
