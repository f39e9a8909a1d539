#include "commands/pdf/embedded_fonts.h"

#include <algorithm>
#include <utility>

#include "commands/pdf/print_face_table.h"
#include "print_font_data.h"
#include "zarvo/text/font_set.h"

namespace folivra {
namespace {

// The faces come described from the build (print_face_table): a face's data is first read
// when a book uses it. A file that was not installed at build time is not in the program, and a
// face that could not be built is not in the table, so the book and the fonts always agree.
zarvo::FontSet build_set() {
  std::vector<zarvo::FontSet::DescribedFace> faces;
  for (const PrintFaceRow& row : print_face_table()) {
    const std::string_view bytes = print_font_data(row.path);
    if (bytes.empty()) continue;
    zarvo::FontInfo info{row.family,
                         {static_cast<zarvo::FontStyle>(row.style), row.weight, row.stretch},
                         row.flags,
                         zarvo::Coverage(row.coverage, row.coverage + row.coverage_size)};
    faces.push_back({zarvo::Bytes::from_static(bytes), row.index, std::move(info), zarvo::Hash128{row.digest_lo, row.digest_hi}});
  }
  zarvo::FontSet set;
  set.add_described(std::move(faces));
  return set;
}

// The union of the faces' coverage, merged from their present ranges.
std::vector<std::uint32_t> union_coverage(const zarvo::FontBook& book) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // [start, end)
  for (std::size_t i = 0; i < book.size(); ++i) {
    std::uint64_t at = 0;
    bool present = false;
    for (std::uint32_t n : book.info(i)->coverage) {
      if (present && n > 0) ranges.emplace_back(at, at + n);
      at += n;
      present = !present;
    }
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::uint32_t> runs;
  std::uint64_t cursor = 0;  // end of the last present range written
  for (auto [start, end] : ranges) {
    if (!runs.empty() && start <= cursor) {
      if (end > cursor) runs.back() += static_cast<std::uint32_t>(end - cursor), cursor = end;
      continue;
    }
    runs.push_back(static_cast<std::uint32_t>(start - cursor));
    runs.push_back(static_cast<std::uint32_t>(end - start));
    cursor = end;
  }
  return runs;
}

}  // namespace

const std::vector<std::uint32_t>& embedded_font_coverage() {
  static const std::vector<std::uint32_t> runs = union_coverage(embedded_font_set()->book());
  return runs;
}

const std::shared_ptr<const zarvo::FontSet>& embedded_font_set() {
  static const std::shared_ptr<const zarvo::FontSet> set = std::make_shared<const zarvo::FontSet>(build_set());
  return set;
}

}  // namespace folivra
