#include "commands/pdfx_gs.h"

#include <sys/stat.h>

#include <cstring>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/pdf/pdf_compile.h"
#include "commands/pdf/pdfx_finish.h"
#include "commands/pdf/pdf_inspect.h"
#include "lib/file_io.h"
#include "lib/process.h"
#include "lib/resources.h"
#include "lib/uuid.h"
#include "print/unicode_text.h"
#include "zarvo/utils/processors.h"

namespace folivra {
namespace fs = std::filesystem;
namespace {

constexpr unsigned kMinMajor = 10;
constexpr unsigned kMinMinor = 2;
constexpr unsigned long kTimeLimitSeconds = 300;
constexpr std::size_t kStderrTail = 4096;

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// An unsigned 32-bit number in the standard form: an optional "+", digits only, no overflow.
std::optional<unsigned> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<unsigned>(value);
}

std::string status_text(int code) { return "Some(" + std::to_string(code) + ")"; }

// How long a run may take: the converter's own limit, or what is left of the deadline when that
// comes first (rounded up, so that a run stopped at its limit has passed the deadline).
unsigned long run_limit_ms(PdfxDeadline deadline) {
  constexpr unsigned long kLimit = kTimeLimitSeconds * 1000;
  if (!deadline) return kLimit;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
  return left <= 0 ? 1 : std::min<unsigned long>(static_cast<unsigned long>(left), kLimit);
}

// What tells one executable file from another: a file replaced or rewritten is another file.
using FileIdentity = std::tuple<std::string, dev_t, ino_t, off_t, long long, long long>;

std::optional<FileIdentity> identity_of(const fs::path& file) {
  struct stat info{};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{file.string(), info.st_dev, info.st_ino, info.st_size,
                      info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
                      info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec};
}

// The version probe of an executable, run once for each file the process meets: asking the
// shipped build its version starts the whole converter, which costs an export as much as a
// tenth of its conversion. A probe under way is waited for, not run twice.
std::expected<void, std::string> probe_ghostscript_version_once(const fs::path& executable, PdfxDeadline deadline) {
  using Probe = std::expected<void, std::string>;
  static std::mutex mutex;
  static std::map<FileIdentity, std::shared_future<Probe>> probed;
  const std::optional<FileIdentity> identity = identity_of(executable);
  if (!identity) return probe_ghostscript_version(executable, deadline);
  std::promise<Probe> mine;
  std::shared_future<Probe> known;
  {
    const std::lock_guard lock(mutex);
    auto [at, added] = probed.try_emplace(*identity);
    if (added) {
      at->second = mine.get_future().share();
    } else {
      known = at->second;
    }
  }
  if (known.valid()) return known.get();
  Probe result = probe_ghostscript_version(executable, deadline);
  // A probe that could not run says nothing about the file: it is asked again next time.
  if (!result && result.error().starts_with("Could not probe")) {
    const std::lock_guard lock(mutex);
    probed.erase(*identity);
  }
  mine.set_value(result);
  return result;
}

// Deletes the conversion's temporary files however it ends; a file never made is no error.
struct RemovalGuard {
  std::vector<fs::path> paths;
  RemovalGuard() = default;
  RemovalGuard(RemovalGuard&& other) noexcept : paths(std::exchange(other.paths, {})) {}
  RemovalGuard& operator=(RemovalGuard&&) = delete;
  ~RemovalGuard() {
    for (const fs::path& path : paths) {
      std::error_code ec;
      fs::remove(path, ec);
    }
  }
};

// "FEFF" and the title in UTF-16BE, in hexadecimal: a PDF text string that every reader shows
// as the author wrote it, accents included.
std::string title_hex(std::string_view title) {
  std::string out = title.empty() ? "" : "feff";
  char digits[12];
  auto unit = [&](unsigned u) {
    std::snprintf(digits, sizeof digits, "%04x", u);
    out += digits;
  };
  for (char32_t c : decode_utf8(title)) {
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(static_cast<unsigned>(c));
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string forward_slash_path(const fs::path& path) {
  std::string text = encode_utf8(decode_utf8(path.string()));
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::expected<fs::path, std::string> resolve_ghostscript(PdfxDeadline deadline) {
  if (const char* value = std::getenv("FOLIVRA_GS_PATH"); value != nullptr) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(fs::path(value), ec);
    if (ec) return std::unexpected("FOLIVRA_GS_PATH override is invalid: " + std::string(value) + " (" + ec.message() + ")");
    if (lower_ascii(canonical.filename().string()) != kGhostscriptName)
      return std::unexpected("FOLIVRA_GS_PATH override must point to " + std::string(kGhostscriptName) + "; got: " + canonical.string());
    return canonical;
  }
  // The system's Ghostscript serves when it is new enough; older ones cannot write the output
  // profile, so the shipped build takes over.
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    const fs::path system = fs::path(dir) / kGhostscriptName;
    std::error_code ec;
    if (fs::is_regular_file(system, ec) && probe_ghostscript_version_once(system, deadline)) return system;
  }
  auto shipped = resolve_resource(kShippedGhostscript);
  if (!shipped) return std::unexpected("Could not resolve bundled Ghostscript binary: " + shipped.error());
  std::error_code ec;
  if (!fs::exists(*shipped, ec)) return std::unexpected(std::string("PDF/X conversion engine missing. Please reinstall Folivra."));
  return *shipped;
}

std::expected<void, std::string> probe_ghostscript_version(const fs::path& executable, PdfxDeadline deadline) {
  // Without a deadline the probe waits as long as the converter answers.
  auto run = run_captured(executable.string(), {"--version"}, deadline ? run_limit_ms(deadline) : 0);
  if (!run) return std::unexpected("Could not probe Ghostscript version: " + run.error().cause);
  if (run->exit_code != 0) return std::unexpected("Ghostscript --version probe exited with status " + status_text(run->exit_code) + ".");
  const std::string text(trim_white_space(encode_utf8(decode_utf8(run->standard_output))));
  const std::size_t dot = text.find('.');
  const std::string_view major_text = std::string_view(text).substr(0, dot);
  std::string_view rest = dot == std::string::npos ? std::string_view() : std::string_view(text).substr(dot + 1);
  const std::optional<unsigned> major = parse_u32(major_text);
  const std::optional<unsigned> minor = dot == std::string::npos ? std::nullopt : parse_u32(rest.substr(0, rest.find('.')));
  if (!major || !minor) return std::unexpected("Unrecognised Ghostscript version output: " + text);
  if (*major < kMinMajor || (*major == kMinMajor && *minor < kMinMinor))
    return std::unexpected("Ghostscript " + std::to_string(*major) + "." + std::to_string(*minor) + " is too old. Folivra requires " +
                           std::to_string(kMinMajor) + "." + std::to_string(kMinMinor) + "+.");
  return {};
}

std::expected<fs::path, std::string> resolve_icc_profile() {
  auto profile = resolve_resource(kShippedProfile);
  if (!profile) return std::unexpected("Could not resolve bundled ICC profile: " + profile.error());
  std::error_code ec;
  if (!fs::exists(*profile, ec)) return std::unexpected(std::string("PDF/X color profile missing. Please reinstall Folivra."));
  return *profile;
}

std::string render_pdfx_def_ps(std::string_view title, const fs::path& profile, std::string_view author) {
  std::string text =
      "%!\n"
      "% Folivra PDF/X-1a:2003 OutputIntent definition.\n"
      "%\n"
      "% {TITLE_HEX} stands for the book title as a PDF text string in hexadecimal\n"
      "% (a byte-order mark and UTF-16BE), so every reader shows it as written.\n"
      "% {ICC_PATH} stands for the full path of the CMYK output profile, with forward\n"
      "% slashes; Ghostscript reads the profile from there.\n"
      "% The output intent names that profile for characterised printing conditions.\n"
      "%\n"
      "% The dates below are fixed, so that one book gives the same file\n"
      "% from run to run.\n"
      "[ /Title <{TITLE_HEX}> {AUTHOR}/CreationDate (D:20260101000000Z00'00') /ModDate (D:20260101000000Z00'00') /GTS_PDFXVersion (PDF/X-1a:2003) /Trapped /False /DOCINFO pdfmark\n"
      "[/_objdef {icc_PDFX} /type /stream /OBJ pdfmark\n"
      "[{icc_PDFX} <</N 4>> /PUT pdfmark\n"
      "[{icc_PDFX} ({ICC_PATH}) (r) file /PUT pdfmark\n"
      "[/_objdef {OutputIntent_PDFX} /type /dict /OBJ pdfmark\n"
      "[{OutputIntent_PDFX} << /Type /OutputIntent /S /GTS_PDFX /OutputCondition (Commercial and specialty printing) "
      "/OutputConditionIdentifier (CGATS TR001) /RegistryName (http://www.color.org) /DestOutputProfile {icc_PDFX} >> /PUT pdfmark\n"
      "[{Catalog} <</OutputIntents [ {OutputIntent_PDFX} ]>> /PUT pdfmark\n";
  replace_all(text, "{TITLE_HEX}", title_hex(title));
  replace_all(text, "{AUTHOR}", author.empty() ? std::string() : "/Author <" + title_hex(author) + "> ");
  replace_all(text, "{ICC_PATH}", forward_slash_path(profile));
  return text;
}

namespace {

// What a Ghostscript run came to: its standard output, or the message for the author.
std::expected<std::string, std::string> ghostscript_outcome(std::expected<ProcessOutcome, ProcessError> run, unsigned long timeout_ms) {
  if (!run) {
    switch (run.error().kind) {
      case ProcessFailure::NotFound: return std::unexpected(std::string("PDF/X conversion engine missing. Please reinstall Folivra."));
      case ProcessFailure::StartFailed: return std::unexpected("Could not launch Ghostscript: " + run.error().cause);
      case ProcessFailure::Io: return std::unexpected("Ghostscript I/O error: " + run.error().cause);
      case ProcessFailure::TimedOut:
        return std::unexpected("PDF/X conversion took too long (>" + std::to_string(timeout_ms / 1000) +
                               "s). Reduce book size or contact support.");
    }
  }
  if (run->exit_code == 0) return std::move(run->standard_output);
  // Ended from outside (the system short of memory, say): what it wrote before says nothing.
  if (run->signal != 0)
    return std::unexpected("The PDF/X converter (Ghostscript) was stopped before it finished: " +
                           std::string(strsignal(run->signal)) + " (signal " + std::to_string(run->signal) +
                           "). Try the export again; if it stops again, close other programs to free memory.");
  std::string_view tail = run->standard_error;
  if (tail.size() > kStderrTail) tail = tail.substr(tail.size() - kStderrTail);
  return std::unexpected("Ghostscript exited with status " + status_text(run->exit_code) + ".\n--- stderr tail ---\n" +
                         std::string(trim_white_space(encode_utf8(decode_utf8(tail)))));
}

}  // namespace

std::expected<std::string, std::string> run_ghostscript(const fs::path& executable, const std::vector<std::string>& arguments,
                                                        unsigned long timeout_ms) {
  return ghostscript_outcome(run_captured(executable.string(), arguments, timeout_ms), timeout_ms);
}

std::size_t pdfx_parts_for(std::uint32_t pages, unsigned processors) {
  const std::size_t by_pages = std::max<std::size_t>(pages / kPdfxPagesPerPart, 1);
  return std::clamp<std::size_t>(std::min<std::size_t>(processors, by_pages), 1, kPdfxMaxParts);
}

std::vector<PageRange> pdfx_page_ranges(std::uint32_t pages, std::size_t parts) {
  parts = std::clamp<std::size_t>(parts, 1, std::max<std::uint32_t>(pages, 1));
  std::vector<PageRange> ranges;
  for (std::size_t k = 0; k < parts; ++k)
    ranges.push_back({static_cast<std::uint32_t>(k * pages / parts + 1), static_cast<std::uint32_t>((k + 1) * pages / parts)});
  return ranges;
}

namespace {

// The temporary files of one conversion, named after one UUID; they go when it ends.
struct PdfxFiles {
  fs::path temp;
  std::string stem;
  fs::path input, driver;
  bool driver_written = false;
  RemovalGuard guard;
  // The file that the run of range `part` (from 0) writes.
  fs::path output(std::size_t part) const {
    return temp / (stem + (part == 0 ? std::string("-out.pdf") : "-out-" + std::to_string(part + 1) + ".pdf"));
  }
};

std::expected<PdfxFiles, std::string> make_pdfx_files() {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return std::unexpected("Could not write Ghostscript input: " + ec.message());
  PdfxFiles files;
  files.temp = temp;
  files.stem = "pdfx-" + random_uuid();
  files.input = temp / (files.stem + "-in.pdf");
  files.driver = temp / (files.stem + "-def.ps");
  files.guard.paths = {files.input, files.driver};
  return files;
}

std::expected<void, std::string> write_driver(PdfxFiles& files, std::string_view title, std::string_view author, const fs::path& profile) {
  if (files.driver_written) return {};
  if (auto written = write_whole_file(files.driver, render_pdfx_def_ps(title, profile, author)); !written)
    return std::unexpected("Could not write Ghostscript driver: " + written.error());
  files.driver_written = true;
  return {};
}

// The options of every run of a conversion, without its output file and pages.
std::vector<std::string> pdfx_options(const fs::path& profile, const fs::path& temp, Inks inks) {
  std::vector<std::string> options = {
      "-dPDFX",
      "-dBATCH",
      "-dNOPAUSE",
      "--permit-file-read=" + forward_slash_path(profile.parent_path()) + "/",
      "--permit-file-read=" + forward_slash_path(temp) + "/",
      "-dPDFXCompatibilityPolicy=1",
      "-sColorConversionStrategy=CMYK",
      "-sOutputICCProfile=" + forward_slash_path(profile),
      "-sDEVICE=pdfwrite",
  };
  // Black-only interiors: with the compiled file's own grey profile set aside, every grey (text,
  // rules, pictures) stays a device grey, printed with black ink alone, where the output profile
  // would mix the four inks into a rich black of near 300 % ink.
  if (inks == Inks::BlackOnly) options.insert(options.begin() + 7, "-dOverrideICC=true");
  return options;
}

// The shipped build converts all ranges of a book in one process ("--parts=N" before the
// options, the ranges on its standard input), its converter loaded once for them all.
bool is_shipped_build(const fs::path& executable) {
  auto shipped = resolve_resource(kShippedGhostscript);
  std::error_code ec;
  return shipped && fs::equivalent(executable, *shipped, ec);
}

std::vector<std::string> shipped_build_arguments(const std::vector<std::string>& options, std::size_t runs, const PdfxFiles& files) {
  std::vector<std::string> arguments{"--parts=" + std::to_string(runs)};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(files.driver.string());
  arguments.push_back(files.input.string());
  return arguments;
}

std::expected<StartedProcess, std::string> start_shipped_build(const fs::path& executable, const std::vector<std::string>& arguments) {
  auto started = StartedProcess::start(executable.string(), arguments);
  if (!started) return std::unexpected(ghostscript_outcome(std::unexpected(started.error()), 0).error());
  return std::move(*started);
}

}  // namespace

class PdfxPreparation {
 public:
  std::string title, author;
  Inks inks = Inks::Colour;
  std::expected<fs::path, std::string> executable = std::unexpected(std::string());
  std::expected<void, std::string> probe;
  std::expected<fs::path, std::string> profile = std::unexpected(std::string());
  std::optional<PdfxFiles> files;
  std::optional<StartedProcess> runs;  // the shipped build, its runs prepared
};

void PdfxPreparationEnd::operator()(PdfxPreparation* preparation) const { std::default_delete<PdfxPreparation>()(preparation); }

PreparedPdfx prepare_pdfx_conversion(std::string_view title, std::string_view author, Inks inks, std::uint32_t expected_pages,
                                     PdfxDeadline deadline) {
  PreparedPdfx prepared(std::make_unique<PdfxPreparation>().release());
  prepared->title = title;
  prepared->author = author;
  prepared->inks = inks;
  prepared->executable = resolve_ghostscript(deadline);
  if (!prepared->executable) return prepared;
  prepared->profile = resolve_icc_profile();
  // The shipped build is started first: the version probe takes as long as its start.
  if (prepared->profile && !prepared->profile->parent_path().empty() && is_shipped_build(*prepared->executable)) {
    if (auto files = make_pdfx_files()) {
      if (write_driver(*files, title, author, *prepared->profile)) {
        const std::size_t runs = pdfx_parts_for(expected_pages, zarvo::usable_processors());
        auto started = start_shipped_build(*prepared->executable,
                                           shipped_build_arguments(pdfx_options(*prepared->profile, files->temp, inks), runs, *files));
        if (started) prepared->runs.emplace(std::move(*started));
      }
      prepared->files.emplace(std::move(*files));
    }
  }
  prepared->probe = probe_ghostscript_version_once(*prepared->executable, deadline);
  return prepared;
}

namespace {

std::expected<std::string, std::string> convert_by(std::string_view pdf, std::string_view title, std::string_view author, Inks inks,
                                                   std::size_t parts, PreparedPdfx prepared, PdfxDeadline deadline) {
  auto pages = check_pdf_loads(pdf);
  if (!pages) return std::unexpected("Folivra could not assemble the print PDF: " + pages.error());
  if (prepared && (prepared->title != title || prepared->author != author || prepared->inks != inks)) prepared.reset();
  auto executable = prepared ? std::move(prepared->executable) : resolve_ghostscript(deadline);
  if (!executable) return std::unexpected(executable.error());
  if (auto probe = prepared ? prepared->probe : probe_ghostscript_version_once(*executable, deadline); !probe)
    return std::unexpected(probe.error());
  auto profile = prepared ? std::move(prepared->profile) : resolve_icc_profile();
  if (!profile) return std::unexpected(profile.error());

  // The runs share the input and the driver; each writes the pages of its range to its own file.
  std::expected<PdfxFiles, std::string> files =
      prepared && prepared->files ? std::expected<PdfxFiles, std::string>(std::move(*prepared->files)) : make_pdfx_files();
  if (!files) return std::unexpected(files.error());
  std::optional<StartedProcess> prepared_runs = prepared ? std::move(prepared->runs) : std::nullopt;
  prepared.reset();
  const std::vector<PageRange> ranges =
      pdfx_page_ranges(*pages, parts != 0 ? parts : pdfx_parts_for(*pages, zarvo::usable_processors()));
  for (std::size_t part = 0; part < ranges.size(); ++part) files->guard.paths.push_back(files->output(part));

  if (auto written = write_whole_file(files->input, pdfx_input(pdf)); !written)
    return std::unexpected("Could not write Ghostscript input: " + written.error());
  if (auto written = write_driver(*files, title, author, *profile); !written) return std::unexpected(written.error());
  if (profile->parent_path().empty()) return std::unexpected(std::string("ICC profile path has no parent directory"));
  const std::vector<std::string> options = pdfx_options(*profile, files->temp, inks);

  const auto read_output = [&](std::size_t part) -> std::expected<std::string, std::string> {
    auto bytes = read_whole_file(files->output(part));
    if (!bytes) return std::unexpected("Ghostscript reported success but no output: " + bytes.error());
    if (bytes->empty()) return std::unexpected(std::string("Ghostscript produced an empty output file."));
    return std::move(*bytes);
  };
  std::vector<std::string> converted;
  if (is_shipped_build(*executable)) {
    // The shipped build runs the ranges beside each other in one process; the first range starts
    // at the first page and the last runs to the end, whatever count Ghostscript finds.
    if (!prepared_runs) {
      auto started = start_shipped_build(*executable, shipped_build_arguments(options, ranges.size(), *files));
      if (!started) return std::unexpected(started.error());
      prepared_runs.emplace(std::move(*started));
    }
    nlohmann::json job = nlohmann::json::array();
    for (std::size_t part = 0; part < ranges.size(); ++part)
      job.push_back({{"first", ranges[part].first},
                     {"last", part + 1 < ranges.size() ? ranges[part].last : 0},
                     {"output", files->output(part).string()}});
    const unsigned long limit = run_limit_ms(deadline);
    if (auto ran = ghostscript_outcome(prepared_runs->finish(job.dump(), limit), limit); !ran) return std::unexpected(ran.error());
    for (std::size_t part = 0; part < ranges.size(); ++part) {
      auto bytes = read_output(part);
      if (!bytes) return std::unexpected(bytes.error());
      converted.push_back(std::move(*bytes));
    }
  } else {
    const auto arguments_for = [&](std::size_t part) {
      std::vector<std::string> arguments = options;
      arguments.push_back("-sOutputFile=" + forward_slash_path(files->output(part)));
      // The first range starts at the first page and the last runs to the end, whatever count
      // Ghostscript finds.
      if (ranges.size() > 1) {
        if (part > 0) arguments.push_back("-dFirstPage=" + std::to_string(ranges[part].first));
        if (part + 1 < ranges.size()) arguments.push_back("-dLastPage=" + std::to_string(ranges[part].last));
      }
      arguments.push_back(files->driver.string());
      arguments.push_back(files->input.string());
      return arguments;
    };
    const auto convert = [&](std::size_t part) -> std::expected<std::string, std::string> {
      if (auto ran = run_ghostscript(*executable, arguments_for(part), run_limit_ms(deadline)); !ran) return std::unexpected(ran.error());
      return read_output(part);
    };
    // The ranges are converted beside each other, the first on this thread; a range whose thread
    // cannot start is converted here after it. Every run ends before the temporary files go.
    using Converted = std::expected<std::string, std::string>;
    std::vector<std::future<Converted>> later(ranges.size());
    for (std::size_t part = 1; part < ranges.size(); ++part) {
      try {
        later[part] = std::async(std::launch::async, convert, part);
      } catch (const std::system_error&) {
      }
    }
    std::optional<std::string> failure;
    for (std::size_t part = 0; part < ranges.size(); ++part) {
      Converted bytes = later[part].valid() ? later[part].get() : convert(part);
      if (failure) continue;
      if (bytes) {
        converted.push_back(std::move(*bytes));
      } else {
        failure = std::move(bytes.error());
      }
    }
    if (failure) return std::unexpected(std::move(*failure));
  }
  // Ghostscript garbles the fonts' Unicode maps (ligatures) and writes no XMP packet, and the
  // ranges are joined into one file. Should the mending fail, a single conversion stands as
  // Ghostscript wrote it; ranges that cannot be joined are converted again in one run.
  auto finished = finish_converted_pdf(pdf, converted);
  if (finished) return std::move(*finished);
  if (converted.size() == 1) return std::move(converted.front());
  return convert_by(pdf, title, author, inks, 1, nullptr, deadline);
}

}  // namespace

std::expected<std::string, std::string> convert_to_pdfx(std::string_view pdf, std::string_view title, std::string_view author, Inks inks,
                                                        std::size_t parts, PreparedPdfx prepared, PdfxDeadline deadline) {
  auto converted = convert_by(pdf, title, author, inks, parts, std::move(prepared), deadline);
  // Whatever step the deadline stopped (a run, the probe), the export took too long.
  if (!converted && deadline && std::chrono::steady_clock::now() >= *deadline)
    return std::unexpected(std::string(kExportTookTooLong));
  return converted;
}

}  // namespace folivra
