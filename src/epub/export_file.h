#pragma once

// Writes an export's bytes to its target through a temporary sibling and a rename.

#include <expected>
#include <string>
#include <string_view>

namespace folivra::epub {

// `path` with its extension replaced by `suffix` ("Book.epub" -> "Book.epub.tmp" for the
// suffix "epub.tmp"; "My.Story" -> "My.epub.tmp"; "Book" -> "Book.epub.tmp").
std::string temporary_sibling(const std::string& path, std::string_view suffix);

// Creates the missing parent folders, writes and flushes the temporary file, renames it
// over `path`. Messages: "Could not create directory: ", "Could not write temp file: ",
// "Could not finalize export: " followed by the cause. A failed write or rename leaves
// no temporary file behind, and the target untouched.
std::expected<void, std::string> write_export_file(const std::string& path,
                                                   std::string_view bytes,
                                                   std::string_view suffix);

}  // namespace folivra::epub
