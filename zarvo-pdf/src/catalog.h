#pragma once

// The objects that describe the document as a whole: information dictionary, XMP metadata,
// the two identifiers and the catalog; then the file is finished.

#include "context.h"

namespace zarvo::pdf {

struct CatalogInput {
  std::optional<Ref> outline;
  std::vector<std::pair<std::uint64_t, Ref>> labels;
  std::optional<std::string> lang;
  bool rtl = false;
};

std::string write_catalog_and_finish(PdfContext& ctx, const CatalogInput& in);

// SipHash-1-3 (128 bits, zero keys) as 24 characters of base64: the high word's bytes first.
std::string hash_base64(const Hash128& h);
std::string base64(std::string_view bytes);

}  // namespace zarvo::pdf
