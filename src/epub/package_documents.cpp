/*
 * Renders the package's three descriptive documents as text: the OPF with metadata, manifest and
 * spine, the NCX, and the navigation page. All three take the same chapter entries, and both
 * tables of contents go through toc_entries and toc_label, so they list the same chapters under
 * the same names. The OPF and the NCX must be given the same identifier, as readers match them by
 * it. Free text passes through xml_escape on its way in, while ids, file names and media types are
 * written as given and so must already suit an XML attribute. Nothing is kept between calls.
 */
#include "epub/package_documents.h"

#include <algorithm>
#include <ctime>

#include "epub/text.h"
#include "epub/xhtml_fragment.h"

namespace folivra::epub {
namespace {

constexpr std::string_view kOpfNamespace = "http://www.idpf.org/2007/opf";
constexpr std::string_view kDublinCoreNamespace = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kNcxNamespace = "http://www.daisy.org/z3986/2005/ncx/";

// Builds a document line by line; every line ends with one line feed.
class Lines {
 public:
  template <typename... Parts>
  void add(const Parts&... parts) {
    (text_.append(parts), ...);
    text_ += '\n';
  }
  // Moves the text out, so it is called once, as the last step of a renderer.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// Keeps ASCII letters, digits, "-" and "_", and turns any other character into "-": "My Font.v2"
// becomes "My-Font-v2". The result may start with a digit or be empty, so callers put a prefix
// before it.
std::string sanitize_id_part(std::string_view stem) {
  std::string out;
  for (std::size_t i = 0; i < stem.size();) {
    const unsigned char c = static_cast<unsigned char>(stem[i]);
    if (c < 0x80) {
      const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
      out += keep ? static_cast<char>(c) : '-';
      ++i;
    } else {
      next_code_point(stem, i);  // one '-' however many bytes the character has
      out += '-';
    }
  }
  return out;
}

}  // namespace

// Both quote characters are escaped as well, so the result fits element text and attribute values
// alike. An ampersand is escaped even where it starts a reference, so text must pass through here
// exactly once.
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      switch (byte) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
          // Control characters other than tab and line ends cannot appear in XML at all.
          if (is_xml_char(byte)) out += static_cast<char>(byte);
      }
      continue;
    }
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    // The replacement character is written from a literal, so whatever source bytes were decoded
    // to it do not reach the output. Other characters that XML forbids are dropped.
    if (c == U'\uFFFD' || !is_xml_char(c)) {
      if (c == U'\uFFFD') out += "\xEF\xBF\xBD";
      continue;
    }
    out.append(text.substr(start, i - start));
  }
  return out;
}

// Settings, when present, decide alone, even against the type. Without them just "body" chapters
// are listed.
bool listed_in_toc(const Chapter& chapter) {
  if (chapter.settings) return chapter.settings->include_in_toc;
  return chapter.type == "body";
}

// The result points into entries, which must stay alive and unchanged while it is used.
std::vector<const ChapterEntry*> toc_entries(const std::vector<ChapterEntry>& entries) {
  std::vector<const ChapterEntry*> listed;
  for (const ChapterEntry& e : entries)
    if (listed_in_toc(e.chapter)) listed.push_back(&e);
  // A navigation list needs at least one item to be valid, so the first entry stands in when no
  // chapter asks to be listed. Without entries the list stays empty.
  if (listed.empty() && !entries.empty()) listed.push_back(&entries.front());
  return listed;
}

namespace {

// Elements whose end, in plain text, ends a paragraph.
bool ends_paragraph(std::string_view name) {
  // Names are expected in lower case; description_text lowers them first.
  constexpr std::string_view kBlocks[] = {"blockquote", "dd", "div", "dt", "h1", "h2", "h3",
                                          "h4", "h5", "h6", "li", "p", "pre", "tr"};
  return std::ranges::find(kBlocks, name) != std::end(kBlocks);
}

// The references a normalised fragment writes in its text.
void append_reference(std::string& out, std::string_view ref) {
  if (ref == "lt") out += '<';
  else if (ref == "gt") out += '>';
  else if (ref == "amp") out += '&';
  else if (ref == "quot") out += '"';
  else if (ref == "apos") out += '\'';
  else if (ref == "#160") out += ' ';
  else out += "&" + std::string(ref) + ";";
}

// Spaces and tabs collapse inside a line; lines are trimmed; more than one empty line is one.
std::string tidy_lines(std::string_view text) {
  // White space is held back until the next visible character, so it vanishes at the start and end
  // of the text. Line feeds win over spaces: "a", two spaces, "b", three line feeds and "c" give
  // "a b", one empty line, then "c".
  std::string out;
  std::size_t newlines = 0;
  bool space = false;
  for (char c : text) {
    if (c == '\n') {
      ++newlines;
      space = false;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      space = true;
      continue;
    }
    if (!out.empty()) {
      if (newlines > 0) out.append(std::min<std::size_t>(newlines, 2), '\n');
      else if (space) out += ' ';
    }
    newlines = 0;
    space = false;
    out += c;
  }
  return out;
}

}  // namespace

