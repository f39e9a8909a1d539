#include "commands/pdf/pdfx_finish.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <memory>
#include <set>

#include "epub/package_documents.h"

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

// Calls `visit` for every composite font that the pages and the forms they draw use.
template <class Visit>
void for_each_composite_font(QPDF& document, Visit visit) {
  std::set<QPDFObjGen> seen;
  auto resources = [&](auto& self, QPDFObjectHandle res, int depth) -> void {
    if (depth > kMaxDepth || !res.isDictionary()) return;
    if (res.isIndirect() && !seen.insert(res.getObjGen()).second) return;
    QPDFObjectHandle fonts = res.getKey("/Font");
    if (fonts.isDictionary())
      for (const std::string& key : fonts.getKeys()) {
        QPDFObjectHandle font = fonts.getKey(key);
        if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type0")) continue;
        if (font.isIndirect() && !seen.insert(font.getObjGen()).second) continue;
        visit(font);
      }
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

// What identifies a font's character codes: its name and the encoding of its codes.
std::string font_key(QPDFObjectHandle font) {
  QPDFObjectHandle name = font.getKey("/BaseFont");
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  if (!name.isName() || !encoding.isName()) return {};
  return without_subset_tag(name.getName()) + " " + encoding.getName();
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

}  // namespace

std::expected<std::string, std::string> finish_converted_pdf(std::string_view original, std::string_view converted) {
  try {
    QPDF source;
    source.setSuppressWarnings(true);
    source.processMemoryFile("original.pdf", original.data(), original.size());
    // The maps of the original, by font; a name used by two different fonts is not a match.
    std::map<std::string, std::shared_ptr<Buffer>> maps;
    std::set<std::string> ambiguous;
    for_each_composite_font(source, [&](QPDFObjectHandle font) {
      const std::string key = font_key(font);
      QPDFObjectHandle map = font.getKey("/ToUnicode");
      if (key.empty() || !map.isStream()) return;
      if (maps.contains(key)) {
        ambiguous.insert(key);
        return;
      }
      maps[key] = map.getStreamData(qpdf_dl_generalized);
    });
    for (const std::string& key : ambiguous) maps.erase(key);

    QPDF result;
    result.setSuppressWarnings(true);
    result.processMemoryFile("converted.pdf", converted.data(), converted.size());
    bool changed = false;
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
    if (!changed) return std::string(converted);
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
