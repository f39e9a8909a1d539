// zarvo: the engine's developer tool.
//   zarvo parse [--code | --math] FILE   prints the syntax tree (kinds, byte ranges, errors)
//   zarvo eval [--root DIR] [--packages DIR] FILE
//                                        evaluates a file, prints the repr of its content;
//                                        packages are read from DIR/namespace/name/version
//   zarvo eval --code TEXT                evaluates a text in code mode, prints the repr
//   --timeout SECONDS (eval, compile)     stops an evaluation that runs longer with "evaluation
//                                        took too long" (default 60; 0 means no limit)
//   zarvo csl --style STYLE --items JSON [--citations JSON] [--bibliography]
//                                        runs the citation processor alone; --timeout stops it
//                                        as it stops an evaluation
//   zarvo realize [--root DIR] [--packages DIR] FILE
//                                        evaluates and realizes a file, prints the realized
//                                        tree (kinds, styles in brief, byte ranges)
//   zarvo compile [--root DIR] [--packages DIR] [--fonts DIR]... FILE -o OUT.pdf
//                                        typesets a file into a PDF; --fonts names the font
//                                        directories (default: the system's Libertine and
//                                        DejaVu faces)
//   zarvo compile ... --frames FILE       prints the laid-out pages' frames instead
//   zarvo compile ... --memory MIB        the most memory the process may hold as it compiles (default 2048)
// Exit status: 0 for success, 2 for syntax or evaluation errors (printed with their source
// ranges), 1 when the file cannot be read or the command line is wrong.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <filesystem>

#include "zarvo/driver/compile.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/text/par_lines_report.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/eval.h"
#include "zarvo/utils/work_account.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/pdf/pdf.h"
#include "zarvo/text/font_set.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/str.h"
#include "zarvo/realize/realize.h"
#include "zarvo/syntax/chars.h"
#include "zarvo/syntax/debug.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/csl/json.h"
#include "zarvo/syntax/located.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/syntax/parser.h"
#include "zarvo/syntax/source.h"

