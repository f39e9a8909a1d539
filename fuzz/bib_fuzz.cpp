// The bibliography readers on arbitrary bytes: BIB_FORMAT 0 reads BibLaTeX, 1 reads YAML. Reading
// must end without a crash, errors must point into the text, and every entry read must map to a
// processor item; the URLs an entry holds may become links only as http, https, mailto or DOI.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "zarvo/csl/bibliography_data.h"

namespace {

using namespace zarvo::bib;

void check_link(const std::string& url) {
  if (auto target = link_target(url)) {
    FUZZ_CHECK(target->starts_with("https://doi.org/") || target->size() > 7);
    std::string lower;
    for (char c : target->substr(0, 8)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    FUZZ_CHECK(lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:"));
    for (char c : *target) FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && c != 0x7f);
  }
}

void check_entry(const Entry& e, std::size_t depth) {
  FUZZ_CHECK(depth <= 40);
  zarvo::csl::Item item = to_csl_item(e);
  FUZZ_CHECK(item.id == e.key);
  FUZZ_CHECK(!item.type.empty());
  if (e.title) csl_markup(e.title->value);
  if (e.url) check_link(e.url->value);
  if (const std::string* doi = e.serial_number("doi")) check_link(*doi);
  for (const Entry& p : e.parents) check_entry(p, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
#if BIB_FORMAT == 0
  auto lib = read_biblatex(text);
  if (!lib) {
    FUZZ_CHECK(!lib.error().empty());
    for (const ParseError& e : lib.error()) FUZZ_CHECK(e.offset <= size && !e.message.empty());
    return 0;
  }
#else
  auto lib = read_yaml_bibliography(text);
  if (!lib) {
    FUZZ_CHECK(lib.error().offset <= size && !lib.error().message.empty());
    return 0;
  }
#endif
  for (const Entry& e : lib->entries) check_entry(e, 0);
  lib->duplicate_keys();
  return 0;
}
