/*
 * Builds one sample book, exports it as a print PDF for a given theme, target and colour setting,
 * and reads the result back for tests. The book is assembled as JSON and goes through the
 * program's own PDF export. An export is remembered twice: in a map within the process, and in a
 * folder shared between processes, where a file lock lets one process do the work while others
 * wait. The readers take the PDF as bytes and inspect it either by running command-line tools on a
 * temporary copy or by walking its objects with qpdf.
 */
#ifndef POINTERHOLDER_TRANSITION
// Has to stand before the first qpdf header, because those headers read it to settle which shared
// pointer type their interface uses. Defined after them it would have no effect.
#define POINTERHOLDER_TRANSITION 4
#endif
#include "print_interior.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "commands/export.h"
#include "commands/pdfx_gs.h"
#include "lib/resources.h"
#include "test_support.h"

namespace folivra::test {
namespace fs = std::filesystem;

namespace {

// The environment variable wins, which lets a moved or installed test executable find its
// fixtures. Otherwise the root is worked out from the path compiled in: three steps up from
// src/tests/print_interior.cpp is the folder that holds src.
fs::path source_dir() {
  if (const char* root = std::getenv("FOLIVRA_SOURCE_DIR")) return root;
  return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

// Runs a command on the PDF written to a temporary file ({} is its path); stdout only.
std::string run_on_pdf(const std::string& pdf, std::string command) {
  // The directory object has to live until the command has finished, since the command reads the
  // file by its path.
  TempDir dir;
  const fs::path path = dir / "in.pdf";
  write_file(path, pdf);
  // Each {} is replaced by the path in single quotes, so a caller writes the placeholder bare and
  // a space in the path does not split the argument.
  for (std::size_t at; (at = command.find("{}")) != std::string::npos;) command.replace(at, 2, "'" + path.string() + "'");
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  // The exit status is not looked at: a tool that is not installed or that fails gives an empty or
  // partial string, and the callers then return few or no items instead of an error.
  return out;
}

// Turns the escaped text of pdftotext's HTML output back into plain characters.
std::string html_unescape(std::string text) {
  static const std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  // The ampersand comes last in the table on purpose. With "&amp;lt;" the earlier passes find
  // nothing and the last one gives "&lt;", the text as it was printed; were the ampersand first,
  // the same input would end as "<".
  for (const auto& [from, to] : kEntities)
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

// The text is put in as it is, without escaping, so callers may pass markup such as an img tag.
std::string paragraph(std::string_view text) { return "<p>" + std::string(text) + "</p>"; }

// Ordinary prose of differing lengths, used in rotation by the longer chapters of the sample book.
const char* const kFiller[] = {
    "The tide turned an hour before dawn, and the boats that had waited out the night under the lee of the "
    "breakwater began to move, one after another, their lamps swinging as the swell took them. Nobody on the "
    "quay said much. There was rope to coil and ice to shovel, and the fish would not wait for talk.",
    "By the time the sun cleared the headland the market was half full. The buyers walked the rows with their "
    "hands behind their backs, saying nothing, pointing now and then with a folded newspaper at a box of cod "
    "or a crate of crabs, and the boys ran the barrows back and forth between the scales and the vans.",
    "She had grown up with all of it and still could not say when she had first noticed how quiet the men "
    "became when the weather turned. It was not fear, exactly. It was the silence of people who had already "
    "counted the cost of a thing and decided to go out anyway, because the alternative was worse.",
    "Her father had kept a ledger of every trip he ever made, in a blue book with a cracked spine: the date, "
    "the wind, the catch and the price, and sometimes a line or two about the sea itself, written small at "
    "the bottom of the page as if he were embarrassed to have noticed it at all.",
};

}  // namespace

// Read once per process, at the first call; the static initialisation also makes a first call from
// several threads wait for one reader. The ordered JSON type keeps the themes in the order of the
// fixture.
const std::vector<PrintTheme>& print_themes() {
  static const std::vector<PrintTheme> themes = [] {
    std::ifstream in(source_dir() / "src/tests/print_fixtures/pdf-themes.json");
    std::vector<PrintTheme> list;
    // Parsing with exceptions turned off gives a discarded value for a missing or malformed file.
    // That is not an object, so the list comes back empty and no exception leaves the initialiser.
    const nlohmann::ordered_json all = nlohmann::ordered_json::parse(in, nullptr, false);
    if (!all.is_object()) return list;
    for (const auto& [id, theme] : all.items()) list.push_back({id, theme.dump()});
    return list;
  }();
  return themes;
}

// An unknown id gives an empty JSON object, not an error, so a mistyped theme name shows up only
// as an export without that theme's settings.
std::string print_theme_json(const std::string& id) {
  for (const PrintTheme& theme : print_themes())
    if (theme.id == id) return theme.json;
  return "{}";
}

// Nine times seven letters, a word of 63 letters without a space or hyphen, to put line breaking
// to the test.
std::string interior::long_word() {
  std::string word;
  for (int k = 0; k < 9; ++k) word += "harbour";
  return word;
}

// The sample book as the JSON array the export request takes: front matter, a first chapter with
// the special cases, a very short chapter, one with a long title, six chapters of filler and a
// closing page. The phrases named by constants open their paragraphs so that a test can find them
// again in the exported pages; rewording a paragraph must keep them in front.
std::string interior_chapters_json() {
  using namespace interior;
  nlohmann::ordered_json chapters = nlohmann::ordered_json::array();
  // The templateId key is left out altogether when no template is given, so body and back chapters
  // carry title, type and content only.
  const auto add = [&](std::string title, std::string type, std::string content, const char* template_id = nullptr) {
    nlohmann::ordered_json c = {{"title", title}, {"type", type}, {"content", content}};
    if (template_id) c["templateId"] = template_id;
    chapters.push_back(c);
  };
  // These pages have empty content and use one string as both title and template id.
  for (const char* id : {"half-title", "title-page", "copyright", "toc"}) add(id, "front", "", id);

  // The two forms a scene break can take: a div that carries its glyph as an attribute, and an
  // empty paragraph marked by its class alone.
  const std::string editor_break = "<div class=\"scene-break\" data-glyph=\"" + std::string(kEditorGlyph) + "\"></div>";
  const std::string import_break = "<p class=\"scene-break\"></p>";
  std::string first;
  // A drop-cap paragraph of about six lines.
  first += paragraph(
      "Evening came slowly over the harbour that year, the light going first from the water and then from the "
      "roofs of the sheds along the quay, until only the lamp at the end of the pier was left, turning its slow "
      "beam across the mouth of the bay where the last of the boats were coming in with their nets piled high "
      "and their crews too tired to speak, and the gulls followed them in, crying, as they had always done.");
  first += paragraph(std::string(kAfterParagraph) +
                     " the harbour master stood at his window with a cup of tea going cold in his hand and counted "
                     "the masts, as he did every night, and found that one was missing.");
  first += paragraph("Above the door of the chandlery hung a painted board that read " + long_word() +
                     " in letters a hand high, which nobody in the town could say aloud without laughing.");
  first += paragraph(std::string("The records of that winter are kept at ") + kUrl + " for anyone who asks.");
  // The first chapter holds exactly one break of each form, and each is followed by a paragraph
  // with its own opening phrase. The counters further down start at 1 to account for these two.
  first += editor_break;
  first += paragraph(std::string(kAfterBreak) +
                     " the quay was empty, and the rain came in sideways off the sea and rattled the shutters.");
  first += paragraph(std::string(kAfterParagraph) + " the lamp turned and turned at the end of the pier.");
  first += import_break;
  first += paragraph(std::string(kAfterImportBreak) +
                     " the breakwater the sea was white to the horizon, and no boat would go out for three days.");
  // Straight quotation marks, double and single, and an apostrophe inside the double ones, all in
  // one sentence.
  first += paragraph("She said \"it's late\" and 'went home' along the harbour wall.");
  // A picture in colour (red and blue stripes).
  first += paragraph(
      "<img src=\"data:image/png;base64,"
      "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAFElEQVR4nGM4YSQnF3UCQjIQxwEA5eMSwaCaGYIAAAAASUVORK5CYII=\">");
  add("The Harbour at Night", "body", first);
  add(kShortChapter, "body", paragraph("Morning came, and with it the missing boat, towed in by the lifeboat."));
  add(kWrappingTitle, "body",
      paragraph(std::string(kAfterHeading) +
                " brought the wind round to the north, and the keeper put on his coat and went out along the "
                "pier with his lantern, as his father had done before him.") +
          paragraph(std::string(kAfterParagraph) + " the town slept, or pretended to."));
  // Chapters of ordinary text with breaks of both forms at varying places, so that some breaks
  // fall at the top or the foot of a page.
  int editor = 1, imported = 1;
  // The remainder test spaces the breaks differently from chapter to chapter. For k = 0 it is p %
  // 3 == 2, so breaks follow paragraphs 2, 5, 8 and 11; for k = 1 it is (p + 1) % 4 == 2, so they
  // follow 1, 5 and 9. Over the six chapters the test holds 20 times, which is the most breaks
  // this loop can add.
  for (int k = 0; k < 6; ++k) {
    std::string content;
    for (int p = 0; p < 13; ++p) {
      // Adding k shifts the rotation, so neighbouring chapters open with different paragraphs.
      content += paragraph(kFiller[(p + k) % 4]);
      if ((p + k) % (3 + k % 3) == 2) {
        // The two forms alternate: from 1 and 1 an editor break is added, then at 2 and 1 an
        // import break, and so on. Each counter stops at its constant, so the book never holds
        // more breaks of a form than the constant says. Once the editor breaks are used up, the
        // remaining places go to import breaks until those are used up too.
        if (editor <= imported && editor < kEditorBreaks) {
          content += editor_break;
          ++editor;
        } else if (imported < kImportBreaks) {
          content += import_break;
          ++imported;
        }
      }
    }
    add("Harbour Days " + std::to_string(k + 1), "body", content);
  }
  add("About the Author", "back", paragraph("Ann Lee lives by the sea and writes in the mornings."));
  return chapters.dump();
}

std::string interior_metadata_json() {
  return nlohmann::ordered_json{{"title", interior::kTitle},
                                {"subtitle", interior::kSubtitle},
                                {"author", interior::kAuthor},
                                {"publisher", "Harbour Press"},
                                {"publicationDate", "2024-03-15"}}
      .dump();
}

// Being able to resolve the shipped Ghostscript resource is not enough; the node_modules folder of
// gs-wasm, found from three levels above that resource, has to exist as well. Tests can ask this
// before they request an export that depends on it.
bool have_pdfx_ghostscript() {
  auto shipped = resolve_resource(kShippedGhostscript);
  return shipped && fs::exists(shipped->parent_path().parent_path().parent_path() / "gs-wasm" / "node_modules");
}

namespace {

// Does one real export, with no cache involved. Trim size and chapter start are fixed, so theme,
// target and colour are the only things that tell two results apart, and the cache keys rely on
// that. Another varying setting would have to join the keys.
ExportedInterior export_interior(const std::string& theme_id, const std::string& target, const std::string& colour) {
  TempDir dir;
  PdfExportRequest request;
  request.path = (dir / "book.pdf").string();
  request.chapters = interior_chapters_json();
  request.metadata = interior_metadata_json();
  request.theme = print_theme_json(theme_id);
  request.trim_size = "6x9";
  request.chapter_start = "recto";
  request.interior_color = colour;
  request.export_target = target;
  ExportedInterior result;
  auto warnings = export_print_pdf(request);
  if (warnings) {
    result.warnings = std::move(*warnings);
    // The PDF is read into memory here because the result outlives the temporary folder. On
    // failure the bytes stay empty and the error text is set, which is how callers tell the two
    // cases apart.
    result.pdf = read_file(dir / "book.pdf");
  } else {
    result.error = warnings.error();
  }
  return result;
}

// The folder the test processes of one ctest run share their exports in: ctest makes it
// afresh before the run (the fixture print_interiors), so that each combination is exported
// once per run, not once per test. Files are kept under the test executable's build stamp, so
// that a process of another build never reads them. Empty when there is no such folder.
fs::path shared_interiors_dir() {
  // The filesystem calls take an error code so that trouble with the folder is not thrown: each
  // failure leads to an empty path, and the caller then exports for itself.
  std::error_code ec;
  if (!fs::is_directory(fs::path(FOLIVRA_TEST_BINARY_DIR) / "print-interiors", ec)) return {};
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const auto stamp = fs::last_write_time(exe, ec);
  if (ec) return {};
  // The stamp is the executable's last write time as a plain number. Relinking the tests changes
  // it, which starts a new subfolder and leaves the older exports unread.
  const fs::path dir = fs::path(FOLIVRA_TEST_BINARY_DIR) / "print-interiors" /
                       std::to_string(stamp.time_since_epoch().count());
  fs::create_directories(dir, ec);
  return ec ? fs::path() : dir;
}

// The export of one combination through the shared folder: the first process to ask exports
// it while holding the combination's lock, the others wait for the lock and read its files.
std::optional<ExportedInterior> shared_interior(const fs::path& dir, const std::string& name,
                                                const std::function<ExportedInterior()>& make) {
  // One lock file per combination, so processes that want different exports do not wait for each
  // other.
  const fs::path lock_path = dir / (name + ".lock");
  // Close-on-exec matters here: a program started during the export would otherwise inherit the
  // descriptor and could keep the lock after this process has closed its own.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // No value means that the shared folder could not be used, not that the export failed. A failed
  // export comes back as a value with its error filled in.
  if (fd < 0) return std::nullopt;
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }  // closing the file gives the lock back
  } unlock{fd};
  // Blocks until the current holder is done. Only after this may the files below be looked at,
  // since the holder may be halfway through writing them.
  if (::flock(fd, LOCK_EX) != 0) return std::nullopt;
  const fs::path meta_path = dir / (name + ".json");
  const fs::path pdf_path = dir / (name + ".pdf");
  ExportedInterior result;
  // The JSON file alone marks a finished export; a PDF without it is ignored and written again.
  // Failures are stored in the same way, so a combination that failed is reported to later
  // processes without another attempt.
  if (fs::exists(meta_path)) {
    const nlohmann::json meta = nlohmann::json::parse(read_file(meta_path));
    result.warnings = meta.at("warnings").get<std::vector<std::string>>();
    result.error = meta.at("error").get<std::string>();
    result.pdf = read_file(pdf_path);
    return result;
  }
  result = make();
  // The PDF has to be complete before the JSON file appears, because a reader that sees the JSON
  // reads the PDF without checking for it.
  write_file(pdf_path, result.pdf);
  const nlohmann::json meta = {{"warnings", result.warnings}, {"error", result.error}};
  // Written last, through a rename: a process that died while exporting leaves no answer.
  write_file(dir / (name + ".json.part"), meta.dump());
  // A rename within one folder replaces the name in one step, so the JSON file is either absent or
  // whole.
  fs::rename(dir / (name + ".json.part"), meta_path);
  return result;
}

}  // namespace

// The entry point for tests. It looks in the process's own map first, then in the shared folder,
// and exports directly when neither serves. The reference returned stays valid for the life of the
// process, since map entries do not move when others are added and none is removed.
const ExportedInterior& exported_interior(const std::string& theme_id, const std::string& target,
                                          const std::string& colour) {
  static std::mutex lock;
  static std::map<std::string, ExportedInterior> done;
  // Held through the whole export, so a second thread asking for the same combination gets the
  // finished result. The price is that threads asking for different ones also wait.
  const std::lock_guard hold(lock);
  const std::string key = theme_id + "/" + target + "/" + colour;
  if (auto found = done.find(key); found != done.end()) return found->second;
  // The same three parts as the key, joined by hyphens because the name becomes a file name, where
  // a slash would mean a folder.
  const std::string name = theme_id + "-" + target + "-" + colour;
  const auto make = [&] { return export_interior(theme_id, target, colour); };
  ExportedInterior result;
  const fs::path shared = shared_interiors_dir();
  if (auto read = shared.empty() ? std::nullopt : shared_interior(shared, name, make)) {
    result = std::move(*read);
  } else {
    result = make();
  }
  // To look at the pages: FOLIVRA_KEEP_INTERIORS=folder keeps a copy of every export there.
  if (const char* keep = std::getenv("FOLIVRA_KEEP_INTERIORS"); keep && result.error.empty())
    write_file(fs::path(keep) / (name + ".pdf"), result.pdf);
  return done.emplace(key, std::move(result)).first->second;
}

// The words of the book in the order pdftotext gives them, each with a page index counted from 0
// and its box on the page. The parsing relies on the tool writing each page tag and each word on a
// line of its own.
std::vector<PdfWord> pdf_words(const std::string& pdf) {
  const std::string html = run_on_pdf(pdf, "pdftotext -enc UTF-8 -bbox {} -");
  std::vector<PdfWord> words;
  std::size_t page = 0;
  // The first page tag must leave the index at 0, and only later ones raise it. Pages without
  // words still raise it, so the index remains the true position in the document.
  bool started = false;
  static const std::regex word(R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*)</word>)re");
  std::istringstream lines(html);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<page ") != std::string::npos) {
      if (started) ++page;
      started = true;
      continue;
    }
    std::smatch m;
    if (std::regex_search(line, m, word))
      words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), html_unescape(m[5])});
  }
  return words;
}