namespace {

using namespace zarvo::syntax;

int usage() {
  std::cerr << "usage: zarvo parse [--code | --math] FILE\n"
               "       zarvo eval [--timeout SECONDS] [--root DIR] [--packages DIR] FILE\n"
               "       zarvo eval [--timeout SECONDS] --code TEXT\n"
               "       zarvo realize [--timeout SECONDS] [--root DIR] [--packages DIR] FILE\n"
               "       zarvo compile [--timeout SECONDS] [--memory MIB] [--root DIR] [--packages DIR] [--fonts DIR]...\n"
               "                     (FILE -o OUT.pdf | --frames FILE)\n"
               "       zarvo lines [--width PT] [--justify] [--lang CODE] TEXT\n"
               "       zarvo csl [--timeout SECONDS] --style STYLE.csl --items ITEMS.json [--citations CITATIONS.json]\n"
               "                 [--bibliography]\n";
  return 1;
}

int parse_command(const std::vector<std::string_view>& args) {
  enum class Mode { Markup, Code, Math } mode = Mode::Markup;
  std::string_view path;
  for (std::string_view arg : args) {
    if (arg == "--code") {
      mode = Mode::Code;
    } else if (arg == "--math") {
      mode = Mode::Math;
    } else if (path.empty() && !arg.starts_with("--")) {
      path = arg;
    } else {
      return usage();
    }
  }
  if (path.empty()) return usage();
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) {
    std::cerr << "zarvo: cannot read " << path << "\n";
    return 1;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();

  SyntaxNode root = mode == Mode::Code   ? parse_code(text)
                    : mode == Mode::Math ? parse_math(text)
                                         : parse_markup(text);
  std::fputs(debug_tree(root).c_str(), stdout);
  if (!root.erroneous()) return 0;

  // Number the tree over a private file id so that each error's span leads back to its
  // place in the text.
  FileTable table(1);
  FileId id = *table.intern(std::nullopt, project_path_new("/input"));
  (void)root.numberize(id, Span::kNumberMin, Span::kNumberEnd);
  LineIndex lines(text);
  std::vector<SyntaxError> errors = root.errors();
  std::fflush(stdout);  // the tree before its errors, when both go to one place
  std::fprintf(stderr, "errors: %zu\n", errors.size());
  LocatedNode located = LocatedNode::root(root);
  for (const SyntaxError& error : errors) {
    std::size_t start = 0;
    if (auto node = located.find(error.span)) start = node->offset();
    std::size_t line = lines.byte_to_line(start).value_or(0);
    std::size_t line_start = lines.line_to_byte(line).value_or(0);
    std::size_t column = count_chars(std::string_view(text).substr(line_start, start - line_start));
    std::fprintf(stderr, "%zu:%zu: error: %s\n", line + 1, column + 1, error.message.str().c_str());
    for (const auto& hint : error.hints) std::fprintf(stderr, "  hint: %s\n", hint.str().c_str());
  }
  return 2;
}

// Where a byte offset lies, as line:column (both from 1).
std::string line_column(std::string_view text, std::size_t offset) {
  LineIndex lines(text);
  std::size_t line = lines.byte_to_line(offset).value_or(0);
  std::size_t line_start = lines.line_to_byte(line).value_or(0);
  std::size_t column = count_chars(text.substr(line_start, offset - line_start));
  return std::to_string(line + 1) + ":" + std::to_string(column + 1);
}

// How long one evaluation may run, for sources that nothing else bounds (loops and recursion
// that multiply): long enough for any real document, short enough to notice.
constexpr std::chrono::seconds kDefaultTimeout{60};

// The value of --timeout: whole seconds, 0 for no limit; nothing when it is no such number.
std::optional<std::optional<std::chrono::seconds>> parse_timeout(std::string_view text) {
  std::int64_t seconds = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // At most a year: a larger deadline would overflow the clock.
  if (ec != std::errc() || end != text.data() + text.size() || seconds < 0 || seconds > 366 * 24 * 3600)
    return std::nullopt;
  if (seconds == 0) return std::optional<std::chrono::seconds>();
  return std::optional(std::chrono::seconds(seconds));
}

struct EvalJob {
  std::string code;            // --code TEXT
  std::string path, root;      // FILE and --root
  std::string packages;        // --packages
  std::optional<std::chrono::seconds> timeout = kDefaultTimeout;
  bool realize = false;        // print the realized tree rather than the content's repr
  int status = 0;
};

void set_deadline(zarvo::Engine& engine, const std::optional<std::chrono::seconds>& timeout) {
  if (timeout) engine.deadline = std::chrono::steady_clock::now() + *timeout;
}

void print_diagnostics(const zarvo::DiagList& diags, zarvo::World* world, std::string_view code,
                       std::optional<zarvo::FileId> code_id) {
  for (const auto& d : diags) {
    std::string where = "(detached)";
    if (auto id = d.span.id()) {
      if (code_id && *id == *code_id) {
        if (auto r = zarvo::text_span_range(code, zarvo::EvalMode::Code, *id, d.span))
          where = line_column(code, r->start) + "-" + line_column(code, r->end);
      } else if (world) {
        if (auto source = world->source(*id)) {
          if (auto r = source->range(d.span))
            where = std::string(file_id_path(*id).rootless()) + ":" + line_column(source->text(), r->start) + "-" +
                    line_column(source->text(), r->end);
        }
      }
    }
    std::fprintf(stderr, "%s: %s: %s\n", where.c_str(), d.severity == zarvo::Severity::Error ? "error" : "warning",
                 d.message.str().c_str());
    for (const auto& hint : d.hints) std::fprintf(stderr, "  hint: %s\n", hint.str().c_str());
  }
}

void eval_job(void* data) {
  auto& job = *static_cast<EvalJob*>(data);
  zarvo::Route root;
  if (job.path.empty()) {
    const zarvo::FileId id = *file_id_new(std::nullopt, project_path_new("/code.zvo"));
    zarvo::Engine engine{nullptr, &root};
    set_deadline(engine, job.timeout);
    auto r = zarvo::eval_string(engine, job.code, zarvo::EvalMode::Code, nullptr, Span::detached(), id);
    if (r) {
      std::printf("%s\n", zarvo::value_repr(*r).str().c_str());
    } else {
      print_diagnostics(r.error(), nullptr, job.code, id);
      job.status = 2;
    }
    return;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(job.path, ec);
  const fs::path dir = job.root.empty() ? file.parent_path() : fs::weakly_canonical(job.root, ec);
  const fs::path rel = file.lexically_relative(dir);
  if (ec || rel.empty() || *rel.begin() == "..") {
    std::fprintf(stderr, "zarvo: %s is not inside the root %s\n", job.path.c_str(), dir.string().c_str());
    job.status = 1;
    return;
  }
  zarvo::DirWorld world(dir.string(), job.packages.empty() ? std::nullopt : std::optional<std::string>(job.packages));
  auto id = file_id_new(std::nullopt, project_path_new("/" + rel.generic_string()));
  if (!id) {
    std::fprintf(stderr, "zarvo: %s\n", id.error().c_str());
    job.status = 1;
    return;
  }
  auto source = world.source(*id);
  if (!source) {
    std::fprintf(stderr, "zarvo: %s\n", source.error().str().c_str());
    job.status = 1;
    return;
  }
  zarvo::Engine engine{&world, &root};
  set_deadline(engine, job.timeout);
  zarvo::Tracer tracer;
  engine.tracer.emplace(tracer);
  auto module = zarvo::eval_source(engine, *source);
  zarvo::DiagList warnings;
  for (const auto& w : tracer.warnings()) warnings.push_back(w);
  print_diagnostics(warnings, &world, {}, std::nullopt);
  if (module && job.realize) {
    zarvo::RealizeArenas arenas;
    const zarvo::StyleChain root_styles;
    auto realized = zarvo::realize_root(engine, arenas, zarvo::module_content(*module), root_styles);
    if (realized) {
      std::fputs(zarvo::realized_tree_text(*realized, {.source = &*source}).c_str(), stdout);
      zarvo::DiagList delayed;
      for (const auto& d : tracer.delayed()) delayed.push_back(d);
      print_diagnostics(delayed, &world, {}, std::nullopt);
      if (!delayed.empty()) job.status = 2;
    } else {
      print_diagnostics(realized.error(), &world, {}, std::nullopt);
      job.status = 2;
    }
  } else if (module) {
    std::printf("%s\n", zarvo::value_repr(zarvo::Value::content(zarvo::module_content(*module))).str().c_str());
  } else {
    print_diagnostics(module.error(), &world, {}, std::nullopt);
    job.status = 2;
  }
}

int eval_command(const std::vector<std::string_view>& args, bool realize = false) {
  EvalJob job;
  job.realize = realize;
  bool code = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--code" && i + 1 < args.size()) {
      code = true;
      job.code = args[++i];
    } else if (args[i] == "--root" && i + 1 < args.size()) {
      job.root = args[++i];
    } else if (args[i] == "--packages" && i + 1 < args.size()) {
      job.packages = args[++i];
    } else if (args[i] == "--timeout" && i + 1 < args.size()) {
      auto timeout = parse_timeout(args[++i]);
      if (!timeout) return usage();
      job.timeout = *timeout;
    } else if (job.path.empty() && !args[i].starts_with("--")) {
      job.path = args[i];
    } else {
      return usage();
    }
  }
  if (code == !job.path.empty() || (realize && code)) return usage();
  // Code text is held to what source files are held to.
  if (code && !zarvo::utf8_valid(job.code)) {
    std::cerr << "zarvo: " << zarvo::kFileNotUtf8 << "\n";
    return 1;
  }
  if (code && job.code.size() > zarvo::kMaxSourceBytes) {
    std::cerr << "zarvo: " << zarvo::source_too_large_error() << "\n";
    return 1;
  }
  // Evaluation recurses with the nesting of the source: it gets a thread with a large stack.
  zarvo::run_with_large_stack(&eval_job, &job);
  return job.status;
}

