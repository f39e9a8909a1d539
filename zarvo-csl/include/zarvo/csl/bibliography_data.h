#pragma once
// Bibliography files: the entry model the engine keeps per work, the readers of BibLaTeX (.bib) and
// YAML (.yml/.yaml) bibliographies, and the mapping of an entry to the citation processor's `Item`.
//
// The readers take the bytes of one file and give its entries in file order, or failures as values
// (a description and the byte offset where the problem starts). Nothing a file holds makes them
// crash or hang: nesting, inheritance chains and sizes are bounded and refused with an error.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarvo/csl/csl.h"

namespace zarvo::bib {

// ---- Rich text ---------------------------------------------------------------------------------

// Formatting of one run of text. Runs are flat: nested markup in the source gives the union of the
// flags of the spans around each run.
enum RunFlag : std::uint8_t {
  kItalic = 1,
  kBold = 2,
  kNoCase = 4,     // case changes of the style leave the run alone ({…} in BibLaTeX)
  kMath = 8,       // `text` is formula source ($…$ in BibLaTeX), never plain text
  kSmallCaps = 16,
  kSuperscript = 32,
  kSubscript = 64,
};

struct Run {
  std::string text{};
  std::uint8_t flags = 0;
  friend bool operator==(const Run&, const Run&) = default;
};

// Text with formatting, no-case and math spans. Adjacent runs never share the same flags.
struct RichText {
  std::vector<Run> runs{};

  bool empty() const { return runs.empty(); }
  // The text without formatting; math runs give their source between dollar signs.
  std::string plain() const;
  // Appends a run, merging it into the last one when the flags agree.
  void append(std::string_view text, std::uint8_t flags = 0);
  static RichText from_plain(std::string_view text);
  friend bool operator==(const RichText&, const RichText&) = default;
};

// A formattable string with an optional short form (a short title, a journal abbreviation).
struct FormatString {
  RichText value{};
  std::optional<RichText> short_form{};
  friend bool operator==(const FormatString&, const FormatString&) = default;
};

// ---- Persons -----------------------------------------------------------------------------------

// A person, or an organisation when only `family` is set and `literal` is true.
struct Person {
  std::string given{};
  std::string prefix{};  // "van" in "Ludwig van Beethoven", "de" in "Jean de La Fontaine"
  std::string family{};
  std::string suffix{};  // "Jr.", "III"
  std::string alias{};   // a pseudonym or the name the person is known by
  bool literal = false;  // not to be split or reordered (institutions, "{Barnes and Noble}")
  friend bool operator==(const Person&, const Person&) = default;
};

struct Persons {
  std::vector<Person> people{};
  bool others = false;  // the list ended with "and others": more people than are named
  bool empty() const { return people.empty() && !others; }
  friend bool operator==(const Persons&, const Persons&) = default;
};

// People with a role other than author or editor.
enum class PersonRole : std::uint8_t {
  Translator,
  Afterword,
  Foreword,
  Introduction,
  Annotator,
  Commentator,
  Holder,
  Compiler,
  Founder,
  Collaborator,
  Organizer,
  CastMember,
  Composer,
  Producer,
  ExecutiveProducer,
  Writer,
  Cinematography,
  Director,
  Illustrator,
  Narrator,
  Unknown,  // a role the file names that has no place here; its persons are kept
};

struct AffiliatedPersons {
  PersonRole role = PersonRole::Unknown;
  Persons persons{};
  friend bool operator==(const AffiliatedPersons&, const AffiliatedPersons&) = default;
};

// ---- Dates -------------------------------------------------------------------------------------

// A point of the calendar. `month` 0 and `day` 0 mean "not given"; a negative or zero year is
// astronomical (0 is 1 BCE). `season` 1 to 4 (spring to winter) stands in for a month.
struct DatePoint {
  int year = 0;
  int month = 0;
  int day = 0;
  int season = 0;
  friend bool operator==(const DatePoint&, const DatePoint&) = default;
};

// A date or a range. An open range has `open_start` or `open_end` (EDTF "../2001", "2000/..");
// with `open_start` only `end` is meaningful.
struct EntryDate {
  DatePoint start{};
  std::optional<DatePoint> end{};  // a range's end
  bool open_start = false;
  bool open_end = false;
  bool uncertain = false;    // "?"
  bool approximate = false;  // "~" (both for "%")
  std::string literal{};     // a date that could not be read as a date, kept as text
  friend bool operator==(const EntryDate&, const EntryDate&) = default;
};

// ---- Entries -----------------------------------------------------------------------------------

// The 30 kinds of work, with the names the YAML format writes (see `entry_type_name`).
enum class EntryType : std::uint8_t {
  Article,
  Chapter,
  Entry,
  Anthos,
  Report,
  Thesis,
  Web,
  Scene,
  Artwork,
  Patent,
  Case,
  Newspaper,
  Legislation,
  Manuscript,
  Post,
  Misc,
  Performance,
  Periodical,
  Proceedings,
  Book,
  Blog,
  Reference,
  Conference,
  Anthology,
  Repository,
  Thread,
  Video,
  Audio,
  Exhibition,
  Original,
};
inline constexpr std::size_t kEntryTypeCount = 30;

// "article", "chapter", ...
std::string_view entry_type_name(EntryType type);
// The type of a lower-case YAML name; case-insensitive.
std::optional<EntryType> entry_type_from_name(std::string_view name);

// A URL with the date it was visited.
struct EntryUrl {
  std::string value{};
  std::optional<EntryDate> visited{};
  friend bool operator==(const EntryUrl&, const EntryUrl&) = default;
};

// One work. `parents` are the works it is part of (an article's journal, a chapter's book, a
// journal's series); each parent may have parents of its own. The reader bounds the depth.
struct Entry {
  std::string key{};
  EntryType type = EntryType::Misc;
  std::optional<FormatString> title{};
  Persons authors{};
  std::optional<EntryDate> date{};
  Persons editors{};
  std::vector<AffiliatedPersons> affiliated{};
  std::optional<FormatString> publisher{};
  std::optional<FormatString> location{};
  std::optional<FormatString> organization{};
  std::optional<RichText> issue{};
  std::optional<RichText> volume{};
  std::optional<std::int64_t> volume_total{};
  std::optional<RichText> edition{};
  std::optional<std::string> page_range{};  // "12-19", "xi–xv", "e101"
  std::optional<std::int64_t> page_total{};
  std::optional<std::string> time_range{};  // "00:12:00-00:15:30"
  std::optional<std::string> runtime{};     // "01:32:00"
  std::optional<EntryUrl> url{};
  // Serial numbers by lower-case kind: "doi", "isbn", "issn", "pmid", "pmcid", "arxiv", "serial"
  // (the kind of a YAML scalar `serial-number`), or any other name the file gives; file order.
  std::vector<std::pair<std::string, std::string>> serial_numbers{};
  std::optional<std::string> language{};  // a language tag: "en", "de-CH"
  std::optional<FormatString> archive{};
  std::optional<FormatString> archive_location{};
  std::optional<std::string> call_number{};
  std::optional<FormatString> note{};
  std::optional<FormatString> abstract{};
  std::optional<FormatString> annote{};
  std::optional<FormatString> genre{};
  std::vector<Entry> parents{};
  // For a set of works (BibLaTeX's @set), the keys of its members, in order; a set has no
  // other data, and citing it cites its members.
  std::vector<std::string> set_members{};

