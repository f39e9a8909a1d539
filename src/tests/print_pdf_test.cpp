// The print pipeline around the compiler: reading produced PDFs back, and the PDF/X
// conversion through Ghostscript (with stand-in executables, and the shipped build).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/pdf/pdf_inspect.h"
#include "commands/pdfx_gs.h"
#include "lib/process.h"
#include "lib/resources.h"
#include "test_images.h"
#include "test_support.h"

namespace folivra {
namespace {
namespace fs = std::filesystem;

// A PDF from its numbered objects (1 is the catalog), with a correct cross-reference table.
std::string make_pdf(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Catalog, pages and one page whose resources are object 4.
std::string one_page_pdf(const std::string& resources, std::vector<std::string> extra = {}) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432 648] /Resources 4 0 R >>", resources};
  for (std::string& e : extra) objects.push_back(std::move(e));
  return make_pdf(objects);
}

const std::string kNotEmbedded =
    "Font 'Body' is not embedded. KDP may reject this PDF — re-export with a theme that embeds its fonts.";
const std::string kTransparency =
    "Transparency detected in the produced PDF. KDP will flatten it on upload but the flattened result occasionally has "
    "visible artifacts. Inspect the proof carefully.";

TEST(PrintPdfInspection, FontsAndTransparency) {
  struct Case {
    const char* name;
    std::string pdf;
    std::vector<std::string> warnings;
  };
  const std::string stream = "<< /Length 1 >>\nstream\nx\nendstream";
  const Case cases[] = {
      {"type 0 font embedding through its descendant",
       one_page_pdf("<< /Font << /F1 5 0 R >> >>",
                    {"<< /Type /Font /Subtype /Type0 /BaseFont /Body /DescendantFonts [6 0 R] >>",
                     "<< /Type /Font /Subtype /CIDFontType2 /FontDescriptor 7 0 R >>", "<< /Type /FontDescriptor /FontFile2 8 0 R >>",
                     stream}),
       {}},
      {"two fonts of one name, neither embedded: one warning",
       one_page_pdf("<< /Font << /F1 5 0 R /F2 6 0 R >> >>",
                    {"<< /Type /Font /BaseFont /Body /FontDescriptor 7 0 R >>", "<< /Type /Font /BaseFont /Body >>",
                     "<< /Type /FontDescriptor /FontFile3 << /Length 0 >> >>"}),
       {kNotEmbedded}},
      {"a font without a name",
       one_page_pdf("<< /Font << /F1 << /Type /Font >> >> >>"),
       {"Font '<unknown>' is not embedded. KDP may reject this PDF — re-export with a theme that embeds its fonts."}},
      {"stroke alpha 1 and fill alpha 0.5", one_page_pdf("<< /ExtGState << /G1 << /CA 1 /ca 0.5 >> >> >>"), {kTransparency}},
      {"alpha 1.0 only", one_page_pdf("<< /ExtGState << /G1 << /CA 1.0 >> >> >>"), {}},
      {"an alpha given by reference is not followed", one_page_pdf("<< /ExtGState << /G1 << /CA 5 0 R >> >> >>", {"0.3"}), {}},
      {"font warnings come before the one transparency warning",
       one_page_pdf("<< /ExtGState << /A << /ca 0.2 >> /B << /CA 0 >> >> /Font << /F1 << /BaseFont /Body >> >> >>"),
       {kNotEmbedded, kTransparency}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count_pdf_pages(c.pdf), 1u);
    EXPECT_EQ(inspect_compiled_pdf(c.pdf), c.warnings);
  }
}

// Pages share their font and state objects; what only a later page names is still examined.
TEST(PrintPdfInspection, ObjectsSharedByPagesAndThoseOfLaterPages) {
  const std::string pdf = make_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432 648] /Resources << /Font << /F1 5 0 R >> /ExtGState << /G1 8 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432 648] /Resources << /Font << /F1 5 0 R /F2 7 0 R >> "
      "/ExtGState << /G1 8 0 R /G2 9 0 R >> >> >>",
      "<< /Type /Font /BaseFont /Title /FontDescriptor 6 0 R >>",
      "<< /Type /FontDescriptor /FontFile2 10 0 R >>",
      "<< /Type /Font /BaseFont /Body >>",
      "<< /CA 1 >>",
      "<< /ca 0.5 >>",
      "<< /Length 1 >>\nstream\nx\nendstream",
  });
  EXPECT_EQ(count_pdf_pages(pdf), 2u);
  EXPECT_EQ(inspect_compiled_pdf(pdf), (std::vector<std::string>{kNotEmbedded, kTransparency}));
}

