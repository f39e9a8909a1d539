/*
 * Writes the objects that describe the document as a whole and closes the file.
 * write_catalog_and_finish() settles the date, writes the information dictionary, hashes the
 * buffer into the identifiers, then writes the XMP stream and the catalog and calls finish(). The
 * order matters: the identifiers depend on the bytes already in the buffer, and the XMP packet
 * contains the identifiers. Pages, outline items, label and destination objects therefore have to
 * be written before it is called. The helpers above it only build strings.
 */
#include "catalog.h"

#include <algorithm>
#include <cstdio>

namespace zarvo::pdf {

// Goes into both the information dictionary and the XMP packet, so the two name the same creator.
constexpr std::string_view kCreator = "Zarvo 0.11.1";

// Packs three bytes into 24 bits and emits four 6-bit characters, with '=' for each missing byte.
// The 16 bytes of a hash make five full groups and one single byte: 24 characters, the last two
// "==".
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t b0 = static_cast<unsigned char>(bytes[i]);
    const std::uint32_t b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const std::uint32_t b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    const std::uint32_t v = b0 << 16 | b1 << 8 | b2;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// Shifts the bytes out from the top, so the text does not depend on the machine's byte order: i =
// 0 takes bits 56 to 63, i = 7 bits 0 to 7.
std::string hash_base64(const Hash128& h) {
  std::string bytes(16, '\0');
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<char>(h.hi >> (56 - 8 * i));
    bytes[8 + i] = static_cast<char>(h.lo >> (56 - 8 * i));
  }
  return base64(bytes);
}

namespace {

std::string join(const std::vector<Str>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i].view();
  }
  return out;
}

// `utc` is set only for the export timestamp; a date from the document itself has no known zone
// and is written without one.
struct DateToWrite {
  Datetime dt;
  bool utc = false;
};

// The document's own date wins, and the timestamp is used only when the date is automatic. An
// explicit "no date" (monostate) gives nothing even if a timestamp was passed.
std::optional<DateToWrite> date_to_write(const PdfContext& ctx) {
  const auto& date = ctx.document.info.date;
  std::optional<DateToWrite> d;
  if (const auto* own = std::get_if<Datetime>(&date)) {
    d = DateToWrite{*own, false};
  } else if (std::holds_alternative<PdfDocumentInfo::Auto>(date) && ctx.options.timestamp) {
    d = DateToWrite{*ctx.options.timestamp, true};
  }
  // A value with only a time, or with a negative year, cannot be written in either date format, so
  // both date entries are dropped.
  if (!d || !d->dt.has_date() || d->dt.year < 0) return std::nullopt;
  return d;
}

// Clamping keeps each field at its fixed width, as the format has no separators. 5 March 2024,
// 14:07:09 in UTC becomes D:20240305140709+00'00.
std::string pdf_date(const DateToWrite& d) {
  char buf[64];
  const int year = std::min(d.dt.year, 9999);
  const int month = std::clamp<int>(d.dt.month, 1, 12);
  const int day = std::clamp<int>(d.dt.day, 1, 31);
  std::string out;
  std::snprintf(buf, sizeof buf, "D:%04d%02d%02d", year, month, day);
  out = buf;
  if (d.dt.has_time()) {
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", std::min<int>(d.dt.hour, 23), std::min<int>(d.dt.minute, 59),
                  std::min<int>(d.dt.second, 59));
    out += buf;
  }
  if (d.utc) out += "+00'00";
  return out;
}

// The same moment in the ISO 8601 form XMP uses: 2024-03-05T14:07:09Z. The zone mark belongs to
// the time, so a date without a time gets none.
std::string xmp_date(const DateToWrite& d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.dt.year, d.dt.month, d.dt.day);
  std::string out = buf;
  if (d.dt.has_time()) {
    std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d", d.dt.hour, d.dt.minute, d.dt.second);
    out += buf;
    if (d.utc) out += 'Z';
  }
  return out;
}

// Bytes from 0x80 up pass through, which keeps UTF-8 text whole. The cast to unsigned char is
// needed for that: where char is signed, those bytes would compare below 0x20 and turn into
// spaces.
void xml_escape(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters other than tab and line ends are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += ' ';
        } else {
          out += c;
        }
    }
  }
}

std::string xmp_packet(const PdfContext& ctx, const std::optional<DateToWrite>& date, std::string_view doc_id,
                       std::string_view instance_id) {
  const PdfDocumentInfo& info = ctx.document.info;
  std::string x;
  // The three bytes in `begin` are the UTF-8 byte order mark, which tells a scanner the packet's
  // encoding.
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  // Each prefix used in a key below has to be declared here; a new key with another prefix needs
  // its own xmlns entry, or the packet is not well-formed.
  x += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
       "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
       "xmlns:xmpTPg=\"http://ns.adobe.com/xap/1.0/t/pg/\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">\n";
  // Escapes the value but not the key, so keys must be plain literals.
  auto simple = [&](std::string_view key, std::string_view value) {
    x += '<';
    x += key;
    x += '>';
    xml_escape(x, value);
    x += "</";
    x += key;
    x += ">\n";
  };
  if (info.title) {
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">";
    xml_escape(x, info.title->view());
    x += "</rdf:li></rdf:Alt></dc:title>\n";
  }
  if (!info.authors.empty()) {
    x += "<dc:creator><rdf:Seq><rdf:li>";
    // All authors go into one list item, joined with ", " as in the information dictionary's
    // Author entry.
    xml_escape(x, join(info.authors));
    x += "</rdf:li></rdf:Seq></dc:creator>\n";
  }
  simple("xmp:CreatorTool", kCreator);
  if (!info.keywords.empty()) simple("pdf:Keywords", join(info.keywords));
  if (date) {
    simple("xmp:CreateDate", xmp_date(*date));
    simple("xmp:ModifyDate", xmp_date(*date));
  }
  simple("xmpTPg:NPages", std::to_string(ctx.pages.size()));
  simple("dc:format", "application/pdf");
  x += "<dc:language><rdf:Bag>";
  for (const auto& [lang, n] : ctx.languages) {
    x += "<rdf:li>";
    xml_escape(x, lang);
    x += "</rdf:li>";
  }
  x += "</rdf:Bag></dc:language>\n";
  simple("xmpMM:DocumentID", doc_id);
  simple("xmpMM:InstanceID", instance_id);
  simple("xmpMM:RenditionClass", "proof");
  simple("pdf:PDFVersion", "1.7");
  x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"r\"?>";
  return x;
}

}  // namespace

