/*
 * Turns runtime values into calls on a data writer, and tables and arrays from a reader back into
 * values. Writing recurses through content, arrays and dictionaries, and the first error from the
 * writer ends it, leaving whatever was already written. Reading pulls entries from the reader
 * until none are left, then wraps them in one value.
 */
#include "zarvo/foundations/serialize.h"

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/time_arith.h"

namespace zarvo {

StrResult<void> value_serialize(const Value& v, DataWriter& w) {
  switch (v.tag()) {
    case Tag::None: return w.write_null();
    case Tag::Bool: return w.write_bool(v.as_bool());
    case Tag::Int: return w.write_int(v.as_int());
    case Tag::Float: return w.write_float(v.as_float());
    case Tag::Symbol: return w.write_char(v.as_symbol().get());
    case Tag::Str: return w.write_str(v.as_str().view());
    // Only the size is written, not the bytes: three bytes come out as the string "Bytes(3)".
    case Tag::Bytes: return w.write_str("Bytes(" + std::to_string(v.as_bytes().size()) + ")");
    case Tag::Content: {
      const Content& c = v.as_content();
      // The fields hold the label already, under "label" (once, in its place).
      const Dict fields = content_fields(c);
      // The announced size must match the pairs that follow. The extra one is "func", so content
      // with two fields announces 3.
      ZARVO_TRY_VOID(w.begin_map(1 + fields.size()));
      ZARVO_TRY_VOID(w.write_key("func"));
      ZARVO_TRY_VOID(w.write_str(content_element_name(c)));
      for (std::size_t i = 0; i < fields.size(); ++i) {
        ZARVO_TRY_VOID(w.write_key(fields.key_at(i).view()));
        ZARVO_TRY_VOID(value_serialize(fields.value_at(i), w));
      }
      return w.end_map();
    }
    case Tag::Array: {
      const Array& a = v.as_array();
      ZARVO_TRY_VOID(w.begin_seq(a.size()));
      for (const Value& item : a) ZARVO_TRY_VOID(value_serialize(item, w));
      return w.end_seq();
    }
    case Tag::Dict: {
      const Dict& d = v.as_dict();
      ZARVO_TRY_VOID(w.begin_map(d.size()));
      for (std::size_t i = 0; i < d.size(); ++i) {
        ZARVO_TRY_VOID(w.write_key(d.key_at(i).view()));
        ZARVO_TRY_VOID(value_serialize(d.value_at(i), w));
      }
      return w.end_map();
    }
    default: return w.write_str(value_repr(v).view());
  }
}

namespace {

constexpr std::string_view kTomlDatetimeKey = "$__toml_private_datetime";

}  // namespace

StrResult<Value> toml_table_to_value(DataTableReader& reader) {
  Dict dict;
  while (auto key = reader.next_key()) {
    ZARVO_TRY(value, reader.read_value());
    dict.insert(std::move(*key), std::move(value));
  }
  // A date arrives as a table whose sole key is the marker and whose value is text. The size is
  // tested first, since key_at(0) needs an entry. Text that does not parse as a date leaves the
  // table an ordinary dictionary.
  if (dict.size() == 1 && dict.key_at(0) == kTomlDatetimeKey && dict.value_at(0).is(Tag::Str)) {
    if (auto dt = datetime_from_data_text(dict.value_at(0).as_str().view())) return Value::datetime(*dt);
  }
  return Value::dict(std::move(dict));
}

StrResult<Value> toml_array_to_value(DataArrayReader& reader) {
  Array array;
  while (reader.has_next()) {
    ZARVO_TRY(value, reader.read_value());
    array.push_back(std::move(value));
  }
  return Value::array(std::move(array));
}

}  // namespace zarvo
