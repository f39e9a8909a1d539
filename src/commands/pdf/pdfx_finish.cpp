#include "commands/pdf/pdfx_finish.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "epub/package_documents.h"
#include "lib/sha256.h"

namespace folivra {
namespace {

constexpr int kMaxDepth = 32;

// "ABCDEF+EB-Garamond" and "EB-Garamond" are one font: the prefix only names the subset.
std::string without_subset_tag(std::string name) {
  if (name.starts_with("/")) name.erase(0, 1);
  if (name.size() > 7 && name[6] == '+') {
    bool tag = true;
    for (int i = 0; i < 6; ++i) tag = tag && name[i] >= 'A' && name[i] <= 'Z';
    if (tag) name.erase(0, 7);
  }
  return name;
}

// Calls `visit(fonts, key)` for every entry of the font resources of the pages and of the forms
// they draw, each resource dictionary once.
template <class Visit>
void for_each_font_entry(QPDF& document, Visit visit) {
  std::set<QPDFObjGen> seen;
  auto resources = [&](auto& self, QPDFObjectHandle res, int depth) -> void {
    if (depth > kMaxDepth || !res.isDictionary()) return;
    if (res.isIndirect() && !seen.insert(res.getObjGen()).second) return;
    QPDFObjectHandle fonts = res.getKey("/Font");
    if (fonts.isDictionary())
      for (const std::string& key : fonts.getKeys()) visit(fonts, key);
    QPDFObjectHandle xobjects = res.getKey("/XObject");
    if (xobjects.isDictionary())
      for (const std::string& key : xobjects.getKeys()) {
        QPDFObjectHandle x = xobjects.getKey(key);
        if (x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
          self(self, x.getDict().getKey("/Resources"), depth + 1);
      }
  };
  for (QPDFObjectHandle page : document.getAllPages()) resources(resources, page.getKey("/Resources"), 0);
}

// Calls `visit` for every composite font that the pages and the forms they draw use, once.
template <class Visit>
void for_each_composite_font(QPDF& document, Visit visit) {
  std::set<QPDFObjGen> seen;
  for_each_font_entry(document, [&](QPDFObjectHandle fonts, const std::string& key) {
    QPDFObjectHandle font = fonts.getKey(key);
    if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type0")) return;
    if (font.isIndirect() && !seen.insert(font.getObjGen()).second) return;
    visit(font);
  });
}

// What identifies a font's character codes: its name and the encoding of its codes. A name that
// ends in its encoding's ("NewCMMath-Regular-Identity-H", as a composite of a CFF font is
// named) is the font's name with it: the converter leaves the ending out.
std::string font_key(QPDFObjectHandle font) {
  QPDFObjectHandle name = font.getKey("/BaseFont");
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  if (!name.isName() || !encoding.isName()) return {};
  std::string base = without_subset_tag(name.getName());
  const std::string ending = "-" + encoding.getName().substr(1);
  if (base.size() > ending.size() && base.ends_with(ending)) base.erase(base.size() - ending.size());
  return base + " " + encoding.getName();
}

// The Unicode maps of the original's composite fonts, by font key; a key that two different
// fonts share is no match and is left out.
std::map<std::string, QPDFObjectHandle> unicode_maps(QPDF& original) {
  std::map<std::string, QPDFObjectHandle> maps;
  std::set<std::string> ambiguous;
  for_each_composite_font(original, [&](QPDFObjectHandle font) {
    const std::string key = font_key(font);
    QPDFObjectHandle map = font.getKey("/ToUnicode");
    if (key.empty() || !map.isStream()) return;
    if (!maps.emplace(key, map).second) ambiguous.insert(key);
  });
  for (const std::string& key : ambiguous) maps.erase(key);
  return maps;
}

// "D:20260101000000Z00'00'" as an XMP date ("2026-01-01T00:00:00Z"), or nothing.
std::string xmp_date(std::string_view pdf) {
  if (pdf.starts_with("D:")) pdf.remove_prefix(2);
  if (pdf.size() < 14) return {};
  for (int i = 0; i < 14; ++i)
    if (pdf[i] < '0' || pdf[i] > '9') return {};
  std::string out = std::string(pdf.substr(0, 4)) + "-" + std::string(pdf.substr(4, 2)) + "-" +
                    std::string(pdf.substr(6, 2)) + "T" + std::string(pdf.substr(8, 2)) + ":" +
                    std::string(pdf.substr(10, 2)) + ":" + std::string(pdf.substr(12, 2));
  const std::string_view zone = pdf.substr(14);
  if (zone.empty() || zone.starts_with('Z')) return out + "Z";
  if ((zone[0] == '+' || zone[0] == '-') && zone.size() >= 6 && zone[3] == '\'')
    return out + std::string(zone.substr(0, 3)) + ":" + std::string(zone.substr(4, 2));
  return out;
}

// The XMP packet of an information dictionary.
std::string xmp_packet(QPDFObjectHandle info) {
  const auto text = [&](const char* key) {
    QPDFObjectHandle value = info.isDictionary() ? info.getKey(key) : QPDFObjectHandle::newNull();
    return value.isString() ? value.getUTF8Value() : std::string();
  };
  const auto name = [&](const char* key) {
    QPDFObjectHandle value = info.isDictionary() ? info.getKey(key) : QPDFObjectHandle::newNull();
    return value.isName() ? value.getName().substr(1) : std::string();
  };
  std::string x = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                  "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                  "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                  "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                  "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
                  "xmlns:pdfx=\"http://ns.adobe.com/pdfx/1.3/\">\n"
                  "<dc:format>application/pdf</dc:format>\n";
  if (const std::string title = text("/Title"); !title.empty())
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + epub::xml_escape(title) + "</rdf:li></rdf:Alt></dc:title>\n";
  if (const std::string author = text("/Author"); !author.empty())
    x += "<dc:creator><rdf:Seq><rdf:li>" + epub::xml_escape(author) + "</rdf:li></rdf:Seq></dc:creator>\n";
  if (const std::string date = xmp_date(text("/CreationDate")); !date.empty()) x += "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n";
  if (const std::string date = xmp_date(text("/ModDate")); !date.empty()) x += "<xmp:ModifyDate>" + date + "</xmp:ModifyDate>\n";
  if (const std::string tool = text("/Creator"); !tool.empty()) x += "<xmp:CreatorTool>" + epub::xml_escape(tool) + "</xmp:CreatorTool>\n";
  if (const std::string producer = text("/Producer"); !producer.empty())
    x += "<pdf:Producer>" + epub::xml_escape(producer) + "</pdf:Producer>\n";
  if (const std::string trapped = name("/Trapped"); !trapped.empty()) x += "<pdf:Trapped>" + trapped + "</pdf:Trapped>\n";
  if (const std::string version = text("/GTS_PDFXVersion"); !version.empty()) {
    x += "<pdfx:GTS_PDFXVersion>" + epub::xml_escape(version) + "</pdfx:GTS_PDFXVersion>\n";
  }
  x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return x;
}

// The pages of `parts` after the first appended to `result` (the first part), in order. The
// parts' documents are kept in `held`: the copied pages read their streams from them until the
// result is written.
void append_parts(QPDF& result, const std::vector<std::string>& parts, std::vector<std::unique_ptr<QPDF>>& held) {
  QPDFPageDocumentHelper pages(result);
  for (std::size_t k = 1; k < parts.size(); ++k) {
    auto part = std::make_unique<QPDF>();
    part->setSuppressWarnings(true);
    part->processMemoryFile("part.pdf", parts[k].data(), parts[k].size());
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(*part).getAllPages()) pages.addPage(page, false);
    held.push_back(std::move(part));
  }
}

// Appends a form of `object` and all it refers to that two equal objects share whatever their
// object numbers (streams by their dictionary and the digest of their encoded data); false when
// it nests deeper than any font does.
bool append_canonical(QPDFObjectHandle object, std::string& out, int depth) {
  if (depth > kMaxDepth) return false;
  if (object.isStream()) {
    if (!append_canonical(object.getDict(), out, depth + 1)) return false;
    const std::shared_ptr<Buffer> data = object.getRawStreamData();
    out += "stream " + sha256_hex(std::string_view(reinterpret_cast<const char*>(data->getBuffer()), data->getSize())) + " ";
    return true;
  }
  if (object.isDictionary()) {
    out += "<< ";
    for (const std::string& key : object.getKeys()) {
      out += key + " ";
      if (!append_canonical(object.getKey(key), out, depth + 1)) return false;
    }
    out += ">> ";
    return true;
  }
  if (object.isArray()) {
    out += "[ ";
    for (int i = 0; i < object.getArrayNItems(); ++i)
      if (!append_canonical(object.getArrayItem(i), out, depth + 1)) return false;
    out += "] ";
    return true;
  }
  out += object.unparseResolved() + " ";
  return true;
}

// Each run subsets a font to the glyphs of its own pages, and ranges whose pages use the same
// glyphs give the very same font: such fonts are kept once, all pages naming the first.
void merge_identical_fonts(QPDF& joined) {
  std::map<std::string, QPDFObjectHandle> first;  // by canonical form
  std::map<QPDFObjGen, QPDFObjectHandle> kept;    // each font met, and the one that serves for it
  for_each_font_entry(joined, [&](QPDFObjectHandle fonts, const std::string& key) {
    QPDFObjectHandle font = fonts.getKey(key);
    if (!font.isIndirect() || !font.isDictionary()) return;
    auto [at, first_met] = kept.try_emplace(font.getObjGen(), font);
    if (first_met) {
      std::string form;
      if (append_canonical(font, form, 0)) at->second = first.try_emplace(std::move(form), font).first->second;
    }
    if (at->second.getObjGen() != font.getObjGen()) fonts.replaceKey(key, at->second);
  });
}

// A number, name, string, boolean or null of another document as a direct value of this one
// (an indirect one is followed); anything else gives null.
QPDFObjectHandle scalar_copy(QPDFObjectHandle value) {
  if (value.isNumber() || value.isName() || value.isString() || value.isBool() || value.isNull())
    return QPDFObjectHandle::parse(value.unparseResolved());
  return QPDFObjectHandle::newNull();
}

// Copies of the original's links between pages, made for the joined file: each run of the
// conversion saw only its own pages and left out every outline entry and link that leads to a
// page of another range. They are taken from the original again, pointing at the page of the
// same number in the joined file.
class PageMap {
 public:
  PageMap(QPDF& original, QPDF& joined) : joined_(joined.getAllPages()) {
    const std::vector<QPDFObjectHandle>& pages = original.getAllPages();
    for (std::size_t i = 0; i < pages.size(); ++i) index_[pages[i].getObjGen()] = i;
  }
  // The joined file's page for the original's page `page`, or null.
  QPDFObjectHandle page_for(QPDFObjectHandle page) const {
    if (!page.isIndirect()) return QPDFObjectHandle::newNull();
    const auto found = index_.find(page.getObjGen());
    return found == index_.end() || found->second >= joined_.size() ? QPDFObjectHandle::newNull() : joined_[found->second];
  }
  // An explicit destination ([page /XYZ left top zoom] and the like) for the joined file;
  // null when its page is not one of the original's.
  QPDFObjectHandle destination(QPDFObjectHandle dest) const {
    if (!dest.isArray() || dest.getArrayNItems() < 1) return QPDFObjectHandle::newNull();
    QPDFObjectHandle page = page_for(dest.getArrayItem(0));
    if (page.isNull()) return page;
    QPDFObjectHandle copy = QPDFObjectHandle::newArray();
    copy.appendItem(page);
    for (int i = 1; i < dest.getArrayNItems(); ++i) copy.appendItem(scalar_copy(dest.getArrayItem(i)));
    return copy;
  }

