#include "commands/pdf/pdf_inspect.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "print/unicode_text.h"
#include "zarvo/utils/processors.h"

namespace folivra {
namespace {

// A loaded document, or the reader's error text. Warnings of the reader stay quiet: the
// inspection reports what matters to the author, not how the file was repaired.
std::expected<std::unique_ptr<QPDF>, std::string> load(std::string_view pdf) {
  auto document = std::make_unique<QPDF>();
  try {
    document->setSuppressWarnings(true);
    document->processMemoryFile("compiled.pdf", pdf.data(), pdf.size());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return document;
}

// A reference is followed once; a failed fetch counts as absent (null).
QPDFObjectHandle resolve(QPDF& document, QPDFObjectHandle value) {
  if (!value.isIndirect()) return value;
  try {
    QPDFObjectHandle target = document.getObject(value.getObjGen());
    return target;
  } catch (const std::exception&) {
    return QPDFObjectHandle::newNull();
  }
}

QPDFObjectHandle lookup(QPDF& document, QPDFObjectHandle dictionary, const std::string& key) {
  if (!dictionary.isDictionary() || !dictionary.hasKey(key)) return QPDFObjectHandle::newNull();
  return resolve(document, dictionary.getKey(key));
}

// The root of the page tree (null when the catalog has none).
QPDFObjectHandle page_tree_root(QPDF& document) {
  QPDFObjectHandle catalog = lookup(document, document.getTrailer(), "/Root");
  return catalog.isDictionary() ? lookup(document, catalog, "/Pages") : QPDFObjectHandle::newNull();
}

// How many kids the root of the page tree has (0 when it has no list of kids).
std::size_t root_kid_count(QPDF& document) {
  QPDFObjectHandle root = page_tree_root(document);
  if (!root.isDictionary()) return 0;
  QPDFObjectHandle kids = lookup(document, root, "/Kids");
  return kids.isArray() ? static_cast<std::size_t>(std::max(kids.getArrayNItems(), 0)) : 0;
}

// The page objects below the root's kids [first, last), in the order of the page tree (all of
// them by default). The tree is walked here rather than by the reader's own page list, which
// also checks and mends every node on the way (most of the inspection's time on a long book).
// A node met twice, and nodes deeper than any real tree, are passed over.
std::vector<QPDFObjectHandle> page_objects(QPDF& document, std::size_t first = 0,
                                           std::size_t last = std::numeric_limits<std::size_t>::max()) {
  std::vector<QPDFObjectHandle> pages;
  std::set<QPDFObjGen> seen;
  constexpr int kMaxDepth = 64;
  auto walk = [&](auto& self, QPDFObjectHandle node, int depth) -> void {
    if (depth > kMaxDepth || !node.isDictionary()) return;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
    QPDFObjectHandle kids = lookup(document, node, "/Kids");
    if (!kids.isArray()) {
      pages.push_back(node);
      return;
    }
    for (int i = 0; i < kids.getArrayNItems(); ++i) self(self, resolve(document, kids.getArrayItem(i)), depth + 1);
  };
  QPDFObjectHandle root = page_tree_root(document);
  if (!root.isDictionary()) return pages;
  if (root.isIndirect()) seen.insert(root.getObjGen());
  QPDFObjectHandle kids = lookup(document, root, "/Kids");
  if (!kids.isArray()) {
    if (first == 0) pages.push_back(root);
    return pages;
  }
  const auto count = static_cast<std::size_t>(std::max(kids.getArrayNItems(), 0));
  for (std::size_t i = first; i < std::min(count, last); ++i)
    walk(walk, resolve(document, kids.getArrayItem(static_cast<int>(i))), 1);
  return pages;
}

bool font_has_embedded_program(QPDF& document, QPDFObjectHandle descriptor) {
  for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"})
    if (lookup(document, descriptor, key).isStream()) return true;
  return false;
}

std::string font_name(QPDFObjectHandle font) {
  for (const char* key : {"/BaseFont", "/Name"}) {
    if (!font.hasKey(key)) continue;
    QPDFObjectHandle name = font.getKey(key);
    if (name.isIndirect() || !name.isName()) break;
    std::string text = name.getName().substr(1);
    return encode_utf8(decode_utf8(text));  // invalid sequences read as U+FFFD
  }
  return "<unknown>";
}

bool font_is_embedded(QPDF& document, QPDFObjectHandle font) {
  QPDFObjectHandle descendants = lookup(document, font, "/DescendantFonts");
  if (descendants.isArray()) {
    for (int i = 0; i < descendants.getArrayNItems(); ++i) {
      QPDFObjectHandle descendant = resolve(document, descendants.getArrayItem(i));
      QPDFObjectHandle descriptor = lookup(document, descendant, "/FontDescriptor");
      if (descriptor.isDictionary() && font_has_embedded_program(document, descriptor)) return true;
    }
  }
  QPDFObjectHandle descriptor = lookup(document, font, "/FontDescriptor");
  return descriptor.isDictionary() && font_has_embedded_program(document, descriptor);
}

// Alpha values are taken as they stand: one given by reference does not count.
bool below_one(QPDFObjectHandle value) {
  if (value.isIndirect()) return false;
  if (value.isInteger()) return value.getIntValue() < 1;
  if (value.isReal()) return value.getNumericValue() < 1.0;
  return false;
}

}  // namespace

std::expected<std::uint32_t, std::string> check_pdf_loads(std::string_view pdf) {
  auto document = load(pdf);
  if (!document) return std::unexpected(document.error());
  try {
    return static_cast<std::uint32_t>(page_objects(**document).size());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::optional<std::uint32_t> count_pdf_pages(std::string_view pdf) {
  auto document = load(pdf);
  if (!document) return std::nullopt;
  try {
    return static_cast<std::uint32_t>((*document)->getAllPages().size());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

// What the pages below a share of the root's kids show.
struct Findings {
  bool walked = true;  // false: the page tree could not be read
  std::vector<std::string> unembedded;  // font names, in the order of their first sight without a program
  bool transparency = false;
};

using Late = std::function<bool()>;

Findings examine(QPDF& document, std::size_t first, std::size_t last, const Late& late) {
  Findings found;
  std::vector<QPDFObjectHandle> pages;
  try {
    pages = page_objects(document, first, last);
  } catch (const std::exception&) {
    found.walked = false;
    return found;
  }
  std::set<std::string> reported;
  // Pages share their fonts and graphics states: an object is examined once, whichever page
  // names it first (its verdict is the same on every page).
  std::set<QPDFObjGen> examined;
  auto first_sight = [&](const QPDFObjectHandle& value) {
    return !value.isIndirect() || examined.insert(value.getObjGen()).second;
  };
  for (QPDFObjectHandle& page : pages) {
    if (late()) return found;
    try {
      if (!page.isDictionary()) continue;
      QPDFObjectHandle fonts = lookup(document, lookup(document, page, "/Resources"), "/Font");
      if (!fonts.isDictionary()) continue;
      for (const std::string& key : fonts.getKeys()) {
        QPDFObjectHandle entry = fonts.getKey(key);
        if (!first_sight(entry)) continue;
        QPDFObjectHandle font = resolve(document, entry);
        if (!font.isDictionary()) continue;
        std::string name = font_name(font);
        if (reported.contains(name) || font_is_embedded(document, font)) continue;
        reported.insert(name);
        found.unembedded.push_back(std::move(name));
      }
    } catch (const std::exception&) {
      // A damaged object makes the reader pass over this page.
    }
  }
  examined.clear();
  for (QPDFObjectHandle& page : pages) {
    if (late()) return found;
    try {
      if (!page.isDictionary()) continue;
      QPDFObjectHandle states = lookup(document, lookup(document, page, "/Resources"), "/ExtGState");
      if (!states.isDictionary()) continue;
      for (const std::string& key : states.getKeys()) {
        QPDFObjectHandle entry = states.getKey(key);
        if (!first_sight(entry)) continue;
        QPDFObjectHandle state = resolve(document, entry);
        if (!state.isDictionary()) continue;
        const bool stroke = state.hasKey("/CA") && below_one(state.getKey("/CA"));
        const bool fill = state.hasKey("/ca") && below_one(state.getKey("/ca"));
        if (stroke || fill) {
          found.transparency = true;
          return found;
        }
      }
    } catch (const std::exception&) {
    }
  }
  return found;
}

// A share of the root's kids for each reader: a long book's pages are read in a few parts side
// by side, each by a reader of its own (the reader is not shared between threads), at least
// this many kids to a part, so that loading the file once more pays.
constexpr std::size_t kMinKidsPerPart = 32;
constexpr std::size_t kMaxParts = 4;

}  // namespace

std::vector<std::string> inspect_compiled_pdf(std::string_view pdf,
                                              std::optional<std::chrono::steady_clock::time_point> deadline,
                                              std::size_t parts) {
  const Late late = [deadline] { return deadline && std::chrono::steady_clock::now() > *deadline; };
  auto loaded = load(pdf);
  if (!loaded)
    return {"Folivra could not re-parse the produced PDF for the post-compile inspection (" + loaded.error() +
            "). The export succeeded; this warning means we couldn't check font embedding or transparency."};
  QPDF& document = **loaded;
  std::size_t kids = 0;
  try {
    kids = root_kid_count(document);
  } catch (const std::exception&) {
    return {};
  }
  if (parts == 0) parts = std::min({kMaxParts, std::size_t{zarvo::usable_processors()}, kids / kMinKidsPerPart});
  parts = std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(kids, 1));
  // Part i reads the kids [i * kids / parts, (i + 1) * kids / parts); the first is read here,
  // with the reader already loaded, the others each on a thread with a reader of its own. A
  // part whose thread cannot start, or whose reading fails there, is read here afterwards.
  std::vector<Findings> found(parts);
  std::vector<std::uint8_t> done(parts, 0);
  auto read_part = [&](QPDF& reader, std::size_t i) {
    found[i] = examine(reader, i * kids / parts, (i + 1) * kids / parts, late);
    done[i] = 1;
  };
  std::vector<std::jthread> readers;  // (joined however this ends)
  for (std::size_t i = 1; i < parts; ++i) {
    try {
      readers.emplace_back([&, i] {
        try {
          if (auto own = load(pdf)) read_part(**own, i);
        } catch (...) {
        }
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  read_part(document, 0);
  for (std::jthread& t : readers) t.join();
  for (std::size_t i = 1; i < parts; ++i)
    if (!done[i]) read_part(document, i);
  // The parts' findings in page order, as one reading of every page in turn gives them.
  std::vector<std::string> warnings;
  std::set<std::string> reported;
  bool transparency = false;
  for (const Findings& f : found) {
    if (!f.walked) return {};
    for (const std::string& name : f.unembedded) {
      if (!reported.insert(name).second) continue;
      warnings.push_back("Font '" + name + "' is not embedded. KDP may reject this PDF — re-export with a theme that embeds its fonts.");
    }
    transparency = transparency || f.transparency;
  }
  if (transparency)
    warnings.push_back(
        "Transparency detected in the produced PDF. KDP will flatten it on upload but the flattened result occasionally "
        "has visible artifacts. Inspect the proof carefully.");
  return warnings;
}

}  // namespace folivra
