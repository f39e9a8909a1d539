// The BibLaTeX reader: the file's syntax (biblatex_syntax.cpp), the inheritance of crossref, xref
// and xdata (biblatex_inherit.cpp), LaTeX text to Unicode rich text (biblatex_latex.cpp), name
// lists (biblatex_names.cpp), and here dates and the mapping of BibLaTeX's types and fields onto
// the entry model.
//
// Everything here is iterative or bounded: braces may nest at most kMaxBraceDepth deep, an entry
// has at most kMaxEntryFields fields of its own, and inheritance chains end with an error when
// they loop or grow longer than kMaxInheritDepth. Reading stops (kReadStopped) once the work's
// time or memory has run out.

#include <algorithm>
#include <array>
#include <unordered_set>

#include "bib_internal.h"
#include "biblatex_inherit.h"
#include "biblatex_latex.h"
#include "biblatex_names.h"
#include "biblatex_syntax.h"
#include "zarvo/csl/bibliography_data.h"
#include "zarvo/utils/utf8.h"
#include "zarvo/utils/work_account.h"

namespace zarvo::bib {

using detail::to_lower;
using detail::trim;
using namespace biblatex;

namespace {

// The `parent` column picks the branch taken in `Mapper::map`: Periodical builds a journal, other
// values build a containing book, and Misc means the entry stands alone. Misc therefore cannot be
// used for a real containing work.
struct TypeMap {
  std::string_view bib;
  EntryType type;
  EntryType parent;  // the type of the work it is part of, Misc when none
};

// Several names share one row target, so distinctions such as `mastersthesis` against `phdthesis`
// are lost here; `Mapper::map` goes back to `raw.type` where it needs them. The `misc` row must
// stay last, because `type_map` returns the last row as its fallback.
constexpr TypeMap kTypes[] = {
    {"article", EntryType::Article, EntryType::Periodical},
    {"suppperiodical", EntryType::Article, EntryType::Periodical},
    {"review", EntryType::Article, EntryType::Periodical},
    {"book", EntryType::Book, EntryType::Misc},
    {"mvbook", EntryType::Book, EntryType::Misc},
    {"booklet", EntryType::Book, EntryType::Misc},
    {"inbook", EntryType::Chapter, EntryType::Book},
    {"bookinbook", EntryType::Chapter, EntryType::Book},
    {"suppbook", EntryType::Chapter, EntryType::Book},
    {"collection", EntryType::Anthology, EntryType::Misc},
    {"mvcollection", EntryType::Anthology, EntryType::Misc},
    {"incollection", EntryType::Anthos, EntryType::Anthology},
    {"suppcollection", EntryType::Anthos, EntryType::Anthology},
    {"proceedings", EntryType::Proceedings, EntryType::Misc},
    {"mvproceedings", EntryType::Proceedings, EntryType::Misc},
    {"inproceedings", EntryType::Article, EntryType::Proceedings},
    {"conference", EntryType::Article, EntryType::Proceedings},
    {"reference", EntryType::Reference, EntryType::Misc},
    {"mvreference", EntryType::Reference, EntryType::Misc},
    {"inreference", EntryType::Entry, EntryType::Reference},
    {"online", EntryType::Web, EntryType::Misc},
    {"www", EntryType::Web, EntryType::Misc},
    {"electronic", EntryType::Web, EntryType::Misc},
    {"manual", EntryType::Report, EntryType::Misc},
    {"report", EntryType::Report, EntryType::Misc},
    {"techreport", EntryType::Report, EntryType::Misc},
    {"standard", EntryType::Report, EntryType::Misc},
    {"thesis", EntryType::Thesis, EntryType::Misc},
    {"mastersthesis", EntryType::Thesis, EntryType::Misc},
    {"phdthesis", EntryType::Thesis, EntryType::Misc},
    {"unpublished", EntryType::Manuscript, EntryType::Misc},
    {"letter", EntryType::Manuscript, EntryType::Misc},
    {"patent", EntryType::Patent, EntryType::Misc},
    {"periodical", EntryType::Periodical, EntryType::Misc},
    {"artwork", EntryType::Artwork, EntryType::Misc},
    {"image", EntryType::Artwork, EntryType::Misc},
    {"audio", EntryType::Audio, EntryType::Misc},
    {"music", EntryType::Audio, EntryType::Misc},
    {"video", EntryType::Video, EntryType::Misc},
    {"movie", EntryType::Video, EntryType::Misc},
    {"performance", EntryType::Performance, EntryType::Misc},
    {"software", EntryType::Repository, EntryType::Misc},
    {"dataset", EntryType::Repository, EntryType::Misc},
    {"legislation", EntryType::Legislation, EntryType::Misc},
    {"legal", EntryType::Legislation, EntryType::Misc},
    {"jurisdiction", EntryType::Case, EntryType::Misc},
    {"exhibition", EntryType::Exhibition, EntryType::Misc},
    {"misc", EntryType::Misc, EntryType::Misc},
};

// Linear search by exact, case-sensitive name. An unknown type is not an error: it is treated as
// `misc`, with no parent work.
const TypeMap& type_map(std::string_view bib) {
  for (const TypeMap& t : kTypes)
    if (t.bib == bib) return t;
  return kTypes[std::size(kTypes) - 1];  // misc
}

// BibLaTeX language names to language tags.
std::string language_tag(std::string_view name) {
  // The names must be written in lower case here, since they are compared with the lowercased
  // input.
  static const std::pair<std::string_view, std::string_view> kLanguages[] = {
      {"english", "en"},    {"american", "en-US"}, {"british", "en-GB"},  {"usenglish", "en-US"},
      {"ukenglish", "en-GB"}, {"german", "de"},    {"ngerman", "de"},     {"austrian", "de-AT"},
      {"naustrian", "de-AT"}, {"swissgerman", "de-CH"}, {"nswissgerman", "de-CH"}, {"french", "fr"},
      {"italian", "it"},    {"spanish", "es"},     {"portuguese", "pt"},  {"brazilian", "pt-BR"},
      {"dutch", "nl"},      {"swedish", "sv"},     {"danish", "da"},      {"norwegian", "nb"},
      {"norsk", "nb"},      {"nynorsk", "nn"},     {"finnish", "fi"},     {"polish", "pl"},
      {"czech", "cs"},      {"slovak", "sk"},      {"slovene", "sl"},     {"croatian", "hr"},
      {"serbian", "sr"},    {"russian", "ru"},     {"ukrainian", "uk"},   {"greek", "el"},
      {"turkish", "tr"},    {"hungarian", "hu"},   {"romanian", "ro"},    {"bulgarian", "bg"},
      {"catalan", "ca"},    {"latin", "la"},       {"hebrew", "he"},      {"arabic", "ar"},
      {"chinese", "zh"},    {"japanese", "ja"},    {"korean", "ko"},      {"estonian", "et"},
      {"latvian", "lv"},    {"lithuanian", "lt"},  {"icelandic", "is"},   {"basque", "eu"},
      {"galician", "gl"},   {"irish", "ga"},       {"welsh", "cy"},       {"afrikaans", "af"},
  };
  // Trimming and lowercasing let " NGerman " match `ngerman` and give "de". A name outside the
  // table is returned in this normalised form, not dropped, so the caller gets a value either way.
  std::string l = to_lower(trim(name));
  for (const auto& [n, tag] : kLanguages)
    if (l == n) return std::string(tag);
  return l;
}

// Turns one raw entry at a time into the entry model. The private helpers read fields of the entry
// `raw_` points to, and differ in how much they process the value: `verbatim` only trims, `rich`
// converts LaTeX to formatted text, `text` flattens that to a plain string, and `fmt` wraps it as
// a `FormatString`. One mapper serves a whole file, so the LaTeX converter is shared by its
// entries.
class Mapper {
 public:
  // Fills the fields common to the types first, then places volume, number, ISBN and series
  // according to the type's parent. The part branch moves values already stored in `e` over to the
  // containing book, so the common fields must be filled before it runs.
  Entry map(const RawEntry& raw) {
    // Must be set before the first helper call, since they all read through this pointer. It is
    // borrowed: `raw` has to outlive the call, and the next call replaces it.
    raw_ = &raw;
    const TypeMap& t = type_map(raw.type);
    Entry e;
    e.key = raw.key;
    e.type = t.type;

    e.title = title("title", "subtitle", "titleaddon", "shorttitle");
    e.authors = names("author");
    e.editors = names("editor");
    // Adds translators, illustrators and the other roles to `e.affiliated`; they stay with the
    // entry itself even when its editors later move to the containing book.
    affiliated(e);
    e.date = date();
    // Both fields are tried for every type and just the order differs: a thesis or report with
    // both `institution` and `organization` shows the institution, other types the organization.
    if (t.type == EntryType::Thesis || t.type == EntryType::Report) {
      e.organization = fmt("institution");
      if (!e.organization) e.organization = fmt("organization");
    } else {
      e.organization = fmt("organization");
      if (!e.organization) e.organization = fmt("institution");
    }
    e.publisher = list_field("publisher");
    // This tests the raw name, so an unknown type that `type_map` merely treats as misc does not
    // use `howpublished`.
    if (!e.publisher && raw.type == "misc") e.publisher = fmt("howpublished");
    e.location = list_field("location");
    e.edition = rich("edition");
    e.page_range = text("pages");
    e.page_total = number("pagetotal");
    e.volume_total = number("volumes");
    // The access date hangs on the URL, so `urldate` without `url` is ignored. An unreadable
    // `urldate` leaves `visited` empty and keeps the URL.
    if (auto u = verbatim("url")) {
      e.url = EntryUrl{*u, std::nullopt};
      if (auto v = verbatim("urldate")) e.url->visited = detail::parse_edtf(*v);
    }
    serials(e);
    // `langid` wins over `language` when both are given.
    if (auto l = text("langid")) e.language = language_tag(*l);
    else if (auto l2 = text("language")) e.language = language_tag(*l2);
    e.note = fmt("note");
    // The addendum is joined to the note, run by run to keep its formatting: note "Reprint" and
    // addendum "Signed copy" give "Reprint. Signed copy". Without a note it becomes the note, with
    // no leading separator.
    if (auto add = rich("addendum")) {
      if (!e.note) e.note = FormatString{};
      if (!e.note->value.empty()) e.note->value.append(". ");
      for (const Run& r : add->runs) e.note->value.append(r.text, r.flags);
    }
    e.abstract = fmt("abstract");
    e.annote = fmt("annotation");
    e.genre = fmt("type");
    // Without a `type` field the genre comes from the entry's own name, so a `phdthesis` entry
    // gets "PhD thesis" while a plain `thesis` gets none.
    if (!e.genre) {
      if (raw.type == "mastersthesis") e.genre = FormatString{RichText::from_plain("Master's thesis"), {}};
      else if (raw.type == "phdthesis") e.genre = FormatString{RichText::from_plain("PhD thesis"), {}};
      else if (raw.type == "techreport") e.genre = FormatString{RichText::from_plain("Technical report"), {}};
    } else if (auto g = text("type")) {
      // The known keys are replaced by readable text; other values, such as "Diplomarbeit", stay
      // as `fmt` read them. The comparison is case-sensitive.
      if (*g == "mathesis") e.genre = FormatString{RichText::from_plain("Master's thesis"), {}};
      else if (*g == "phdthesis") e.genre = FormatString{RichText::from_plain("PhD thesis"), {}};
      else if (*g == "techreport") e.genre = FormatString{RichText::from_plain("Technical report"), {}};
    }
    e.archive = fmt("library");
    // The identifier is filed under its kind in lower case: `eprinttype = {arXiv}` gives "arxiv",
    // and a missing kind gives "eprint".
    if (auto eprint = text("eprint")) {
      std::string kind = to_lower(text("eprinttype").value_or("eprint"));
      e.serial_numbers.emplace_back(kind == "arxiv" ? "arxiv" : kind, *eprint);
    }

    // Volume and number belong to the journal for an article, to the series for a book.
    std::optional<RichText> volume = rich("volume");
    std::optional<RichText> number = rich("number");
    // `issue` is a fallback, read when `number` is missing or converts to nothing.
    if (!number) number = rich("issue");

    if (t.parent == EntryType::Periodical) {
      Entry journal;
      // A newspaper has an entry type of its own, whereas a magazine remains a Periodical and is
      // told apart by its genre.
      std::string subtype = to_lower(text("entrysubtype").value_or(""));
      journal.type = subtype == "newspaper" ? EntryType::Newspaper : EntryType::Periodical;
      if (subtype == "magazine") journal.genre = FormatString{RichText::from_plain("magazine"), {}};
      journal.title = title("journaltitle", "journalsubtitle", "", "shortjournal");
      if (!journal.title) journal.title = title("journaltitle", "", "", "");
      // Volume and issue go on the journal, not the article: volume 12, number 3 describe the
      // periodical the article is part of.
      journal.volume = volume;
      journal.issue = number;
      if (auto issn = text("issn")) journal.serial_numbers.emplace_back("issn", *issn);
      series_parent(journal);
      if (journal.title || journal.volume || journal.issue) e.parents.push_back(std::move(journal));
      else e.volume = volume, e.issue = number;
    } else if (t.parent != EntryType::Misc) {
      // A part of a book, collection, proceedings or reference work.
      Entry book;
      book.type = t.parent;
      book.title = title("booktitle", "booksubtitle", "booktitleaddon", "");
      book.authors = names("bookauthor");
      // From here on, values read for `e` that describe the whole book change owner. Each source
      // is cleared after the move, because a moved-from optional still counts as holding a value
      // and the chapter would otherwise keep an empty publisher or location.
      book.editors = std::move(e.editors);
      e.editors = {};
      book.publisher = std::move(e.publisher);
      e.publisher.reset();
      book.location = std::move(e.location);
      e.location.reset();
      book.organization = std::move(e.organization);
      e.organization.reset();
      book.edition = std::move(e.edition);
      e.edition.reset();
      book.volume = volume;
      book.volume_total = e.volume_total;
      e.volume_total.reset();
      // Copied, not moved, so that both the part and the book carry the date.
      book.date = e.date;
      if (auto isbn = text("isbn")) book.serial_numbers.emplace_back("isbn", *isbn);
      // The main title names the multi-volume work that the book belongs to, which makes a chain
      // of three: part, book, main work.
      if (auto main = title("maintitle", "mainsubtitle", "maintitleaddon", "")) {
        Entry mv;
        mv.type = t.parent;
        mv.title = main;
        book.parents.push_back(std::move(mv));
      }
      if (t.parent == EntryType::Proceedings) {
        // The event the proceedings come from.
        auto event = title("eventtitle", "", "eventtitleaddon", "");
        auto venue = fmt("venue");
        auto when = verbatim("eventdate");
        // One of the three fields is enough for a conference parent. An unreadable `eventdate`
        // still creates it, just without a date.
        if (event || venue || when) {
          Entry conf;
          conf.type = EntryType::Conference;
          conf.title = std::move(event);
          conf.location = std::move(venue);
          if (when) conf.date = detail::parse_edtf(*when);
          book.parents.push_back(std::move(conf));
        }
      }
      // The series has to be added after the main work and the conference, because the number
      // below is given to the last parent.
      series_parent(book);
      // The number belongs to the series if there is one: series "Lecture Notes" with number 42
      // gives that parent issue 42. The test on `series` is needed because the last parent may
      // instead be the conference or the main work. Without a series the number is kept as a
      // serial number of the part itself.
      if (number && !book.parents.empty() && book.parents.back().issue == std::nullopt &&
          book.parents.back().title && text("series"))
        book.parents.back().issue = number;
      else if (number)
        e.serial_numbers.emplace_back("number", number->plain());
      e.parents.push_back(std::move(book));
    } else {
      // A work that stands alone keeps its volume and its ISBN or ISSN itself, even when a main
      // title gives it a parent.
      e.volume = volume;
      if (auto isbn = text("isbn")) e.serial_numbers.emplace_back("isbn", *isbn);
      if (auto issn = text("issn")) e.serial_numbers.emplace_back("issn", *issn);
      if (auto main = title("maintitle", "mainsubtitle", "maintitleaddon", "")) {
        Entry mv;
        mv.type = t.type;
        mv.title = main;
        e.parents.push_back(std::move(mv));
      }
      // Called after the main work is added, so that `e.parents.back()` below is the series
      // whenever this returns true.
      bool has_series = series_parent(e);
      if (number) {
        // Three cases in order: with a series, number 7 becomes the series' issue; a periodical
        // without one takes it as its own issue; other works keep it as the serial number
        // "number".
        if (has_series && !e.parents.back().issue) e.parents.back().issue = number;
        else if (t.type == EntryType::Periodical) e.issue = number;
        else e.serial_numbers.emplace_back("number", number->plain());
      }
    }
    return e;
  }