 private:
  std::map<QPDFObjGen, std::size_t> index_;
  const std::vector<QPDFObjectHandle>& joined_;
};

// The original's outline rebuilt in `joined`, entry by entry: title, open or closed count,
// destination. An entry whose destination cannot be carried over keeps its place without one.
void carry_outline(QPDF& original, QPDF& joined, const PageMap& map) {
  QPDFObjectHandle outlines = original.getRoot().getKey("/Outlines");
  QPDFObjectHandle root = joined.getRoot();
  root.removeKey("/Outlines");
  if (!outlines.isDictionary()) return;
  std::set<QPDFObjGen> seen;
  std::size_t budget = 100000;  // entries: a cycle or a runaway tree ends here
  auto level = [&](auto& self, QPDFObjectHandle first, QPDFObjectHandle parent, int depth) -> void {
    QPDFObjectHandle previous = QPDFObjectHandle::newNull();
    for (QPDFObjectHandle item = first; item.isDictionary() && budget > 0; item = item.getKey("/Next")) {
      if (item.isIndirect() && !seen.insert(item.getObjGen()).second) break;
      --budget;
      QPDFObjectHandle copy = joined.makeIndirectObject(QPDFObjectHandle::newDictionary());
      for (const char* key : {"/Title", "/Count", "/F"})
        if (item.hasKey(key)) copy.replaceKey(key, scalar_copy(item.getKey(key)));
      if (QPDFObjectHandle colour = item.getKey("/C"); colour.isArray()) {
        QPDFObjectHandle rgb = QPDFObjectHandle::newArray();
        for (int i = 0; i < colour.getArrayNItems(); ++i) rgb.appendItem(scalar_copy(colour.getArrayItem(i)));
        copy.replaceKey("/C", rgb);
      }
      if (QPDFObjectHandle dest = map.destination(item.getKey("/Dest")); !dest.isNull()) copy.replaceKey("/Dest", dest);
      copy.replaceKey("/Parent", parent);
      if (previous.isNull()) {
        parent.replaceKey("/First", copy);
      } else {
        previous.replaceKey("/Next", copy);
        copy.replaceKey("/Prev", previous);
      }
      parent.replaceKey("/Last", copy);
      if (depth < kMaxDepth) self(self, item.getKey("/First"), copy, depth + 1);
      previous = copy;
    }
  };
  QPDFObjectHandle top = joined.makeIndirectObject(QPDFObjectHandle::newDictionary());
  top.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
  if (outlines.hasKey("/Count")) top.replaceKey("/Count", scalar_copy(outlines.getKey("/Count")));
  level(level, outlines.getKey("/First"), top, 0);
  root.replaceKey("/Outlines", top);
}

}  // namespace

std::string pdfx_input(std::string_view original) {
  try {
    QPDF document;
    document.setSuppressWarnings(true);
    document.processMemoryFile("original.pdf", original.data(), original.size());
    const std::map<std::string, QPDFObjectHandle> maps = unicode_maps(document);
    if (maps.empty()) return std::string(original);
    for_each_composite_font(document, [&](QPDFObjectHandle font) {
      if (maps.contains(font_key(font))) font.removeKey("/ToUnicode");
    });
    QPDFWriter writer(document);
    writer.setOutputMemory();
    // The streams go through as they are: decoding and encoding them again costs more than
    // the maps save.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    std::shared_ptr<Buffer> bytes(writer.getBufferSharedPointer());
    return std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
  } catch (const std::exception&) {
    return std::string(original);
  }
}

std::expected<std::string, std::string> finish_converted_pdf(std::string_view original, const std::vector<std::string>& parts) {
  if (parts.empty()) return std::unexpected(std::string("nothing was converted"));
  try {
    QPDF source;
    source.setSuppressWarnings(true);
    source.processMemoryFile("original.pdf", original.data(), original.size());
    std::map<std::string, std::shared_ptr<Buffer>> maps;
    for (auto& [key, map] : unicode_maps(source)) maps[key] = map.getStreamData(qpdf_dl_generalized);

    QPDF result;
    result.setSuppressWarnings(true);
    result.processMemoryFile("converted.pdf", parts.front().data(), parts.front().size());
    bool changed = false;
    std::vector<std::unique_ptr<QPDF>> held;
    if (parts.size() > 1) {
      append_parts(result, parts, held);
      merge_identical_fonts(result);
      const PageMap map(source, result);
      carry_outline(source, result, map);
      changed = true;
    }
    for_each_composite_font(result, [&](QPDFObjectHandle font) {
      const auto found = maps.find(font_key(font));
      if (found == maps.end()) return;
      const std::string data(reinterpret_cast<const char*>(found->second->getBuffer()), found->second->getSize());
      font.replaceKey("/ToUnicode", result.newStream(data));
      changed = true;
    });
    // Readers find the title and author in the XMP packet too.
    QPDFObjectHandle root = result.getRoot();
    if (!root.getKey("/Metadata").isStream()) {
      QPDFObjectHandle xmp = result.newStream(xmp_packet(result.getTrailer().getKey("/Info")));
      xmp.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
      xmp.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
      root.replaceKey("/Metadata", xmp);
      changed = true;
    }
    if (!changed) return parts.front();
    QPDFWriter writer(result);
    writer.setOutputMemory();
    // The converted file's own structure (its PDF version, no object streams) is kept.
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.setCompressStreams(true);
    // One book gives the same file from run to run.
    writer.setDeterministicID(true);
    // A catalog's XMP packet came with PDF 1.4, which PDF/X-1a:2003 allows.
    writer.setMinimumPDFVersion("1.4");
    writer.write();
    std::shared_ptr<Buffer> bytes(writer.getBufferSharedPointer());
    return std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace folivra
