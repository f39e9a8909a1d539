#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "print/payload.h"

// The PDF/X-1a:2003 conversion of a compiled print PDF, through a Ghostscript child process.
namespace folivra {

// A conversion made ready while the book is typeset (prepare_pdfx_conversion); dropped unused,
// it ends what it started and leaves no file behind.
class PdfxPreparation;
struct PdfxPreparationEnd {
  void operator()(PdfxPreparation* preparation) const;
};
using PreparedPdfx = std::unique_ptr<PdfxPreparation, PdfxPreparationEnd>;

// The converted PDF, or the message for the author. A black-only interior is converted to
// black ink alone: greys become tints of black, never a mix of the four inks.
// Ghostscript converts one page after another, so a long book is cut into `parts` ranges of
// pages that as many runs convert beside each other, joined again into one file; 0 takes as
// many as the processors and the page count call for (pdfx_parts_for). A preparation made for
// the same title, author and inks is used (any other is dropped).
//
// With a deadline (the export's, which the conversion is part of), every run of the converter,
// its version probe included, ends by it at the latest, and a conversion stopped there fails
// with the export's own time message; without one, a run may take the converter's own limit.
using PdfxDeadline = std::optional<std::chrono::steady_clock::time_point>;
std::expected<std::string, std::string> convert_to_pdfx(std::string_view pdf, std::string_view title,
                                                        std::string_view author = {}, Inks inks = Inks::Colour,
                                                        std::size_t parts = 0, PreparedPdfx prepared = nullptr,
                                                        PdfxDeadline deadline = std::nullopt);

// Does what a conversion does before it has the book, while the book is typeset: finds the
// converter and asks its version (the answer kept for the process, for each executable file),
// writes the driver file, and starts the shipped build with its runs for a book of about
// `expected_pages` pages, which load the converter and start Ghostscript up to the point where
// they read the book. Whatever fails here, the conversion meets and reports again.
PreparedPdfx prepare_pdfx_conversion(std::string_view title, std::string_view author, Inks inks, std::uint32_t expected_pages,
                                     PdfxDeadline deadline = std::nullopt);

// Pages from `first` to `last`, counted from 1.
struct PageRange {
  std::uint32_t first = 1;
  std::uint32_t last = 1;
  bool operator==(const PageRange&) const = default;
};
// A run starts the whole converter before its first page and writes its own fonts after the
// last (the shipped build, its module shared by the runs, as long as a dozen pages take), so a
// range of fewer pages than this would cost the processors more than it saves the author; and
// each run holds a converter's memory (some 150 MB for the shipped build), so no more than this
// many run at once.
inline constexpr std::uint32_t kPdfxPagesPerPart = 12;
inline constexpr std::size_t kPdfxMaxParts = 16;
// The number of runs for a book of `pages` on `processors`: one for each processor, no more
// than the pages fill, at least one.
std::size_t pdfx_parts_for(std::uint32_t pages, unsigned processors);
// `pages` cut into `parts` consecutive ranges of near the same length (no more ranges than
// pages, at least one).
std::vector<PageRange> pdfx_page_ranges(std::uint32_t pages, std::size_t parts);

// The steps, for tests.
std::expected<std::filesystem::path, std::string> resolve_ghostscript(PdfxDeadline deadline = std::nullopt);
std::expected<void, std::string> probe_ghostscript_version(const std::filesystem::path& executable,
                                                           PdfxDeadline deadline = std::nullopt);
std::expected<std::filesystem::path, std::string> resolve_icc_profile();
std::string render_pdfx_def_ps(std::string_view title, const std::filesystem::path& profile,
                               std::string_view author = {});
std::string forward_slash_path(const std::filesystem::path& path);
std::expected<std::string, std::string> run_ghostscript(const std::filesystem::path& executable,
                                                        const std::vector<std::string>& arguments,
                                                        unsigned long timeout_ms = 300'000);

// The name the executable must have (compared without regard to ASCII case).
inline constexpr std::string_view kGhostscriptName = "gs";
// The shipped Ghostscript, relative to the resource folder.
inline constexpr std::string_view kShippedGhostscript = "resources/pdfx/bin/linux/gs";
inline constexpr std::string_view kShippedProfile = "resources/pdfx/default_cmyk.icc";

}  // namespace folivra
