// The inheritance of crossref, xref and xdata between raw entries.

#include "biblatex_inherit.h"

#include <cstdint>
#include <initializer_list>
#include <unordered_map>

#include "bib_internal.h"
#include "zarvo/utils/work_account.h"

namespace zarvo::bib::biblatex {

using detail::kMaxInheritDepth;
using detail::trim;

// Fields a child never takes from its crossref or xref parent.
bool never_inherited(std::string_view f) {
  static constexpr std::string_view kFields[] = {
      "ids",        "crossref",       "xref",          "entryset", "entrysubtype",    "execute",
      "label",      "options",        "presort",       "related",  "relatedoptions",  "relatedstring",
      "relatedtype", "shorthand",     "shorthandintro", "sortkey", "xdata",           "shorttitle",
      "sorttitle",  "indextitle",     "indexsorttitle"};
  return std::find(std::begin(kFields), std::end(kFields), f) != std::end(kFields);
}

bool is_one_of(std::string_view t, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), t) != set.end();
}

// The field of the child that a parent's field fills, for the parent and child types BibLaTeX
// pairs up; empty when the field keeps its name.
std::string_view inherited_name(std::string_view parent, std::string_view child, std::string_view field) {
  bool book_like = is_one_of(parent, {"book", "collection", "proceedings", "reference", "mvbook", "mvcollection",
                                      "mvproceedings", "mvreference"});
  bool multi_volume = parent.starts_with("mv");
  bool part = is_one_of(child, {"inbook", "bookinbook", "suppbook", "incollection", "suppcollection",
                                "inproceedings", "inreference", "book", "collection", "proceedings", "reference"});
  if (book_like && part) {
    bool child_is_part = child.starts_with("in") || child.starts_with("supp") || child == "bookinbook";
    if (multi_volume) {
      if (field == "title") return "maintitle";
      if (field == "subtitle") return "mainsubtitle";
      if (field == "titleaddon") return "maintitleaddon";
    } else if (child_is_part) {
      if (field == "title") return "booktitle";
      if (field == "subtitle") return "booksubtitle";
      if (field == "titleaddon") return "booktitleaddon";
      if (field == "author" && is_one_of(child, {"inbook", "bookinbook", "suppbook"})) return "bookauthor";
    }
  }
  if (parent == "periodical" && is_one_of(child, {"article", "suppperiodical"})) {
    if (field == "title") return "journaltitle";
    if (field == "subtitle") return "journalsubtitle";
  }
  return {};
}

// Copies the fields the child lacks; false when the copies would spend more than the budget.
bool inherit(RawEntry& child, const RawEntry& parent, bool translate, std::size_t& budget) {
  for (const RawField& f : parent.fields()) {
    if (never_inherited(f.name)) continue;
    std::string_view to = translate ? inherited_name(parent.type, child.type, f.name) : std::string_view{};
    if (f.value.size() + 64 > budget) return false;
    budget -= f.value.size() + 64;
    if (!to.empty()) {
      child.set_if_absent(to, f.value, f.offset);
      // A renamed title is not also the child's own title.
      if (f.name == "title" || f.name == "subtitle" || f.name == "titleaddon" || f.name == "author") continue;
    }
    child.set_if_absent(f.name, f.value, f.offset);
  }
  return true;
}

// Splits a comma-separated key list ("a, b").
std::vector<std::string> key_list(std::string_view v) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= v.size()) {
    std::size_t comma = v.find(',', start);
    if (comma == std::string_view::npos) comma = v.size();
    std::string_view k = trim(v.substr(start, comma - start));
    if (!k.empty()) out.emplace_back(k);
    start = comma + 1;
  }
  return out;
}

// Resolves xdata, crossref and xref for every entry. Each entry is resolved once; a chain that
// comes back to an entry in resolution, or grows too long, is an error at its field.
class Resolver {
 public:
  Resolver(std::vector<RawEntry>& entries, std::vector<ParseError>& errors, std::size_t& budget)
      : entries_(entries), errors_(errors), budget_(budget) {
    index_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) index_.emplace(entries[i].key, i);
    state_.assign(entries.size(), State::Open);
  }

  void run() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i % 64 == 63 && work_must_stop()) {
        errors_.assign(1, ParseError{entries_[i].offset, std::string(kReadStopped)});
        return;
      }
      resolve(i);
    }
  }

 private:
  enum class State : std::uint8_t { Open, Busy, Done };
  std::vector<RawEntry>& entries_;
  std::vector<ParseError>& errors_;
  std::size_t& budget_;
  std::unordered_map<std::string_view, std::size_t> index_;
  std::vector<State> state_;

  // Iterative depth-first resolution: an explicit stack of entries waiting for their parents.
  void resolve(std::size_t root) {
    if (state_[root] != State::Open) return;
    struct Frame {
      std::size_t entry;
      std::vector<std::pair<std::size_t, bool>> parents;  // (index, crossref-like)
      std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto push = [&](std::size_t i) {
      state_[i] = State::Busy;
      Frame f{i, {}, 0};
      const RawEntry& e = entries_[i];
      if (const std::string* xd = e.get("xdata"))
        for (const std::string& k : key_list(*xd)) {
          auto it = index_.find(k);
          if (it != index_.end()) f.parents.emplace_back(it->second, false);
        }
      for (std::string_view field : {"crossref", "xref"}) {
        if (const std::string* v = e.get(field)) {
          auto it = index_.find(std::string(trim(*v)));
          if (it != index_.end()) f.parents.emplace_back(it->second, true);
        }
      }
      stack.push_back(std::move(f));
    };
    push(root);
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.parents.size()) {
        std::size_t p = top.parents[top.next].first;
        if (state_[p] == State::Busy || stack.size() >= kMaxInheritDepth) {
          const RawEntry& e = entries_[top.entry];
          const RawField* f = e.field(top.parents[top.next].second ? (e.field("crossref") ? "crossref" : "xref") : "xdata");
          std::string message = state_[p] == State::Busy
                                    ? "entry `" + e.key + "` inherits from itself through `" + entries_[p].key + "`"
                                    : "the inheritance chain of entry `" + e.key + "` is too long";
          errors_.push_back(ParseError{f ? f->offset : e.offset, std::move(message)});
          // Finish every entry on the stack without the looping parent.
          for (Frame& fr : stack) state_[fr.entry] = State::Done;
          return;
        }
        if (state_[p] == State::Open) {
          push(p);
          continue;
        }
        ++top.next;
        continue;
      }
      // All parents resolved: take their fields, xdata first, then crossref and xref.
      RawEntry& e = entries_[top.entry];
      for (const auto& [p, crossref] : top.parents) {
        if (!inherit(e, entries_[p], crossref, budget_)) {
          errors_.push_back(ParseError{e.offset, "the file's inheritance copies too much text"});
          for (Frame& fr : stack) state_[fr.entry] = State::Done;
          return;
        }
      }
      state_[top.entry] = State::Done;
      stack.pop_back();
      if (!stack.empty()) ++stack.back().next;
    }
  }
};

void resolve_inheritance(std::vector<RawEntry>& entries, std::vector<ParseError>& errors, std::size_t& budget) {
  Resolver(entries, errors, budget).run();
}

}  // namespace zarvo::bib::biblatex