// Turns HTML into plain text with paragraph breaks: tags go, a br gives one line feed, the end of
// a block gives two, and tidy_lines then removes the surplus. The result is not escaped, so the
// caller has to do that before writing it into XML.
std::string description_text(std::string_view html) {
  // The fragment reader decodes every reference and drops scripts, styles and comments; what
  // it leaves is well formed, so tags and the few references it writes are easy to tell.
  auto fragment = to_xhtml_fragment(html);
  // If the conversion fails, the raw input is scanned instead. Tags are still removed, but
  // references stay as written, since the ampersand branch runs for a converted fragment alone.
  // The view refers to the fragment's text, so the fragment must outlive the loop.
  const std::string_view text = fragment ? std::string_view(fragment->text) : html;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      const std::size_t close = text.find('>', i);
      if (close == std::string_view::npos) break;
      std::string_view tag = text.substr(i + 1, close - i - 1);
      const bool end = tag.starts_with('/');
      if (end) tag.remove_prefix(1);
      // The name ends at the first blank or slash, so a self-closing "br/" gives "br" and
      // attributes are cut off.
      const std::string name(tag.substr(0, tag.find_first_of(" \t\n/")));
      const std::string lower = ascii_lower(name);
      if (lower == "br") out += '\n';
      else if (end && ends_paragraph(lower)) out += "\n\n";
      i = close;
    } else if (c == '&' && fragment) {
      const std::size_t semi = text.find(';', i);
      if (semi == std::string_view::npos) {
        out += c;
        continue;
      }
      append_reference(out, text.substr(i + 1, semi - i - 1));
      i = semi;
    } else {
      out += c;
    }
  }
  return tidy_lines(out);
}

// A title with any visible character is returned as it is, outer spaces included. Otherwise body
// number 3 gives "Chapter 3", and 0 gives "Untitled".
std::string toc_label(const Chapter& chapter, std::uint32_t body_number) {
  if (!trim_white_space(chapter.title).empty()) return chapter.title;
  return body_number > 0 ? "Chapter " + std::to_string(body_number) : "Untitled";
}

std::string toc_label(const ChapterEntry& entry) { return toc_label(entry.chapter, entry.body_number); }

// "Serif Bold.woff2" gives "font-Serif-Bold". The prefix makes the id start with a letter, as XML
// requires, and keeps it apart from fixed manifest ids such as "cover" or "style". The suffix is
// matched in exact case.
std::string font_item_id(std::string_view file_name) {
  constexpr std::string_view kSuffix = ".woff2";
  std::string_view stem = file_name;
  if (stem.size() >= kSuffix.size() && stem.substr(stem.size() - kSuffix.size()) == kSuffix)
    stem.remove_suffix(kSuffix.size());
  return "font-" + sanitize_id_part(stem);
}

// The whole file name, so that two pictures can never share an id.
std::string image_item_id(std::string_view file_name) {
  return "img-" + sanitize_id_part(file_name);
}

// Gives UTC in whole seconds with a closing "Z", the form EPUB requires for the modified date.
// With a four-digit year that is 20 characters, well within the buffer.
std::string utc_timestamp_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buffer[32];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(buffer, n);
}

