// The export_pdf command: payload in, print-interior PDF out, through a temporary sibling file.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <system_error>

#include "commands/export.h"
#include "commands/image_store.h"
#include "commands/pdf/book_pictures.h"
#include "commands/pdf/embedded_fonts.h"
#include "commands/pdf/pdf_compile.h"
#include "commands/pdf/pdf_inspect.h"
#include "commands/pdfx_gs.h"
#include "commands/project_archive.h"
#include "lib/file_io.h"
#include "lib/file_target.h"
#include "lib/keyed_hash.h"
#include "print/book_markup.h"
#include "print/conversion_cache.h"
#include "print/export_reply.h"
#include "print/kdp_rules.h"
#include "print/markup_text.h"
#include "print/page_estimate.h"
#include "print/payload.h"
#include "print/theme_check.h"
#include "zarvo/driver/compile.h"       // the bound of a document's decoded images
#include "zarvo/driver/memory_world.h"  // the size bound of a source file

namespace folivra {
namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t kKdpFileLimit = 650ull * 1048576;
// The targets the export dialog offers. Any other name would be typeset as a book for none of
// them, the author never told that the checks of the chosen one did not run.
constexpr std::string_view kExportTargets[] = {"kdp-paperback", "ingramspark", "digital-pdf"};

std::optional<std::string> unknown_export_target(const std::optional<std::string>& target) {
  if (!target || std::find(std::begin(kExportTargets), std::end(kExportTargets), std::string_view(*target)) !=
                     std::end(kExportTargets))
    return std::nullopt;
  return "Unknown export target \u201c" + *target + "\u201d: expected kdp-paperback, ingramspark or digital-pdf.";
}

constexpr std::size_t kMaxPrintChapters = kMaxArchiveEntries;

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
  return text;
}

struct Generation {
  const std::vector<PdfChapter>& chapters;
  const BookCounts& counts;  // of the chapters, for the page estimates
  const PdfMetadata& metadata;
  const PdfTheme& theme;
  const TrimEntry& trim;
  const PdfExportRequest& request;
  FrontMatter front_matter;
  Inks inks;
  ExportDeadline deadline;  // the pictures' work stops there too
};

std::string too_long_to_print(const std::vector<PdfChapter>& chapters, std::size_t place) {
  return "Chapter " + std::to_string(place + 1) + " is too long to print: \u201c" + chapters[place].title +
         "\u201d makes more than " + std::to_string(zarvo::kMaxSourceBytes >> 20) +
         " MiB of print text. Split it into shorter chapters.";
}

// The bytes of a chapter's text: its HTML outside the tags, a character reference counting as
// one byte and a run of white space as one. Its print text holds at least these (the markup
// only adds to the text), so a chapter whose text alone is over the bound of a source file is
// refused before any of the book is generated.
std::size_t chapter_text_bytes(std::string_view html) {
  std::size_t bytes = 0;
  bool in_tag = false;
  bool in_reference = false;
  bool after_space = false;
  for (const char c : html) {
    if (in_tag) {
      in_tag = c != '>';
      continue;
    }
    if (c == '<') {
      in_tag = true;
      in_reference = false;
      continue;
    }
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
    if (in_reference) {
      in_reference = c != ';' && c != '&' && !space;
      if (c != '&' && !space) continue;
    }
    if (space && after_space) continue;
    after_space = space;
    ++bytes;
    in_reference = c == '&';
  }
  return bytes;
}

std::optional<std::string> chapter_text_too_long(const std::vector<PdfChapter>& chapters) {
  for (std::size_t place = 0; place < chapters.size(); ++place) {
    if (chapters[place].content.size() <= zarvo::kMaxSourceBytes) continue;  // no need to count
    if (chapter_text_bytes(chapters[place].content) > zarvo::kMaxSourceBytes) return too_long_to_print(chapters, place);
  }
  return std::nullopt;
}

// A chapter whose section is larger than a source file may be, said before the compilation
// would find it (after evaluating the rest of the book). Only a chapter of several novels'
// length comes near: the bound is many times a whole book.
std::optional<std::string> oversized_chapter(const SourceFiles& files, const GeneratedBook& book,
                                             const std::vector<PdfChapter>& chapters) {
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    // The helpers come first, then the sections in order.
    if (files[i + 1].second.size() <= zarvo::kMaxSourceBytes) continue;
    return too_long_to_print(chapters, book.section_chapters[i]);
  }
  return std::nullopt;
}

