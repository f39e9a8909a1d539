// The export driver: it runs the writing steps in their fixed order and writes the small
// things that belong to no resource kind (opacity states, named destinations, the document
// language).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "catalog.h"
#include "zarvo/utils/work_account.h"
#include "context.h"
#include "font.h"
#include "image.h"
#include "work_pool.h"

namespace zarvo::pdf {

// Turns a document into PDF bytes and turns failures into diagnostics. pdf_export sets up the
// memory accounting and catches what the writing throws; document_to_pdf passes one PdfContext
// through the writing steps. Steps append objects to ctx.pdf and leave object numbers and lists in
// the context for later steps, so the order of the calls matters. The context holds references to
// the document and the options, which must outlive it.
PdfContext::PdfContext(const PdfDocument& doc, const PdfOptions& opts)
    : document(doc),
      options(opts),
      fonts(std::make_unique<FontResources>()),
      images(std::make_unique<ImageResources>()) {}

PdfContext::~PdfContext() = default;

// Numbers start at 2, since 1 is kPageTree, and a number once taken is not given back. The limit
// is tested before the increment, so the highest number handed out is 2147483646 and the signed
// counter cannot overflow.
Ref PdfContext::next_ref() {
  if (alloc >= 2147483647) throw std::logic_error("indirect reference out of valid range");
  return Ref{alloc++};
}

void PdfContext::warn(std::string_view message) { warn(Span::detached(), message); }

void PdfContext::warn(Span span, std::string_view message) {
  Diagnostic d;
  d.severity = Severity::Warning;
  d.span = span;
  d.message = Str(message);
  warnings.push_back(std::move(d));
}

Position PdfContext::position_of(const Location& loc) const {
  if (!document.introspection) return Position{};
  return document.introspection->position(loc);
}

// Pages count from 1, and page 0 or one past the end returns false before anything is written to
// `obj`. PDF measures y from the bottom, so the position is flipped, with 10 points of room above
// it: on a page 842 high, y = 100 gives a top of 752, and y = 4 is held at 842.
bool PdfContext::write_xyz(Obj obj, const Position& pos) const {
  if (pos.page == 0 || pos.page > pages.size()) return false;
  const EncodedPage& page = pages[pos.page - 1];
  const float y = static_cast<float>(pos.y.pt.get());
  const float top = static_cast<float>(page.size.y.pt.get()) - std::max(y - 10.0f, 0.0f);
  Array a = obj.array();
  a.item_ref(page.id).item_name("XYZ").item_f32(static_cast<float>(pos.x.pt.get())).item_f32(top);
  a.push().null();
  return true;
}

// Finds nothing until write_named_destinations has filled loc_to_dest. The pointer goes into that
// vector, so it must not be kept while entries are added.
const std::string* PdfContext::dest_label(const Location& loc) const {
  for (const auto& [l, label] : loc_to_dest) {
    if (l == loc) return &label;
  }
  return nullptr;
}

namespace {
// Indexed by the value of ResourceKind, so the order here must follow the enum's.
constexpr std::string_view kResourcePrefix[] = {"Im", "F", "Gr", "P", "Gs"};
}  // namespace

std::string resource_name(ResourceKind kind, std::size_t index) {
  return std::string(kResourcePrefix[static_cast<int>(kind)]) + std::to_string(index);
}

// The 24 bytes of the buffer hold the 20 digits of the largest 64-bit index; to_chars adds no
// terminator, so r.ptr marks the end.
void append_resource_name(std::string& out, ResourceKind kind, std::size_t index) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, index);
  out += '/';
  out += kResourcePrefix[static_cast<int>(kind)];
  out.append(buf, r.ptr);
}

// Runs in index order, so ext_gs_refs[i] is the object of the state that pages call "Gs" + i. `ca`
// is the opacity of fills and `CA` that of strokes: a fill of 51 becomes 0.2.
void write_ext_gstates(PdfContext& ctx) {
  for (const PdfExtGState& gs : ctx.ext_gs_map.items()) {
    const Ref r = ctx.next_ref();
    ctx.ext_gs_refs.push_back(r);
    Dict d = ctx.pdf.indirect_dict(r);
    d.pair_name("Type", "ExtGState");
    d.pair_f32("ca", static_cast<float>(gs.fill) / 255.0f);
    d.pair_f32("CA", static_cast<float>(gs.stroke) / 255.0f);
    ctx.pdf.finish_dict(d);
  }
}

void write_named_destinations(PdfContext& ctx) {
  // Labelled headings, the first of each label, sorted by label text.
  std::vector<std::pair<std::string, Location>> named;
  for (const PdfHeading& h : ctx.headings) {
    if (!h.location || !h.label) continue;
    const std::string label(h.label->view());
    const bool seen = std::any_of(named.begin(), named.end(), [&](const auto& n) { return n.first == label; });
    if (!seen) named.emplace_back(label, *h.location);
  }
  // ctx.dests is filled in this order, and the keys of a PDF name tree must be sorted.
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [label, loc] : named) {
    const Position pos = ctx.position_of(loc);
    // Tested before a number is taken, so a skipped label leaves no numbered object unwritten. It
    // is the test write_xyz makes, whose result can therefore be ignored below.
    if (pos.page == 0 || pos.page > ctx.pages.size()) continue;
    const Ref r = ctx.next_ref();
    ctx.dests.emplace_back(label, r);
    ctx.loc_to_dest.emplace_back(loc, label);
    ctx.pdf.begin_obj(r);
    ctx.write_xyz(Obj(ctx.pdf.buffer()), pos);
    ctx.pdf.end_obj();
  }
}