// Ids tie the parts together: unique-identifier names the dc:identifier element, the spine names
// manifest items, and its toc attribute names the NCX item. A renamed id must therefore change in
// both places. The font pointers must not be null.
std::string render_content_opf(const Metadata& metadata, const std::string& identifier,
                               const std::optional<CoverRef>& cover,
                               const std::vector<ChapterEntry>& entries,
                               const std::vector<const BuiltinFontFamily*>& fonts,
                               const std::vector<EpubImage>& images,
                               const std::string& timestamp) {
  Lines l;
  l.add(R"(<?xml version="1.0" encoding="UTF-8"?>)");
  l.add(R"(<package xmlns=")", kOpfNamespace, R"(" version="3.0" unique-identifier="bookid">)");
  l.add(R"(  <metadata xmlns:dc=")", kDublinCoreNamespace, R"(">)");
  l.add(R"(    <dc:identifier id="bookid">)", xml_escape(identifier), "</dc:identifier>");
  l.add("    <dc:title>", xml_escape(metadata.title), "</dc:title>");
  if (!metadata.author.empty())
    l.add("    <dc:creator>", xml_escape(metadata.author), "</dc:creator>");
  // EPUB requires a language, so an empty one becomes "en". Creator, publisher, date and
  // description are optional and are left out when empty.
  l.add("    <dc:language>", xml_escape(metadata.language.empty() ? "en" : metadata.language),
        "</dc:language>");
  if (!metadata.publisher.empty())
    l.add("    <dc:publisher>", xml_escape(metadata.publisher), "</dc:publisher>");
  if (!metadata.publication_date.empty())
    l.add("    <dc:date>", xml_escape(metadata.publication_date), "</dc:date>");
  if (!metadata.description.empty())
    l.add("    <dc:description>", xml_escape(description_text(metadata.description)), "</dc:description>");
  // Older readers find the cover through this element, whose content must equal the id of the
  // image's manifest item. EPUB 3 readers use the "cover-image" property instead.
  if (cover) l.add(R"(    <meta name="cover" content="cover-image"/>)");
  l.add(R"(    <meta property="dcterms:modified">)", timestamp, "</meta>");
  l.add("  </metadata>");
  l.add("  <manifest>");
  l.add(R"(    <item id="nav" href="toc.xhtml" media-type="application/xhtml+xml" properties="nav"/>)");
  l.add(R"(    <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)");
  l.add(R"(    <item id="style" href="stylesheet.css" media-type="text/css"/>)");
  if (cover) {
    l.add(R"(    <item id="cover-image" href="images/)", cover->file_name, R"(" media-type=")",
          cover->media_type, R"(" properties="cover-image"/>)");
    l.add(R"(    <item id="cover" href="cover.xhtml" media-type="application/xhtml+xml"/>)");
  }
  for (const BuiltinFontFamily* family : fonts)
    for (const BuiltinFontFile& file : family->files)
      l.add(R"(    <item id=")", font_item_id(file.file_name), R"(" href="fonts/)", file.file_name,
            R"(" media-type="font/woff2"/>)");
  for (const EpubImage& image : images)
    l.add(R"(    <item id=")", image_item_id(image.file_name), R"(" href="images/)",
          image.file_name, R"(" media-type=")", image.media_type, R"("/>)");
  for (const ChapterEntry& e : entries)
    l.add(R"(    <item id=")", e.id, R"(" href="text/)", e.file,
          R"(" media-type="application/xhtml+xml"/>)");
  l.add("  </manifest>");
  l.add(R"(  <spine toc="ncx">)");
  if (cover) l.add(R"(    <itemref idref="cover"/>)");
  // The spine sets the reading order: the cover page first, then all chapters in the order given,
  // including those that the table of contents leaves out.
  for (const ChapterEntry& e : entries) l.add(R"(    <itemref idref=")", e.id, R"("/>)");
  l.add("  </spine>");
  if (cover) {
    l.add("  <guide>");
    l.add(R"(    <reference type="cover" title="Cover" href="cover.xhtml"/>)");
    l.add("  </guide>");
  }
  l.add("</package>");
  return l.take();
}

// The table of contents for EPUB 2 readers. It is a flat list, which is why the depth is 1.
std::string render_toc_ncx(const Metadata& metadata, const std::string& identifier,
                           const std::vector<ChapterEntry>& entries) {
  Lines l;
  l.add(R"(<?xml version="1.0" encoding="UTF-8"?>)");
  l.add(R"(<ncx xmlns=")", kNcxNamespace, R"(" version="2005-1">)");
  l.add("  <head>");
  l.add(R"(    <meta name="dtb:uid" content=")", xml_escape(identifier), R"("/>)");
  l.add(R"(    <meta name="dtb:depth" content="1"/>)");
  l.add(R"(    <meta name="dtb:totalPageCount" content="0"/>)");
  l.add(R"(    <meta name="dtb:maxPageNumber" content="0"/>)");
  l.add("  </head>");
  l.add("  <docTitle><text>", xml_escape(metadata.title), "</text></docTitle>");
  l.add("  <docAuthor><text>", xml_escape(metadata.author), "</text></docAuthor>");
  l.add("  <navMap>");
  int play_order = 0;
  for (const ChapterEntry* e : toc_entries(entries)) {
    // playOrder counts listed chapters from 1, not positions in the spine: if just the first and
    // third chapters are listed, they get 1 and 2. The id repeats the one in the manifest, which
    // is no clash, as ids must be unique within one document only.
    l.add(R"(    <navPoint id=")", e->id, R"(" playOrder=")", std::to_string(++play_order), R"(">)");
    l.add("      <navLabel><text>", xml_escape(toc_label(*e)), "</text></navLabel>");
    l.add(R"(      <content src="text/)", e->file, R"("/>)");
    l.add("    </navPoint>");
  }
  l.add("  </navMap>");
  l.add("</ncx>");
  return l.take();
}

// The EPUB 3 counterpart of the NCX. Readers recognise the list by its epub:type of "toc", and the
// links are relative to the package root, where the manifest places this page.
std::string render_nav_document(const std::vector<ChapterEntry>& entries) {
  Lines l;
  l.add(R"(<?xml version="1.0" encoding="UTF-8"?>)");
  l.add(R"(<html xmlns=")", kXhtmlNamespace, R"(" xmlns:epub=")", kEpubNamespace, R"(">)");
  l.add("<head><title>Table of Contents</title></head>");
  l.add("<body>");
  l.add(R"(  <nav epub:type="toc">)");
  l.add("    <h1>Contents</h1>");
  l.add("    <ol>");
  for (const ChapterEntry* e : toc_entries(entries))
    l.add(R"(      <li><a href="text/)", e->file, R"(">)", xml_escape(toc_label(*e)),
          "</a></li>");
  l.add("    </ol>");
  l.add("  </nav>");
  l.add("</body>");
  l.add("</html>");
  return l.take();
}

}  // namespace folivra::epub