// Files inspected one after another, each much like the one before (a book exported again
// after an edit): each answers what it says itself, whether what changed is read by the
// inspection (a font's program, an alpha, the page tree) or not (a page's content, which moves
// every object after it).
TEST(PrintPdfInspection, EachOfSimilarFilesInTurnSaysItsOwn) {
  const auto book = [](const std::string& content, const std::string& descriptor, const std::string& state,
                       const std::string& pages = "[4 0 R]") {
    return make_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids " + pages + " /Count 1 >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432 648] /Contents 3 0 R /Resources 5 0 R >>",
        "<< /Font << /F1 6 0 R >> /ExtGState << /G1 7 0 R >> >>",
        "<< /Type /Font /BaseFont /Body /FontDescriptor 8 0 R >>",
        state,
        descriptor,
        "<< /Length 1 >>\nstream\nx\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432 648] /Resources << /Font << /F1 << /BaseFont /Body >> >> >> >>",
    });
  };
  const std::string embedded = "<< /Type /FontDescriptor /FontFile2 9 0 R >>";
  const std::string left_out = "<< /Type /FontDescriptor >>";
  const std::string opaque = "<< /CA 1 >>";
  const std::string clear = "<< /ca 0.5 >>";
  struct Case {
    const char* name;
    std::string pdf;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"all embedded", book("BT ET", embedded, opaque), {}},
      {"the same with another content", book("BT (edited) Tj ET", embedded, opaque), {}},
      {"the program left out", book("BT (edited) Tj ET", left_out, opaque), {kNotEmbedded}},
      {"embedded again, content as at first", book("BT ET", embedded, opaque), {}},
      {"transparent", book("BT ET", embedded, clear), {kTransparency}},
      {"another content, still transparent", book("q Q BT ET", embedded, clear), {kTransparency}},
      {"a page added that names a font left out", book("q Q BT ET", embedded, opaque, "[4 0 R 10 0 R]"), {kNotEmbedded}},
      {"the same file again", book("q Q BT ET", embedded, opaque, "[4 0 R 10 0 R]"), {kNotEmbedded}},
      {"that page gone", book("q Q BT ET", embedded, opaque), {}},
  };
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      EXPECT_EQ(inspect_compiled_pdf(c.pdf), c.warnings);
    }
}

// Pages below an inner node of the page tree are examined; a node that names an outer one
// again is passed over instead of walked for ever.
TEST(PrintPdfInspection, NestedPageTreeWithALoop) {
  const std::string pdf = make_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R 3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 432 648] /Resources << /Font << /F1 << /BaseFont /Body >> >> >> >>",
  });
  EXPECT_EQ(inspect_compiled_pdf(pdf), (std::vector<std::string>{kNotEmbedded}));
}