// `zarvo lines [--width PT] [--justify] [--lang CODE] TEXT`: the lines of one paragraph, in the
// system's Libertine and DejaVu faces.
int lines_command(const std::vector<std::string_view>& args) {
  zarvo::LinesReportOptions options;
  std::string_view text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--width" && i + 1 < args.size()) options.width_pt = std::atof(std::string(args[++i]).c_str());
    else if (args[i] == "--justify") options.justify = true;
    else if (args[i] == "--lang" && i + 1 < args.size()) options.lang = args[++i];
    else if (text.empty()) text = args[i];
    else return usage();
  }
  zarvo::FontSet fonts;
  fonts.add_dir("/usr/share/fonts/opentype/linux-libertine");
  fonts.add_dir("/usr/share/fonts/truetype/dejavu");
  std::fputs(zarvo::paragraph_lines_report(text, fonts, options).c_str(), stdout);
  return 0;
}

}  // namespace

// ---- compile ------------------------------------------------------------------------------

struct CompileJob {
  std::string path, root, packages, out;
  std::vector<std::string> fonts;
  bool frames = false;
  std::optional<std::chrono::seconds> timeout = kDefaultTimeout;
  std::optional<std::uint64_t> memory_mib;  // --memory: the compile's memory budget
};

// The world of a file under its root (the file's folder without --root), or an error.
std::expected<std::pair<std::unique_ptr<zarvo::DirWorld>, zarvo::FileId>, std::string> dir_world_for(
    const std::string& path, const std::string& root, const std::string& packages) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(path, ec);
  const fs::path dir = root.empty() ? file.parent_path() : fs::weakly_canonical(root, ec);
  const fs::path rel = file.lexically_relative(dir);
  if (ec || rel.empty() || *rel.begin() == "..") return std::unexpected(path + " is not inside the root " + dir.string());
  auto id = file_id_new(std::nullopt, project_path_new("/" + rel.generic_string()));
  if (!id) return std::unexpected(id.error());
  auto world = std::make_unique<zarvo::DirWorld>(dir.string(),
                                                 packages.empty() ? std::nullopt : std::optional<std::string>(packages));
  world->set_main(*id);
  return std::pair{std::move(world), *id};
}

