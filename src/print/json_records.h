#pragma once

// Reading of JSON records (the print payload and the embedded tables) under one set of
// rules: exact keys, unknown keys skipped, a repeated key refused, absent keys defaulted or
// refused, null only for optional values, and every record also accepted as an array of its
// values in key order. Errors are plain texts with the position where reading stopped.
//
// The text is scanned once by the JSON library into a flat list of events; the record
// readers then walk that list. A syntax error ends the list early, so a reader that gets
// that far reports it, while an earlier fault in the values is reported first, in text
// order, as a streaming reader would.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folivra::json_records {

struct Failure {
  std::string message;
  std::size_t offset = 0;  // byte offset in the text where reading stopped
};
using Status = std::expected<void, Failure>;

enum class EventKind : std::uint8_t {
  Null, Boolean, Signed, Unsigned, Float, String, Key, BeginObject, EndObject, BeginArray, EndArray
};

struct Event {
  EventKind kind = EventKind::Null;
  bool boolean = false;
  std::int64_t signed_value = 0;
  std::uint64_t unsigned_value = 0;
  double float_value = 0;
  std::string text;  // String and Key
  std::size_t offset = 0;
};

// The EPUB payload has always worded two things its own way: a misspelt literal is a missing
// value, and a fault in a number is placed after the character that ended the number.
struct Dialect {
  bool literal_is_value = false;
  bool number_at_lookahead = false;
};

class Reader {
 public:
  explicit Reader(std::string_view text, Dialect dialect = {});

  // The next event, or the syntax error that ended the text before it.
  std::expected<Event*, Failure> next();
  std::expected<const Event*, Failure> peek();
  // Skips one whole value, whatever it holds.
  Status skip_value();
  // Called after the one top-level value: fails when anything but white space followed.
  Status finish() const;
  // "{message} at line {line} column {column}".
  std::string located(const Failure& failure) const;

 private:
  std::string_view text_;
  std::vector<Event> events_;
  std::size_t at_ = 0;
  std::optional<Failure> syntax_error_;
};

// Reads well-formed JSON (one value, white space around it) into `events` at speed, giving
// each event the position the full reader would. Gives false for anything else, faults
// included, leaving `events` unspecified: the full reader then reads the text and words the
// fault.
bool read_well_formed_events(std::string_view text, std::vector<Event>& events, Dialect dialect = {});
// Whether the text is one well-formed JSON value, nested at most `max_depth` deep and holding
// at most `max_values` values and member names together: one pass that builds nothing. The
// test is the same as the one above, so a text it accepts reads fast there too.
bool is_well_formed(std::string_view text, std::size_t max_depth, std::uint64_t max_values);

// Reads one top-level value with `read` and checks that nothing follows it; the error text
// carries its position.
template <class T, class ReadFn>
std::expected<T, std::string> read_document(std::string_view text, ReadFn read, Dialect dialect = {}) {
  Reader reader(text, dialect);
  T value{};
  Status status = read(reader, value);
  if (status) status = reader.finish();
  if (!status) return std::unexpected(reader.located(status.error()));
  return value;
}

// What a wrong value is called in "invalid type: {found}, expected {expected}".
std::string found_text(const Event& event);
Failure invalid_type(const Event& event, std::string_view expected);

Status read_text(Reader& reader, std::string& out);
Status read_bool(Reader& reader, bool& out);
Status read_u32(Reader& reader, std::uint32_t& out);
Status read_f32(Reader& reader, float& out);
Status read_f64(Reader& reader, double& out);

template <class T, class ReadFn>
Status read_optional(Reader& reader, std::optional<T>& out, ReadFn read) {
  auto event = reader.peek();
  if (!event) return std::unexpected(event.error());
  if ((*event)->kind == EventKind::Null) {
    (void)reader.next();
    out.reset();
    return {};
  }
  T value{};
  if (Status s = read(reader, value); !s) return s;
  out = std::move(value);
  return {};
}

