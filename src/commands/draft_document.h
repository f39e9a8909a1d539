#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivra {

// A draft of changes: what a page changed since its project file was last opened or saved,
// without what the file holds already, so that keeping the typing of a book of many pictures
// costs the page a few KiB, not the book. It is the page's project document with
// - "chapterOrder": every chapter's id, in order;
// - "chapters": only the chapters changed since (the others are the file's);
// - "coverFromFile": true when the cover is the file's (then "metadata" has none);
// - in the chapters' HTML, each picture the file holds written as `<marker>file/<its name in the
//   file>` and each one the page sent apart as `<marker>page/<its name>`, up to the closing
//   double quote. The marker is the page's own, so typed text cannot name a picture.

// The whole document again: the chapters of `base` (the document of the project file as the page
// last opened or saved it, read with its pictures apart and its damage passed over) where the
// draft has none, the pictures put back. A part that neither the draft nor `base` holds (none, or
// damaged) is left out and named in the member "damagedEntries", as a load that passes over
// damage names it (commands/project_archive.h), with `lacking_cause` as the cause of what is
// missing for want of a base. `page_picture` gives a sent picture's data URL.
using PagePicture = std::optional<std::string> (*)(const std::filesystem::path& folder, std::string_view name);
std::expected<std::string, std::string> assemble_draft(std::string_view changes, std::string_view marker,
                                                       const std::optional<std::string>& base,
                                                       std::string_view lacking_cause,
                                                       const std::filesystem::path& pictures_folder,
                                                       PagePicture page_picture);

// Why a part of the book is missing from a draft whose base was never kept.
inline constexpr std::string_view kDraftPartNotKept = "it was not kept with the typing";

// The names of the sent pictures that a draft of changes shows, each once.
std::vector<std::string> draft_picture_names(std::string_view changes, std::string_view marker);

}  // namespace folivra
