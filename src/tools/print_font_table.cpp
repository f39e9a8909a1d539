// Describes the embedded print fonts when the program is built, so that a process does not read
// every face's tables (names, styles, character maps) to build its font book:
//   folivra_print_font_table OUT.cpp BASE FILE...
// FILE is a font path below BASE, in book order. Each usable face becomes one row of the table,
// with what zarvo::font_info_of reads from it and the digest of its file's bytes; a face that
// cannot be used is left out, as the font set leaves it out.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "lib/cpp_literal.h"
#include "zarvo/text/font.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: folivra_print_font_table OUT.cpp BASE FILE...\n");
    return 2;
  }
  const std::string base = argv[2];
  std::ostringstream coverage;
  std::ostringstream rows;
  std::size_t count = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string path = argv[i];
    std::ifstream in(base + "/" + path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "folivra_print_font_table: cannot read %s/%s\n", base.c_str(), path.c_str());
      return 1;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const zarvo::Hash128 digest = zarvo::Bytes::from_static(data).digest();
    const std::uint32_t faces = zarvo::font_face_count(data);
    for (std::uint32_t face = 0; face < faces; ++face) {
      // Offsets of a collection take four bytes each: a larger count is a damaged header.
      if (face > 0 && 12 + std::uint64_t{4} * face >= data.size()) break;
      auto info = zarvo::font_info_of(data, face);
      if (!info) continue;
      coverage << "const std::uint32_t kCoverage" << count << "[] = {";
      for (std::size_t n = 0; n < info->coverage.size(); ++n) coverage << (n == 0 ? "" : ",") << (n % 16 ? " " : "\n    ") << info->coverage[n];
      coverage << (info->coverage.empty() ? "0};\n" : "};\n");
      rows << "    {" << folivra::cpp_string_literal(path) << ", " << face << ", " << folivra::cpp_string_literal(info->family) << ", "
           << static_cast<int>(info->variant.style) << ", " << info->variant.weight << ", " << info->variant.stretch << ", "
           << info->flags << ", kCoverage" << count << ", " << info->coverage.size() << ", " << digest.lo << "ull, "
           << digest.hi << "ull},\n";
      ++count;
    }
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "// Made by folivra_print_font_table from the embedded font files; do not edit.\n"
      << "#include \"commands/pdf/print_face_table.h\"\n\nnamespace folivra {\nnamespace {\n"
      << coverage.str() << "const PrintFaceRow kRows[] = {\n"
      << rows.str() << "    {nullptr, 0, nullptr, 0, 0, 0, 0, nullptr, 0, 0, 0}};\n}  // namespace\n\n"
      << "std::span<const PrintFaceRow> print_face_table() { return {kRows, " << count << "}; }\n\n"
      << "}  // namespace folivra\n";
  return out ? 0 : 1;
}