 private:
  const RawEntry* raw_ = nullptr;
  Latex latex_;

  // A field holding nothing but whitespace counts as absent, and so does the empty name, which
  // `title` receives for parts a caller does not want. The pointer refers to the raw entry's own
  // string.
  const std::string* get(std::string_view f) const {
    if (f.empty()) return nullptr;
    const std::string* v = raw_->get(f);
    return v && !trim(*v).empty() ? v : nullptr;
  }

  std::optional<RichText> rich(std::string_view f) {
    const std::string* v = get(f);
    if (!v) return std::nullopt;
    RichText r = latex_.convert(*v);
    // A value can be non-blank in the source and still convert to no text; it is then reported as
    // absent, so fallbacks such as `issue` for `number` apply.
    if (r.empty()) return std::nullopt;
    return r;
  }

  std::optional<FormatString> fmt(std::string_view f) {
    auto r = rich(f);
    if (!r) return std::nullopt;
    return FormatString{std::move(*r), std::nullopt};
  }

  // Trimming happens after the emptiness check in `rich`, so the result can be an empty string;
  // `number` tests for that.
  std::optional<std::string> text(std::string_view f) {
    auto r = rich(f);
    if (!r) return std::nullopt;
    return std::string(trim(r->plain()));
  }

  // Skips the LaTeX conversion, for values whose special characters must survive: `~` marks an
  // approximate date in "2004~", and URLs and DOIs may contain `%` or `_`.
  std::optional<std::string> verbatim(std::string_view f) {
    const std::string* v = get(f);
    if (!v) return std::nullopt;
    return std::string(trim(*v));
  }