// The document generated with the inside margin of `pages`: its source files and pictures, and
// what the generator had to say.
struct Typesetting {
  SourceFiles files;
  ImageFileMap images;
  std::vector<std::string> warnings;
  // The chapter of each section's file, by its path, for a failure that stands in one.
  std::vector<std::pair<std::string, std::size_t>> section_chapters;
  const std::vector<PdfChapter>* chapters = nullptr;
};

std::expected<Typesetting, std::string> prepare(const Generation& g, std::uint32_t pages) {
  auto margin = inside_margin_for_page_count(clamp_for_margin_lookup(pages));
  if (!margin) return std::unexpected(margin.error());
  const ImageHelpers helpers = project_image_helpers(g.deadline);
  BookMarkupRequest markup{g.chapters, g.metadata, g.theme, g.trim, g.request.chapter_start, *margin,
                           g.request.export_target ? std::optional<std::string_view>(*g.request.export_target) : std::nullopt,
                           g.front_matter, g.inks, &print_conversion_cache()};
  GeneratedBook book = generate_book_markup(markup, helpers);
  // A black-ink interior prints its pictures in greys; a picture that cannot be read again
  // keeps its colours, with a word for the author.
  if (g.inks == Inks::BlackOnly)
    for (auto& [path, bytes] : book.images) {
      const std::string_view extension = std::string_view(path).substr(path.rfind('.') + 1);
      const std::string_view mime = extension == "png"    ? "image/png"
                                    : extension == "jpg"  ? "image/jpeg"
                                    : extension == "webp" ? "image/webp"
                                                          : "";
      auto grey = image_to_grey(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mime, g.deadline);
      if (grey) {
        bytes.assign(grey->begin(), grey->end());
      } else {
        book.warnings.push_back("A picture could not be turned to greys for the black-and-white interior: " + grey.error());
      }
    }
  // Pictures whose work the deadline stopped were left out or left in colour: no such book goes on.
  if (export_deadline_passed(g.deadline)) return std::unexpected(std::string(kExportTookTooLong));
  // One file for each chapter section: after an edit, only that chapter is parsed and
  // evaluated again.
  SourceFiles files = book_source_files(book);
  if (auto refused = oversized_chapter(files, book, g.chapters)) return std::unexpected(std::move(*refused));
  std::vector<std::pair<std::string, std::size_t>> section_chapters;
  section_chapters.reserve(book.sections.size());
  for (std::size_t i = 0; i < book.sections.size(); ++i)
    section_chapters.emplace_back(files[i + 1].first, book.section_chapters[i]);  // the helpers come first
  return Typesetting{std::move(files), std::move(book.images), std::move(book.warnings), std::move(section_chapters),
                     &g.chapters};
}

// The page count the book is expected to typeset to, with the inside margin its pages would get
// for that count.
std::uint32_t expected_pages(const Generation& g, std::string_view target) {
  const PdfTheme theme = check_pdf_theme(g.theme).theme;
  const bool one_side = g.request.chapter_start == "recto" || g.request.chapter_start == "verso";
  const auto pages_with = [&](double inside) {
    return expected_typeset_pages(g.chapters, g.counts, g.front_matter, body_text_block(g.trim, theme, inside), one_side);
  };
  const double narrowest = page_inside_margin(0, target);
  std::uint32_t pages = pages_with(narrowest);
  // A count whose band widens the margin narrows the text, which takes more pages.
  if (auto band = inside_margin_for_page_count(clamp_for_margin_lookup(pages))) {
    if (const double inside = page_inside_margin(*band, target); inside != narrowest) pages = pages_with(inside);
  }
  return pages;
}

// What a compilation of the generated document depends on, as one digest: its source files,
// its pictures and the day, which a document may print (the fonts are built in). It only keys
// the books this process keeps in memory.
using TypesettingDigest = zarvo::Hash128;