  // The serial number of a kind ("doi"), when the entry has one.
  const std::string* serial_number(std::string_view kind) const;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// A problem in a file, at a byte offset into its text.
struct ParseError {
  std::size_t offset = 0;  // byte offset into the text where the problem starts
  std::string message{};
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// The entries of one file, in file order. A key that occurs more than once stays in the list each
// time, so the caller can report it; `find` answers with the first.
struct Library {
  std::vector<Entry> entries{};
  // What the reader took as it is but the author should know (a macro the file does not define).
  std::vector<ParseError> warnings{};

  const Entry* find(std::string_view key) const;
  // Every key met again after its first entry, in the order met: a key defined three times is
  // listed twice.
  std::vector<std::string> duplicate_keys() const;
  friend bool operator==(const Library&, const Library&) = default;
};

// ---- Readers -----------------------------------------------------------------------------------

// The one error of a reading that stopped because the work's time or memory ran out
// (work_must_stop): it says nothing about the file.
inline constexpr std::string_view kReadStopped = "reading stopped at the compilation's time or memory limit";

// Reads a BibLaTeX file (also classic BibTeX): the entries in file order, or every error found.
// The text must be UTF-8 (the caller checks).
std::expected<Library, std::vector<ParseError>> read_biblatex(std::string_view text);

// Reads a YAML bibliography: a mapping from citation keys to entries.
std::expected<Library, ParseError> read_yaml_bibliography(std::string_view text);

// ---- Mapping to the citation processor -----------------------------------------------------------

// The CSL item type of an entry ("article-journal", "chapter", "book", ...), decided by its type
// and the type of its first parent.
std::string csl_type(const Entry& entry);

// The rich text in the processor's value markup: <i>, <b>, <sc>, <sup>, <sub> and
// <span class="nocase">; math runs keep their source between dollar signs.
std::string csl_markup(const RichText& text);

// The work as the processor's item, with `id` set to the entry's key: its CSL type, variables,
// names and dates, with container variables taken from the parents.
csl::Item to_csl_item(const Entry& entry);

// ---- Links -------------------------------------------------------------------------------------

// The link target of a URL or DOI taken from a bibliography, or nothing when it must stay text.
// Only http, https and mailto URLs are linked (schemes compared case-insensitively); a DOI ("10.…",
// "doi:10.…" or a doi.org URL) gives its https://doi.org/ URL. `javascript:`, `file:`, `data:` and
// anything else, and URLs holding control characters or spaces, give nothing.
std::optional<std::string> link_target(std::string_view url);

// The https://doi.org/ URL of a DOI, or nothing when the text is not a DOI.
std::optional<std::string> doi_url(std::string_view doi);

}  // namespace zarvo::bib
