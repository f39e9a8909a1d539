#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace folivra {

// What a load of a project file found that it could not open as it was written: a chapter or
// picture whose data cannot be read, a chapter that is not one, one that the book's order names
// but the file lacks, a second entry or chapter that contradicts the first, a picture that a
// chapter shows but the file lacks, settings that are not an object. Opening the file without
// saying so would lose that part at its next save.
struct DamagedEntry {
  enum class Kind { Chapter, Picture, Settings };
  Kind kind = Kind::Chapter;
  std::string entry;                   // the archive entry, or the picture path a chapter names
  std::optional<std::string> chapter;  // a chapter's id (from its JSON, else from its entry name);
                                       // for a picture, the first chapter that shows it
  std::string cause;
};

// What naming a chapter needs of its record, when the record could be read.
struct ChapterFacts {
  std::string title;
  bool live_body = false;  // neither trashed, nor front or back matter: the exports number it
};
ChapterFacts chapter_facts(const nlohmann::json& chapter);

// The book as a load found it, for naming what is damaged as the author knows it: by its title,
// by its number ("Chapter 6") where it has none, and a chapter that could not be read at all by
// the chapters around it in the book's order.
struct BookOutline {
  std::vector<std::string> order;                              // chapterOrder's ids, each once
  std::map<std::string, ChapterFacts, std::less<>> readable;  // by id: every chapter record read
};

// The start of each line of a refused load: "<what> is damaged in this file and could not be
// read: <cause>".
inline constexpr std::string_view kDamagedPhrase = " is damaged in this file and could not be read: ";

// The refusal of a load that found `damaged` (not empty): one line for each, a few at most.
std::string damaged_entries_message(const std::vector<DamagedEntry>& damaged, const BookOutline& book);

// The document member "damagedEntries" of a copy opened without them: each {"entry", "name"
// (as the author knows it), "cause"} and, for chapters and pictures in one, "chapter" (its id).
nlohmann::json damaged_entries_json(const std::vector<DamagedEntry>& damaged, const BookOutline& book);

}  // namespace folivra