TEST(PrintPdfInspection, UnreadableAndEmptyDocuments) {
  const std::vector<std::string> warnings = inspect_compiled_pdf("this is no PDF");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Folivra could not re-parse the produced PDF for the post-compile inspection ("));
  EXPECT_TRUE(warnings[0].ends_with("). The export succeeded; this warning means we couldn't check font embedding or transparency."));
  EXPECT_EQ(count_pdf_pages("this is no PDF"), std::nullopt);
  EXPECT_FALSE(check_pdf_loads("this is no PDF"));

  const std::string empty = make_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  EXPECT_EQ(count_pdf_pages(empty), 0u);
  EXPECT_TRUE(inspect_compiled_pdf(empty).empty());
}

// An executable shell script in the folder.
fs::path script(const test::TempDir& dir, std::string_view name, std::string_view body) {
  const fs::path path = dir / name;
  test::write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// Whether the process lives (a zombie does not count); a killed one leaves at once, so the wait
// only gives the system time to say so.
bool alive(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}
bool gone_soon(long pid) {
  for (int i = 0; i < 600 && alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return !alive(pid);
}
long pid_in(const fs::path& file) {
  for (int i = 0; i < 600 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(file);
  long pid = 0;
  in >> pid;
  return pid;
}

TEST(PrintPdfx, VersionProbe) {
  test::TempDir dir;
  struct Case {
    const char* output;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {"10.02.1", ""},
      {"10.06.0", ""},
      {"11.0", ""},
      {"10.01.0", "Ghostscript 10.1 is too old. Folivra requires 10.2+."},
      {"9.56.1", "Ghostscript 9.56 is too old. Folivra requires 10.2+."},
      {"10", "Unrecognised Ghostscript version output: 10"},
      {"ten.2", "Unrecognised Ghostscript version output: ten.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const fs::path gs = script(dir, "gs", std::string("echo '  ") + c.output + "  '");
    auto probe = probe_ghostscript_version(gs);
    if (*c.error == 0)
      EXPECT_TRUE(probe);
    else
      EXPECT_EQ(probe.error(), c.error);
  }
  const fs::path failing = script(dir, "gs", "exit 1");
  EXPECT_EQ(probe_ghostscript_version(failing).error(), "Ghostscript --version probe exited with status Some(1).");
}

TEST(PrintPdfx, OverrideOfTheExecutable) {
  test::TempDir dir;
  test::ScopedEnv env;
  const fs::path upper = script(dir, "GS", "echo 10.5");
  env.set("FOLIVRA_GS_PATH", upper.c_str());
  EXPECT_EQ(resolve_ghostscript(), fs::canonical(upper)) << "the name is compared without regard to case";
  const fs::path other = script(dir, "gswin", "echo 10.5");
  env.set("FOLIVRA_GS_PATH", other.c_str());
  EXPECT_EQ(resolve_ghostscript().error(), "FOLIVRA_GS_PATH override must point to gs; got: " + fs::canonical(other).string());
  const std::string missing = (dir / "nothing" / "gs").string();
  env.set("FOLIVRA_GS_PATH", missing.c_str());
  EXPECT_TRUE(resolve_ghostscript().error().starts_with("FOLIVRA_GS_PATH override is invalid: " + missing + " ("));
}

TEST(PrintPdfx, DriverFileAndPaths) {
  const std::string text = render_pdfx_def_ps("Café", "/opt/res/pdfx/default_cmyk.icc");
  EXPECT_TRUE(text.starts_with("%!\n% Folivra PDF/X-1a:2003 OutputIntent definition.\n"));
  EXPECT_TRUE(text.ends_with("/PUT pdfmark\n"));
  // The title as a byte-order mark and UTF-16BE, so that readers show "Café".
  EXPECT_NE(text.find("[ /Title <feff00430061006600e9> "), std::string::npos);
  EXPECT_NE(render_pdfx_def_ps("", "/p.icc").find("/Title <> "), std::string::npos);
  EXPECT_NE(render_pdfx_def_ps("T", "/p.icc", "Ann").find("/Title <feff0054> /Author <feff0041006e006e> /CreationDate"),
            std::string::npos);
  EXPECT_NE(render_pdfx_def_ps("𝄞", "/p.icc").find("/Title <feffd834dd1e> "), std::string::npos);
  EXPECT_NE(text.find("[{icc_PDFX} (/opt/res/pdfx/default_cmyk.icc) (r) file /PUT pdfmark\n"), std::string::npos);
  EXPECT_EQ(text.find("{TITLE_HEX}"), std::string::npos);
  EXPECT_EQ(forward_slash_path("C:\\Books\\a.pdf"), "C:/Books/a.pdf");
}

TEST(PrintPdfx, RunOutcomes) {
  test::TempDir dir;
  EXPECT_EQ(run_ghostscript(script(dir, "ok", "echo out; echo err >&2"), {}).value(), "out\n");
  auto failed = run_ghostscript(script(dir, "fails", "head -c 10000 /dev/zero | tr '\\0' x >&2; printf 'END  \\n' >&2; exit 3"), {});
  ASSERT_FALSE(failed);
  const std::string head = "Ghostscript exited with status Some(3).\n--- stderr tail ---\n";
  ASSERT_TRUE(failed.error().starts_with(head));
  const std::string tail = failed.error().substr(head.size());
  EXPECT_EQ(tail.size(), 4096u - 3u) << "the last 4096 bytes, trimmed";
  EXPECT_TRUE(tail.ends_with("xxEND"));
  EXPECT_EQ(run_ghostscript(dir / "absent", {}).error(), "PDF/X conversion engine missing. Please reinstall Folivra.");
  // Ended by a signal (the system's memory killer, say), the converter's death is told plainly;
  // a status it chose itself keeps its number, even one that reads like a signal's.
  EXPECT_EQ(run_ghostscript(script(dir, "killed", "echo 'half a page' >&2; kill -9 $$"), {}).error(),
            "The PDF/X converter (Ghostscript) was stopped before it finished: Killed (signal 9). Try the export again; "
            "if it stops again, close other programs to free memory.");
  EXPECT_EQ(run_ghostscript(script(dir, "exits", "exit 137"), {}).error(),
            "Ghostscript exited with status Some(137).\n--- stderr tail ---\n");

  // A run past its limit ends the whole process group, grandchildren too: the grandchild that
  // would sleep for ten minutes is gone (or a zombie) once the run has been given up.
  const fs::path pid_file = dir / "grandchild";
  auto slow = run_ghostscript(
      script(dir, "slow", "(exec sleep 600) >/dev/null 2>&1 & echo $! > '" + pid_file.string() + "'; sleep 30"), {}, 300);
  EXPECT_EQ(slow.error(), "PDF/X conversion took too long (>0s). Reduce book size or contact support.");
  const long pid = pid_in(pid_file);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(gone_soon(pid)) << "the grandchild " << pid << " outlived the run";
}

// A child started ahead of its work gets it on its standard input later, and its outcome is
// collected as a run's is; one that reads nothing, outlives its limit or is never asked for its
// outcome neither ends this process nor outlives it.
TEST(PrintPdfx, ProcessStartedAheadOfItsInput) {
  test::TempDir dir;
  auto echo = StartedProcess::start(script(dir, "echo", "read -r first; echo \"got $first\"; cat >&2; exit 2").string(), {});
  ASSERT_TRUE(echo);
  auto outcome = echo->finish("one\ntwo\n", 60'000);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->exit_code, 2);
  EXPECT_EQ(outcome->standard_output, "got one\n");
  EXPECT_EQ(outcome->standard_error, "two\n");

  // An input far beyond what a pipe holds, for a child that ends without reading it.
  auto deaf = StartedProcess::start(script(dir, "deaf", "echo bye >&2; exit 5").string(), {});
  ASSERT_TRUE(deaf);
  auto ended = deaf->finish(std::string(4 << 20, 'x'), 60'000);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 5);
  EXPECT_EQ(ended->standard_error, "bye\n");

  const fs::path slow_pid = dir / "slow.pid";
  auto slow = StartedProcess::start(script(dir, "slow", "(exec sleep 600) >/dev/null 2>&1 & echo $! > '" + slow_pid.string() + "'; sleep 600").string(), {});
  ASSERT_TRUE(slow);
  auto late = slow->finish("work\n", 300);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, ProcessFailure::TimedOut);
  EXPECT_TRUE(gone_soon(pid_in(slow_pid))) << "the group is killed at the limit";

  const fs::path unused_pid = dir / "unused.pid";
  {
    auto unused = StartedProcess::start(script(dir, "unused", "echo $$ > '" + unused_pid.string() + "'; sleep 600").string(), {});
    ASSERT_TRUE(unused);
    ASSERT_GT(pid_in(unused_pid), 0);
  }
  EXPECT_TRUE(gone_soon(pid_in(unused_pid))) << "a child never given its input ends with its handle";
  EXPECT_EQ(StartedProcess::start((dir / "absent").string(), {}).error().kind, ProcessFailure::NotFound);
}

// A book is converted in as many runs as there are processors, each with enough pages to be
// worth its start and no more runs than the cap; its ranges cover every page once, in order,
// with lengths that differ by one page at most.
TEST(PrintPdfx, PageRangesOfTheRuns) {
  constexpr std::uint32_t kFew = kPdfxPagesPerPart;
  const struct {
    std::uint32_t pages;
    unsigned processors;
    std::size_t parts;
  } cases[] = {{300, 15, 15}, {300, 32, kPdfxMaxParts}, {300, 2, 2}, {300, 1, 1}, {2 * kFew - 1, 15, 1}, {2 * kFew, 15, 2},
               {0, 4, 1}, {kFew - 1, 4, 1}, {100000, 64, kPdfxMaxParts}};
  for (const auto& c : cases)
    EXPECT_EQ(pdfx_parts_for(c.pages, c.processors), c.parts) << c.pages << " pages on " << c.processors << " processors";

  EXPECT_EQ(pdfx_page_ranges(10, 3), (std::vector<PageRange>{{1, 3}, {4, 6}, {7, 10}}));
  EXPECT_EQ(pdfx_page_ranges(2, 5), (std::vector<PageRange>{{1, 1}, {2, 2}}));
  EXPECT_EQ(pdfx_page_ranges(7, 0), (std::vector<PageRange>{{1, 7}}));
  for (std::uint32_t pages : {1u, 7u, 301u, 599u}) {
    for (std::size_t parts = 1; parts <= 9; ++parts) {
      const std::vector<PageRange> ranges = pdfx_page_ranges(pages, parts);
      ASSERT_EQ(ranges.size(), std::min<std::size_t>(parts, pages));
      std::uint32_t next = 1, shortest = pages, longest = 0;
      for (const PageRange& r : ranges) {
        EXPECT_EQ(r.first, next);
        ASSERT_GE(r.last, r.first);
        next = r.last + 1;
        shortest = std::min(shortest, r.last - r.first + 1);
        longest = std::max(longest, r.last - r.first + 1);
      }
      EXPECT_EQ(next, pages + 1) << pages << " pages in " << parts;
      EXPECT_LE(longest - shortest, 1u);
    }
  }
}

// The shipped Ghostscript turns a PDF into PDF/X-1a:2003 with the title as written; the
// temporary files are gone afterwards.
TEST(PrintPdfx, ShippedConversion) {
  auto shipped = resolve_resource(kShippedGhostscript);
  ASSERT_TRUE(shipped);
  if (!fs::exists(shipped->parent_path().parent_path().parent_path() / "gs-wasm" / "node_modules"))
    GTEST_SKIP() << "the shipped Ghostscript is not installed (scripts/install-deps)";
  test::ScopedEnv env;
  env.set("FOLIVRA_GS_PATH", nullptr);
  // A temporary folder of its own, so other conversions running meanwhile do not count.
  test::TempDir temp;
  env.set("TMPDIR", temp.path().c_str());
  const std::string pdf = one_page_pdf("<< >>");
  auto converted = convert_to_pdfx(pdf, "Café");
  ASSERT_TRUE(converted) << converted.error();
  EXPECT_NE(converted->find("GTS_PDFXVersion"), std::string::npos);
  EXPECT_NE(converted->find("/OutputIntents"), std::string::npos);
  EXPECT_EQ(count_pdf_pages(*converted), 1u);
  EXPECT_TRUE(fs::is_empty(temp.path())) << "no temporary file is left behind";

  EXPECT_EQ(convert_to_pdfx("not a pdf", "x").error().rfind("Folivra could not assemble the print PDF: ", 0), 0u);

  // A conversion prepared while the book is typeset gives the same file and leaves nothing
  // behind, used or dropped; one prepared for another title is not used for this one.
  // (The file identifier comes from the converter's run, whose temporary files are named anew.)
  const auto without_id = [](std::string file) { return file.erase(file.rfind("/ID [")); };
  auto prepared = convert_to_pdfx(pdf, "Café", {}, Inks::Colour, 0, prepare_pdfx_conversion("Café", {}, Inks::Colour, 1));
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(without_id(*prepared), without_id(*converted));
  auto other = convert_to_pdfx(pdf, "Café", {}, Inks::Colour, 0, prepare_pdfx_conversion("Another", {}, Inks::Colour, 1));
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(without_id(*other), without_id(*converted));
  prepare_pdfx_conversion("Dropped", {}, Inks::Colour, 300).reset();
  EXPECT_TRUE(fs::is_empty(temp.path())) << "no temporary file is left behind";
}

// The shipped build converts the ranges it is given beside each other, each into its file, and
// says which one failed and why; given no range (the book was never made) its runs end unused.
TEST(PrintPdfx, ShippedBuildRunsRangesBesideEachOther) {
  auto shipped = resolve_resource(kShippedGhostscript);
  ASSERT_TRUE(shipped);
  if (!fs::exists(shipped->parent_path().parent_path().parent_path() / "gs-wasm" / "node_modules"))
    GTEST_SKIP() << "the shipped Ghostscript is not installed (scripts/install-deps)";
  test::TempDir dir;
  std::vector<std::string> pages;
  for (int i = 0; i < 3; ++i) pages.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432 648] >>");
  const fs::path input = dir / "in.pdf";
  test::write_file(input, make_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                                    pages[0], pages[1], pages[2]}));
  const auto run = [&](std::size_t prepared, const std::string& job) -> std::expected<ProcessOutcome, ProcessError> {
    auto started = StartedProcess::start(shipped->string(), {"--parts=" + std::to_string(prepared), "-dBATCH", "-dNOPAUSE",
                                                             "--permit-file-read=" + dir.path().string() + "/", "-sDEVICE=pdfwrite",
                                                             input.string()});
    if (!started) return std::unexpected(started.error());
    return started->finish(job, 120'000);
  };
  const std::string first = (dir / "first.pdf").string(), rest = (dir / "rest.pdf").string();
  // Fewer runs prepared than ranges: the others start when the ranges come.
  auto both = run(1, R"([{"first":1,"last":1,"output":")" + first + R"("},{"first":2,"last":0,"output":")" + rest + R"("}])");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->exit_code, 0) << both->standard_error;
  EXPECT_EQ(count_pdf_pages(test::read_file(first)), 1u);
  EXPECT_EQ(count_pdf_pages(test::read_file(rest)), 2u);

  const std::string nowhere = (dir / "missing" / "out.pdf").string();
  auto failed = run(2, R"([{"first":1,"last":1,"output":")" + first + R"("},{"first":2,"last":0,"output":")" + nowhere + R"("}])");
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->exit_code, 0);
  EXPECT_NE(failed->standard_error.find("could not copy the output file out"), std::string::npos) << failed->standard_error;

  auto unused = run(3, "[]");
  ASSERT_TRUE(unused);
  EXPECT_EQ(unused->exit_code, 0) << unused->standard_error;
  auto garbled = run(1, "[{\"first\":1}]");
  ASSERT_TRUE(garbled);
  EXPECT_NE(garbled->exit_code, 0);
  EXPECT_NE(garbled->standard_error.find("could not read the ranges to convert"), std::string::npos) << garbled->standard_error;
}

}  // namespace
}  // namespace folivra

