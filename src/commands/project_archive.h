#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace folivra {

// The .bookproject file: a ZIP archive with "project.json" (the document without its
// chapters), "chapters/<id>.json" per chapter and "images/<sha256>.<ext>" per picture taken
// out of the chapter HTML. JSON objects are written with their members in ascending byte
// order of their names.

// A document that a load opened without its damaged parts carries "damagedEntries" (below):
// written over the file it came from, it would make the loss permanent. `Refused` where the
// target exists, which the file it came from does.
enum class DamagedCopy { Allowed, Refused };
inline constexpr std::string_view kDamagedCopyNotOverFile =
    "This copy was opened without the damaged parts of its file and is not saved over an existing file: "
    "save it under a new name.";

// Document text (a ProjectDocument) -> archive bytes. Nothing outside memory is touched. The
// member "damagedEntries" is not stored: it tells of one load.
std::expected<std::string, std::string> encode_project_archive(std::string_view document,
                                                              DamagedCopy damaged_copy = DamagedCopy::Allowed);

// How the pictures of a decoded document come back.
enum class LoadedPictures {
  // Every reference in the chapters is the picture's data URL again.
  Inlined,
  // For the page: each picture that a chapter refers to comes once, in the document's member
  // "pictures" = {"marker": M, "urls": {path: data URL}}, and each reference in the chapters
  // is M followed by the path, up to the closing double quote. M is new on every decode, so
  // no text in a file can pass for a reference; the page puts the data URLs in.
  Apart,
};

// What a load does when part of the book cannot be opened as it was saved (commands/
// project_damage.h): a chapter or picture whose data cannot be read or is missing, a record that
// is not a chapter, two different ones where the file should hold one, settings that are not
// an object.
enum class DamagedEntries {
  // The load fails with a message that names each part as the author knows it: a project
  // opened without it would lose it at its next save.
  Refuse,
  // The rest is opened; the document's member "damagedEntries" lists what was left out (see
  // damaged_entries_json). For a copy the author asked for, never for the file itself.
  PassOver,
};

// Archive bytes -> document text (compact JSON).
std::expected<std::string, std::string> decode_project_archive(std::string_view archive,
                                                              LoadedPictures pictures = LoadedPictures::Inlined,
                                                              DamagedEntries damaged = DamagedEntries::Refuse);

// What a load accepts, so that no file can make it exhaust memory or time; a save refuses
// a document that would exceed them, so that every saved file opens again.
inline constexpr std::uint64_t kMaxProjectFileBytes = 1ull << 30;  // the file itself
inline constexpr std::uint64_t kMaxArchiveEntries = 10'000;
inline constexpr std::uint64_t kMaxEntryBytes = 256ull << 20;       // uncompressed, per entry
inline constexpr std::uint64_t kMaxArchiveBytes = 1ull << 30;       // uncompressed, all entries read
inline constexpr std::size_t kMaxJsonDepth = 256;                    // nesting of arrays and objects
inline constexpr std::uint64_t kMaxJsonValues = 1'000'000;          // project.json and chapters together
// Data URL text put back into the chapters on load: each reference to a picture costs its
// Base64 text again, so a small archive could otherwise expand without bound. The page holds
// the whole document as text, and sends it whole again to save it: half the longest string a
// browser page can make.
inline constexpr std::uint64_t kMaxInlinedPictureBytes = 256ull << 20;

// The largest document a load answers, counted as the page receives it (a JSON string): no more
// than a save can carry back (lib/dispatcher.h's kProjectBodyBytes), so that every book that
// opens can be saved again. A larger one would only take the memory of several books to build.
inline constexpr std::uint64_t kMaxLoadedDocumentBytes = 384ull << 20;

// What a load of an archive holds, from its central directory alone, before any entry is read:
// the file, the pictures' bytes, and the document text that the load answers (the uncompressed
// text of "project.json" and the chapters, with each picture once as a data URL).
struct ArchiveContentSize {
  std::uint64_t file = 0;
  std::uint64_t pictures = 0;
  std::uint64_t document = 0;
};

// The sizes of the project file at `path`, or the refusal that its load gives without reading
// any entry (a document larger than kMaxLoadedDocumentBytes). A file that is no archive holds
// only its bytes (`file`; 0 when it cannot be examined): its load says what is wrong with it.
std::expected<ArchiveContentSize, std::string> measure_project_file(const std::filesystem::path& path);

// True when `id` can name a chapter entry: not empty, at most 200 bytes, no control
// characters or backslashes, and no empty, "." or ".." part between slashes.
bool is_safe_chapter_id(std::string_view id);

}  // namespace folivra
