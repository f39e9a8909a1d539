#include "zarvo/foundations/serialize.h"

#include <cctype>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

StrResult<void> value_serialize(const Value& v, DataWriter& w) {
  switch (v.tag()) {
    case Tag::None: return w.write_null();
    case Tag::Bool: return w.write_bool(v.as_bool());
    case Tag::Int: return w.write_int(v.as_int());
    case Tag::Float: return w.write_float(v.as_float());
    case Tag::Symbol: return w.write_char(v.as_symbol().get());
    case Tag::Str: return w.write_str(v.as_str().view());
    case Tag::Bytes: return w.write_str("Bytes(" + std::to_string(v.as_bytes().size()) + ")");
    case Tag::Content: {
      const Content& c = v.as_content();
      const Dict fields = content_fields(c);
      std::optional<Label> label;
      if (c && c.record()->label) label = *c.record()->label;
      ZARVO_TRY_VOID(w.begin_map(1 + fields.size() + (label ? 1 : 0)));
      ZARVO_TRY_VOID(w.write_key("func"));
      ZARVO_TRY_VOID(w.write_str(content_element_name(c)));
      for (std::size_t i = 0; i < fields.size(); ++i) {
        ZARVO_TRY_VOID(w.write_key(fields.key_at(i).view()));
        ZARVO_TRY_VOID(value_serialize(fields.value_at(i), w));
      }
      if (label) {
        ZARVO_TRY_VOID(w.write_key("label"));
        ZARVO_TRY_VOID(value_serialize(Value::label(*label), w));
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

bool read_digits(std::string_view& s, std::size_t n, int& out) {
  if (s.size() < n) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  s.remove_prefix(n);
  return true;
}

bool eat(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

bool valid_date(int y, int m, int d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool read_time(std::string_view& s, Datetime& dt) {
  int h, mi, se = 0;
  if (!read_digits(s, 2, h) || !eat(s, ':') || !read_digits(s, 2, mi)) return false;
  if (eat(s, ':') && !read_digits(s, 2, se)) return false;
  if (h > 23 || mi > 59 || se > 60) return false;
  dt.hour = static_cast<std::uint8_t>(h);
  dt.minute = static_cast<std::uint8_t>(mi);
  dt.second = static_cast<std::uint8_t>(std::min(se, 59));
  if (eat(s, '.')) {
    std::uint32_t nanos = 0;
    int digits = 0;
    while (!s.empty() && std::isdigit(static_cast<unsigned char>(s.front()))) {
      if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s.front() - '0');
      ++digits;
      s.remove_prefix(1);
    }
    if (digits == 0) return false;
    for (int i = digits; i < 9; ++i) nanos *= 10;
    dt.nanosecond = nanos;
  }
  return true;
}

}  // namespace

std::optional<Datetime> datetime_from_toml_text(std::string_view s) {
  Datetime dt;
  int y, m, d;
  std::string_view probe = s;
  if (read_digits(probe, 4, y) && eat(probe, '-')) {
    if (!read_digits(probe, 2, m) || !eat(probe, '-') || !read_digits(probe, 2, d) || !valid_date(y, m, d)) {
      return std::nullopt;
    }
    dt.year = y;
    dt.month = static_cast<std::uint8_t>(m);
    dt.day = static_cast<std::uint8_t>(d);
    if (probe.empty()) {
      dt.kind = Datetime::Kind::Date;
      return dt;
    }
    if (!eat(probe, 'T') && !eat(probe, 't') && !eat(probe, ' ')) return std::nullopt;
    if (!read_time(probe, dt)) return std::nullopt;
    // An offset is accepted and not kept: the datetime value has no time zone.
    if (eat(probe, 'Z') || eat(probe, 'z')) {
    } else if (!probe.empty() && (probe.front() == '+' || probe.front() == '-')) {
      probe.remove_prefix(1);
      int oh, om;
      if (!read_digits(probe, 2, oh) || !eat(probe, ':') || !read_digits(probe, 2, om)) return std::nullopt;
    }
    if (!probe.empty()) return std::nullopt;
    dt.kind = Datetime::Kind::DateTime;
    return dt;
  }
  probe = s;
  if (!read_time(probe, dt) || !probe.empty()) return std::nullopt;
  dt.kind = Datetime::Kind::Time;
  return dt;
}

StrResult<Value> toml_table_to_value(DataTableReader& reader) {
  Dict dict;
  while (auto key = reader.next_key()) {
    ZARVO_TRY(value, reader.read_value());
    dict.insert(std::move(*key), std::move(value));
  }
  if (dict.size() == 1 && dict.key_at(0) == kTomlDatetimeKey && dict.value_at(0).is(Tag::Str)) {
    if (auto dt = datetime_from_toml_text(dict.value_at(0).as_str())) return Value::datetime(*dt);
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