#include "commands/export.h"
#include "commands/image_store.h"
#include "commands/pdf/embedded_fonts.h"
#include "commands/pdf/pdf_compile.h"
#include "lib/dispatcher.h"
#include "print_font_data.h"
#include "zarvo/text/font.h"
#include "zarvo/utils/hash_into.h"
#include "zarvo/text/font_book.h"
#include "zarvo/text/font_set.h"

#include <nlohmann/json.hpp>

namespace folivra {
namespace {

TEST(PrintFonts, EmbeddedSetKeepsTheTableOrder) {
  const zarvo::FontSet& set = *embedded_font_set();
  ASSERT_GE(set.size(), 8u) << "Libertine and DejaVu Sans Mono come from Debian packages";
  EXPECT_EQ(set.book().size(), set.size());
  EXPECT_EQ(set.book().info(0)->family, "Linux Libertine O");
  EXPECT_EQ(set.book().info(0)->variant.weight, 400);
  bool mono = false;
  for (std::size_t i = 0; i < set.size(); ++i) mono = mono || set.book().info(i)->family == "DejaVu Sans Mono";
  EXPECT_TRUE(mono);
  EXPECT_TRUE(set.font(0).has_value());
  EXPECT_FALSE(set.font(set.size()).has_value());
  EXPECT_EQ(embedded_font_set().get(), &set) << "built once";
}

// The set is built from the table the build made; every face reads the same from its own file,
// in the order of the font list, and none is left out or added.
TEST(PrintFonts, DescriptionsFromTheBuildMatchTheFacesThemselves) {
  struct Face {
    std::string_view bytes;
    std::uint32_t index;
    zarvo::FontInfo info;
  };
  std::vector<Face> read;
  std::string_view list = print_font_data("print-fonts.tsv");
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    const std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::string_view bytes = print_font_data(line);
    for (std::uint32_t face = 0; face < zarvo::font_face_count(bytes); ++face)
      if (auto info = zarvo::font_info_of(bytes, face)) read.push_back({bytes, face, std::move(*info)});
  }
  const zarvo::FontBook& book = embedded_font_set()->book();
  ASSERT_EQ(book.size(), read.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    const zarvo::FontInfo& described = *book.info(i);
    const zarvo::FontInfo& own = read[i].info;
    EXPECT_EQ(described.family, own.family) << i;
    EXPECT_EQ(described.variant, own.variant) << own.family;
    EXPECT_EQ(described.flags, own.flags) << own.family;
    EXPECT_EQ(described.coverage, own.coverage) << own.family;
    // The font is the face described, and is the same font (equal, hashed alike) as one made
    // from a copy of the file's bytes, whose digest is worked out from them.
    const std::optional<zarvo::Font> font = embedded_font_set()->font(i);
    ASSERT_TRUE(font) << own.family;
    EXPECT_EQ(font->info().family, own.family);
    const std::optional<zarvo::Font> fresh = zarvo::font_new(zarvo::Bytes::copy_of(read[i].bytes), read[i].index);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(*font == *fresh) << own.family;
    EXPECT_EQ(zarvo::hash_of(*font), zarvo::hash_of(*fresh)) << own.family;
    EXPECT_EQ(std::hash<zarvo::Font>()(*font), std::hash<zarvo::Font>()(*fresh)) << own.family;
  }
  // Families are found by their names, the engine's own aliases included.
  EXPECT_TRUE(book.select("eb garamond", {zarvo::FontStyle::Italic, 400, 1000}));
  EXPECT_TRUE(book.select("linux libertine", {}));
}

TEST(PrintFonts, CoverageIsTheUnionOfTheFacesAndReachesThePage) {
  const std::vector<std::uint32_t>& runs = embedded_font_coverage();
  const auto covered = [&](std::uint32_t c) { return zarvo::coverage_contains(runs, c); };
  const zarvo::FontBook& book = embedded_font_set()->book();
  // Every character of any face is in the union, and nothing else is.
  for (std::uint32_t c : {0x41u, 0xe9u, 0x2014u, 0x2026u, 0x2500u, 0x1f600u, 0x4e2du, 0x10ffffu}) {
    bool any = false;
    for (std::size_t i = 0; i < book.size(); ++i) any = any || zarvo::coverage_contains(book.info(i)->coverage, c);
    EXPECT_EQ(covered(c), any) << std::hex << c;
  }
  EXPECT_TRUE(covered('A'));
  EXPECT_FALSE(covered(0x1f600)) << "no embedded face draws emoji";
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_GT(runs[i], 0u) << "runs are merged";
  const CommandAnswer answer = invoke_command("print_font_coverage", "{}");
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(nlohmann::json::parse(answer.body).get<std::vector<std::uint32_t>>(), runs);
}

TEST(PrintExport, PayloadErrorsComeFirst) {
  PdfExportRequest request;
  test::TempDir dir;
  request.path = (dir / "out" / "never.pdf").string();
  request.chapters = "[";
  request.metadata = "{}";
  request.theme = "{}";
  request.trim_size = "6x9";
  request.chapter_start = "recto";
  request.interior_color = "bwWhite";
  EXPECT_TRUE(export_pdf(request).error().starts_with("Invalid chapters JSON: "));
  request.chapters = "[]";
  request.metadata = "{} x";
  EXPECT_TRUE(export_pdf(request).error().starts_with("Invalid metadata JSON: "));
  request.metadata = "{}";
  request.trim_size = "7x7";
  EXPECT_FALSE(export_pdf(request));
  EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "nothing is written before the book is typeset";
}

}  // namespace
}  // namespace folivra

