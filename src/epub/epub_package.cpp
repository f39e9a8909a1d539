/*
 * Turns a book into the bytes of an EPUB archive, or into an error message for the user.
 * build_epub drops trashed chapters, moves their inline pictures into files, numbers the chapters,
 * checks the cover and renders every page before it packs anything. The order matters: pictures
 * must be out of the HTML before the chapters are moved into entries, and the picture list must be
 * complete before a page is rendered. The identifier is made once and shared by the documents that
 * state it. The helpers keep no state between calls.
 */
#include "epub/epub_package.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "commands/image_store.h"
#include "epub/chapter_page.h"
#include "epub/epub_images.h"
#include "epub/picture_check.h"
#include "epub/stylesheet.h"
#include "epub/text.h"
#include "epub/zip_writer.h"
#include "lib/base64.h"
#include "lib/uuid.h"

namespace folivra::epub {
namespace {

constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "  <rootfiles>\n"
    "    <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
    "  </rootfiles>\n"
    "</container>\n";

// The ref goes to the package document and the cover page, the bytes to the archive.
struct Cover {
  CoverRef ref;
  std::string bytes;
};

// The picture formats a cover may be, with the file name each is stored under.
struct CoverKind {
  std::string_view media_type;
  std::string_view file_name;
};
// A cover of any other format is refused, including WebP, which chapter pictures may use because
// they are converted.
constexpr CoverKind kCoverKinds[] = {
    {"image/jpeg", "cover.jpg"}, {"image/png", "cover.png"}, {"image/gif", "cover.gif"}};

// The cover, judged by its bytes: the declared media type decides nothing.
std::expected<std::optional<Cover>, std::string> read_cover(const EpubInput& in, bool kindle) {
  // An empty optional means that the book has no cover, which is not an error. The declared type
  // has to be present, but its value is not read.
  if (!in.cover_base64 || in.cover_base64->empty() || !in.cover_mime) return std::nullopt;
  auto bytes = base64_decode(*in.cover_base64);
  if (!bytes) return std::unexpected("Cover image decode failed: " + bytes.error());
  const auto sniffed = sniff_image_mime(*bytes);
  const CoverKind* cover_kind = nullptr;
  if (sniffed)
    for (const CoverKind& k : kCoverKinds)
      if (k.media_type == *sniffed) cover_kind = &k;
  if (!cover_kind)
    return std::unexpected(std::string("Cover image is not a JPEG, PNG or GIF picture."));
  // These limits apply to the Kindle variant only. The size is that of the decoded picture, not of
  // its base64 text, and a cover exactly at the limit passes.
  if (kindle) {
    if (bytes->size() > kKdpCoverLimit)
      return std::unexpected("Cover too large for KDP: " + megabytes(bytes->size()) +
                             " MB. KDP cap is 50 MB.");
    if (cover_kind->media_type == "image/jpeg" && is_cmyk_jpeg(*bytes))
      return std::unexpected(std::string("Cover is CMYK. KDP requires RGB."));
  }
  if (auto checked = check_picture(cover_kind->media_type, *bytes); !checked)
    return std::unexpected("Cover image is damaged: " + checked.error());
  return Cover{CoverRef{std::string(cover_kind->file_name), std::string(cover_kind->media_type)},
               std::move(*bytes)};
}

// What the package writes for metadata it cannot leave empty.
Metadata package_metadata(const Metadata& given) {
  // Works on a copy, so the caller's metadata stays as given. A title that is not blank keeps its
  // outer spaces, while the language is always trimmed: " fr " becomes "fr", and a blank one
  // becomes "en".
  Metadata m = given;
  if (trim_white_space(m.title).empty()) m.title = "Untitled";
  m.language = std::string(trim_white_space(m.language));
  if (m.language.empty()) m.language = "en";
  return m;
}

}  // namespace

// One megabyte is 1048576 bytes here, so 1572864 bytes give "1.5".
std::string megabytes(std::size_t bytes) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(bytes) / 1048576.0);
  return buffer;
}

// Keeps the remaining chapters in their order, which the numbering in chapter_entries depends on.
std::vector<Chapter> live_chapters(std::vector<Chapter> chapters) {
  std::erase_if(chapters, [](const Chapter& c) { return c.trashed; });
  return chapters;
}