// Writes through a temporary sibling and a rename, so a failed write leaves no half file.
bool write_file_atomically(const std::string& path, std::string_view bytes) {
  const std::string temp = path + ".tmp-zarvo";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}


// The bytes the process holds in memory now.
std::uint64_t resident_bytes() {
  std::uint64_t resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    unsigned long long size = 0, pages = 0;
    if (std::fscanf(statm, "%llu %llu", &size, &pages) == 2)
      resident = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::fclose(statm);
  }
  return resident;
}

int compile_command(const std::vector<std::string_view>& args) {
  CompileJob job;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      job.out = args[++i];
    } else if (args[i] == "--frames") {
      job.frames = true;
    } else if (args[i] == "--root" && i + 1 < args.size()) {
      job.root = args[++i];
    } else if (args[i] == "--packages" && i + 1 < args.size()) {
      job.packages = args[++i];
    } else if (args[i] == "--fonts" && i + 1 < args.size()) {
      job.fonts.emplace_back(args[++i]);
    } else if (args[i] == "--timeout" && i + 1 < args.size()) {
      auto timeout = parse_timeout(args[++i]);
      if (!timeout) return usage();
      job.timeout = *timeout;
    } else if (args[i] == "--memory" && i + 1 < args.size()) {
      const std::string_view text = args[++i];
      std::uint64_t mib = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mib);
      // At least 16 MiB, at most 1 TiB.
      if (ec != std::errc() || end != text.data() + text.size() || mib < 16 || mib > (std::uint64_t{1} << 20)) {
        return usage();
      }
      job.memory_mib = mib;
    } else if (job.path.empty() && !args[i].starts_with("--")) {
      job.path = args[i];
    } else {
      return usage();
    }
  }
  if (job.path.empty() || job.frames == !job.out.empty()) return usage();
  auto made = dir_world_for(job.path, job.root, job.packages);
  if (!made) {
    std::cerr << "zarvo: " << made.error() << "\n";
    return 1;
  }
  auto& [world, main_id] = *made;
  if (job.fonts.empty()) {
    job.fonts = {"/usr/share/fonts/opentype/linux-libertine", "/usr/share/fonts/truetype/dejavu"};
    std::error_code ec;
    if (std::filesystem::is_directory(ZARVO_ENGINE_FONT_DIR, ec)) job.fonts.emplace_back(ZARVO_ENGINE_FONT_DIR);
  }
  auto fonts = std::make_shared<zarvo::FontSet>();
  for (const std::string& dir : job.fonts) {
    for (const std::string& warning : fonts->add_dir(dir)) std::cerr << "zarvo: " << warning << "\n";
  }
  world->set_fonts(fonts);

  zarvo::CompileOptions options;
  if (job.timeout) options.deadline = std::chrono::steady_clock::now() + *job.timeout;
  if (job.memory_mib) options.max_memory_bytes = *job.memory_mib << 20;
  // The compilation and the writing of its PDF hold their memory within one budget, and end
  // at one deadline.
  zarvo::WorkAccount account(options.max_memory_bytes, options.deadline);
  // `--memory` bounds the whole process, as a reader of its peak sees it: what it holds before
  // the compile (the program, its libraries, the fonts read) counts against the budget too.
  if (job.memory_mib) (void)account.add(static_cast<std::int64_t>(std::min(resident_bytes(), options.max_memory_bytes / 2)));
  options.memory_account = &account;
  zarvo::Tracer tracer;
  auto document = zarvo::compile(*world, tracer, options);
  zarvo::DiagList warnings;
  for (const auto& w : tracer.warnings()) warnings.push_back(w);
  print_diagnostics(warnings, world.get(), {}, std::nullopt);
  if (!document) {
    print_diagnostics(document.error(), world.get(), {}, std::nullopt);
    return 2;
  }
  if (job.frames) {
    std::fputs(zarvo::pages_dump(zarvo::document_frames(document->paged)).c_str(), stdout);
    return 0;
  }
  zarvo::PdfOptions pdf_options;
  pdf_options.memory_account = &account;
  auto pdf = zarvo::pdf_export(document->paged, *document->introspector, pdf_options);
  if (!pdf) {
    // Past the budget the two share, the writing says so itself (at the picture that took it,
    // where it knows one).
    print_diagnostics(pdf.error(), world.get(), {}, std::nullopt);
    return 2;
  }
  print_diagnostics(pdf->warnings, world.get(), {}, std::nullopt);
  if (!write_file_atomically(job.out, pdf->bytes)) {
    std::cerr << "zarvo: cannot write " << job.out << "\n";
    return 1;
  }
  return 0;
}

