#include "epub/payload.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace folivra::epub {
namespace {

using nlohmann::json;

// --- Schema of the records -------------------------------------------------------------

enum class Kind { Bool, F32, U32, String, OptString, OptBool, Record, OptRecord, List };

struct Schema;

struct Field {
  const char* key;
  Kind kind;
  const Schema* record = nullptr;  // for Record and OptRecord
};

struct Schema {
  const char* description;      // as named in type errors
  std::size_t required;         // the first `required` fields must be present
  std::vector<Field> fields;    // in declaration order (the order of the array form)
};

const Schema kIsbnFormat{"struct IsbnFormat", 0, {{"isbn", Kind::OptString}}};
const Schema kFormats{"struct Formats", 0,
                      {{"ebook", Kind::Record, &kIsbnFormat},
                       {"paperback", Kind::Record, &kIsbnFormat},
                       {"hardcover", Kind::Record, &kIsbnFormat}}};
const Schema kMetadata{"struct Metadata", 0,
                       {{"title", Kind::String},
                        {"subtitle", Kind::OptString},
                        {"author", Kind::String},
                        {"publisher", Kind::String},
                        {"language", Kind::String},
                        {"publicationDate", Kind::String},
                        {"description", Kind::String},
                        {"formats", Kind::Record, &kFormats},
                        {"persistedEpubId", Kind::OptString}}};
const Schema kThemeInput{"struct ThemeInput", 0,
                         {{"lineHeight", Kind::F32},
                          {"headingWeight", Kind::U32},
                          {"headingAlign", Kind::String},
                          {"paragraphIndent", Kind::String},
                          {"paragraphSpacing", Kind::String},
                          {"sceneBreak", Kind::String},
                          {"bodyFamily", Kind::String},
                          {"headingFamily", Kind::String},
                          {"chapterNumberShow", Kind::Bool},
                          {"chapterNumberFamily", Kind::String},
                          {"ornament", Kind::String},
                          {"dropCapEnabled", Kind::Bool},
                          {"dropCapFamily", Kind::String},
                          {"dropCapSize", Kind::F32},
                          {"dropCapLines", Kind::U32},
                          {"dropCapColor", Kind::String}}};
const Schema kChapterSettings{"struct ChapterSettings", 0,
                              {{"includeInToc", Kind::Bool},
                               {"showChapterNumber", Kind::Bool},
                               {"dropCap", Kind::OptBool}}};
const Schema kChapter{"struct Chapter", 3,
                      {{"id", Kind::String},
                       {"title", Kind::String},
                       {"type", Kind::String},
                       {"settings", Kind::OptRecord, &kChapterSettings},
                       {"content", Kind::String},
                       {"trashed", Kind::Bool},
                       {"templateId", Kind::OptString}}};

std::string expected_text(Kind kind, const Schema* record) {
  switch (kind) {
    case Kind::Bool:
    case Kind::OptBool: return "a boolean";
    case Kind::F32: return "f32";
    case Kind::U32: return "u32";
    case Kind::String:
    case Kind::OptString: return "a string";
    case Kind::Record:
    case Kind::OptRecord: return record->description;
    case Kind::List: return "a sequence";
  }
  return "a value";
}

// --- Position tracking -------------------------------------------------------------------

// Counts the characters the JSON lexer has taken, so that record errors can name a place.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  std::size_t* taken = nullptr;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    ++at;
    ++*taken;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at == other.at; }
  bool operator!=(const CountingIterator& other) const { return at != other.at; }
};