template <class T, class ReadFn>
Status read_list(Reader& reader, std::vector<T>& out, ReadFn read) {
  auto event = reader.next();
  if (!event) return std::unexpected(event.error());
  if ((*event)->kind != EventKind::BeginArray) return std::unexpected(invalid_type(**event, "a sequence"));
  for (;;) {
    auto item = reader.peek();
    if (!item) return std::unexpected(item.error());
    if ((*item)->kind == EventKind::EndArray) {
      (void)reader.next();
      return {};
    }
    T value{};
    if (Status s = read(reader, value); !s) return s;
    out.push_back(std::move(value));
  }
}

// A JSON object read as a map from its keys; a repeated key keeps the last value.
template <class T, class ReadFn>
Status read_map(Reader& reader, std::vector<std::pair<std::string, T>>& out, ReadFn read) {
  auto event = reader.next();
  if (!event) return std::unexpected(event.error());
  if ((*event)->kind != EventKind::BeginObject) return std::unexpected(invalid_type(**event, "a map"));
  for (;;) {
    auto key = reader.next();
    if (!key) return std::unexpected(key.error());
    if ((*key)->kind == EventKind::EndObject) return {};
    std::string name = std::move((*key)->text);
    T value{};
    if (Status s = read(reader, value); !s) return s;
    std::erase_if(out, [&](const auto& entry) { return entry.first == name; });
    out.emplace_back(std::move(name), std::move(value));
  }
}

// How a record treats a key that is absent from its object, or a value missing at the end of
// its array form.
enum class WhenAbsent : std::uint8_t {
  Default,          // takes its default in both forms
  Refused,          // "missing field" / "invalid length"
  DefaultInObject,  // an optional value: none when absent from an object, refused in the array form
};

template <class R>
struct Field {
  std::string_view key;
  WhenAbsent absent;
  Status (*read)(Reader&, R&);
};

Failure missing_field(std::string_view key, std::size_t offset);
Failure duplicate_field(std::string_view key, std::size_t offset);
Failure invalid_length(std::size_t given, std::string_view record, std::size_t fields, std::size_t offset);
Failure trailing_characters(std::size_t offset);

// Reads one record `name` whose keys are `fields`, in order, into `out` (which holds the
// defaults on entry).
template <class R, std::size_t N>
Status read_record(Reader& reader, R& out, std::string_view name, const std::array<Field<R>, N>& fields) {
  auto event = reader.next();
  if (!event) return std::unexpected(event.error());
  const EventKind kind = (*event)->kind;
  if (kind == EventKind::BeginObject) {
    std::array<bool, N> seen{};
    for (;;) {
      auto key = reader.next();
      if (!key) return std::unexpected(key.error());
      if ((*key)->kind == EventKind::EndObject) {
        for (std::size_t i = 0; i < N; ++i)
          if (!seen[i] && fields[i].absent == WhenAbsent::Refused)
            return std::unexpected(missing_field(fields[i].key, (*key)->offset));
        return {};
      }
      std::size_t i = 0;
      while (i < N && fields[i].key != (*key)->text) ++i;
      if (i == N) {
        if (Status s = reader.skip_value(); !s) return s;
        continue;
      }
      if (seen[i]) return std::unexpected(duplicate_field(fields[i].key, (*key)->offset));
      seen[i] = true;
      if (Status s = fields[i].read(reader, out); !s) return s;
    }
  }
  if (kind == EventKind::BeginArray) {
    for (std::size_t i = 0; i < N; ++i) {
      auto item = reader.peek();
      if (!item) return std::unexpected(item.error());
      if ((*item)->kind == EventKind::EndArray) {
        for (std::size_t j = i; j < N; ++j)
          if (fields[j].absent != WhenAbsent::Default)
            return std::unexpected(invalid_length(i, name, N, (*item)->offset));
        break;
      }
      if (Status s = fields[i].read(reader, out); !s) return s;
    }
    auto end = reader.next();
    if (!end) return std::unexpected(end.error());
    if ((*end)->kind != EventKind::EndArray) return std::unexpected(trailing_characters((*end)->offset));
    return {};
  }
  return std::unexpected(invalid_type(**event, "struct " + std::string(name)));
}

}  // namespace folivra::json_records