  // Accepts plain digits only, so "xii" or "320 pp." gives nothing. The limit of 15 characters
  // keeps the sum far below the 64-bit maximum, so it cannot overflow.
  std::optional<std::int64_t> number(std::string_view f) {
    auto t = text(f);
    if (!t || t->empty() || t->size() > 15) return std::nullopt;
    std::int64_t n = 0;
    for (char c : *t) {
      if (!is_digit(c)) return std::nullopt;
      // For "320" the value goes 3, 32, 320.
      n = n * 10 + (c - '0');
    }
    return n;
  }

  // "Title: Subtitle. Addon", with the short title as short form.
  std::optional<FormatString> title(std::string_view main, std::string_view sub, std::string_view addon,
                                    std::string_view short_field) {
    // The main part is required: without it, a subtitle, addon or short title is ignored. "Dune",
    // "A Novel" and "Annotated" together give "Dune: A Novel. Annotated".
    auto t = rich(main);
    if (!t) return std::nullopt;
    if (auto s = rich(sub)) {
      t->append(": ");
      for (const Run& r : s->runs) t->append(r.text, r.flags);
    }
    if (auto a = rich(addon)) {
      t->append(". ");
      for (const Run& r : a->runs) t->append(r.text, r.flags);
    }
    FormatString f{std::move(*t), std::nullopt};
    f.short_form = rich(short_field);
    return f;
  }