// Runs the citation processor alone on CSL-JSON data: one line per citation, or the HTML
// bibliography.
int csl_command(const std::vector<std::string_view>& args) {
  std::string style_path, items_path, citations_path;
  bool bibliography = false;
  std::optional<std::chrono::seconds> timeout = kDefaultTimeout;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = std::string(args[++i]);
      return true;
    };
    if (a == "--style") {
      if (!value(style_path)) return usage();
    } else if (a == "--items") {
      if (!value(items_path)) return usage();
    } else if (a == "--citations") {
      if (!value(citations_path)) return usage();
    } else if (a == "--bibliography") {
      bibliography = true;
    } else if (a == "--timeout" && i + 1 < args.size()) {
      auto parsed = parse_timeout(args[++i]);
      if (!parsed) return usage();
      timeout = *parsed;
    } else {
      return usage();
    }
  }
  if (style_path.empty() || items_path.empty()) return usage();
  auto read = [](const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "zarvo: cannot read " << path << "\n";
      return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
  };
  std::string style, items, citations;
  if (!read(style_path, style) || !read(items_path, items)) return 1;
  if (!citations_path.empty() && !read(citations_path, citations)) return 1;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout) deadline = std::chrono::steady_clock::now() + *timeout;
  auto out = zarvo::csl::render_json(style, items, citations_path.empty() ? nullptr : &citations, bibliography, deadline);
  if (!out) {
    std::cerr << "zarvo: " << out.error() << "\n";
    return 2;
  }
  std::cout << *out << "\n";
  return 0;
}

int main(int argc, char** argv) {
  // The modules above the value library put their elements and routines in place.
  zarvo::install_layout_elements();
  zarvo::install_engine();
  zarvo::install_text_element();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  std::string_view command = args.front();
  args.erase(args.begin());
  if (command == "parse") return parse_command(args);
  if (command == "eval") return eval_command(args);
  if (command == "realize") return eval_command(args, true);
  if (command == "compile") {
    // The process ends here: taking the caches apart entry by entry would only cost time
    // (seconds after a document that filled them).
    const int status = compile_command(args);
    std::fflush(nullptr);
    std::_Exit(status);
  }
  if (command == "lines") return lines_command(args);
  if (command == "csl") return csl_command(args);
  return usage();
}
