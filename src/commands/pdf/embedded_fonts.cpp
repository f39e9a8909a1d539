#include "commands/pdf/embedded_fonts.h"

#include "print_font_data.h"
#include "zarvo/text/font_set.h"

namespace folivra {
namespace {

zarvo::FontSet build_set() {
  zarvo::FontSet set;
  std::string_view table = print_font_data("print-fonts.tsv");
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    std::string_view line = table.substr(0, end);
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::string_view bytes = print_font_data(line);
    // A file that was not installed at build time is not in the program; a face that cannot
    // be built is left out, so the book and the fonts always agree.
    if (!bytes.empty()) (void)set.add_data(zarvo::Bytes::from_static(bytes), line);
  }
  return set;
}

}  // namespace

const std::shared_ptr<const zarvo::FontSet>& embedded_font_set() {
  static const std::shared_ptr<const zarvo::FontSet> set = std::make_shared<const zarvo::FontSet>(build_set());
  return set;
}

}  // namespace folivra