std::string position_suffix(std::string_view text, std::size_t taken) {
  taken = std::min(taken, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < taken; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  const std::size_t column = taken - line_start;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// --- The reader ----------------------------------------------------------------------------

// Reads one JSON text into a json tree that holds only the known keys, checking their
// types as they arrive. Unknown members are skipped without being kept.
class RecordReader {
 public:
  RecordReader(Kind root_kind, const Schema* root_schema, std::size_t* taken)
      : taken_(taken) {
    frames_.push_back(Frame{FrameKind::Root, root_schema, &result_, false, 0, 0, -1, 0});
    root_kind_ = root_kind;
  }

  const json& result() const { return result_; }
  const std::string& error() const { return error_; }
  std::size_t error_at() const { return error_at_; }

  // SAX interface of the JSON library.
  bool null() { return scalar(Scalar::Null, json(nullptr), "null"); }
  bool boolean(bool value) {
    return scalar(Scalar::Bool, json(value), std::string("boolean `") + (value ? "true" : "false") + "`");
  }
  bool number_integer(std::int64_t value) {
    return scalar(Scalar::Negative, json(value), "integer `" + std::to_string(value) + "`");
  }
  bool number_unsigned(std::uint64_t value) {
    return scalar(Scalar::Unsigned, json(value), "integer `" + std::to_string(value) + "`");
  }
  bool number_float(double value, const std::string& raw) {
    return scalar(Scalar::Float, json(value), "floating point `" + raw + "`");
  }
  bool string(std::string& value) {
    Expect e;
    if (!take_expectation(e)) return false;
    if (e.skip) return true;
    if (e.kind != Kind::String && e.kind != Kind::OptString)
      return type_error("string " + json(value).dump(), e);
    *e.dest = std::move(value);
    return true;
  }
  bool binary(json::binary_t&) { return fail("invalid type: bytes"); }
  bool start_object(std::size_t) { return start(false); }
  bool start_array(std::size_t) { return start(true); }
  bool key(std::string& name) {
    Frame& f = frames_.back();
    if (f.kind == FrameKind::Skip) return true;
    // Only record frames in object form receive keys.
    const auto& fields = f.schema->fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (name == fields[i].key) {
        if (f.seen & (1u << i)) return fail("duplicate field `" + name + "`");
        f.seen |= 1u << i;
        f.pending = static_cast<int>(i);
        return true;
      }
    }
    f.pending = kSkipNext;
    return true;
  }
  bool end_object() { return end(); }
  bool end_array() { return end(); }

  bool parse_error(std::size_t position, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& ex) {
    error_at_ = position;
    error_ = syntax_message(ex.what());
    return false;
  }

 private:
  enum class FrameKind { Root, Record, List, Skip };
  enum class Scalar { Null, Bool, Negative, Unsigned, Float };
  static constexpr int kSkipNext = -2;

  struct Frame {
    FrameKind kind;
    const Schema* schema;
    json* out;
    bool array_form;
    std::size_t position;  // array form: the next element's index
    std::uint32_t seen;    // object form: the known keys met so far
    int pending;           // object form: the field whose value comes next
    std::size_t depth;     // skip frames: nesting of the skipped value
  };

  struct Expect {
    bool skip = false;
    Kind kind = Kind::Bool;
    const Schema* schema = nullptr;
    json* dest = nullptr;
  };

  // Works out what the next value is, and where it goes.
  bool take_expectation(Expect& e) {
    Frame& f = frames_.back();
    switch (f.kind) {
      case FrameKind::Root:
        if (root_taken_) return fail("trailing characters");
        root_taken_ = true;
        e.kind = root_kind_;
        e.schema = f.schema;
        e.dest = f.out;
        return true;
      case FrameKind::Skip:
        e.skip = true;
        return true;
      case FrameKind::List:
        f.out->push_back(json::object());
        e.kind = Kind::Record;
        e.schema = f.schema;
        e.dest = &f.out->back();
        return true;
      case FrameKind::Record: {
        std::size_t index = 0;
        if (f.array_form) {
          if (f.position >= f.schema->fields.size()) return fail("trailing characters");
          index = f.position++;
        } else {
          if (f.pending == kSkipNext) {
            f.pending = -1;
            e.skip = true;
            return true;
          }
          index = static_cast<std::size_t>(f.pending);
          f.pending = -1;
        }
        const Field& field = f.schema->fields[index];
        e.kind = field.kind;
        e.schema = field.record;
        e.dest = &(*f.out)[field.key];
        return true;
      }
    }
    return false;
  }

  bool scalar(Scalar what, json value, const std::string& found) {
    Expect e;
    if (!take_expectation(e)) return false;
    if (e.skip) return true;
    const bool optional =
        e.kind == Kind::OptString || e.kind == Kind::OptBool || e.kind == Kind::OptRecord;
    if (what == Scalar::Null) {
      if (!optional) return type_error(found, e);
      *e.dest = nullptr;
      return true;
    }
    switch (e.kind) {
      case Kind::Bool:
      case Kind::OptBool:
        if (what != Scalar::Bool) return type_error(found, e);
        *e.dest = std::move(value);
        return true;
      case Kind::F32:
        if (what == Scalar::Bool) return type_error(found, e);
        *e.dest = value.get<double>();
        return true;
      case Kind::U32:
        if (what == Scalar::Bool || what == Scalar::Float) return type_error(found, e);
        if (what == Scalar::Negative ||
            value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
          return fail("invalid value: " + found + ", expected u32");
        *e.dest = std::move(value);
        return true;
      default:
        return type_error(found, e);
    }
  }

  bool start(bool array) {
    Frame& f = frames_.back();
    if (f.kind == FrameKind::Skip) {
      ++f.depth;
      return true;
    }
    Expect e;
    if (!take_expectation(e)) return false;
    if (e.skip) {
      frames_.push_back(Frame{FrameKind::Skip, nullptr, nullptr, false, 0, 0, -1, 1});
      return true;
    }
    if (e.kind == Kind::List) {
      if (!array) return type_error("map", e);
      *e.dest = json::array();
      frames_.push_back(Frame{FrameKind::List, e.schema, e.dest, true, 0, 0, -1, 0});
      return true;
    }
    if (e.kind != Kind::Record && e.kind != Kind::OptRecord)
      return type_error(array ? "sequence" : "map", e);
    *e.dest = json::object();
    frames_.push_back(Frame{FrameKind::Record, e.schema, e.dest, array, 0, 0, -1, 0});
    return true;
  }

  bool end() {
    Frame& f = frames_.back();
    if (f.kind == FrameKind::Skip) {
      if (--f.depth == 0) frames_.pop_back();
      return true;
    }
    if (f.kind == FrameKind::Record) {
      if (f.array_form) {
        if (f.position < f.schema->required)
          return fail("invalid length " + std::to_string(f.position) + ", expected " +
                      f.schema->description + " with " +
                      std::to_string(f.schema->fields.size()) + " elements");
      } else {
        for (std::size_t i = 0; i < f.schema->required; ++i)
          if (!(f.seen & (1u << i)))
            return fail(std::string("missing field `") + f.schema->fields[i].key + "`");
      }
    }
    frames_.pop_back();
    return true;
  }

  bool type_error(const std::string& found, const Expect& e) {
    return fail("invalid type: " + found + ", expected " + expected_text(e.kind, e.schema));
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    error_at_ = *taken_;
    return false;
  }

  // Words the JSON library's syntax errors the way the rest of the reader speaks.
  std::string syntax_message(const std::string& what) const {
    const bool at_end = what.find("unexpected end of input") != std::string::npos;
    FrameKind open = FrameKind::Root;
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
      if (it->kind == FrameKind::Root) break;
      if (it->kind == FrameKind::Skip) {
        open = FrameKind::Skip;  // nesting unknown: describe as a value
        break;
      }
      open = it->array_form ? FrameKind::List : FrameKind::Record;
      break;
    }
    if (what.find("missing closing quote") != std::string::npos) return "EOF while parsing a string";
    if (at_end) {
      if (open == FrameKind::Record) return "EOF while parsing an object";
      if (open == FrameKind::List) return "EOF while parsing a list";
      return "EOF while parsing a value";
    }
    const auto says = [&](std::string_view part) { return what.find(part) != std::string::npos; };
    if (says("; expected end of input")) return "trailing characters";
    if (says("; expected string literal"))
      return says("unexpected '}'") ? "trailing comma" : "key must be a string";
    if (says("; expected ':'")) return "expected `:`";
    if (says("; expected '}'")) return "expected `,` or `}`";
    if (says("; expected ']'")) return "expected `,` or `]`";
    if (says("unexpected ']'")) return "trailing comma";
    if (says("invalid literal") || says("; expected '[', '{', or a literal")) return "expected value";
    // Anything else: keep the library's own description, without its prefix.
    const std::size_t colon = what.find(": ");
    return colon == std::string::npos ? what : what.substr(colon + 2);
  }

  std::size_t* taken_;
  Kind root_kind_;
  bool root_taken_ = false;
  json result_;
  std::vector<Frame> frames_;
  std::string error_;
  std::size_t error_at_ = 0;
};

std::expected<json, std::string> read_tree(std::string_view text, Kind kind, const Schema* schema) {
  std::size_t taken = 0;
  RecordReader reader(kind, schema, &taken);
  CountingIterator first{text.data(), &taken};
  CountingIterator last{text.data() + text.size(), &taken};
  const bool ok = json::sax_parse(first, last, &reader);
  if (!ok) {
    const std::string message = reader.error().empty() ? "invalid JSON" : reader.error();
    return std::unexpected(message + position_suffix(text, reader.error_at()));
  }
  return reader.result();
}

// --- From the checked tree to the records ---------------------------------------------------

template <typename T>
void take(const json& j, const char* key, T& into) {
  if (auto it = j.find(key); it != j.end()) into = it->get<T>();
}

void take_float(const json& j, const char* key, float& into) {
  if (auto it = j.find(key); it != j.end()) into = static_cast<float>(it->get<double>());
}

template <typename T>
void take_optional(const json& j, const char* key, std::optional<T>& into) {
  if (auto it = j.find(key); it != j.end() && !it->is_null()) into = it->get<T>();
}

IsbnFormat to_isbn_format(const json& j) {
  IsbnFormat f;
  take_optional(j, "isbn", f.isbn);
  return f;
}

Chapter to_chapter(const json& j) {
  Chapter c;
  take(j, "id", c.id);
  take(j, "title", c.title);
  take(j, "type", c.type);
  if (auto it = j.find("settings"); it != j.end() && !it->is_null()) {
    ChapterSettings s;
    take(*it, "includeInToc", s.include_in_toc);
    take(*it, "showChapterNumber", s.show_chapter_number);
    take_optional(*it, "dropCap", s.drop_cap);
    c.settings = s;
  }
  take(j, "content", c.content);
  take(j, "trashed", c.trashed);
  take_optional(j, "templateId", c.template_id);
  return c;
}

}  // namespace

