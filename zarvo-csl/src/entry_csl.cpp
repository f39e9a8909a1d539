// The mapping of a bibliography entry to the citation processor's item: its CSL type, and its
// variables, names and dates, with what the entry leaves out taken from the works it is part of
// (the journal of an article, the book of a chapter, the series of a book).

#include "bib_internal.h"
#include "zarvo/csl/bibliography_data.h"

namespace zarvo::bib {

namespace {

// Builds a CSL item from an entry by writing its own fields first and then those of its first
// parent and that parent's container. ItemBuilder keeps the first value given for a name, so this
// order is what lets an entry override its container, and reordering the calls in to_csl_item
// changes results. csl_type chooses the type from the entry and its first parent, and csl_markup
// turns formatted text into the tags the processor reads. The pointer returned here leads into the
// entry and is null when it has no parents.
const Entry* first_parent(const Entry& e) { return e.parents.empty() ? nullptr : &e.parents.front(); }

csl::Name to_name(const Person& p) {
  csl::Name n;
  // A literal name is kept whole in `family`; it moves to `literal`, and the other name parts are
  // not read.
  if (p.literal) {
    n.literal = p.family;
    return n;
  }
  n.family = p.family;
  n.given = p.given;
  n.non_dropping_particle = p.prefix;
  n.suffix = p.suffix;
  return n;
}

std::vector<csl::Name> to_names(const Persons& ps) {
  std::vector<csl::Name> out;
  out.reserve(ps.people.size());
  for (const Person& p : ps.people) out.push_back(to_name(p));
  return out;
}

csl::DateParts to_parts(const DatePoint& p) {
  csl::DateParts d{p.year, p.month, p.day};
  // Seasons travel in the month field as 13 to 16, so season 2 becomes month 14. A real month
  // takes precedence.
  if (d.month == 0 && p.season >= 1 && p.season <= 4) d.month = 12 + p.season;
  return d;
}

csl::Date to_date(const EntryDate& d) {
  csl::Date out;
  // Literal text replaces the structured date altogether: neither date parts nor the circa flag
  // are set beside it.
  if (!d.literal.empty()) {
    out.literal = d.literal;
    return out;
  }
  if (d.open_start) {
    // A range open at the start has no usable `start`, so its end becomes the only date part.
    if (d.end) out.parts.push_back(to_parts(*d.end));
  } else {
    out.parts.push_back(to_parts(d.start));
    if (d.end) out.parts.push_back(to_parts(*d.end));
  }
  out.circa = d.uncertain || d.approximate;
  return out;
}

std::string_view role_variable(PersonRole r) {
  switch (r) {
    case PersonRole::Translator: return "translator";
    case PersonRole::Composer: return "composer";
    case PersonRole::Director: return "director";
    case PersonRole::Illustrator: return "illustrator";
    case PersonRole::Narrator: return "narrator";
    case PersonRole::Organizer: return "organizer";
    case PersonRole::Producer: return "producer";
    case PersonRole::ExecutiveProducer: return "executive-producer";
    case PersonRole::Writer: return "script-writer";
    case PersonRole::CastMember: return "performer";
    case PersonRole::Collaborator: return "contributor";
    case PersonRole::Compiler: return "compiler";
    case PersonRole::Foreword: return "foreword";
    case PersonRole::Introduction: return "introduction";
    case PersonRole::Afterword: return "afterword";
    case PersonRole::Annotator: return "annotator";
    case PersonRole::Commentator: return "commenter";
    case PersonRole::Holder: return "author";  // a patent's holder
    // An empty name tells own() to leave out people whose role has no variable here.
    default: return {};
  }
}

// Fills one item under a single rule: the first value written for a name stays. Missing and empty
// values are not stored, so they leave the name free for a container to fill later. The item is
// held by reference and must outlive the builder.
class ItemBuilder {
 public:
  explicit ItemBuilder(csl::Item& item) : item_(item) {}

  void var(std::string_view name, std::string value) {
    // Skipping empty text matters as much as skipping duplicates: a stored empty volume would keep
    // the journal's volume out.
    if (value.empty() || item_.variables.count(name)) return;
    item_.variables.emplace(std::string(name), std::move(value));
  }
  void var(std::string_view name, const std::optional<RichText>& r) {
    if (r) var(name, csl_markup(*r));
  }
  void var(std::string_view name, const std::optional<FormatString>& f) {
    if (f) var(name, csl_markup(f->value));
  }
  void var(std::string_view name, const std::optional<std::string>& s) {
    if (s) var(name, *s);
  }
  void var(std::string_view name, const std::optional<std::int64_t>& n) {
    if (n) var(name, std::to_string(*n));
  }
  void names(std::string_view name, const Persons& ps) {
    // Lists are taken whole or not at all: an entry with one editor of its own gets none of its
    // container's editors.
    if (ps.people.empty() || item_.names.count(name)) return;
    item_.names.emplace(std::string(name), to_names(ps));
  }
  void date(std::string_view name, const std::optional<EntryDate>& d) {
    if (!d || item_.dates.count(name)) return;
    item_.dates.emplace(std::string(name), to_date(*d));
  }