// pdftotext ends each page with a form feed, so "a\f\fb\f" gives "a", "" and "b". Blank pages keep
// their place, which makes the index in the vector the page index; text after the last form feed
// is not returned.
std::vector<std::string> pdf_page_texts(const std::string& pdf) {
  const std::string text = run_on_pdf(pdf, "pdftotext -enc UTF-8 {} -");
  std::vector<std::string> pages;
  std::size_t begin = 0;
  for (std::size_t at; (at = text.find('\f', begin)) != std::string::npos; begin = at + 1)
    pages.push_back(text.substr(begin, at - begin));
  return pages;
}

// Keeps the tool's imitation of the page layout, with its spaces and line ends, where the
// collapsed form below gives that up.
std::string pdf_layout_text(const std::string& pdf) { return run_on_pdf(pdf, "pdftotext -enc UTF-8 -layout {} -"); }

// Makes a phrase searchable even where it is broken across lines or pages. A run of blanks becomes
// one space, leading blanks vanish and a trailing run leaves one space: "\n a \n b\f" becomes "a b
// ".
std::string pdf_text_collapsed(const std::string& pdf) {
  const std::string text = run_on_pdf(pdf, "pdftotext -enc UTF-8 {} -");
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\f' || c == '\t' || c == '\r';
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

namespace {

// A short name for a colour space given either as a name or as an array headed by its family.
// /DeviceGray gives "DeviceGray", and an ICC profile with four components gives "ICCBased/4", so
// grey, three-colour and four-ink profiles can be told apart. Anything else gives "?".
std::string space_name(QPDFObjectHandle space) {
  if (space.isName()) return space.getName().substr(1);
  if (space.isArray() && space.getArrayNItems() > 0 && space.getArrayItem(0).isName()) {
    std::string family = space.getArrayItem(0).getName().substr(1);
    if (family == "ICCBased" && space.getArrayNItems() > 1 && space.getArrayItem(1).isStream()) {
      QPDFObjectHandle n = space.getArrayItem(1).getDict().getKey("/N");
      if (n.isInteger()) family += "/" + std::to_string(n.getIntValue());
    }
    return family;
  }
  return "?";
}

// The operators of one content stream, and of the forms it draws (within their resources).
class ColourCollector : public QPDFObjectHandle::ParserCallbacks {
 public:
  // The output and the set of visited forms are references shared with the collectors of nested
  // forms; both must outlive the collector. The resources differ per level, since names in a form
  // are looked up in the form's own dictionary.
  ColourCollector(PdfColours& out, std::size_t page, QPDFObjectHandle resources, std::set<QPDFObjGen>& seen, int depth)
      : out_(out), page_(page), resources_(resources), seen_(seen), depth_(depth) {}

  // In a content stream the operands come before their operator, so they are gathered until one
  // arrives. For "0 0 0 1 k" four numbers are stored and k then records them together.
  void handleObject(QPDFObjectHandle object) override {
    if (!object.isOperator()) {
      operands_.push_back(object);
      return;
    }
    const std::string op = object.getOperatorValue();
    static const std::set<std::string> kColour = {"g", "G", "rg", "RG", "k", "K", "sc", "scn", "SC", "SCN"};
    if (kColour.contains(op)) {
      ColourOperator c{page_, op, {}, {}};
      // Only numbers are kept. A pattern name given to scn is passed over, which leaves such an
      // operator with fewer operands or none.
      for (QPDFObjectHandle& operand : operands_)
        if (operand.isNumber()) c.operands.push_back(operand.getNumericValue());
      out_.operators.push_back(std::move(c));
    } else if ((op == "cs" || op == "CS") && !operands_.empty() && operands_.back().isName()) {
      const std::string name = operands_.back().getName();
      // The name as written is the fallback, which suits device spaces such as /DeviceCMYK. A name
      // defined in the page's or form's resources is replaced by the space it stands for.
      std::string space = name.substr(1);
      QPDFObjectHandle spaces = resources_.isDictionary() ? resources_.getKey("/ColorSpace") : QPDFObjectHandle::newNull();
      if (spaces.isDictionary() && spaces.hasKey(name)) space = space_name(spaces.getKey(name));
      out_.operators.push_back({page_, op, {}, space});
    } else if (op == "Do" && !operands_.empty() && operands_.back().isName()) {
      drawn(operands_.back().getName());
    }
    // Cleared after each operator, including those not recorded; otherwise the numbers of a path
    // or text operator would be counted as part of the next colour.
    operands_.clear();
  }
  void handleEOF() override {}

 private:
  // Follows a Do operator to what it draws. Names that cannot be resolved to a stream are skipped
  // without a record.
  void drawn(const std::string& name) {
    QPDFObjectHandle xobjects = resources_.isDictionary() ? resources_.getKey("/XObject") : QPDFObjectHandle::newNull();
    if (!xobjects.isDictionary() || !xobjects.hasKey(name)) return;
    QPDFObjectHandle x = xobjects.getKey(name);
    if (!x.isStream()) return;
    QPDFObjectHandle dict = x.getDict();
    const std::string subtype = dict.getKey("/Subtype").isName() ? dict.getKey("/Subtype").getName() : "";
    if (subtype == "/Image") {
      // A picture without a colour space entry, as an image mask is, is listed as "none" so that
      // it still counts as a picture.
      std::string space = dict.hasKey("/ColorSpace") ? space_name(dict.getKey("/ColorSpace")) : "none";
      // A four-ink picture that uses black ink alone.
      if (space == "DeviceCMYK" && dict.getKey("/BitsPerComponent").isInteger() &&
          dict.getKey("/BitsPerComponent").getIntValue() == 8) {
        // At 8 bits per component each pixel is four bytes, cyan, magenta, yellow, black, so only
        // positions with i % 4 == 3 may be other than zero. The bytes 0 0 0 200 pass and 0 1 0 200
        // do not; the loop stops at the first coloured byte.
        bool black = true;
        try {
          // This decoding level undoes general compression such as Flate but not JPEG. For data it
          // cannot decode qpdf throws, and the picture is then listed as plain DeviceCMYK.
          auto data = x.getStreamData(qpdf_dl_generalized);
          for (std::size_t i = 0; i < data->getSize() && black; ++i) black = i % 4 == 3 || data->getBuffer()[i] == 0;
        } catch (const std::exception&) {
          black = false;
        }
        if (black) space += "/K";
      }
      out_.image_spaces.push_back(space);
    } else if (subtype == "/Form" && depth_ < 16 && seen_.insert(x.getObjGen()).second) {
      // A form without resources of its own borrows those of the content that draws it. The
      // visited set has already let this form through once; drawing it again on the same page adds
      // nothing, which also ends forms that draw themselves.
      QPDFObjectHandle resources = dict.hasKey("/Resources") ? dict.getKey("/Resources") : resources_;
      ColourCollector inner(out_, page_, resources, seen_, depth_ + 1);
      QPDFObjectHandle::parseContentStream(x, &inner);
    }
  }

  PdfColours& out_;
  std::size_t page_;
  QPDFObjectHandle resources_;
  std::set<QPDFObjGen>& seen_;
  int depth_;
  std::vector<QPDFObjectHandle> operands_;
};

}  // namespace

// Gathers colour operators and picture colour spaces for the whole document, page by page, with
// page indexes from 0.
PdfColours pdf_colours(const std::string& pdf) {
  PdfColours colours;
  QPDF document;
  document.setSuppressWarnings(true);
  // qpdf reads from the given bytes without copying them, so the string must outlive the document
  // object. The name is only used in messages.
  document.processMemoryFile("book.pdf", pdf.data(), pdf.size());
  std::size_t index = 0;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
    // Fresh for each page, so a form used on several pages is reported for each of them.
    std::set<QPDFObjGen> seen;
    // Small pictures may stand in the content stream itself.
    page.externalizeInlineImages(0);
    // The resources are fetched only after the inline pictures have been moved out, because that
    // step adds the names under which they are now drawn. The lookup also covers resources
    // inherited from the page tree.
    ColourCollector collector(colours, index++, page.getAttribute("/Resources", false), seen, 0);
    page.parseContents(&collector);
  }
  return colours;
}