TypesettingDigest typesetting_digest(const Typesetting& t) {
  zarvo::Hasher h = process_keyed_hasher();
  h.write_size(t.files.size());
  for (const auto& [path, text] : t.files) {
    h.write_str(path);
    h.write_bytes(text);
  }
  h.write_size(t.images.size());
  for (const auto& [path, bytes] : t.images) {
    h.write_str(path);
    h.write_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  const auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  h.write_i64(day.time_since_epoch().count());
  return h.finish();
}

// The value kept for the digest last remembered, shared by the exports of every thread.
template <class T>
class LastByDigest {
 public:
  std::optional<T> find(const TypesettingDigest& digest) const {
    const std::lock_guard lock(mutex_);
    if (last_ && last_->first == digest) return last_->second;
    return std::nullopt;
  }
  void remember(const TypesettingDigest& digest, T value) {
    const std::lock_guard lock(mutex_);
    last_.emplace(digest, std::move(value));
  }
  void forget() {
    const std::lock_guard lock(mutex_);
    last_.reset();
  }

 protected:
  // Runs `f` on the kept value, null when there is none, under the lock.
  template <class F>
  auto with_kept(F&& f) {
    const std::lock_guard lock(mutex_);
    return f(last_ ? &last_->second : nullptr);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::pair<TypesettingDigest, T>> last_;
};

// A compiled book, and what reading its bytes back said once they were read.
struct KeptBook {
  CompiledPdf compiled;
  std::optional<std::vector<std::string>> inspection;
};

// The last book compiled and written, by its digest: exporting the same book again (the author
// exports once more, or to another place) writes the same bytes with the same warnings without
// compiling it again, since the same sources, pictures and day compile alike. A large PDF is
// not kept.
class LastCompiled : public LastByDigest<KeptBook> {
 public:
  static constexpr std::size_t kMaxBytes = std::size_t{32} << 20;
  void keep(const TypesettingDigest& digest, const CompiledPdf& compiled) {
    if (compiled.bytes.empty() || compiled.bytes.size() > kMaxBytes) {
      forget();
      return;
    }
    remember(digest, KeptBook{compiled, std::nullopt});
  }
  // What reading these bytes back said, when they are the kept book's and were read.
  std::optional<std::vector<std::string>> inspection(const std::string& bytes) {
    return with_kept([&](const KeptBook* kept) {
      return kept && kept->compiled.bytes == bytes ? kept->inspection : std::nullopt;
    });
  }
  void remember_inspection(const std::string& bytes, const std::vector<std::string>& warnings) {
    with_kept([&](KeptBook* kept) {
      if (kept && kept->compiled.bytes == bytes) kept->inspection = warnings;
    });
  }
};

LastCompiled& last_compiled() {
  static LastCompiled last;
  return last;
}

// Compiles a generated document whose digest is `digest` by the deadline; `write_pages` as for
// compile_sources_to_pdf.
std::expected<CompiledPdf, std::string> compile_typesetting(Typesetting t, const TypesettingDigest& digest, ExportDeadline deadline,
                                                            const std::function<bool(std::uint32_t)>& write_pages = {}) {
  if (export_deadline_passed(deadline)) return std::unexpected(std::string(kExportTookTooLong));
  std::optional<CompiledPdf> kept;
  if (auto book = last_compiled().find(digest)) kept = std::move(book->compiled);
  if (!kept) {
    // What the typesetter refuses in a chapter is said of that chapter, as the other refusals are.
    const auto place = [&](std::string_view path) {
      for (const auto& [section, chapter] : t.section_chapters)
        if (section == path)
          return "Chapter " + std::to_string(chapter + 1) + ", \u201c" + (*t.chapters)[chapter].title +
                 "\u201d, cannot be printed: ";
      return std::string();
    };
    auto compiled = compile_sources_to_pdf(std::move(t.files), t.images, write_pages, deadline, place);
    if (!compiled) return std::unexpected(compiled.error());
    last_compiled().keep(digest, *compiled);
    kept = std::move(*compiled);
  }
  kept->warnings.insert(kept->warnings.begin(), t.warnings.begin(), t.warnings.end());
  return std::move(*kept);
}

// Generates the document with the inside margin of `pages` and compiles it by the deadline.
std::expected<CompiledPdf, std::string> typeset(const Generation& g, std::uint32_t pages, ExportDeadline deadline) {
  auto prepared = prepare(g, pages);
  if (!prepared) return std::unexpected(prepared.error());
  const TypesettingDigest digest = typesetting_digest(*prepared);
  return compile_typesetting(std::move(*prepared), digest, deadline);
}

// The page count of the last document whose typeset count asked for another inside margin,
// by the digest of its sources and pictures: exporting the same book again goes straight to
// the margin its pages asked for, which the same sources give again.
using RetypesetPages = LastByDigest<std::uint32_t>;

RetypesetPages& retypeset_pages() {
  static RetypesetPages pages;
  return pages;
}

std::expected<void, std::string> write_result(const fs::path& target, std::string_view bytes) {
  if (auto prepared = prepare_file_target(target); !prepared) return prepared;
  // What a killed export of this target left goes first.
  auto replaced = replace_file_locked(target, sibling_with_extension(target, "pdf.tmp"), bytes);
  if (!replaced)
    return std::unexpected(std::string(replaced.error().step == ReplaceStep::WriteTemp ? "Could not write temp file: "
                                                                                       : "Could not finalize export: ") +
                           replaced.error().cause);
  return {};
}

// Loads the embedded font set (once per process) beside the reading of the payload and the
// generation of the markup; the compilation waits for it if it is not done by then.
std::future<void> load_fonts_ahead() {
  try {
    return std::async(std::launch::async, [] { (void)embedded_font_set(); });
  } catch (const std::system_error&) {
    return {};  // the compilation loads them itself
  }
}

// The PDF/X conversion made ready beside the typesetting (when no thread can start, the
// conversion does it all itself).
std::future<PreparedPdfx> prepare_converter_ahead(std::string title, std::string author, Inks inks, std::uint32_t pages,
                                                  ExportDeadline deadline) {
  try {
    return std::async(std::launch::async, [=] { return prepare_pdfx_conversion(title, author, inks, pages, deadline); });
  } catch (const std::system_error&) {
    return {};
  }
}

// The inspection of the compiled PDF on a thread of its own (here when none can start), which
// stops reading at the deadline.
std::future<std::vector<std::string>> inspect_beside(const std::string& bytes, ExportDeadline deadline) {
  try {
    return std::async(std::launch::async, [&bytes, deadline] { return inspect_compiled_pdf(bytes, deadline); });
  } catch (const std::system_error&) {
    std::promise<std::vector<std::string>> done;
    done.set_value(inspect_compiled_pdf(bytes, deadline));
    return done.get_future();
  }
}

}  // namespace

std::expected<PdfExportResult, std::string> export_print_pdf_counted(PdfExportRequest request) {
  // One deadline for the whole export: each typesetting, the writing, the reading back and the
  // PDF/X conversion end by it.
  const ExportDeadline deadline = request.deadline.value_or(export_deadline_from_now());
  if (auto unknown = unknown_export_target(request.export_target)) return std::unexpected(std::move(*unknown));
  // A path that cannot be written is refused before the book is typeset.
  if (auto checked = check_file_target(fs::path(request.path)); !checked) return std::unexpected(checked.error());
  const std::future<void> fonts = load_fonts_ahead();
  auto chapters = read_pdf_chapters(std::exchange(request.chapters, std::string()));
  if (!chapters) return std::unexpected("Invalid chapters JSON: " + chapters.error());
  auto metadata = read_pdf_metadata(request.metadata);
  if (!metadata) return std::unexpected("Invalid metadata JSON: " + metadata.error());
  auto theme = read_pdf_theme(request.theme);
  if (!theme) return std::unexpected("Invalid theme JSON: " + theme.error());
  metadata->title = strip_emoji(metadata->title);
  if (metadata->subtitle) metadata->subtitle = strip_emoji(*metadata->subtitle);
  auto trim = find_trim(request.trim_size);
  if (!trim) return std::unexpected(trim.error());
  auto colour = color_mode_from_json(request.interior_color);
  if (!colour) return std::unexpected(colour.error());
  std::vector<PdfChapter> live = live_chapters(std::move(*chapters));
  // Held until the book is written (a KDP book may be typeset twice): at their size, not with
  // the room their reading grew.
  for (PdfChapter& c : live) c.content.shrink_to_fit();
  const std::vector<PdfChapter> kept = std::move(live);
  // Each chapter is a source file of the compilation, and the compilation has room for a
  // bounded number of them; no saved project holds more chapters than this.
  if (kept.size() > kMaxPrintChapters) {
    return std::unexpected("The book has too many chapters to print: " + std::to_string(kept.size()) + " (at most " +
                           std::to_string(kMaxPrintChapters) + ").");
  }
  if (auto refused = chapter_text_too_long(kept)) return std::unexpected(std::move(*refused));
  const FrontMatter front_matter = request.include_front_matter.value_or(true) ? FrontMatter::Include : FrontMatter::Exclude;
  // The pictures are decoded to be made ready for print and again to be typeset, all of them
  // held together then: a book whose pictures cannot be held is refused before any is decoded
  // (a picture file of a few kilobytes may state a hundred million pixels).
  const BookPictures pictures = measure_book_pictures(kept, front_matter);
  if (const std::uint64_t limit = zarvo::CompileOptions{}.max_image_bytes; pictures.decoded_bytes > limit)
    return std::unexpected("The book's pictures need " + std::to_string(pictures.decoded_bytes >> 20) +
                           " MiB when decoded, more than the " + std::to_string(limit >> 20) +
                           " MiB a print export can hold. Use smaller pictures, or fewer of them.");
  const BookCounts counts = count_chapters(kept);
  const std::uint32_t estimate = estimate_page_count(kept, counts, front_matter);

  const std::string_view target = request.export_target ? std::string_view(*request.export_target) : std::string_view();
  const bool kdp = target == "kdp-paperback";
  const Inks inks = inks_of(*colour);
  std::future<PreparedPdfx> converter = target == "ingramspark"
                                            ? prepare_converter_ahead(document_title(*metadata), metadata->author, inks, estimate, deadline)
                                            : std::future<PreparedPdfx>();
  std::string letter;
  if (kdp) {
    if (auto valid = validate_trim_profiles(); !valid) return std::unexpected(valid.error());
    auto found = trim_profile_letter(request.trim_size);
    if (!found) return std::unexpected(found.error());
    letter = *found;
    if (auto a4 = check_a4_color(letter, *colour); !a4) return std::unexpected(a4.error());
  }

  const Generation generation{kept, counts, *metadata, *theme, *trim, request, front_matter, inks, deadline};
  // The count the first layout is guessed to give, for KDP (see below).
  const std::uint32_t first_guess = kdp ? expected_pages(generation, target) : estimate;
  if (kdp) {
    // A book whose words already ask for more pages than the profile allows is refused before
    // the whole book is typeset for nothing, and so is one whose chapter openings do (a page or
    // two each, however short the chapter): the expected count holds them, with a tenth to spare
    // for its guess, and the typeset count judges what lies between. Too few pages waits for the
    // typeset count (a picture book has few words and still many pages), unless even twice the
    // expected count and three pages for each picture (its own, and the room it leaves on the
    // pages around it) fall short: its pictures are then not worked on for nothing.
    if (auto band = profile_band_for(letter, *colour); band) {
      const std::uint32_t beyond = band->max + band->max / 10;
      const std::uint64_t most = 2 * std::uint64_t{first_guess} + 3 * std::uint64_t{pictures.shown};
      const std::uint32_t refused = estimate > band->max ? estimate
                                    : first_guess > beyond ? first_guess
                                    : pictures.shown > 0 && most < band->min
                                        ? first_guess + static_cast<std::uint32_t>(pictures.shown)
                                        : 0;
      if (refused > 0)
        if (auto range = check_page_count_range(letter, *colour, refused); !range) return std::unexpected(range.error());
    }
  }
  // The estimate only guesses the page count from the words: for KDP the typeset count decides
  // the page-count band and the inside margin. The first layout takes the margin of the count
  // the book is expected to typeset to; a book whose margin band differs from that guess is
  // typeset once more with the right gutter, and the first layout is not written.
  // The page count comes from the layout itself: the PDF holds one page for each laid-out page,
  // so it need not be read back.
  // Bands whose pages get the same margin give the same document: only a margin that differs
  // asks for the book to be typeset again.
  const auto guessed = inside_margin_for_page_count(clamp_for_margin_lookup(first_guess));
  const auto margin_holds = [&](std::uint32_t pages) {
    const auto actual = inside_margin_for_page_count(clamp_for_margin_lookup(pages));
    return !(guessed && actual && page_inside_margin(*guessed, target) != page_inside_margin(*actual, target));
  };
  std::optional<std::uint32_t> pages_known;  // the count of the first layout, when known beforehand
  TypesettingDigest digest;
  std::expected<CompiledPdf, std::string> compiled = std::unexpected(std::string());
  if (kdp) {
    auto prepared = prepare(generation, first_guess);
    if (!prepared) return std::unexpected(prepared.error());
    digest = typesetting_digest(*prepared);
    pages_known = retypeset_pages().find(digest);
    if (!pages_known) compiled = compile_typesetting(std::move(*prepared), digest, deadline, margin_holds);
  } else {
    compiled = typeset(generation, estimate, deadline);
  }
  if (!pages_known && !compiled) return std::unexpected(compiled.error());
  std::vector<std::string> warnings;
  std::future<std::vector<std::string>> inspection;
  bool inspected = false;  // read back here rather than known
  if (kdp) {
    std::optional<std::uint32_t> pages = pages_known ? pages_known : compiled->pages;
    if (!margin_holds(*pages)) {
      if (!pages_known) retypeset_pages().remember(digest, *pages);
      compiled = typeset(generation, *pages, deadline);
      if (!compiled) return std::unexpected(compiled.error());
      pages = compiled->pages;
    }
    if (compiled->bytes.size() > kKdpFileLimit)
      return std::unexpected("Compiled PDF exceeds KDP's 650 MB file size limit (" + megabytes(compiled->bytes.size()) +
                             " MB). Reduce embedded fonts or image content.");
    if (pages)
      if (auto range = check_page_count_range(letter, *colour, *pages); !range) return std::unexpected(range.error());
    if (auto cap = check_compiled_page_cap(pages, letter, *colour, request.trim_size); !cap) return std::unexpected(cap.error());
    warnings = std::move(compiled->warnings);
    // The file is read back while its size and page count are checked; the same bytes read back
    // say the same.
    if (auto known = last_compiled().inspection(compiled->bytes)) {
      std::promise<std::vector<std::string>> done;
      done.set_value(std::move(*known));
      inspection = done.get_future();
    } else {
      inspection = inspect_beside(compiled->bytes, deadline);
      inspected = true;
    }
  } else {
    warnings = std::move(compiled->warnings);
  }
  // Read back in full before the file is written: an export stopped at its deadline leaves the
  // file that was there.
  if (inspection.valid()) {
    std::vector<std::string> read_back = inspection.get();
    if (inspected && !export_deadline_passed(deadline)) last_compiled().remember_inspection(compiled->bytes, read_back);
    for (std::string& w : read_back) warnings.push_back(std::move(w));
  }
  if (export_deadline_passed(deadline)) return std::unexpected(std::string(kExportTookTooLong));
  if (target == "ingramspark") {
    auto converted = convert_to_pdfx(compiled->bytes, document_title(*metadata), metadata->author, inks, 0,
                                     converter.valid() ? converter.get() : nullptr, deadline);
    if (!converted) return std::unexpected(converted.error());
    compiled->bytes = std::move(*converted);
  }
  if (auto written = write_result(fs::path(request.path), compiled->bytes); !written) return std::unexpected(written.error());
  // The PDF/X conversion keeps every page, so the laid-out count is the file's.
  return PdfExportResult{std::move(warnings), compiled->pages};
}

void forget_last_print_export() {
  last_compiled().forget();
  retypeset_pages().forget();
  forget_counted_chapters();
}

std::expected<std::vector<std::string>, std::string> export_print_pdf(PdfExportRequest request) {
  auto result = export_print_pdf_counted(std::move(request));
  if (!result) return std::unexpected(std::move(result.error()));
  return std::move(result->warnings);
}

std::expected<std::string, std::string> export_pdf(PdfExportRequest request) {
  auto result = export_print_pdf_counted(std::move(request));
  if (!result) return std::unexpected(result.error());
  return write_export_result(std::move(*result));
}

}  // namespace folivra
