#pragma once

// The PDF writer: a settled, laid-out document becomes the bytes of one PDF 1.7 file with its
// pages, embedded font subsets, images, colour spaces, gradients and patterns, page labels,
// outline, named destinations and metadata. It reads frames only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/numbering.h"
#include "zarvo/foundations/value.h"
#include "zarvo/layout/frame.h"

namespace zarvo {

class WorkAccount;

class Introspector;

// One laid-out page as the writer reads it.
struct PdfPage {
  const Frame* frame = nullptr;
  const Numbering* numbering = nullptr;  // the numbering in force on the page, if any
  std::uint64_t number = 1;              // the page's number (from 1)
};

// A heading as the outline and the named destinations need it.
struct PdfHeading {
  std::optional<Location> location;
  std::optional<Str> label;  // the label's text
  std::uint64_t level = 1;
  bool bookmarked = true;  // `bookmarked` when set, else `outlined`
  Str title;               // the plain text of the body
};

// What the writer asks of the document's introspection.
class PdfIntrospection {
 public:
  virtual ~PdfIntrospection() = default;
  // Every heading, in document order.
  virtual std::vector<PdfHeading> headings() const = 0;
  // The page (from 1) and point of a location; an unknown one gives page 1 at (0, 0).
  virtual Position position(const Location& location) const = 0;
};

struct PdfDocumentInfo {
  std::optional<Str> title;
  std::vector<Str> authors;
  std::vector<Str> keywords;
  // Automatic (the default): the export's timestamp; none: no date.
  struct Auto {};
  std::variant<Auto, std::monostate, Datetime> date;
};

struct PdfOptions {
  // The document identifier's seed; derived from the title and authors when absent.
  std::optional<Str> ident;
  // Used as the creation date when the document sets none (marked as UTC).
  std::optional<Datetime> timestamp;
  // The account the writing is counted on (the compilation's, kept open for it): past its limit
  // or its deadline the export fails (the account is then spent, or past its deadline). None:
  // the writing is not bounded.
  WorkAccount* memory_account = nullptr;
};

struct PdfDocument {
  std::vector<PdfPage> pages;
  PdfDocumentInfo info;
  const PdfIntrospection* introspection = nullptr;  // none: no headings, locations at page 1
};

struct PdfOutput {
  std::string bytes;
  DiagList warnings;  // what was left out of the file, and why
};

// The PDF file, or the error of an internal fault (with its message) as a diagnostic.
SourceResult<PdfOutput> pdf_export(const PdfDocument& document, const PdfOptions& options = {});

// Whether an export leaves what it wrote for the next one to reuse (on by default). A process
// that exports once and ends turns it off and saves the work and the memory.
void pdf_keep_for_next_export(bool keep) noexcept;
bool pdf_keeping_for_next_export() noexcept;

// The headings and positions of a settled compilation's index, as the writer asks for them.
// The index must outlive the result.
std::unique_ptr<PdfIntrospection> pdf_introspection(const Introspector& introspector);

// The writer's view of a paged document (pages with `frame`, `numbering` and `number`, and
// `info` with `title`, `author`, `keywords` and `date`); the document must outlive the view.
template <class Paged>
PdfDocument pdf_document_view(const Paged& paged, const PdfIntrospection* introspection) {
  PdfDocument doc;
  doc.pages.reserve(paged.pages.size());
  for (const auto& page : paged.pages) {
    doc.pages.push_back(PdfPage{&page.frame, page.numbering ? &*page.numbering : nullptr, page.number});
  }
  doc.info.title = paged.info.title;
  doc.info.authors = paged.info.author;
  doc.info.keywords = paged.info.keywords;
  if constexpr (requires { paged.info.date.is_custom(); }) {
    if (paged.info.date.is_custom()) {
      if (const auto& date = paged.info.date.get()) {
        doc.info.date = *date;
      } else {
        doc.info.date = std::monostate{};
      }
    }
  }
  doc.introspection = introspection;
  return doc;
}

// Writes a paged document, with the headings and positions of its compilation's index.
template <class Paged>
  requires requires(const Paged& p) { p.pages.front().frame; p.info.author; }
SourceResult<PdfOutput> pdf_export(const Paged& paged, const Introspector& introspector, const PdfOptions& options = {}) {
  const std::unique_ptr<PdfIntrospection> view = pdf_introspection(introspector);
  return pdf_export(pdf_document_view(paged, view.get()), options);
}

}  // namespace zarvo