  Persons names(std::string_view f) {
    const std::string* v = get(f);
    if (!v) return {};
    return read_names(latex_, *v);
  }

  // A list field ("A and B"), given as one text joined by "; ".
  std::optional<FormatString> list_field(std::string_view f) {
    const std::string* v = get(f);
    if (!v) return std::nullopt;
    RichText out;
    // Splitting comes before the LaTeX conversion, while the braces that can protect an "and"
    // inside a name are still there.
    for (std::string_view part : split_names(*v)) {
      if (part.empty()) continue;
      if (!out.empty()) out.append("; ");
      std::string_view p = part;
      // Strips one outer pair of braces, as in "{Smith and Sons}". The first closing brace must be
      // the last character, so "{A} {B}" is left alone, where cutting both ends would leave "A}
      // {B".
      if (p.size() >= 2 && p.front() == '{' && p.back() == '}' && p.find('}') == p.size() - 1) p = p.substr(1, p.size() - 2);
      RichText r = latex_.convert(p);
      for (const Run& run : r.runs) out.append(run.text, run.flags);
    }
    if (out.empty()) return std::nullopt;
    return FormatString{std::move(out), std::nullopt};
  }

  void affiliated(Entry& e) {
    static const std::pair<std::string_view, PersonRole> kRoles[] = {
        {"translator", PersonRole::Translator},   {"afterword", PersonRole::Afterword},
        {"foreword", PersonRole::Foreword},       {"introduction", PersonRole::Introduction},
        {"annotator", PersonRole::Annotator},     {"commentator", PersonRole::Commentator},
        {"holder", PersonRole::Holder},           {"compiler", PersonRole::Compiler},
        {"founder", PersonRole::Founder},         {"collaborator", PersonRole::Collaborator},
        {"organizer", PersonRole::Organizer},     {"director", PersonRole::Director},
        {"producer", PersonRole::Producer},       {"composer", PersonRole::Composer},
        {"illustrator", PersonRole::Illustrator}, {"narrator", PersonRole::Narrator},
    };
    // People are added in the order of the table, not that of the file, and roles with no names
    // are skipped.
    for (const auto& [field, role] : kRoles) {
      Persons p = names(field);
      if (!p.empty()) e.affiliated.push_back(AffiliatedPersons{role, std::move(p)});
    }
    // editora/editorb/editorc with their roles ("editoratype = {translator}").
    for (std::string_view f : {"editora", "editorb", "editorc"}) {
      Persons p = names(f);
      if (p.empty()) continue;
      std::string role = to_lower(text(std::string(f) + "type").value_or(""));
      // Names whose role is missing or not in the table are kept, with the role Unknown.
      PersonRole r = PersonRole::Unknown;
      for (const auto& [name, pr] : kRoles)
        if (role == name) r = pr;
      if (role == "compiler") r = PersonRole::Compiler;
      e.affiliated.push_back(AffiliatedPersons{r, std::move(p)});
    }
  }