std::expected<std::vector<Chapter>, std::string> read_chapters(std::string_view text) {
  auto tree = read_tree(text, Kind::List, &kChapter);
  if (!tree) return std::unexpected(tree.error());
  std::vector<Chapter> chapters;
  chapters.reserve(tree->size());
  for (const json& j : *tree) chapters.push_back(to_chapter(j));
  return chapters;
}

std::expected<Metadata, std::string> read_metadata(std::string_view text) {
  auto tree = read_tree(text, Kind::Record, &kMetadata);
  if (!tree) return std::unexpected(tree.error());
  const json& j = *tree;
  Metadata m;
  take(j, "title", m.title);
  take_optional(j, "subtitle", m.subtitle);
  take(j, "author", m.author);
  take(j, "publisher", m.publisher);
  take(j, "language", m.language);
  take(j, "publicationDate", m.publication_date);
  take(j, "description", m.description);
  if (auto it = j.find("formats"); it != j.end()) {
    if (auto f = it->find("ebook"); f != it->end()) m.formats.ebook = to_isbn_format(*f);
    if (auto f = it->find("paperback"); f != it->end()) m.formats.paperback = to_isbn_format(*f);
    if (auto f = it->find("hardcover"); f != it->end()) m.formats.hardcover = to_isbn_format(*f);
  }
  take_optional(j, "persistedEpubId", m.persisted_epub_id);
  return m;
}

std::expected<ThemeInput, std::string> read_theme(std::string_view text) {
  auto tree = read_tree(text, Kind::Record, &kThemeInput);
  if (!tree) return std::unexpected(tree.error());
  const json& j = *tree;
  ThemeInput t;
  take_float(j, "lineHeight", t.line_height);
  take(j, "headingWeight", t.heading_weight);
  take(j, "headingAlign", t.heading_align);
  take(j, "paragraphIndent", t.paragraph_indent);
  take(j, "paragraphSpacing", t.paragraph_spacing);
  take(j, "sceneBreak", t.scene_break);
  take(j, "bodyFamily", t.body_family);
  take(j, "headingFamily", t.heading_family);
  take(j, "chapterNumberShow", t.chapter_number_show);
  take(j, "chapterNumberFamily", t.chapter_number_family);
  take(j, "ornament", t.ornament);
  take(j, "dropCapEnabled", t.drop_cap_enabled);
  take(j, "dropCapFamily", t.drop_cap_family);
  take_float(j, "dropCapSize", t.drop_cap_size);
  take(j, "dropCapLines", t.drop_cap_lines);
  take(j, "dropCapColor", t.drop_cap_color);
  return t;
}

}  // namespace folivra::epub
