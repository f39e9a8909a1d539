// The YAML bibliography reader: a mapping from citation keys to entries, read with libyaml's event
// parser into a small tree of our own. The value formats are described in
// zarvo-csl/docs/yaml-bibliography.md.
//
// Anchors and aliases are honoured, but an alias shares the anchored node instead of copying it,
// and the conversion counts every node it visits, so a small file of nested aliases cannot stand
// for billions of entries; nesting and `parent` chains are bounded too.

#include <unordered_map>

#include "bib_internal.h"
#include "zarvo/csl/bibliography_data.h"
#include "zarvo/utils/yaml_parser.h"

namespace zarvo::bib {

using detail::kMaxParentDepth;
using detail::to_lower;
using detail::trim;

namespace {

// Counts the sequences and mappings open at one time. With 128 of them open, the start of another
// is refused, while scalars inside the innermost one are still read.
constexpr std::size_t kMaxNesting = 128;

// One value of the document. Nodes refer to one another by index into the shared vector, not by
// pointer, because the vector reallocates while `load` fills it. An index may stand in the `kids`
// of several nodes, which is how an alias shares its target, so the nodes form a graph and a walk
// can meet the same one many times.
struct Node {
  enum Kind : std::uint8_t { Scalar, Seq, Map } kind = Scalar;
  // Tells the null written `~` from the string written "~"; `is_null` depends on it.
  bool plain = true;       // a scalar written without quotes
  std::size_t offset = 0;  // byte offset of the node's start
  std::string text;        // a scalar's value
  std::vector<std::size_t> kids;  // a sequence's items; a mapping's keys and values, alternating
};

std::string line_col(std::string_view text, std::size_t offset) {
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') ++line, col = 1;
    else ++col;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// Reads the event stream into `nodes`; the root is the last node of the first document.
std::expected<std::optional<std::size_t>, ParseError> load(std::string_view text, std::vector<Node>& nodes) {
  YamlParser parser(text);

  // Maps an anchor's name to its node's index. A name defined again overwrites the earlier one, so
  // an alias gets the latest definition completed before it.
  std::unordered_map<std::string, std::size_t> anchors;
  struct Open {
    std::size_t node;
    std::string anchor;
  };
  // The collections whose end event has not come yet, outermost first. Each carries its anchor's
  // name, since the event that held the name is deleted long before the collection ends.
  std::vector<Open> stack;
  // Set by the first node that arrives with no collection open, and left empty when the stream
  // holds no document at all, which the caller reads as an empty library.
  std::optional<std::size_t> root;
  int documents = 0;
  // Hangs a node under the innermost open collection. In a mapping, keys and values arrive in
  // turn, so appending them alone gives the alternating order that the converter's loops rely on.
  // A new collection must be attached before it is pushed on the stack, or it would become its own
  // child.
  auto attach = [&](std::size_t n) {
    if (!stack.empty()) nodes[stack.back().node].kids.push_back(n);
    else if (!root) root = n;
  };
  while (true) {
    yaml_event_t e;
    if (!parser.parse(e)) {
      const yaml_parser_t& p = parser.state();
      std::size_t at = p.problem_mark.index;
      std::string msg = p.problem ? p.problem : "invalid YAML";
      if (p.context) msg = std::string(p.context) + ": " + msg;
      return std::unexpected(ParseError{at, msg + " at " + line_col(text, at)});
    }
    // Frees the event on every way out of this round of the loop, the error returns included. It
    // is declared after the failed parse is dealt with, so it only ever holds an event the parser
    // delivered.
    struct EventGuard {
      yaml_event_t* e;
      ~EventGuard() { yaml_event_delete(e); }
    } eg{&e};
    std::size_t at = e.start_mark.index;
    switch (e.type) {
      case YAML_STREAM_END_EVENT:
        return root;
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1)
          return std::unexpected(ParseError{at, "a bibliography file holds one document, found another at " + line_col(text, at)});
        break;
      case YAML_ALIAS_EVENT: {
        // Because a collection's anchor is registered at its end, `&a [*a]` finds no `a` here and
        // is reported as unknown, unless an earlier node bore the same name.
        auto it = anchors.find(reinterpret_cast<const char*>(e.data.alias.anchor));
        if (it == anchors.end())
          return std::unexpected(ParseError{at, "unknown anchor at " + line_col(text, at)});
        attach(it->second);
        break;
      }
      case YAML_SCALAR_EVENT: {
        Node n;
        n.kind = Node::Scalar;
        n.offset = at;
        // Copied by length, so the value outlives the event and may contain zero bytes.
        n.text.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        n.plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
        nodes.push_back(std::move(n));
        // A scalar has no inside for an alias to stand in, so its anchor can be registered at
        // once.
        if (e.data.scalar.anchor) anchors[reinterpret_cast<const char*>(e.data.scalar.anchor)] = nodes.size() - 1;
        attach(nodes.size() - 1);
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        if (stack.size() >= kMaxNesting)
          return std::unexpected(ParseError{at, "values are nested too deeply at " + line_col(text, at)});
        Node n;
        n.kind = e.type == YAML_SEQUENCE_START_EVENT ? Node::Seq : Node::Map;
        n.offset = at;
        nodes.push_back(std::move(n));
        attach(nodes.size() - 1);
        const yaml_char_t* anchor =
            e.type == YAML_SEQUENCE_START_EVENT ? e.data.sequence_start.anchor : e.data.mapping_start.anchor;
        // The anchor names the node once it is complete, so an alias can never point into itself.
        stack.push_back(Open{nodes.size() - 1, anchor ? reinterpret_cast<const char*>(anchor) : ""});
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        if (!stack.empty()) {
          // From here on aliases can reach the collection, with all its children in place. This is
          // what keeps the graph free of cycles.
          if (!stack.back().anchor.empty()) anchors[stack.back().anchor] = stack.back().node;
          stack.pop_back();
        }
        break;
      default:
        break;
    }
  }
}

// A key with nothing after its colon arrives as an empty plain scalar and counts as null too.
// Quoted forms such as "null" or "" are strings.
bool is_null(const Node& n) {
  return n.kind == Node::Scalar && n.plain && (n.text.empty() || n.text == "~" || n.text == "null" || n.text == "Null" || n.text == "NULL");
}

// {…} keeps its case, $…$ is math, a backslash takes the next character as it is.
RichText formattable(std::string_view s) {
  // Text collects in `cur` and is flushed whenever the flags are about to change, so a run has one
  // set of flags throughout. In `The {NASA} story`, "The " is flushed with no flags, "NASA" with
  // kNoCase and " story" with none again. A brace never closed keeps its effect to the end of the
  // text; a closing brace without an opening one is ordinary text.
  RichText out;
  std::string cur;
  std::uint8_t flags = 0;
  std::size_t depth = 0;
  auto flush = [&] {
    out.append(cur, flags);
    cur.clear();
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // The escaped character goes straight to `cur`, past the tests below, so `\{`, `\$` and `\\`
    // lose their meaning. A backslash that ends the text stands for itself.
    if (c == '\\' && i + 1 < s.size()) {
      cur += s[++i];
    } else if (c == '{') {
      flush();
      ++depth;
      flags = kNoCase;
    } else if (c == '}' && depth > 0) {
      flush();
      // Only the outermost closing brace lifts the flag: in `{a{b}c}` the `c` still keeps its
      // case.
      if (--depth == 0) flags = 0;
    } else if (c == '$') {
      // Looks for the closing dollar sign, stepping over escaped characters: in `$a\$b$` the
      // dollar after the backslash does not end the formula. If none is found, the opening sign is
      // plain text and reading goes on right after it, so "costs $5" stays as written.
      std::size_t end = i + 1;
      while (end < s.size() && s[end] != '$') end += (s[end] == '\\' && end + 1 < s.size()) ? 2 : 1;
      if (end >= s.size()) {
        cur += c;
        continue;
      }
      flush();
      // The formula is copied raw, backslashes included, for its notation is not this function's
      // to interpret. Inside braces the run carries both flags.
      out.runs.push_back(Run{std::string(s.substr(i + 1, end - i - 1)), static_cast<std::uint8_t>(flags | kMath)});
      i = end;
    } else {
      cur += c;
    }
  }
  flush();
  return out;
}

// Turns the nodes into a Library. Readers do not throw on bad input: they record it through `fail`
// and return some value of their type, so a result means something only while `error` is empty.
// The nodes and the text are held by reference and must outlive the converter; as the vector no
// longer grows, pointers to its nodes stay valid meanwhile.
class Converter {
 public:
  Converter(std::string_view text, const std::vector<Node>& nodes) : text_(text), nodes_(nodes) {
    // Without aliases a node is visited about once, so the budget leaves ample room for honest
    // sharing: a file of 1,000 nodes may make 104,000 visits. Growth stays linear in the size of
    // the file, however the aliases multiply.
    budget_ = nodes.size() * 4 + 100000;
  }

  std::optional<ParseError> error;

  Library library(std::size_t root) {
    Library lib;
    const Node& r = nodes_[root];
    // An empty document, or one that says just `null`, is a library without entries and no error.
    if (is_null(r)) return lib;
    if (r.kind != Node::Map) {
      fail(r, "a bibliography must be a mapping from citation keys to entries");
      return lib;
    }
    lib.entries.reserve(r.kids.size() / 2);
    for (std::size_t i = 0; i + 1 < r.kids.size(); i += 2) {
      const Node& k = nodes_[r.kids[i]];
      if (k.kind != Node::Scalar) fail(k, "a citation key must be a string");
      // Entries keep the order of the file. A citation key with nothing after it is refused by
      // `entry`, which wants a mapping, although a null field within an entry is allowed.
      Entry e = entry(visit(r.kids[i + 1]), k.text, 0, EntryType::Misc);
      if (error) return lib;
      e.key = k.text;
      lib.entries.push_back(std::move(e));
    }
    return lib;
  }

 private:
  std::string_view text_;
  const std::vector<Node>& nodes_;
  std::size_t budget_ = 0;
  std::string key_;  // the citation key of the entry being read, for messages
  Node empty_;       // stands for every node once the budget is spent

  // Keeps the first problem; every reader returns early once there is one.
  void fail(const Node& at, const std::string& message) {
    if (error) return;
    std::string m = message;
    if (!key_.empty()) m += " in entry `" + key_ + "`";
    error = ParseError{at.offset, m + " at " + line_col(text_, at.offset)};
  }

  // Children should be fetched through here, not from `nodes_` directly, or their visits escape
  // the budget. Once it is spent, callers get an empty plain scalar without children: still a
  // valid reference, so loops under way can finish without special checks.
  const Node& visit(std::size_t i) {
    if (budget_ == 0) {
      if (!error) error = ParseError{nodes_[i].offset, "the file's aliases repeat too many values"};
      return empty_;
    }
    --budget_;
    return nodes_[i];
  }

  // Returns the node even when it is of the wrong kind. A collection's `text` is empty, so after a
  // failure the readers go on with an empty string.
  const Node& scalar(const Node& n, std::string_view what) {
    if (n.kind != Node::Scalar) fail(n, "expected " + std::string(what));
    return n;
  }

  std::string string(const Node& n, std::string_view what) { return scalar(n, what).text; }

  // Takes a plain string or a mapping with `value`, `short` and `verbatim`.
  FormatString format_string(const Node& n) {
    if (n.kind == Node::Map) {
      FormatString f;
      bool verbatim = false;
      // The values are only remembered in the loop and read after it, since `verbatim` may come
      // after the `value` it governs.
      const Node* value = nullptr;
      const Node* short_node = nullptr;
      for (std::size_t i = 0; i + 1 < n.kids.size(); i += 2) {
        const Node& k = visit(n.kids[i]);
        const Node& v = visit(n.kids[i + 1]);
        std::string key = string(k, "a key");
        if (key == "value") value = &v;
        else if (key == "short") short_node = &v;
        else if (key == "verbatim") verbatim = string(v, "true or false") == "true";
        else fail(k, "unknown key `" + key + "` of a formattable string");
      }
      if (!value) {
        fail(n, "a formattable string needs a `value`");
        return f;
      }
      auto read = [&](const Node& v) {
        std::string s = string(v, "a string");
        // Verbatim text skips `formattable`: braces, dollar signs and backslashes stay in it as
        // characters, and the whole keeps its case.
        if (verbatim) {
          RichText r;
          r.append(s, kNoCase);
          return r;
        }
        return formattable(s);
      };
      f.value = read(*value);
      if (short_node) f.short_form = read(*short_node);
      return f;
    }
    return FormatString{formattable(string(n, "a string or a mapping with `value`")), std::nullopt};
  }

  // A scalar is split at its commas into "Family, Given, Suffix"; a mapping names the parts
  // outright. The two forms differ on prefixes: the scalar form finds them in the family part, the
  // mapping form takes them from `prefix` alone.
  Person person(const Node& n) {
    Person p;
    if (n.kind == Node::Scalar) {
      std::vector<std::string_view> parts;
      std::string_view s = n.text;
      std::size_t start = 0;
      while (true) {
        std::size_t comma = s.find(',', start);
        parts.push_back(trim(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      // Without a comma nothing tells the family name from the rest, so the name is kept whole and
      // marked literal.
      if (parts.size() == 1) {
        p.family = std::string(parts[0]);
        p.literal = true;
        return p;
      }
      if (parts.size() > 3) {
        fail(n, "a name has at most two commas (\"Family, Given, Suffix\")");
        return p;
      }
      // Lower-case words in front of the family name are its prefix ("van Gogh").
      std::string_view fam = parts[0];
      std::size_t cut = 0;
      std::size_t i = 0;
      // `cut` ends up at the space after the last prefix word. For "van der Berg" it moves to 3,
      // then to 7, and the search stops as no space follows "Berg", giving the prefix "van der"
      // and the family "Berg". The last word is never taken, so a family part written all in lower
      // case still leaves a family name. Only a word starting with ASCII a to z counts as lower
      // case.
      while (i < fam.size()) {
        std::size_t sp = fam.find(' ', i);
        if (sp == std::string_view::npos) break;
        if (!(fam[i] >= 'a' && fam[i] <= 'z')) break;
        cut = sp;
        i = sp + 1;
      }
      p.prefix = std::string(trim(fam.substr(0, cut)));
      p.family = std::string(trim(fam.substr(cut)));
      p.given = std::string(parts[1]);
      if (parts.size() == 3) p.suffix = std::string(parts[2]);
      return p;
    }
    if (n.kind != Node::Map) {
      fail(n, "expected a name");
      return p;
    }
    for (std::size_t i = 0; i + 1 < n.kids.size(); i += 2) {
      const Node& k = visit(n.kids[i]);
      const Node& v = visit(n.kids[i + 1]);
      std::string key = string(k, "a key");
      std::string value = string(v, "a string");
      if (key == "name" || key == "family") p.family = value;
      else if (key == "given-name" || key == "given") p.given = value;
      else if (key == "prefix") p.prefix = value;
      else if (key == "suffix") p.suffix = value;
      else if (key == "alias") p.alias = value;
      else fail(k, "unknown key `" + key + "` of a name");
    }
    if (p.family.empty()) fail(n, "a name needs a `name`");
    return p;
  }

  // A single name need not be written as a list. The scalar `others`, alone or in a list, adds no
  // person but marks that the list goes on.
  Persons persons(const Node& n) {
    Persons out;
    auto one = [&](const Node& item) {
      if (item.kind == Node::Scalar && item.text == "others") out.others = true;
      else out.people.push_back(person(item));
    };
    if (n.kind == Node::Seq) {
      for (std::size_t k : n.kids) {
        if (error) break;
        one(visit(k));
      }
    } else {
      one(n);
    }
    return out;
  }

  EntryDate date(const Node& n) {
    std::string s = string(n, "a date");
    auto d = detail::parse_edtf(s);
    if (!d) {
      fail(n, "invalid date `" + s + "`");
      return {};
    }
    return *d;
  }

  RichText numeric_or_text(const Node& n) { return formattable(string(n, "a number or a string")); }

  std::int64_t integer(const Node& n) {
    std::string s(trim(string(n, "a number")));
    // Digits only, so signs, fractions and grouped thousands are refused. The limit of 15 digits
    // keeps the value well within 64 bits, so `std::stoll` cannot throw.
    if (s.empty() || s.size() > 15 || s.find_first_not_of("0123456789") != std::string::npos) {
      fail(n, "expected a whole number");
      return 0;
    }
    return std::stoll(s);
  }

  // Matches in any letter case, so the table's names must be in lower case. A role not listed
  // becomes Unknown and is no error, unlike an unknown key or entry type.
  PersonRole role(std::string_view r) {
    static const std::pair<std::string_view, PersonRole> kRoles[] = {
        {"translator", PersonRole::Translator},     {"afterword", PersonRole::Afterword},
        {"foreword", PersonRole::Foreword},         {"introduction", PersonRole::Introduction},
        {"annotator", PersonRole::Annotator},       {"commentator", PersonRole::Commentator},
        {"holder", PersonRole::Holder},             {"compiler", PersonRole::Compiler},
        {"founder", PersonRole::Founder},           {"collaborator", PersonRole::Collaborator},
        {"organizer", PersonRole::Organizer},       {"cast-member", PersonRole::CastMember},
        {"composer", PersonRole::Composer},         {"producer", PersonRole::Producer},
        {"executive-producer", PersonRole::ExecutiveProducer}, {"writer", PersonRole::Writer},
        {"cinematography", PersonRole::Cinematography}, {"director", PersonRole::Director},
        {"illustrator", PersonRole::Illustrator},   {"narrator", PersonRole::Narrator},
    };
    std::string l = to_lower(r);
    for (const auto& [name, value] : kRoles)
      if (l == name) return value;
    return PersonRole::Unknown;
  }

  // Takes one mapping or a list of them. `names` is required, while a missing `role` leaves the
  // default of AffiliatedPersons.
  std::vector<AffiliatedPersons> affiliated(const Node& n) {
    std::vector<AffiliatedPersons> out;
    auto one = [&](const Node& item) {
      if (item.kind != Node::Map) {
        fail(item, "expected a mapping with `role` and `names`");
        return;
      }
      AffiliatedPersons a;
      bool has_names = false;
      for (std::size_t i = 0; i + 1 < item.kids.size(); i += 2) {
        const Node& k = visit(item.kids[i]);
        const Node& v = visit(item.kids[i + 1]);
        std::string key = string(k, "a key");
        if (key == "role") a.role = role(string(v, "a role"));
        else if (key == "names") a.persons = persons(v), has_names = true;
        else fail(k, "unknown key `" + key + "` of affiliated persons");
      }
      if (!has_names) fail(item, "affiliated persons need `names`");
      out.push_back(std::move(a));
    };
    if (n.kind == Node::Seq) {
      for (std::size_t k : n.kids) one(visit(k));
    } else {
      one(n);
    }
    return out;
  }

  // The type a parent gets when it states none. It applies level by level: the untyped parent of
  // an article is a periodical, and an untyped parent of that periodical falls to Misc.
  static EntryType default_parent_type(EntryType child) {
    switch (child) {
      case EntryType::Article: return EntryType::Periodical;
      case EntryType::Chapter: return EntryType::Book;
      case EntryType::Anthos: return EntryType::Anthology;
      case EntryType::Entry: return EntryType::Reference;
      case EntryType::Post: return EntryType::Thread;
      case EntryType::Scene: return EntryType::Video;
      case EntryType::Web: return EntryType::Web;
      case EntryType::Thread: return EntryType::Thread;
      case EntryType::Newspaper: return EntryType::Newspaper;
      default: return EntryType::Misc;
    }
  }

  // Reads an entry and, by recursion, its parents; `depth` is 0 for an entry of the library
  // itself. `fallback` is the type used when the mapping gives none.
  Entry entry(const Node& n, const std::string& key, std::size_t depth, EntryType fallback) {
    Entry e;
    if (error) return e;
    if (depth > kMaxParentDepth) {
      fail(n, "`parent` entries are nested too deeply");
      return e;
    }
    if (depth == 0) key_ = key;
    if (n.kind != Node::Map) {
      fail(n, "an entry must be a mapping");
      return e;
    }
    bool has_type = false;
    const Node* parent = nullptr;
    std::vector<std::string_view> seen;
    for (std::size_t i = 0; i + 1 < n.kids.size(); i += 2) {
      const Node& k = visit(n.kids[i]);
      const Node& v = visit(n.kids[i + 1]);
      std::string f = string(k, "a key");
      if (error) return e;
      // Compared before the null test below, so a key repeated with a null value is a duplicate as
      // well.
      for (std::string_view s : seen)
        if (s == k.text) fail(k, "duplicate key `" + f + "`");
      // The view must be of the node's text, which lives as long as the nodes; `f` is gone at the
      // end of this round.
      seen.push_back(k.text);
      // A null value counts as an absent field, so `type: ~` leaves the entry to its fallback
      // type.
      if (is_null(v)) continue;
      if (f == "type") {
        std::string t = string(v, "an entry type");
        auto type = entry_type_from_name(t);
        if (!type) {
          fail(v, "unknown entry type `" + t + "`");
          return e;
        }
        e.type = *type;
        has_type = true;
      } else if (f == "parent") {
        parent = &v;
      } else if (f == "title") e.title = format_string(v);
      else if (f == "author") e.authors = persons(v);
      else if (f == "date") e.date = date(v);
      else if (f == "editor") e.editors = persons(v);
      else if (f == "affiliated") e.affiliated = affiliated(v);
      else if (f == "publisher") {
        // A look at the first key only, made without spending budget. The size test guards it
        // against an empty mapping, which goes to `format_string` and is refused there for lack of
        // a `value`.
        if (v.kind == Node::Map && v.kids.size() >= 2 && nodes_[v.kids[0]].text != "value") {
          // { name: …, location: … }
          for (std::size_t j = 0; j + 1 < v.kids.size(); j += 2) {
            const Node& pk = visit(v.kids[j]);
            const Node& pv = visit(v.kids[j + 1]);
            std::string pkey = string(pk, "a key");
            if (pkey == "name") e.publisher = format_string(pv);
            else if (pkey == "location") {
              // The entry's own `location` wins in either order: if it came first, this test
              // leaves it alone, and if it comes later, its assignment replaces the publisher's.
              if (!e.location) e.location = format_string(pv);
            } else fail(pk, "unknown key `" + pkey + "` of a publisher");
          }
        } else {
          e.publisher = format_string(v);
        }
      } else if (f == "location") e.location = format_string(v);
      else if (f == "organization") e.organization = format_string(v);
      else if (f == "issue") e.issue = numeric_or_text(v);
      else if (f == "volume") e.volume = numeric_or_text(v);
      else if (f == "volume-total") e.volume_total = integer(v);
      else if (f == "edition") e.edition = numeric_or_text(v);
      else if (f == "page-range") e.page_range = string(v, "a page range");
      else if (f == "page-total") e.page_total = integer(v);
      else if (f == "time-range") e.time_range = string(v, "a time range");
      else if (f == "runtime") e.runtime = string(v, "a duration");
      else if (f == "url") {
        EntryUrl u;
        // The mapping form adds the day of the visit: `{ value: …, date: … }`. A plain scalar is
        // the address alone.
        if (v.kind == Node::Map) {
          for (std::size_t j = 0; j + 1 < v.kids.size(); j += 2) {
            const Node& uk = visit(v.kids[j]);
            const Node& uv = visit(v.kids[j + 1]);
            std::string ukey = string(uk, "a key");
            if (ukey == "value") u.value = string(uv, "a URL");
            else if (ukey == "date") u.visited = date(uv);
            else fail(uk, "unknown key `" + ukey + "` of a URL");
          }
          if (u.value.empty()) fail(v, "a URL needs a `value`");
        } else {
          u.value = string(v, "a URL");
        }
        e.url = std::move(u);
      } else if (f == "serial-number") {
        if (v.kind == Node::Map) {
          for (std::size_t j = 0; j + 1 < v.kids.size(); j += 2) {
            const Node& sk = visit(v.kids[j]);
            const Node& sv = visit(v.kids[j + 1]);
            // The mapping's keys are free names of numbering schemes, lowered so that `DOI` and
            // `doi` are one. A bare scalar is filed under "serial".
            e.serial_numbers.emplace_back(to_lower(string(sk, "a key")), string(sv, "a serial number"));
          }
        } else {
          e.serial_numbers.emplace_back("serial", string(v, "a serial number"));
        }
      } else if (f == "language") e.language = string(v, "a language");
      else if (f == "archive") e.archive = format_string(v);
      else if (f == "archive-location") e.archive_location = format_string(v);
      else if (f == "call-number") e.call_number = string(v, "a call number");
      else if (f == "note") e.note = format_string(v);
      else if (f == "abstract") e.abstract = format_string(v);
      else if (f == "annote") e.annote = format_string(v);
      else if (f == "genre") e.genre = format_string(v);
      else fail(k, "unknown key `" + f + "`");
    }
    if (!has_type) e.type = fallback;
    // Parents are read once the type is known: a parent without a type of its own takes the
    // usual container of its child's type.
    if (parent) {
      EntryType pt = default_parent_type(e.type);
      if (parent->kind == Node::Seq) {
        // Each item is counted here, whereas a single parent was already counted when the loop
        // above fetched it as a value.
        for (std::size_t p : parent->kids) {
          if (error) break;
          e.parents.push_back(entry(visit(p), key, depth + 1, pt));
        }
      } else {
        e.parents.push_back(entry(*parent, key, depth + 1, pt));
      }
    }
    return e;
  }
};

}  // namespace

// Works in two passes, syntax into nodes and then nodes into entries, so a syntax error anywhere
// is reported before any problem with an entry.
std::expected<Library, ParseError> read_yaml_bibliography(std::string_view text) {
  std::vector<Node> nodes;
  auto root = load(text, nodes);
  if (!root) return std::unexpected(std::move(root.error()));
  if (!*root) return Library{};
  Converter converter(text, nodes);
  Library lib = converter.library(**root);
  // The library may be half filled at this point; it is dropped, so callers get a whole library or
  // an error.
  if (converter.error) return std::unexpected(std::move(*converter.error));
  return lib;
}

}  // namespace zarvo::bib
