// The mapping of a bibliography entry to the citation processor's item.

#include "zarvo/csl/bibliography_data.h"

namespace zarvo::bib {

std::string csl_type(const Entry&) { return "document"; }

std::string csl_markup(const RichText& text) { return text.plain(); }

csl::Item to_csl_item(const Entry& entry) {
  csl::Item item;
  item.id = entry.key;
  item.type = csl_type(entry);
  return item;
}

}  // namespace zarvo::bib
