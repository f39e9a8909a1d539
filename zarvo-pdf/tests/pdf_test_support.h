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

namespace zarvo::pdf::testing {

// The text of indirect object `num`, without its header and "endobj"; empty when absent.
inline std::string object_text(const std::string& pdf, int num) {
  const std::string head = "\n" + std::to_string(num) + " 0 obj\n";
  const std::size_t at = pdf.find(head);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + head.size();
  const std::size_t end = pdf.find("\nendobj\n", begin);
  return pdf.substr(begin, end - begin);
}

// The number of the first object whose text contains `needle`, or 0.
inline int find_object(const std::string& pdf, std::string_view needle) {
  for (int n = 1; n < 100000; ++n) {
    const std::string t = object_text(pdf, n);
    if (t.empty() && pdf.find("\n" + std::to_string(n) + " 0 obj\n") == std::string::npos && n > 2000) break;
    if (!t.empty() && t.find(needle) != std::string::npos) return n;
  }
  return 0;
}

// The decompressed data of stream object `num`.
inline std::string stream_data(const std::string& pdf, int num) {
  const std::string t = object_text(pdf, num);
  const std::size_t s = t.find("\nstream\n");
  const std::size_t e = t.rfind("\nendstream");
  if (s == std::string::npos || e == std::string::npos) return {};
  const std::string raw = t.substr(s + 8, e - s - 8);
  return t.find("/FlateDecode") != std::string::npos ? inflate(raw) : raw;
}

// Every reader the tests know about accepts the file without complaint.
inline void expect_readers_accept(const std::string& pdf) {
  if (have_tool("qpdf")) {
    const ToolRun r = run_on_pdf(pdf, "qpdf --check {}");
    EXPECT_EQ(r.status, 0) << r.output;
  }
  if (have_tool("gs")) {
    const ToolRun r = run_on_pdf(pdf, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage {}");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("rror"), std::string::npos) << r.output;
  }
  if (have_tool("mutool")) {
    const ToolRun r = run_on_pdf(pdf, "mutool draw -o /dev/null -F png {}");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
  }
  if (have_tool("pdftoppm")) {
    const ToolRun r = run_on_pdf(pdf, "pdftoppm -r 20 {} /dev/null");
    EXPECT_EQ(r.output.find("Syntax Error"), std::string::npos) << r.output;
  }
}

}  // namespace zarvo::pdf::testing