std::string write_catalog_and_finish(PdfContext& ctx, const CatalogInput& in) {
  const PdfDocumentInfo& info = ctx.document.info;
  const std::optional<DateToWrite> date = date_to_write(ctx);

  // Information dictionary.
  const Ref info_ref = ctx.next_ref();
  {
    // Entries without a value are left out, not written empty.
    Dict d = ctx.pdf.indirect_dict(info_ref);
    if (info.title) d.insert("Title").text(info.title->view());
    if (!info.authors.empty()) d.insert("Author").text(join(info.authors));
    d.insert("Creator").text(kCreator);
    if (!info.keywords.empty()) d.insert("Keywords").text(join(info.keywords));
    if (date) {
      const std::string pd = pdf_date(*date);
      d.insert("CreationDate").string(pd);
      d.insert("ModDate").string(pd);
    }
    ctx.pdf.finish_dict(d);
  }

  // Identifiers: the instance one hashes everything written so far.
  Hasher ih;
  // The length goes in first, then the bytes. The metadata stream cannot be part of this hash,
  // because it holds the resulting identifier.
  ih.write_u64(ctx.pdf.len());
  ih.write(ctx.pdf.buffer().data(), ctx.pdf.len());
  const std::string instance_id = hash_base64(ih.finish_raw());
  std::string doc_id;
  // A given seed alone decides the document identifier, so it stays the same while the content
  // changes. Presence is what counts: an empty seed is still used.
  if (ctx.options.ident) {
    Hasher h;
    h.write("PDF-1.7", 7);
    h.write_u8(0xFF);
    h.write(ctx.options.ident->data(), ctx.options.ident->size());
    h.write_u8(0xFF);
    doc_id = hash_base64(h.finish_raw());
  } else if (info.title && !info.authors.empty()) {
    Hasher h;
    h.write("PDF-1.7", 7);
    h.write_u8(0xFF);
    h.write_u64(1);
    h.write(info.title->data(), info.title->size());
    // The byte 0xFF does not occur in UTF-8, so it marks where a string ends: authors "ab", "c"
    // and "a", "bc" hash differently.
    h.write_u8(0xFF);
    h.write_u64(info.authors.size());
    for (const Str& a : info.authors) {
      h.write(a.data(), a.size());
      h.write_u8(0xFF);
    }
    doc_id = hash_base64(h.finish_raw());
  } else {
    // With no seed, and with the title or the authors missing, nothing stable is left to identify
    // the document, so the identifier changes with the content.
    doc_id = instance_id;
  }

  // Metadata stream, uncompressed.
  const std::string xmp = xmp_packet(ctx, date, doc_id, instance_id);
  const Ref meta_ref = ctx.next_ref();
  {
    StreamDict s = ctx.pdf.stream(meta_ref, xmp);
    s.pair_name("Type", "Metadata").pair_name("Subtype", "XML");
    s.finish();
  }

  // Catalog.
  const Ref catalog = ctx.next_ref();
  {
    Dict d = ctx.pdf.indirect_dict(catalog);
    d.pair_name("Type", "Catalog");
    d.pair_ref("Pages", PdfContext::kPageTree);
    d.insert("ViewerPreferences").dict().pair_name("Direction", in.rtl ? "R2L" : "L2R");
    d.pair_ref("Metadata", meta_ref);
    {
      Dict names = d.insert("Names").dict();
      Dict dests = names.insert("Dests").dict();
      Array arr = dests.insert("Names").array();
      // Entries keep the order of ctx.dests and are not sorted here. PDF readers search a name
      // tree by sorted keys, so ctx.dests has to supply that order.
      for (const auto& [label, r] : ctx.dests) {
        arr.push().string(label);
        arr.item_ref(r);
      }
    }
    if (!in.labels.empty()) {
      Dict labels = d.insert("PageLabels").dict();
      Array nums = labels.insert("Nums").array();
      for (const auto& [page, r] : in.labels) {
        // Labels count pages from 1, the PDF number tree from 0: page 1 gets key 0. Keys must
        // ascend, so in.labels has to be in page order.
        nums.item_i32(static_cast<std::int32_t>(page - 1));
        nums.item_ref(r);
      }
    }
    if (in.outline) d.pair_ref("Outlines", *in.outline);
    if (in.lang) d.insert("Lang").text(*in.lang);
    ctx.pdf.finish_dict(d);
  }
  // ctx.alloc is read here, after the last next_ref() of this function; take any further reference
  // above this line.
  return ctx.pdf.finish(ctx.alloc - 1, catalog, info_ref, doc_id, instance_id);
}

}  // namespace zarvo::pdf
