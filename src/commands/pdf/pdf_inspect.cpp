#include "commands/pdf/pdf_inspect.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <memory>
#include <set>

#include "print/unicode_text.h"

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

// The page objects, in the order of the page tree. The tree is walked here rather than by the
// reader's own page list, which also checks and mends every node on the way (most of the
// inspection's time on a long book). A node met twice, and nodes deeper than any real tree,
// are passed over.
std::vector<QPDFObjectHandle> page_objects(QPDF& document) {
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
  walk(walk, lookup(document, document.getTrailer(), "/Root").isDictionary()
                 ? lookup(document, lookup(document, document.getTrailer(), "/Root"), "/Pages")
                 : QPDFObjectHandle::newNull(),
       0);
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

std::vector<std::string> inspect_compiled_pdf(std::string_view pdf,
                                              std::optional<std::chrono::steady_clock::time_point> deadline) {
  const auto late = [&] { return deadline && std::chrono::steady_clock::now() > *deadline; };
  auto loaded = load(pdf);
  if (!loaded)
    return {"Folivra could not re-parse the produced PDF for the post-compile inspection (" + loaded.error() +
            "). The export succeeded; this warning means we couldn't check font embedding or transparency."};
  QPDF& document = **loaded;
  std::vector<std::string> warnings;
  std::vector<QPDFObjectHandle> pages;
  try {
    pages = page_objects(document);
  } catch (const std::exception&) {
    return warnings;
  }
  std::set<std::string> reported;
  // Pages share their fonts and graphics states: an object is examined once, whichever page
  // names it first (its verdict is the same on every page).
  std::set<QPDFObjGen> examined;
  auto first_sight = [&](const QPDFObjectHandle& value) {
    return !value.isIndirect() || examined.insert(value.getObjGen()).second;
  };
  for (QPDFObjectHandle& page : pages) {
    if (late()) return warnings;
    try {
      if (!page.isDictionary()) continue;
      QPDFObjectHandle fonts = lookup(document, lookup(document, page, "/Resources"), "/Font");
      if (!fonts.isDictionary()) continue;
      for (const std::string& key : fonts.getKeys()) {
        QPDFObjectHandle entry = fonts.getKey(key);
        if (!first_sight(entry)) continue;
        QPDFObjectHandle font = resolve(document, entry);
        if (!font.isDictionary()) continue;
        const std::string name = font_name(font);
        if (reported.contains(name) || font_is_embedded(document, font)) continue;
        reported.insert(name);
        warnings.push_back("Font '" + name + "' is not embedded. KDP may reject this PDF — re-export with a theme that embeds its fonts.");
      }
    } catch (const std::exception&) {
      // A damaged object makes the reader pass over this page.
    }
  }
  examined.clear();
  for (QPDFObjectHandle& page : pages) {
    if (late()) return warnings;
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
          warnings.push_back(
              "Transparency detected in the produced PDF. KDP will flatten it on upload but the flattened result occasionally "
              "has visible artifacts. Inspect the proof carefully.");
          return warnings;
        }
      }
    } catch (const std::exception&) {
    }
  }
  return warnings;
}

}  // namespace folivra
