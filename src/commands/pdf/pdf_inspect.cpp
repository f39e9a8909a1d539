#include "commands/pdf/pdf_inspect.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "lib/keyed_hash.h"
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

// The objects an inspection followed a reference to, in the order it did: the inspection reads
// nothing else of the file but its trailer.
thread_local std::vector<QPDFObjGen>* followed = nullptr;

// A reference is followed once; a failed fetch counts as absent (null).
QPDFObjectHandle resolve(QPDF& document, QPDFObjectHandle value) {
  if (!value.isIndirect()) return value;
  if (followed) followed->push_back(value.getObjGen());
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

// What the last complete inspection read and found: each object it followed a reference to, by
// a keyed hash of the object's bytes in the file (from its offset to the next object's), and
// the object the trailer names as the catalog. A file whose objects at those numbers have the
// same bytes reads the same values, so the inspection would take the same path through them
// and find the same: a book exported again after an edit of its text changes the pages' content
// streams, which the inspection never reads, and none of its dictionaries. Objects packed in
// object streams are not remembered.
struct ReadObject {
  QPDFObjGen object;
  zarvo::Hash128 bytes;
};
struct LastInspection {
  std::mutex mutex;
  std::optional<QPDFObjGen> root;
  std::vector<ReadObject> read;
  std::vector<std::string> warnings;
};

LastInspection& last_inspection() {
  static LastInspection last;
  return last;
}

// The bytes of each object stored in the file as it stands (not in an object stream), from its
// offset to the next object's, or to the cross-reference table for the last one (whose offsets
// change with any object before it); only an object that ends there with its "endobj" counts.
class ObjectBytes {
 public:
  ObjectBytes(QPDF& document, std::string_view pdf) : pdf_(pdf) {
    for (const auto& [object, entry] : document.getXRefTable()) {
      if (entry.getType() != 1) continue;
      const qpdf_offset_t offset = entry.getOffset();
      if (offset < 0 || static_cast<std::uint64_t>(offset) >= pdf.size()) continue;
      offsets_.emplace(object, static_cast<std::size_t>(offset));
      starts_.push_back(static_cast<std::size_t>(offset));
    }
    if (const std::size_t xref = table_offset(pdf); xref < pdf.size()) starts_.push_back(xref);
    std::sort(starts_.begin(), starts_.end());
  }
  std::optional<zarvo::Hash128> hash(QPDFObjGen object) const {
    const auto it = offsets_.find(object);
    if (it == offsets_.end()) return std::nullopt;
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), it->second);
    std::string_view text = pdf_.substr(it->second, (next == starts_.end() ? pdf_.size() : *next) - it->second);
    const std::size_t last = text.find_last_not_of(" \t\r\n\f");
    text = text.substr(0, last == std::string_view::npos ? 0 : last + 1);
    if (!text.ends_with("endobj")) return std::nullopt;
    zarvo::Hasher h = process_keyed_hasher();
    h.write_bytes(text);
    return h.finish();
  }

 private:
  // Where the file's last "startxref" says its cross-reference table starts; the file's size
  // when it says nothing readable.
  static std::size_t table_offset(std::string_view pdf) {
    const std::size_t at = pdf.rfind("startxref");
    if (at == std::string_view::npos) return pdf.size();
    std::size_t offset = 0;
    std::size_t i = pdf.find_first_not_of(" \t\r\n", at + 9);
    if (i == std::string_view::npos || pdf[i] < '0' || pdf[i] > '9') return pdf.size();
    for (; i < pdf.size() && pdf[i] >= '0' && pdf[i] <= '9'; ++i) {
      if (offset > pdf.size()) return pdf.size();
      offset = offset * 10 + static_cast<std::size_t>(pdf[i] - '0');
    }
    return offset;
  }

  std::string_view pdf_;
  std::map<QPDFObjGen, std::size_t> offsets_;
  std::vector<std::size_t> starts_;
};

std::optional<QPDFObjGen> root_object(QPDF& document) {
  QPDFObjectHandle trailer = document.getTrailer();
  if (!trailer.isDictionary() || !trailer.hasKey("/Root")) return std::nullopt;
  QPDFObjectHandle root = trailer.getKey("/Root");
  if (!root.isIndirect()) return std::nullopt;
  return root.getObjGen();
}

// The warnings of the last inspection, when this file reads as the one it inspected.
std::optional<std::vector<std::string>> known_inspection(QPDF& document, const ObjectBytes& bytes) {
  const std::optional<QPDFObjGen> root = root_object(document);
  LastInspection& last = last_inspection();
  const std::lock_guard lock(last.mutex);
  if (!root || last.root != root) return std::nullopt;
  for (const ReadObject& r : last.read)
    if (bytes.hash(r.object) != r.bytes) return std::nullopt;
  return last.warnings;
}

void remember_inspection(QPDF& document, const ObjectBytes& bytes, const std::vector<QPDFObjGen>& read,
                         const std::vector<std::string>& warnings) {
  std::vector<ReadObject> kept;
  std::set<QPDFObjGen> seen;
  const std::optional<QPDFObjGen> root = root_object(document);
  bool known = root.has_value();
  for (const QPDFObjGen& object : read) {
    if (!known) break;
    if (!seen.insert(object).second) continue;
    // A stream whose length is another object's reads by that object too.
    QPDFObjectHandle value = document.getObject(object);
    if (value.isStream() && value.getDict().getKey("/Length").isIndirect()) {
      known = false;
      break;
    }
    const std::optional<zarvo::Hash128> hash = bytes.hash(object);
    known = hash.has_value();
    if (known) kept.push_back({object, *hash});
  }
  LastInspection& last = last_inspection();
  const std::lock_guard lock(last.mutex);
  last.root = known ? root : std::nullopt;
  last.read = known ? std::move(kept) : std::vector<ReadObject>{};
  last.warnings = warnings;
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

// The inspection proper; `late` tells when to stop with what was found.
std::vector<std::string> inspect_loaded(QPDF& document, const std::function<bool()>& late) {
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

}  // namespace

std::vector<std::string> inspect_compiled_pdf(std::string_view pdf,
                                              std::optional<std::chrono::steady_clock::time_point> deadline) {
  bool stopped = false;
  const auto late = [&] {
    stopped = stopped || (deadline && std::chrono::steady_clock::now() > *deadline);
    return stopped;
  };
  auto loaded = load(pdf);
  if (!loaded)
    return {"Folivra could not re-parse the produced PDF for the post-compile inspection (" + loaded.error() +
            "). The export succeeded; this warning means we couldn't check font embedding or transparency."};
  QPDF& document = **loaded;
  try {
    const ObjectBytes bytes(document, pdf);
    if (auto known = known_inspection(document, bytes)) return std::move(*known);
    std::vector<QPDFObjGen> read;
    followed = &read;
    std::vector<std::string> warnings = inspect_loaded(document, late);
    followed = nullptr;
    if (!stopped) remember_inspection(document, bytes, read, warnings);
    return warnings;
  } catch (const std::exception&) {
    followed = nullptr;
    return inspect_loaded(document, late);
  }
}

}  // namespace folivra