// Ids count all live chapters, while body numbers count only those of type "body". Front, body,
// body, back gives fm-001, ch-002, ch-003 and bm-004 with the numbers 0, 1, 2 and 0. A chapter of
// an unknown type shares the "ch" prefix but has number 0, so its page is not treated as a body
// chapter.
std::vector<ChapterEntry> chapter_entries(std::vector<Chapter> live) {
  std::vector<ChapterEntry> entries;
  entries.reserve(live.size());
  std::uint32_t body_number = 0;
  for (std::size_t i = 0; i < live.size(); ++i) {
    const std::string& type = live[i].type;
    const std::uint32_t number = type == "body" ? ++body_number : 0;
    const char* prefix = type == "front" ? "fm" : type == "back" ? "bm" : "ch";
    char id[32];
    // The position makes each id unique whatever the prefix. Three digits are a minimum, so the
    // thousandth chapter simply gets four.
    std::snprintf(id, sizeof id, "%s-%03zu", prefix, i + 1);
    // The chapter is moved away here, so type, a reference into it, must not be read after this
    // line.
    entries.push_back(ChapterEntry{id, std::string(id) + ".xhtml", std::move(live[i]), number});
  }
  return entries;
}

// Steps through the JPEG's marker segments to the frame header and tells whether it declares four
// colour components. Data that is not JPEG, or that ends before the header, gives false.
bool is_cmyk_jpeg(std::string_view bytes) {
  // char may be signed, and then a byte of 0xFF would compare as -1 and never match a marker.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const std::size_t n = bytes.size();
  if (n < 4 || b(0) != 0xFF || b(1) != 0xD8) return false;
  const std::size_t limit = std::min<std::size_t>(n, 2048);
  if (n < 7) return false;
  // Each pass starts with i + 4 below limit, so reading at i is in bounds. It holds here because n
  // is at least 7 (2 + 4 = 6), and every later change of i is followed by the same test.
  std::size_t i = 2;
  while (true) {
    if (b(i) != 0xFF) {
      ++i;
      if (i + 4 >= limit) return false;
      continue;
    }
    std::size_t j = i;
    // A marker may be preceded by any number of 0xFF fill bytes; j stops on the code that follows
    // them.
    while (b(j) == 0xFF) {
      ++j;
      if (j >= limit) return false;
    }
    const unsigned m = b(j);
    // Codes C0 to CF start a frame, except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // coding conditions).
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      // After the marker code come two bytes of length, one of precision, two of height and two of
      // width, which puts the component count at j + 8.
      if (j + 8 >= n) return false;
      return b(j + 8) == 4;  // the frame header's component count
    }
    // These markers stand alone with no length field, so the scan goes on at the very next byte.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD9)) {
      i = j + 1;
      if (i + 4 >= limit) return false;
      continue;
    }
    if (j + 3 >= n) return false;
    // The length is big-endian and counts its own two bytes, so a value below 2 is malformed. With
    // the code at 3 and a length of 16, the next marker is expected at 3 + 1 + 16 = 20.
    const std::size_t length = b(j + 1) * 256u + b(j + 2);
    if (length < 2) return false;
    i = j + 1 + length;
    if (i + 4 >= limit) return false;
  }
}

// The first ISBN that is not blank wins, with the ebook's ahead of the paperback's and the
// hardcover's. Next comes the stored id, if it begins with "urn:uuid:". Failing both, each call
// returns a new random id, so a caller must keep the result instead of asking twice.
std::string package_identifier(const Metadata& m) {
  for (const IsbnFormat* f : {&m.formats.ebook, &m.formats.paperback, &m.formats.hardcover}) {
    if (!f->isbn) continue;
    const std::string_view isbn = trim_white_space(*f->isbn);
    if (!isbn.empty()) return std::string(isbn);
  }
  if (m.persisted_epub_id) {
    const std::string_view id = trim_white_space(*m.persisted_epub_id);
    if (id.starts_with("urn:uuid:")) return std::string(id);
  }
  return "urn:uuid:" + random_uuid();
}

