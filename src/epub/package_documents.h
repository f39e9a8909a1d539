#pragma once

// The documents that describe the package: content.opf, toc.ncx and the navigation
// document toc.xhtml, plus the XML escaping every generated document uses.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "epub/builtin_fonts.h"
#include "epub/epub_images.h"
#include "epub/payload.h"

namespace folivra::epub {

// One exported chapter as the package lists it.
struct ChapterEntry {
  std::string id;    // "fm-001", "ch-003", "bm-012"
  std::string file;  // id + ".xhtml", inside "text/"
  Chapter chapter;
  std::uint32_t body_number = 0;  // its number among the body chapters; 0 for the others
};

struct CoverRef {
  std::string file_name;   // "cover.jpg", "cover.png", ...
  std::string media_type;
};

// Escapes the five XML specials; characters that XML 1.0 cannot hold are dropped.
std::string xml_escape(std::string_view text);

// Whether the tables of contents list a chapter.
bool listed_in_toc(const Chapter& chapter);

// The entries the tables of contents show: the listed ones, or the first entry when none
// is listed, so that a navigation list is never empty.
std::vector<const ChapterEntry*> toc_entries(const std::vector<ChapterEntry>& entries);

// The label of a chapter in a table of contents: its title; when blank, "Chapter <n>" for a
// body chapter (its number stands for its title) and "Untitled" for the others.
std::string toc_label(const Chapter& chapter, std::uint32_t body_number);
std::string toc_label(const ChapterEntry& entry);

// The stored description (a little HTML) as the plain text of a metadata field: tags gone,
// character references decoded, paragraphs apart by an empty line, line breaks kept.
std::string description_text(std::string_view html);

std::string render_content_opf(const Metadata& metadata, const std::string& identifier,
                               const std::optional<CoverRef>& cover,
                               const std::vector<ChapterEntry>& entries,
                               const std::vector<const BuiltinFontFamily*>& fonts,
                               const std::vector<EpubImage>& images,
                               const std::string& timestamp);
std::string render_toc_ncx(const Metadata& metadata, const std::string& identifier,
                           const std::vector<ChapterEntry>& entries);
std::string render_nav_document(const std::vector<ChapterEntry>& entries);

// The manifest ids of fonts and images.
std::string font_item_id(std::string_view file_name);
std::string image_item_id(std::string_view file_name);

// "%Y-%m-%dT%H:%M:%SZ" of the current UTC time.
std::string utc_timestamp_now();

// Namespace names of the documents.
inline constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";
inline constexpr std::string_view kEpubNamespace = "http://www.idpf.org/2007/ops";

}  // namespace folivra::epub
