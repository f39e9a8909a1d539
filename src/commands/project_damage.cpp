#include "commands/project_damage.h"

#include <cctype>
#include <cstddef>

namespace folivra {
namespace {

using Json = nlohmann::json;

// A title as a message shows it: on one line, and not a paragraph long.
std::string shown_title(std::string_view title) {
  constexpr std::size_t kMaxBytes = 80;
  std::string out;
  for (const char c : title) {
    const auto b = static_cast<unsigned char>(c);
    if (out.size() >= kMaxBytes && (b & 0xc0) != 0x80) {
      out += "\u2026";
      break;
    }
    out += b < 0x20 || b == 0x7f ? ' ' : c;
  }
  return "\u201c" + out + "\u201d";
}

std::string file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Names chapters as the author's sidebar does: the title, else the number of a live body chapter.
class ChapterNames {
 public:
  explicit ChapterNames(const BookOutline& book) : book_(book) {
    const std::size_t count = book_.order.size();
    before_.assign(count, kNone);
    after_.assign(count, kNone);
    for (std::size_t i = 0, last = kNone; i < count; ++i) {
      before_[i] = last;
      if (book_.readable.contains(book_.order[i])) last = i;
      places_.emplace(book_.order[i], i);
    }
    for (std::size_t i = count, next = kNone; i-- > 0;) {
      after_[i] = next;
      if (book_.readable.contains(book_.order[i])) next = i;
    }
    int n = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (live_body_at(i)) numbers_.emplace(book_.order[i], ++n);
    }
  }

  // "“The Harbour”", "Chapter 6" or "an untitled chapter": a neighbour, named in passing.
  std::string short_name(const std::string& id) const {
    const auto facts = book_.readable.find(id);
    if (facts != book_.readable.end() && !facts->second.title.empty()) return shown_title(facts->second.title);
    if (const auto number = numbers_.find(id); number != numbers_.end()) return "Chapter " + std::to_string(number->second);
    return "an untitled chapter";
  }

  // The chapter itself: "the chapter “The Harbour”", "Chapter 6", or by its place in the book.
  std::string name(const std::string& id, std::string_view entry) const {
    const auto place = place_of(id);
    const auto facts = book_.readable.find(id);
    if (facts != book_.readable.end()) {
      if (!facts->second.title.empty()) return "the chapter " + shown_title(facts->second.title);
      if (numbers_.contains(id)) return short_name(id);
      return place ? "an untitled chapter" + place_text(*place) : "an untitled chapter";
    }
    if (!place) return "a chapter that the book\u2019s order does not list (\u201c" + std::string(entry) + "\u201d)";
    if (numbers_.contains(id)) return short_name(id);
    if (before_[*place] != kNone) return "the chapter after " + short_name(book_.order[before_[*place]]) + place_text(*place);
    if (after_[*place] != kNone) return "the chapter before " + short_name(book_.order[after_[*place]]) + place_text(*place);
    return "a chapter" + place_text(*place);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::optional<std::size_t> place_of(const std::string& id) const {
    const auto place = places_.find(id);
    return place == places_.end() ? std::nullopt : std::optional(place->second);
  }

  std::string place_text(std::size_t place) const {
    return " (number " + std::to_string(place + 1) + " of " + std::to_string(book_.order.size()) + " in the book)";
  }

  // A chapter whose record could not be read between two live body chapters is taken to be one
  // too: the author's sidebar numbered it, and the chapters after it with it.
  bool live_body_at(std::size_t i) const {
    if (const auto facts = book_.readable.find(book_.order[i]); facts != book_.readable.end()) return facts->second.live_body;
    const auto live_body = [&](std::size_t at) {
      return at != kNone && book_.readable.find(book_.order[at])->second.live_body;
    };
    return live_body(before_[i]) && live_body(after_[i]);
  }

  const BookOutline& book_;
  std::vector<std::size_t> before_;  // the nearest chapter before each place whose record was read
  std::vector<std::size_t> after_;   // the same after it
  std::map<std::string, std::size_t, std::less<>> places_;
  std::map<std::string, int, std::less<>> numbers_;
};

std::string name_of(const DamagedEntry& damaged, const ChapterNames& names) {
  switch (damaged.kind) {
    case DamagedEntry::Kind::Settings: return "the book\u2019s settings (\u201c" + damaged.entry + "\u201d)";
    case DamagedEntry::Kind::Picture:
      if (damaged.chapter) return "a picture in " + names.name(*damaged.chapter, {});
      return "the picture \u201c" + file_name_of(damaged.entry) + "\u201d";
    case DamagedEntry::Kind::Chapter: break;
  }
  return names.name(damaged.chapter.value_or(std::string()), damaged.entry);
}

}  // namespace

ChapterFacts chapter_facts(const Json& chapter) {
  ChapterFacts facts;
  if (!chapter.is_object()) return facts;
  if (const auto title = chapter.find("title"); title != chapter.end() && title->is_string()) facts.title = title->get<std::string>();
  const auto trashed = chapter.find("trashed");
  const auto type = chapter.find("type");
  // The page reads a chapter of no known type as a body chapter.
  const bool matter = type != chapter.end() && type->is_string() && (*type == "front" || *type == "back");
  facts.live_body = !(trashed != chapter.end() && trashed->is_boolean() && trashed->get<bool>()) && !matter;
  return facts;
}

std::string damaged_entries_message(const std::vector<DamagedEntry>& damaged, const BookOutline& book) {
  constexpr std::size_t kMaxLines = 10;
  const ChapterNames names(book);
  std::string message;
  for (std::size_t i = 0; i < damaged.size() && i < kMaxLines; ++i) {
    std::string line = name_of(damaged[i], names);
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    if (i > 0) message += '\n';
    message += line + std::string(kDamagedPhrase) + damaged[i].cause;
  }
  if (damaged.size() > kMaxLines) message += "\n\u2026and " + std::to_string(damaged.size() - kMaxLines) + " more.";
  return message;
}

Json damaged_entries_json(const std::vector<DamagedEntry>& damaged, const BookOutline& book) {
  const ChapterNames names(book);
  Json list = Json::array();
  for (const DamagedEntry& d : damaged) {
    Json item{{"cause", d.cause}, {"entry", d.entry}, {"name", name_of(d, names)}};
    if (d.chapter) item["chapter"] = *d.chapter;
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace folivra