  // The entry's own variables, the ones a container may also give (publisher, volume, ...).
  void own(const Entry& e) {
    // Authors go in before the affiliated people, so a patent's holder, which also maps to
    // "author", is used only when the entry names no authors.
    names("author", e.authors);
    names("editor", e.editors);
    for (const AffiliatedPersons& a : e.affiliated) {
      std::string_view v = role_variable(a.role);
      if (!v.empty()) names(v, a.persons);
    }
    date("issued", e.date);
    if (e.url && e.url->visited) date("accessed", e.url->visited);
    shared(e);
  }

  // Called for the entry through own() and later for its container, so a chapter without a
  // publisher or ISBN takes the book's, while its own values stand.
  void shared(const Entry& e) {
    var("publisher", e.publisher);
    // An organization stands in for a missing publisher. As the entry is handled first, its
    // organization also takes precedence over the container's publisher.
    if (!e.publisher && e.organization) var("publisher", e.organization);
    var("publisher-place", e.location);
    var("volume", e.volume);
    var("issue", e.issue);
    var("number-of-volumes", e.volume_total);
    var("edition", e.edition);
    var("language", e.language);
    var("archive", e.archive);
    var("archive_location", e.archive_location);
    var("call-number", e.call_number);
    if (e.url) var("URL", e.url->value);
    // Three kinds share "number", so the first of them in the list's order is kept. Kinds not
    // named here are dropped.
    for (const auto& [kind, value] : e.serial_numbers) {
      if (kind == "doi") var("DOI", value);
      else if (kind == "isbn") var("ISBN", value);
      else if (kind == "issn") var("ISSN", value);
      else if (kind == "pmid") var("PMID", value);
      else if (kind == "pmcid") var("PMCID", value);
      else if (kind == "number" || kind == "serial" || kind == "report") var("number", value);
    }
  }