  // Tries a readable `date` first, then `year` with `month` and `day`, and last the unreadable
  // `date` as literal text. An unreadable `date` therefore loses to a `year` field.
  std::optional<EntryDate> date() {
    if (auto d = verbatim("date")) {
      if (auto parsed = detail::parse_edtf(*d)) return parsed;
    }
    // year (and month, day) when there is no readable date.
    auto y = text("year");
    if (!y) {
      if (auto d = text("date")) {
        EntryDate lit;
        lit.literal = *d;
        return lit;
      }
      return std::nullopt;
    }
    EntryDate d;
    std::string_view ys = trim(*y);
    // "2004--2006" reads as an en dash: a range of years.
    std::string range(ys);
    // The en dash takes three bytes in UTF-8, hence the 3: in "2004–2006" it starts at byte 4, the
    // second year at byte 7, and the result "2004/2006" is the interval form `parse_edtf` reads.
    if (std::size_t dash = range.find("–"); dash != std::string::npos)
      range = range.substr(0, dash) + '/' + range.substr(dash + 3);
    if (auto parsed = detail::parse_edtf(range)) {
      d = *parsed;
    } else {
      // A year with letters ("1999a", "c. 1850"): the leading digits, or the text as it is.
      std::size_t k = 0;
      while (k < ys.size() && !is_digit(ys[k])) ++k;
      std::size_t start = k;
      while (k < ys.size() && is_digit(ys[k])) ++k;
      // Exactly four digits at the very start count as a year: "1999a" gives 1999 and loses its
      // letter. In "c. 1850" the digits start at position 3, so the whole text is kept as a
      // literal, and `month` and `day` are not consulted.
      if (k - start == 4 && start == 0) {
        d.start.year = std::stoi(std::string(ys.substr(start, 4)));
      } else {
        d.literal = std::string(ys);
        return d;
      }
    }
    // The separate fields complete a single bare year only. A range, or a year that already has a
    // month or season, is left as parsed: "2004-05" ignores `month`, while 2004 with `month = may`
    // and `day = 17` gives 17 May 2004.
    if (!d.end && !d.open_start && !d.open_end && d.start.month == 0 && d.start.season == 0) {
      if (auto m = text("month")) d.start.month = detail::parse_month(*m);
      // A day is meaningless without its month, so it is read only once a month is known; values
      // outside 1 to 31 are dropped.
      if (d.start.month)
        if (auto day = number("day"); day && *day >= 1 && *day <= 31) d.start.day = static_cast<int>(*day);
    }
    return d;
  }