namespace folivra {
namespace {

PdfExportRequest small_book(const std::filesystem::path& path, const char* target) {
  PdfExportRequest request;
  request.path = path.string();
  std::string body;
  for (int i = 0; i < 12; ++i) body += "<p>The harbour lay quiet under the fog, and the gulls were still. She walked on past the chandlery.</p>";
  request.chapters = R"([{"id":"c1","title":"The Storm","type":"body","content":")" + body +
                     R"("},{"id":"c2","title":"Landfall","type":"body","content":"<p>Short.</p>"}])";
  request.metadata = R"({"title":"Café Harbour","author":"A. Writer"})";
  request.theme = "{}";
  request.trim_size = "6x9";
  request.chapter_start = "recto";
  request.interior_color = "bwWhite";
  request.export_target = target;
  return request;
}

// The whole road: payload, markup, compilation with the embedded fonts, the PDF written
// through its temporary sibling.
TEST(PrintExport, BookBecomesAPdf) {
  test::TempDir dir;
  const auto target = dir / "books" / "harbour.pdf";
  // What a killed export left: its temporary file, and one under a fresh name.
  std::filesystem::create_directories(dir / "books");
  std::ofstream(dir / "books" / "harbour.pdf.tmp") << std::string(512 << 10, '%');
  std::ofstream(dir / "books" / "harbour.pdf.00ff00ff00ff.tmp") << "%PDF";
  auto reply = export_pdf(small_book(target, "digital-pdf"));
  ASSERT_TRUE(reply) << reply.error();
  const std::string pdf = test::read_file(target);
  ASSERT_TRUE(count_pdf_pages(pdf));
  EXPECT_GE(*count_pdf_pages(pdf), 3u);
  // The reply tells the file's own page count (the publishing pages show it).
  EXPECT_EQ(*reply, R"({"pages":)" + std::to_string(*count_pdf_pages(pdf)) + R"(,"warnings":[]})");
  EXPECT_TRUE(inspect_compiled_pdf(pdf).empty()) << "every font embedded, nothing transparent";
  EXPECT_FALSE(std::filesystem::exists(dir / "books" / "harbour.pdf.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "books" / "harbour.pdf.00ff00ff00ff.tmp"));

  // Too short for KDP: judged by the typeset pages (a picture book has few words, many pages).
  auto kdp = export_pdf(small_book(dir / "kdp.pdf", "kdp-paperback"));
  ASSERT_FALSE(kdp);
  EXPECT_NE(kdp.error().find("requires at least 24 pages; this book has"), std::string::npos) << kdp.error();
  EXPECT_FALSE(std::filesystem::exists(dir / "kdp.pdf"));
}

// A path that names a folder is refused before the book is typeset, and nothing is made there.
TEST(PrintExport, APathThatNamesAFolderIsRefused) {
  test::TempDir dir;
  const std::string path = (dir / "books" / "book.pdf").string() + "/";
  auto refused = export_pdf(small_book(path, "digital-pdf"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The export path names a folder, not a file: " + path);
  EXPECT_FALSE(std::filesystem::exists(dir / "books"));
}

// The whole export ends by its deadline, with the export's time error, and leaves the file that was
// at the path: a deadline already past stops it before the book is typeset, and one of a few
// milliseconds stops the typesetting, the writing or the reading back of a long paperback
// (typeset twice when its pages ask for another inside margin) wherever it has got to.
TEST(PrintExport, TheExportEndsByItsDeadline) {
  test::TempDir dir;
  const auto target = dir / "late.pdf";
  std::ofstream(target) << "the earlier file";
  std::string chapters = "[";
  for (int c = 0; c < 40; ++c) {
    std::string body;
    for (int p = 0; p < 120; ++p)
      body += "<p>The harbour lay quiet under the fog, and the gulls were still. She walked on past the chandlery, "
              "counting the boats that had not come back.</p>";
    chapters += std::string(c ? "," : "") + R"({"id":"c)" + std::to_string(c) + R"(","title":"Chapter )" +
                std::to_string(c + 1) + R"(","type":"body","content":")" + body + "\"}";
  }
  chapters += "]";
  struct Case {
    const char* target;
    std::chrono::steady_clock::duration left;
  } cases[] = {
      {"digital-pdf", -std::chrono::seconds(1)},
      {"kdp-paperback", -std::chrono::seconds(1)},
      {"kdp-paperback", std::chrono::milliseconds(5)},
      {"digital-pdf", std::chrono::milliseconds(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + ", " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(c.left).count()) + " ms");
    PdfExportRequest request = small_book(target, c.target);
    request.chapters = chapters;
    request.deadline = std::chrono::steady_clock::now() + c.left;
    auto late = export_pdf(request);
    ASSERT_FALSE(late);
    // The author hears the export's own words, also where the engine was stopped inside.
    EXPECT_EQ(late.error(), kExportTookTooLong);
    EXPECT_EQ(test::read_file(target), "the earlier file");
  }
}

// Pictures are judged by what their headers state before any is decoded: a few small files may
// state more pixels than the export can hold, and a book too short to print, its pictures
// allowed a few pages each, is refused before they are worked on (the deadline, passed already,
// would stop that work).
TEST(PrintExport, PicturesAreJudgedBeforeAnyIsDecoded) {
  test::TempDir dir;
  const auto picture = [](unsigned char variant) {
    return "<p><img src=\"" + make_data_url("image/webp", test::small_webp_of_a_huge_picture(variant)) + "\"></p>";
  };
  const auto chapters = [](const std::string& html) {
    return nlohmann::json::array({{{"id", "c1"}, {"title", "Plates"}, {"type", "body"}, {"content", html}}}).dump();
  };
  std::string many;
  for (unsigned char v = 0; v < 8; ++v) many += picture(v) + picture(v);  // each one shown twice, counted once
  PdfExportRequest heavy = small_book(dir / "heavy.pdf", "digital-pdf");
  heavy.chapters = chapters(many);
  EXPECT_EQ(export_pdf(heavy).error(),
            "The book's pictures need 2101 MiB when decoded, more than the 2048 MiB a print export can hold. "
            "Use smaller pictures, or fewer of them.");
  heavy.chapters = chapters(picture(0) + picture(1));
  heavy.export_target = "kdp-paperback";
  heavy.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const auto short_book = export_pdf(heavy);
  ASSERT_FALSE(short_book);
  EXPECT_NE(short_book.error().find("requires at least 24 pages; this book has"), std::string::npos) << short_book.error();
  EXPECT_FALSE(fs::exists(dir / "heavy.pdf"));
}

// A book of 230,000 words is refused by its estimate (920 pages), not typeset first.
TEST(PrintExport, KdpRefusesAnOverlongBookFromItsWords) {
  test::TempDir dir;
  PdfExportRequest request = small_book(dir / "long.pdf", "kdp-paperback");
  std::string words;
  for (int i = 0; i < 230000; ++i) words += "word ";
  request.chapters = R"([{"id":"c1","title":"All","type":"body","content":"<p>)" + words + R"(</p>"}])";
  auto kdp = export_pdf(request);
  ASSERT_FALSE(kdp);
  EXPECT_NE(kdp.error().find("supports 24\u2013828 pages; this book has 920 pages."), std::string::npos) << kdp.error();
  EXPECT_FALSE(std::filesystem::exists(dir / "long.pdf"));
}

// 10,000 chapters of one word make few words but some 20,000 pages, each chapter opening on a
// page of its own: refused from the expected count before anything is typeset (the deadline,
// already past, would stop any typesetting with the time error).
TEST(PrintExport, KdpRefusesABookOfManyChaptersBeforeTypesettingIt) {
  test::TempDir dir;
  PdfExportRequest request = small_book(dir / "many.pdf", "kdp-paperback");
  std::string chapters = "[";
  for (int c = 0; c < 10'000; ++c) {
    chapters += std::string(c ? "," : "") + R"({"id":"c)" + std::to_string(c) + R"(","title":"","type":"body","content":"<p>Word.</p>"})";
  }
  request.chapters = chapters + "]";
  request.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  auto kdp = export_pdf(request);
  ASSERT_FALSE(kdp);
  EXPECT_NE(kdp.error().find("supports 24\u2013828 pages; this book has "), std::string::npos) << kdp.error();
  EXPECT_FALSE(std::filesystem::exists(dir / "many.pdf"));
}

// A converter that stalls (stopped, as SIGSTOP stops it), in its version probe or in its run,
// holds the export no longer than the export's own deadline, and leaves no process behind.
TEST(PrintExport, AStalledConverterEndsByTheExportDeadline) {
  test::TempDir dir;
  test::ScopedEnv env;
  struct Case {
    const char* what;
    const char* body;
  } cases[] = {
      {"stalled run", "if [ \"$1\" = --version ]; then echo 10.5; exit 0; fi; echo $$ > '{pid}'; kill -STOP $$"},
      {"stalled probe", "echo $$ > '{pid}'; kill -STOP $$"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::to_string(n++);
    const fs::path folder = dir / name;
    fs::create_directories(folder);
    const fs::path pid_file = folder / "pid";
    std::string body = c.body;
    body.replace(body.find("{pid}"), 5, pid_file.string());
    env.set("FOLIVRA_GS_PATH", script(dir, name + "/gs", body).c_str());
    const auto target = folder / "ingram.pdf";
    PdfExportRequest request = small_book(target, "ingramspark");
    request.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    auto reply = export_pdf(request);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), kExportTookTooLong);
    EXPECT_FALSE(fs::exists(target));
    if (fs::exists(pid_file)) {
      const long pid = pid_in(pid_file);
      EXPECT_TRUE(gone_soon(pid)) << "the stopped converter " << pid << " outlived the export";
    }
  }
}

TEST(PrintExport, IngramSparkGetsPdfX) {
  auto shipped = resolve_resource(kShippedGhostscript);
  ASSERT_TRUE(shipped);
  if (!fs::exists(shipped->parent_path().parent_path().parent_path() / "gs-wasm" / "node_modules"))
    GTEST_SKIP() << "the shipped Ghostscript is not installed (scripts/install-deps)";
  test::TempDir dir;
  auto reply = export_pdf(small_book(dir / "ingram.pdf", "ingramspark"));
  ASSERT_TRUE(reply) << reply.error();
  const std::string pdf = test::read_file(dir / "ingram.pdf");
  EXPECT_NE(pdf.find("PDF/X-1a:2003"), std::string::npos);
  EXPECT_GE(count_pdf_pages(pdf).value_or(0), 3u);
}

}  // namespace
}  // namespace folivra