// Takes the input by value so that the chapters can be moved out of it. After the first step
// in.chapters must not be used, while the other fields are still read further down.
std::expected<std::string, std::string> build_epub(EpubInput in) {
  // 1. Live chapters. A book with none has nothing a reading system could open.
  std::vector<Chapter> live = live_chapters(std::move(in.chapters));
  if (live.empty()) return std::unexpected(std::string("The book has no chapters to export."));

  // 2. Pictures out of the chapter HTML, one file per distinct picture.
  std::vector<EpubImage> images;
  for (Chapter& chapter : live) {
    if (chapter.content.find("data:") == std::string::npos) continue;  // no picture to take
    ExtractedImages extracted = extract_chapter_images(chapter.content);
    chapter.content = std::move(extracted.html);
    for (EpubImage& image : extracted.images) {
      bool known = false;
      // extract_chapter_images has already removed repeats within one chapter; this search removes
      // those between chapters. Names can stand for the pictures because they are derived from the
      // bytes.
      for (const EpubImage& have : images) known = known || have.file_name == image.file_name;
      if (!known) images.push_back(std::move(image));
    }
  }

  // 3. Variant.
  const bool kindle = in.variant == "kdp";
  const StylesheetForm form = kindle ? StylesheetForm::Kindle : StylesheetForm::Plain;

  // 4. Font families named by the theme, all four, in order of first use.
  const std::vector<const BuiltinFontFamily*> fonts = embedded_font_families(
      {in.theme.body_family, in.theme.heading_family, in.theme.chapter_number_family, in.theme.drop_cap_family});

  // 5. Stylesheets: the file, and in the Kindle form the copy each page embeds.
  std::string stylesheet = render_stylesheet(in.theme, fonts, form, "fonts/");
  // Font addresses resolve against the document that holds the style sheet. The file lies beside
  // the fonts folder, but the embedded copy sits in pages one folder deeper and needs "../".
  const std::string inline_stylesheet =
      kindle ? render_stylesheet(in.theme, fonts, form, "../fonts/") : std::string();

  // 6. Chapter entries.
  const std::vector<ChapterEntry> entries = chapter_entries(std::move(live));

  // 7. Identifier; the metadata the documents show.
  const std::string identifier = package_identifier(in.metadata);
  // The identifier above is taken from the metadata as given; the pages and package documents use
  // this copy with its blanks filled.
  const Metadata metadata = package_metadata(in.metadata);

  // 8. Cover.
  auto cover = read_cover(in, kindle);
  // The outer result tells whether reading the cover failed, the inner optional whether there is
  // one at all.
  if (!cover) return std::unexpected(cover.error());
  std::optional<CoverRef> cover_ref;
  if (*cover) cover_ref = (*cover)->ref;

  // Chapter pages are rendered before the archive is started, so that a chapter that
  // cannot be written stops the export before anything is packed.
  std::vector<std::string> pages;
  // pages[i] belongs to entries[i], and the archive step below pairs them by index.
  pages.reserve(entries.size());
  for (const ChapterEntry& entry : entries) {
    const bool is_body = entry.body_number > 0;
    auto page = render_chapter_page(ChapterPageInput{
        entry.chapter, metadata, in.theme, is_body ? BodyChapter::Yes : BodyChapter::No,
        entry.body_number, form, inline_stylesheet, entries, images});
    if (!page)
      return std::unexpected("Chapter \"" + toc_label(entry) +
                             "\" cannot be exported: " + page.error() + ".");
    pages.push_back(std::move(*page));
  }

  // 9. The archive, entries in their fixed order.
  const std::string content_opf = render_content_opf(metadata, identifier, cover_ref, entries, fonts,
                                                     images, utc_timestamp_now());
  const std::string nav_document = render_nav_document(entries);
  const std::string toc_ncx = render_toc_ncx(metadata, identifier, entries);
  const std::string cover_page =
      *cover ? render_cover_page(metadata.title, (*cover)->ref.file_name) : std::string();
  // The EPUB container format requires mimetype to be the first entry and to be stored
  // uncompressed, so nothing may be put before it.
  std::vector<ZipEntry> zip = {
      {"mimetype", "application/epub+zip", ZipMethod::Store},
      {"META-INF/container.xml", kContainer, ZipMethod::Deflate},
      {"OEBPS/stylesheet.css", stylesheet, ZipMethod::Deflate},
      {"OEBPS/content.opf", content_opf, ZipMethod::Deflate},
      {"OEBPS/toc.xhtml", nav_document, ZipMethod::Deflate},
      {"OEBPS/toc.ncx", toc_ncx, ZipMethod::Deflate},
  };
  if (*cover) {
    zip.push_back({"OEBPS/images/" + (*cover)->ref.file_name, (*cover)->bytes, ZipMethod::Deflate});
    zip.push_back({"OEBPS/cover.xhtml", cover_page, ZipMethod::Deflate});
  }
  // The folder and names match the "../images/" addresses that the extraction wrote into the
  // chapters.
  for (const EpubImage& image : images)
    zip.push_back({"OEBPS/images/" + image.file_name, image.bytes, ZipMethod::Store});
  // The folder matches the "fonts/" prefix given to render_stylesheet.
  for (const BuiltinFontFamily* family : fonts)
    for (const BuiltinFontFile& file : family->files)
      zip.push_back({"OEBPS/fonts/" + file.file_name, file.data, ZipMethod::Store});
  for (std::size_t i = 0; i < entries.size(); ++i)
    zip.push_back({"OEBPS/text/" + entries[i].file, pages[i], ZipMethod::Deflate});
  // The size limit below is measured on the finished archive, after compression.
  auto bytes = write_zip(zip);
  if (!bytes) return std::unexpected(bytes.error());

  // 10. Total size.
  if (bytes->size() > kPackageLimit)
    return std::unexpected("EPUB exceeds 90 MB total (" + megabytes(bytes->size()) +
                           " MB). Reduce embedded content.");
  return std::move(*bytes);
}

}  // namespace folivra::epub
