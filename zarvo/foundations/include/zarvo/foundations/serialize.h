#pragma once

// Writing values to data formats and reading them back: the mapping of values onto the data
// model that every format writer and reader shares (null, boolean, integer, float, character,
// string, sequence, map). The format libraries implement the writer and reader interfaces.

#include <cstddef>
#include <optional>
#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// A format's writer. A method fails with the writer's own message (TOML has no null:
// "unsupported None value").
class DataWriter {
 public:
  virtual StrResult<void> write_null() = 0;
  virtual StrResult<void> write_bool(bool v) = 0;
  virtual StrResult<void> write_int(std::int64_t v) = 0;
  virtual StrResult<void> write_float(double v) = 0;
  virtual StrResult<void> write_char(char32_t c) = 0;
  virtual StrResult<void> write_str(std::string_view s) = 0;
  virtual StrResult<void> begin_seq(std::size_t len) = 0;
  virtual StrResult<void> end_seq() = 0;
  virtual StrResult<void> begin_map(std::size_t len) = 0;
  virtual StrResult<void> write_key(std::string_view key) = 0;
  virtual StrResult<void> end_map() = 0;

 protected:
  ~DataWriter() = default;
};

// Writes one value; the first failure of the writer ends the whole write with its message.
StrResult<void> value_serialize(const Value& value, DataWriter& writer);

// What a reader says it expects when the input has the wrong shape.
inline constexpr std::string_view kDataExpecting = "a zarvo value";

// A decoded TOML table: its entries in order, each value converted by the format's item
// conversion.
class DataTableReader {
 public:
  // The next key, or none at the end.
  virtual std::optional<Str> next_key() = 0;
  // The value of the entry whose key was just read.
  virtual StrResult<Value> read_value() = 0;

 protected:
  ~DataTableReader() = default;
};

class DataArrayReader {
 public:
  virtual bool has_next() = 0;
  virtual StrResult<Value> read_value() = 0;

 protected:
  ~DataArrayReader() = default;
};

// A dictionary in the file's key order (a repeated key replaces the earlier value in place),
// or a datetime when the table is the TOML reader's date-time form (datetime_from_data_text).
StrResult<Value> toml_table_to_value(DataTableReader& reader);
StrResult<Value> toml_array_to_value(DataArrayReader& reader);

}  // namespace zarvo