namespace {

// The language with the most glyphs; among equal counts the larger code.
std::optional<std::string> document_language(const PdfContext& ctx) {
  std::optional<std::string> best;
  std::uint64_t count = 0;
  for (const auto& [lang, n] : ctx.languages) {
    // The map runs through its codes in ascending order, so `>=` lets a later code win a tie: with
    // "de" and "en" at 40 glyphs each, the result is "en".
    if (!best || n >= count) {
      best = lang;
      count = n;
    }
  }
  return best;
}

bool is_rtl(std::string_view lang) {
  static constexpr std::string_view kRtl[] = {"ar", "dv", "fa", "he", "ks", "pa", "ps", "sd", "ug", "ur", "yi"};
  return std::find(std::begin(kRtl), std::end(kRtl), lang) != std::end(kRtl);
}

PdfOutput document_to_pdf(const PdfDocument& document, const PdfOptions& options) {
  (void)take_writing_failed();  // (what an earlier writing on this thread left)
  PdfContext ctx(document, options);
  if (document.introspection) ctx.headings = document.introspection->headings();
  try {
    construct_pages(ctx);
    write_fonts(ctx);
  } catch (const std::bad_alloc&) {
    // The pictures placed so far are encoded meanwhile, and hold the most memory.
    if (auto picture = picture_being_encoded(*ctx.images)) throw *picture;
    throw;
  }
  write_images(ctx);
  write_gradients(ctx);
  write_ext_gstates(ctx);
  // A tile names its resources by kind and index, and the object numbers behind those, such as
  // font_refs and ext_gs_refs, exist only once their own steps have run.
  write_patterns(ctx);
  write_named_destinations(ctx);
  write_page_tree(ctx);
  const std::optional<std::string> lang = document_language(ctx);
  const std::optional<Ref> outline = write_outline(ctx);
  const auto labels = write_page_labels(ctx);
  CatalogInput in;
  in.outline = outline;
  in.labels = labels;
  in.lang = lang;
  in.rtl = lang && is_rtl(*lang);
  PdfOutput out;
  out.bytes = write_catalog_and_finish(ctx, in);
  // Moved out last, so that warnings added by the final step are included.
  out.warnings = std::move(ctx.warnings);
  return out;
}

}  // namespace

}  // namespace zarvo::pdf

namespace zarvo {

SourceResult<PdfOutput> pdf_export(const PdfDocument& document, const PdfOptions& options) {
  WorkAccount* account = options.memory_account;
  const auto stopped = [](std::string message, const char* hint, Span span = Span::detached()) {
    Diagnostic d = diagnostic_error_from_string(span, std::move(message));
    return std::unexpected(DiagList{diagnostic_with_hint(std::move(d), hint)});
  };
  const auto internal = [](const std::exception& e) {
    DiagList diags;
    diags.push_back(diagnostic_error_from_string(Span::detached(), std::string("internal error while writing the PDF: ") + e.what()));
    return std::unexpected(std::move(diags));
  };
  // Reads the account's limit, so it may be called only where `account` is not null. The shift
  // gives whole MiB: 536870912 bytes read as 512.
  const auto out_of_memory = [&](Span span = Span::detached(), std::string_view file = {}) {
    auto error = stopped("writing the PDF needs more memory than the " + std::to_string(account->limit() >> 20) +
                             " MiB it may hold",
                         "the compilation and the writing of its PDF share one memory budget", span);
    if (!file.empty())
      error.error().at_mut(0) = diagnostic_with_hint(std::move(error.error().at_mut(0)),
                                                     "it was reached while writing the picture \"" + std::string(file) + '"');
    return error;
  };
  try {
    // Both scopes live inside the try block, so they have ended by the time a handler below builds
    // its error.
    std::optional<WorkAccountScope> counted;
    if (account) counted.emplace(account);
    // The jobs the writing hands to the pool count on the same account.
    const pdf::PoolAccountScope pooled(account);
    auto out = pdf::document_to_pdf(document, options);
    // A writing that ran to its end still fails here if the account was spent on the way.
    if (account && account->spent()) return out_of_memory();
    return out;
  } catch (const std::bad_alloc& e) {
    // A spent account and a system out of memory alike: the writing needs more than it has.
    if (account) return out_of_memory();
    return internal(e);
  } catch (const pdf::PictureOutOfMemory& picture) {
    if (account) return out_of_memory(picture.span, picture.file);
    return internal(std::bad_alloc());
  } catch (const pdf::WritingTimeUp& time_up) {
    // (a picture stopped as the budget the two share was spent, not as the time ran out)
    if (account && account->spent()) return out_of_memory(time_up.span);
    // Where nothing in particular was being written (the fonts), the document's first place.
    Span span = time_up.span;
    // The first place found stays, since later pages are looked at only while the span is
    // detached.
    for (const PdfPage& page : document.pages)
      if (span.is_detached() && page.frame) span = pdf::frame_first_place(*page.frame);
    return stopped("writing the PDF took too long", "the export was stopped at its time limit", span);
  } catch (const std::exception& e) {
    // The logic errors of next_ref and of the glyph check in write_fonts arrive here. The handlers
    // above must come first, as std::bad_alloc is a std::exception too.
    return internal(e);
  }
}

}  // namespace zarvo