 private:
  csl::Item& item_;
};

}  // namespace

std::string csl_type(const Entry& entry) {
  const Entry* p = first_parent(entry);
  // Without a parent the type counts as Misc, so the tests on the parent below fail and the plain
  // type is chosen. Only the first parent is looked at.
  EntryType pt = p ? p->type : EntryType::Misc;
  switch (entry.type) {
    case EntryType::Article:
      if (!p) return "article";
      // An article is typed by where it appeared: in a blog it is a "post-weblog", in proceedings
      // a "paper-conference". A parent of another kind makes it a journal article.
      switch (pt) {
        case EntryType::Newspaper: return "article-newspaper";
        case EntryType::Proceedings:
        case EntryType::Conference: return "paper-conference";
        case EntryType::Blog: return "post-weblog";
        case EntryType::Thread: return "post";
        case EntryType::Web: return "webpage";
        case EntryType::Periodical: {
          // A periodical whose genre says "magazine" holds magazine articles.
          if (p->genre && p->genre->value.plain().find("agazine") != std::string::npos) return "article-magazine";
          return "article-journal";
        }
        default: return "article-journal";
      }
    case EntryType::Chapter:
    case EntryType::Anthos: return "chapter";
    case EntryType::Entry:
      if (pt == EntryType::Reference || pt == EntryType::Book) return "entry-encyclopedia";
      return "entry";
    case EntryType::Report: return "report";
    case EntryType::Thesis: return "thesis";
    case EntryType::Web: return p && pt == EntryType::Blog ? "post-weblog" : "webpage";
    case EntryType::Scene: return "broadcast";
    case EntryType::Artwork: return "graphic";
    case EntryType::Patent: return "patent";
    case EntryType::Case: return "legal_case";
    case EntryType::Newspaper: return "periodical";
    case EntryType::Legislation: return "legislation";
    case EntryType::Manuscript: return "manuscript";
    case EntryType::Post: return pt == EntryType::Blog ? "post-weblog" : "post";
    case EntryType::Misc: return "document";
    case EntryType::Performance: return "performance";
    case EntryType::Periodical: return "periodical";
    case EntryType::Proceedings: return "book";
    case EntryType::Book: return "book";
    case EntryType::Blog: return "webpage";
    case EntryType::Reference: return "book";
    case EntryType::Conference: return "event";
    case EntryType::Anthology: return "book";
    case EntryType::Repository: return "software";
    case EntryType::Thread: return "post";
    // A video inside another video is taken as an episode, hence "broadcast"; one that stands
    // alone is a "motion_picture".
    case EntryType::Video: return pt == EntryType::Video ? "broadcast" : "motion_picture";
    case EntryType::Audio: return "song";
    case EntryType::Exhibition: return "event";
    case EntryType::Original: return "document";
  }
  // Each case above returns, so only a value without a case gets here.
  return "document";
}

std::string csl_markup(const RichText& text) {
  std::string out;
  for (const Run& r : text.runs) {
    // Math goes out between dollars with no tags, whatever other flags the run has.
    if (r.flags & kMath) {
      out += '$';
      out += r.text;
      out += '$';
      continue;
    }
    std::string open, close;
    auto wrap = [&](std::uint8_t flag, std::string_view o, std::string_view c) {
      if (!(r.flags & flag)) return;
      open += o;
      // Closing tags are put in front of the earlier ones, so they mirror the opening order: an
      // italic bold run gives "<i><b>x</b></i>". The order of the wrap calls sets the nesting, the
      // first being outermost.
      close.insert(0, c);
    };
    wrap(kNoCase, "<span class=\"nocase\">", "</span>");
    wrap(kItalic, "<i>", "</i>");
    wrap(kBold, "<b>", "</b>");
    wrap(kSmallCaps, "<sc>", "</sc>");
    wrap(kSuperscript, "<sup>", "</sup>");
    wrap(kSubscript, "<sub>", "</sub>");
    out += open;
    out += r.text;
    out += close;
  }
  return out;
}

csl::Item to_csl_item(const Entry& entry) {
  csl::Item item;
  item.id = entry.key;
  item.type = csl_type(entry);
  ItemBuilder b(item);
  if (entry.title) {
    b.var("title", entry.title);
    if (entry.title->short_form) b.var("title-short", csl_markup(*entry.title->short_form));
  }
  // This must come before the parent is read, since the first value written stays.
  b.own(entry);
  if (entry.page_range) {
    b.var("page", *entry.page_range);
    std::string_view pr = *entry.page_range;
    // Cuts at the first hyphen, en dash or comma: "12-15" gives "12", and "A3, A7" gives "A3".
    // With no separator `end` is npos and the whole text is used.
    std::size_t end = pr.find_first_of("-–,");
    b.var("page-first", std::string(detail::trim(pr.substr(0, end))));
  }
  b.var("number-of-pages", entry.page_total);
  b.var("dimensions", entry.runtime);
  b.var("note", entry.note);
  b.var("abstract", entry.abstract);
  b.var("annote", entry.annote);
  b.var("genre", entry.genre);
  // With no publisher the organization has already been written as "publisher"; it becomes the
  // authority only when both are given.
  if (entry.organization && entry.publisher) b.var("authority", entry.organization);

  // The work this one is part of, and that work's own container (a series).
  const Entry* p = first_parent(entry);
  if (p) {
    // Tells a series from a container. A book whose parent has only a title and number is in a
    // series; if the parent has editors, authors or a publisher, it is treated as a container
    // instead.
    bool series_of_self = (entry.type == EntryType::Book || entry.type == EntryType::Anthology ||
                           entry.type == EntryType::Proceedings || entry.type == EntryType::Report ||
                           entry.type == EntryType::Thesis || entry.type == EntryType::Reference) &&
                          p->authors.empty() && p->editors.empty() && !p->publisher;
    if (series_of_self) {
      // A book's parent without people or publisher of its own is its series (or the
      // multi-volume work it belongs to).
      if (p->title) {
        b.var("collection-title", p->title);
        // The series' issue is preferred to its volume as the number. shared() is not called for a
        // series, so its volume does not end up as the book's own "volume".
        b.var("collection-number", p->issue ? p->issue : p->volume);
      }
    } else {
      if (p->title) {
        b.var("container-title", p->title);
        if (p->title->short_form) b.var("container-title-short", csl_markup(*p->title->short_form));
      }
      b.names("container-author", p->authors);
      // Fills the editors and the date only where the entry gave none: a chapter without a date
      // takes the book's, and one with its own date keeps it.
      b.names("editor", p->editors);
      b.date("issued", p->date);
      b.shared(*p);
      const Entry* pp = first_parent(*p);
      // When the container's first parent is a conference, that parent supplies the event, and the
      // series is looked for in the second parent. `pp` becomes null if there is no second one,
      // which skips the collection variables.
      if (pp && pp->type == EntryType::Conference) {
        // Proceedings from an event: the event's name, place and date.
        b.var("event-title", pp->title);
        b.var("event-place", pp->location);
        b.date("event-date", pp->date);
        pp = p->parents.size() > 1 ? &p->parents[1] : nullptr;
      }
      if (pp) {
        b.var("collection-title", pp->title);
        // Here too the issue comes before the volume, as for a book's own series.
        b.var("collection-number", pp->issue ? pp->issue : pp->volume);
        b.names("collection-editor", pp->editors);
      }
    }
  }
  return item;
}

}  // namespace zarvo::bib