// Information entries are stored without their leading slash, so "/Title" is found under "Title".
// Entries that are not strings, such as a name, are left out, and the XMP packet is returned as
// raw text, empty if there is none.
PdfMetadataRead pdf_metadata(const std::string& pdf) {
  PdfMetadataRead read;
  QPDF document;
  document.setSuppressWarnings(true);
  document.processMemoryFile("book.pdf", pdf.data(), pdf.size());
  QPDFObjectHandle info = document.getTrailer().getKey("/Info");
  if (info.isDictionary())
    for (const std::string& key : info.getKeys())
      if (info.getKey(key).isString()) read.info[key.substr(1)] = info.getKey(key).getUTF8Value();
  QPDFObjectHandle metadata = document.getRoot().getKey("/Metadata");
  if (metadata.isStream()) {
    auto data = metadata.getStreamData(qpdf_dl_generalized);
    read.xmp.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  return read;
}

// Describes the parts of a document that matter for PDF/X as lines of text, so that two files can
// be compared or a difference read at once. The order is fixed: information entries, XMP, output
// intents, pages with their annotations, outline, fonts, and last the findings of qpdf's own
// check.
std::vector<std::string> pdfx_properties(const std::string& pdf) {
  QPDF document;
  document.setSuppressWarnings(true);
  document.processMemoryFile("book.pdf", pdf.data(), pdf.size());
  std::vector<std::string> lines;
  const std::vector<QPDFObjectHandle>& pages = document.getAllPages();
  // Object numbers depend on how a file was written, so pages are named by position, counted from
  // 1. A destination then reads like "page 3 /XYZ 0 540 null", and one whose page is not in the
  // document begins with "page ?".
  std::map<QPDFObjGen, std::size_t> number;
  for (std::size_t i = 0; i < pages.size(); ++i) number[pages[i].getObjGen()] = i + 1;
  // A destination with its page by number; a named one by its name.
  const auto destination = [&](QPDFObjectHandle dest) {
    if (!dest.isArray() || dest.getArrayNItems() == 0) return dest.unparse();
    std::string text = "page " + (number.contains(dest.getArrayItem(0).getObjGen()) ? std::to_string(number[dest.getArrayItem(0).getObjGen()]) : "?");
    for (int i = 1; i < dest.getArrayNItems(); ++i) text += " " + dest.getArrayItem(i).unparse();
    return text;
  };
  // Where a link or outline entry leads. A direct destination is taken before an action, and an
  // action with a URI before one with a page destination; an entry with neither a destination nor
  // an action gives "none".
  const auto target = [&](QPDFObjectHandle item) {
    if (item.hasKey("/Dest")) return "dest " + destination(item.getKey("/Dest"));
    QPDFObjectHandle action = item.getKey("/A");
    if (!action.isDictionary()) return std::string("none");
    if (action.hasKey("/URI")) return "uri " + action.getKey("/URI").unparse();
    return "goto " + destination(action.getKey("/D"));
  };

  QPDFObjectHandle info = document.getTrailer().getKey("/Info");
  // A key that is absent still produces a line ending in "null", so a lost entry shows as a
  // changed line.
  for (const char* key : {"/Title", "/Author", "/GTS_PDFXVersion", "/Trapped", "/CreationDate", "/ModDate"})
    lines.push_back(std::string("info ") + key + " " + (info.isDictionary() ? info.getKey(key).unparse() : "null"));
  const PdfMetadataRead metadata = pdf_metadata(pdf);
  for (const char* tag : {"pdfx:GTS_PDFXVersion", "dc:title", "dc:creator"}) {
    // The tag must appear exactly, without attributes, to be found. The text kept runs from the
    // opening tag itself up to the closing one, so any markup nested inside is part of the line.
    const std::size_t open = metadata.xmp.find(std::string("<") + tag + ">");
    const std::size_t close = metadata.xmp.find(std::string("</") + tag + ">");
    lines.push_back(std::string("xmp ") + tag + " " +
                    (open == std::string::npos || close == std::string::npos ? "missing" : metadata.xmp.substr(open, close - open)));
  }
  QPDFObjectHandle intents = document.getRoot().getKey("/OutputIntents");
  for (int i = 0; intents.isArray() && i < intents.getArrayNItems(); ++i) {
    QPDFObjectHandle intent = intents.getArrayItem(i);
    QPDFObjectHandle profile = intent.getKey("/DestOutputProfile");
    // The profile is described by its component count and its decoded size, not by its contents.
    lines.push_back("intent " + intent.getKey("/S").unparse() + " " + intent.getKey("/OutputConditionIdentifier").unparse() + " " +
                    intent.getKey("/RegistryName").unparse() + " profile " +
                    (profile.isStream() ? profile.getDict().getKey("/N").unparse() + " components, " +
                                              std::to_string(profile.getStreamData(qpdf_dl_generalized)->getSize()) + " bytes"
                                        : "missing"));
  }
  QPDFPageLabelDocumentHelper labels(document);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    QPDFObjectHandle page = pages[i];
    std::string line = "page " + std::to_string(i + 1);
    // The boxes are read from the page's own dictionary, and one that is not there prints as
    // "null". Page labels count pages from 0, unlike the number at the start of the line.
    for (const char* box : {"/MediaBox", "/TrimBox", "/BleedBox"}) line += std::string(" ") + box + " " + page.getKey(box).unparse();
    line += " label " + labels.getLabelForPage(static_cast<long long>(i)).unparse();
    lines.push_back(line);
    QPDFObjectHandle annots = page.getKey("/Annots");
    for (int a = 0; annots.isArray() && a < annots.getArrayNItems(); ++a) {
      QPDFObjectHandle annot = annots.getArrayItem(a);
      lines.push_back("  annot " + annot.getKey("/Subtype").unparse() + " " + annot.getKey("/Rect").unparse() + " " + target(annot));
    }
  }
  // Guards against outline entries linked in a circle: an entry met a second time ends its chain.
  std::set<QPDFObjGen> seen;
  // The loop follows siblings through /Next and the recursive call goes down through /First, so
  // entries come out in reading order with their depth. The function receives itself as a
  // parameter because a lambda cannot name itself.
  auto outline = [&](auto& self, QPDFObjectHandle item, int depth) -> void {
    for (; item.isDictionary() && seen.insert(item.getObjGen()).second; item = item.getKey("/Next")) {
      QPDFObjectHandle title = item.getKey("/Title");
      lines.push_back("outline " + std::to_string(depth) + " " + (title.isString() ? title.getUTF8Value() : title.unparse()) + " count " +
                      item.getKey("/Count").unparse() + " " + target(item));
      self(self, item.getKey("/First"), depth + 1);
    }
  };
  outline(outline, document.getRoot().getKey("/Outlines").getKey("/First"), 1);
  // A set, because the same font is listed by many pages: each distinct line appears once, in
  // sorted order, whichever page used it first.
  std::set<std::string> fonts;
  for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(document).getAllPages()) {
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    QPDFObjectHandle used = resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle::newNull();
    if (!used.isDictionary()) continue;
    for (auto& [key, font] : used.getDictAsMap()) {
      // A composite font has no descriptor of its own; it belongs to the descendant font, which is
      // why that one replaces it when present.
      QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
      if (QPDFObjectHandle descendants = font.getKey("/DescendantFonts"); descendants.isArray())
        descriptor = descendants.getArrayItem(0).getKey("/FontDescriptor");
      std::string name = font.getKey("/BaseFont").unparse();
      // The name still has its slash, so in "/ABCDEF+Garamond" the plus sign is at index 7, and
      // removing seven characters from index 1 leaves "/Garamond".
      if (name.size() > 8 && name[7] == '+') name.erase(1, 7);  // the subset tag differs from run to run
      const bool embedded = descriptor.isDictionary() && (descriptor.getKey("/FontFile").isStream() ||
                                                          descriptor.getKey("/FontFile2").isStream() ||
                                                          descriptor.getKey("/FontFile3").isStream());
      fonts.insert("font " + name + " " + font.getKey("/Subtype").unparse() + (embedded ? " embedded" : " not embedded"));
    }
  }
  lines.insert(lines.end(), fonts.begin(), fonts.end());
  // Lines that merely describe the file are dropped, among them the PDF version, so two files that
  // differ in version alone give the same lines here. What remains is the verdict and whatever the
  // check prints to standard output.
  std::istringstream check(run_on_pdf(pdf, "qpdf --check {}"));
  for (std::string line; std::getline(check, line);)
    if (!line.starts_with("checking ") && !line.starts_with("PDF Version") && !line.starts_with("File is not encrypted") &&
        !line.starts_with("File is not linearized"))
      lines.push_back("qpdf " + line);
  return lines;
}

// The page index counts from 0 like those in the other readers, while the tool counts from 1. With
// -singlefile the picture is written as the stem plus ".png", with no page number added. A failure
// is not reported; the file is then simply not there.
void render_page(const std::string& pdf, std::size_t page, const std::string& out_stem, int dpi) {
  const std::string n = std::to_string(page + 1);
  run_on_pdf(pdf, "pdftoppm -png -singlefile -r " + std::to_string(dpi) + " -f " + n + " -l " + n + " {} '" + out_stem + "'");
}

}  // namespace folivra::test
