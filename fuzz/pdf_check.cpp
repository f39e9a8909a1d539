/*
 * Reads a PDF back through qpdf and aborts the process on the first broken property. Page count,
 * content streams and all objects are checked in turn; qpdf's exceptions and collected warnings
 * end in the same failure path.
 */
#include "pdf_check.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace folivra::fuzz {
namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "property failed: the PDF %s: %s\n", what, detail.c_str());
  std::abort();
}

// Counts the operators of a content stream; parsing fails on a malformed one.
struct Operators : QPDFObjectHandle::ParserCallbacks {
  std::size_t count = 0;
  void handleObject(QPDFObjectHandle object) override {
    if (object.isOperator()) ++count;
  }
  void handleEOF() override {}
};

}  // namespace

void check_pdf(std::string_view pdf, std::size_t pages) {
  QPDF document;
  // This only stops qpdf from printing its warnings. They are still collected, which the check at
  // the end relies on.
  document.setSuppressWarnings(true);
  try {
    document.processMemoryFile("fuzz.pdf", pdf.data(), pdf.size());
    std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(document).getAllPages();
    if (all.size() != pages) fail("has another page count", std::to_string(all.size()) + " for " + std::to_string(pages));
    for (QPDFPageObjectHelper& page : all) {
      Operators ops;
      page.parseContents(&ops);
    }
    // Every object of the file, fetched and (for streams) decoded.
    for (QPDFObjectHandle& object : document.getAllObjects()) {
      if (object.isStream()) (void)object.getStreamData(qpdf_dl_generalized);
    }
  } catch (const std::exception& e) {
    fail("does not load", e.what());
  }
  // This comes last because qpdf reads objects lazily: a damaged one may give its warning only
  // when the loops above fetch it.
  if (document.anyWarnings()) {
    std::string text;
    for (const auto& w : document.getWarnings()) text += w.what() + std::string("; ");
    fail("needed repairs", text);
  }
}

}  // namespace folivra::fuzz