  void serials(Entry& e) {
    // The DOI is taken verbatim because it may contain characters that LaTeX would interpret; the
    // other identifiers go through the conversion.
    if (auto doi = verbatim("doi")) e.serial_numbers.emplace_back("doi", *doi);
    for (std::string_view f : {"pmid", "pmcid", "isrn", "isan", "ismn", "iswc"})
      if (auto v = text(f)) e.serial_numbers.emplace_back(std::string(f), *v);
  }

  // The series as a parent of `of`; true when one was added.
  bool series_parent(Entry& of) {
    auto s = rich("series");
    if (!s) return false;
    Entry series;
    series.type = of.type == EntryType::Periodical ? EntryType::Periodical : EntryType::Book;
    series.title = FormatString{std::move(*s), std::nullopt};
    // Appended at the end, which callers rely on when they give the number to `parents.back()`.
    of.parents.push_back(std::move(series));
    return true;
  }
};

}  // namespace

// Works in stages: syntax, inheritance, then mapping entry by entry. Errors in either of the first
// two stages discard the whole library and return the full list, while warnings travel with a
// successful result.
std::expected<Library, std::vector<ParseError>> read_biblatex(std::string_view text) {
  Syntax syntax = read_syntax(text);
  if (!syntax.errors.empty()) return std::unexpected(std::move(syntax.errors));
  std::vector<ParseError> errors;
  // Must come before the mapping, since `Mapper` looks at one raw entry at a time and does not
  // follow references to others.
  resolve_inheritance(syntax.entries, errors, syntax.budget);
  if (!errors.empty()) return std::unexpected(std::move(errors));
  Library lib;
  lib.warnings = std::move(syntax.warnings);
  // An upper bound, as a raw entry yields at most one library entry.
  lib.entries.reserve(syntax.entries.size());
  Mapper mapper;
  for (std::size_t i = 0; i < syntax.entries.size(); ++i) {
    const RawEntry& raw = syntax.entries[i];
    // The limits are polled once per 64 entries, first at index 63, so shorter files never poll in
    // this loop. Stopping returns an error at the current entry's offset and no partial library.
    if (i % 64 == 63 && work_must_stop())
      return std::unexpected(std::vector<ParseError>{ParseError{raw.offset, std::string(kReadStopped)}});
    // These entries just hold fields for others to inherit, which has been done by now, so they do
    // not appear in the library.
    if (raw.type == "xdata") continue;
    if (raw.type == "set") {
      // A set stands for its members, which are entries of their own.
      Entry set;
      set.key = raw.key;
      if (const std::string* members = raw.get("entryset")) set.set_members = key_list(*members);
      // A set without members is a warning rather than an error, so the rest of the file still
      // loads.
      if (set.set_members.empty()) {
        lib.warnings.push_back(ParseError{raw.offset, "set `" + raw.key + "` names no members (`entryset`), left out"});
      } else {
        lib.entries.push_back(std::move(set));
      }
      continue;
    }
    lib.entries.push_back(mapper.map(raw));
  }
  return lib;
}

}  // namespace zarvo::bib
