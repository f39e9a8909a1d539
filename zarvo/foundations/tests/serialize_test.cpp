/*
 * Drives values out to a data format and tables back in, using an in-memory writer and table so
 * that results can be compared as short texts. On the way out, `value_serialize` calls the writer,
 * which builds one string, and the first failure replaces that string. On the way in,
 * `toml_table_to_value` pulls keys and values from a list of prepared entries. The last test
 * checks the parsing of datetime texts directly, with accepted forms compared field by field and
 * rejected ones listed together.
 */
#include <string>

#include "tests/test_util.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/serialize.h"
#include "zarvo/foundations/time_arith.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// A writer that prints a compact JSON-like text, refusing null the way TOML does when asked.
class TextWriter final : public DataWriter {
 public:
  explicit TextWriter(bool refuse_null = false) : refuse_null_(refuse_null) {}
  StrResult<void> write_null() override {
    if (refuse_null_) return fail("unsupported None value");
    return put("null");
  }
  StrResult<void> write_bool(bool v) override { return put(v ? "true" : "false"); }
  StrResult<void> write_int(std::int64_t v) override { return put(std::to_string(v)); }
  StrResult<void> write_float(double v) override { return put(format_float(v, std::nullopt, true, "").str()); }
  // Single quotes keep a character apart from a string in the output, so 'x' and "x" are different
  // results.
  StrResult<void> write_char(char32_t c) override { return put("'" + char_to_str(c).str() + "'"); }
  StrResult<void> write_str(std::string_view s) override { return put(str_repr(s).str()); }
  StrResult<void> begin_seq(std::size_t) override { return open('['); }
  StrResult<void> end_seq() override { return close(']'); }
  StrResult<void> begin_map(std::size_t) override { return open('{'); }
  // The comma goes before the key. The flag set here then makes the next `separate` skip its
  // comma, so the value follows the equals sign directly.
  StrResult<void> write_key(std::string_view key) override {
    separate();
    out += std::string(key) + "=";
    after_key_ = true;
    return {};
  }
  StrResult<void> end_map() override { return close('}'); }

  std::string out;

 private:
  // Runs before each key and each value. For a map with two entries: key `a` clears `first_`
  // without a comma, its value uses up `after_key_`, and key `b` then gets the comma.
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_) out += ',';
    first_ = false;
  }
  StrResult<void> put(const std::string& s) {
    separate();
    out += s;
    return {};
  }
  StrResult<void> open(char c) {
    // The bracket is itself an item of the surrounding container, so any comma has to be written
    // before `first_` is set again for the new one.
    separate();
    out += c;
    first_ = true;
    return {};
  }
  StrResult<void> close(char c) {
    out += c;
    // The container just closed counts as an item of its parent, so whatever follows needs a
    // comma. Setting the flag also covers an empty container, whose `first_` is still true, and
    // makes a stack of flags unnecessary.
    first_ = false;
    return {};
  }
  bool refuse_null_;
  bool first_ = true;
  bool after_key_ = false;
};

std::string written(const Value& v, bool refuse_null = false) {
  TextWriter w(refuse_null);
  auto r = value_serialize(v, w);
  // On failure the text written so far is dropped and the error alone is returned.
  return r ? w.out : "error: " + r.error().str();
}

TEST(Serialize, ValueMapping) {
  // Numbers, booleans and arrays keep their structure, while a length and bytes arrive as their
  // quoted display text. For bytes that text gives the count, not the content.
  Dict d;
  d.insert(Str("a"), Pt(1));
  d.insert(Str("b"), Arr({I(1), F(2.5), B(true)}));
  d.insert(Str("c"), Value::bytes(Bytes::copy_of("abc")));
  d.insert(Str("d"), Value::symbol(Symbol::single(U'x')));
  EXPECT_EQ(written(Value::dict(d)), "{a=\"1pt\",b=[1,2.5,true],c=\"Bytes(3)\",d='x'}");
  Dict with_none;
  with_none.insert(Str("a"), Value::none());
  EXPECT_EQ(written(Value::dict(with_none)), "{a=null}");
  // The refusal happens inside the dictionary and must travel out through it unchanged.
  EXPECT_EQ(written(Value::dict(with_none), true), "error: unsupported None value");
  // Content: the element name first, then its fields.
  EXPECT_EQ(written(Value::content(pack_text(Str("Hi")))), "{func=\"text\",text=\"Hi\"}");
}

class FakeTable final : public DataTableReader {
 public:
  explicit FakeTable(std::vector<std::pair<std::string, StrResult<Value>>> entries) : entries_(std::move(entries)) {}
  // Looks at the current key without moving on. The position advances in `read_value`, so each key
  // has to be followed by one read.
  std::optional<Str> next_key() override {
    if (next_ >= entries_.size()) return std::nullopt;
    return Str(entries_[next_].first);
  }
  // Call it only after `next_key` has given a key, since the index is not checked here. An entry
  // may hold an error, which is handed on as the result of the read.
  StrResult<Value> read_value() override { return entries_[next_++].second; }

 private:
  std::vector<std::pair<std::string, StrResult<Value>>> entries_;
  std::size_t next_ = 0;
};

TEST(Serialize, TomlTables) {
  // A repeated key keeps its first position but takes the last value, so `z` stays in front with
  // 3.
  FakeTable table({{"z", I(1)}, {"a", I(2)}, {"z", I(3)}});
  EXPECT_EQ(value_repr(*toml_table_to_value(table)), "(z: 3, a: 2)");
  // A table whose one key is this marker becomes a datetime, not a dictionary.
  FakeTable date({{"$__toml_private_datetime", S("1979-05-27")}});
  EXPECT_EQ(value_repr(*toml_table_to_value(date)), "datetime(year: 1979, month: 5, day: 27)");
  FakeTable stamp({{"$__toml_private_datetime", S("1979-05-27T07:32:00Z")}});
  EXPECT_EQ(toml_table_to_value(stamp)->as_datetime().kind, Datetime::Kind::DateTime);
  // A numeric offset has no datetime form: the table keeps its one key.
  FakeTable offset({{"$__toml_private_datetime", S("1979-05-27T07:32:00-08:00")}});
  EXPECT_TRUE(toml_table_to_value(offset)->is(Tag::Dict));
  FakeTable bad({{"a", I(1)}, {"b", std::unexpected(Str("broken item"))}, {"c", I(3)}});
  // The failing entry decides the result: neither the entry before it nor the one after it
  // survives.
  EXPECT_EQ(toml_table_to_value(bad).error(), "broken item");
}

// The one rule by which decoded data becomes a datetime: whole texts of four forms only.
TEST(Serialize, DatetimeFromDataText) {
  // Builds the expected value. A negative year asks for a time and a negative hour for a date;
  // zero cannot be used for that, because year 0 and hour 0 are real values.
  const auto dt = [](int y, int mo, int d, int h, int mi, int s) {
    Datetime out{};
    out.kind = y < 0 ? Datetime::Kind::Time : h < 0 ? Datetime::Kind::Date : Datetime::Kind::DateTime;
    if (y >= 0) {
      out.year = y;
      out.month = static_cast<std::uint8_t>(mo);
      out.day = static_cast<std::uint8_t>(d);
    }
    if (h >= 0) {
      out.hour = static_cast<std::uint8_t>(h);
      out.minute = static_cast<std::uint8_t>(mi);
      out.second = static_cast<std::uint8_t>(s);
    }
    return out;
  };
  // The text with the trailing Z and the one without it give the same datetime.
  EXPECT_EQ(datetime_from_data_text("1979-05-27T07:32:00Z"), dt(1979, 5, 27, 7, 32, 0));
  EXPECT_EQ(datetime_from_data_text("1979-05-27T07:32:00"), dt(1979, 5, 27, 7, 32, 0));
  EXPECT_EQ(datetime_from_data_text("2024-02-29"), dt(2024, 2, 29, -1, 0, 0));
  // Year 0 is divisible by 400 and hence a leap year, so 29 February exists in it.
  EXPECT_EQ(datetime_from_data_text("0000-02-29"), dt(0, 2, 29, -1, 0, 0));
  EXPECT_EQ(datetime_from_data_text("23:59:59"), dt(-1, 0, 0, 23, 59, 59));
  // Near misses of the accepted forms: fractions of a second, numeric offsets, a space or
  // lower-case t as separator, missing seconds, values out of range such as second 60 or hour 24,
  // a leap day in 2023, cut-off texts, signs, short fields and leading spaces.
  for (const char* text : {"07:32:00.5", "1979-05-27T07:32:00-08:00", "1979-05-27 07:32:00", "1979-05-27t07:32:00",
                           "1979-05-27T07:32", "07:32", "07:32:60", "24:00:00", "2023-02-29", "2024-13-01",
                           "1979-05-27T", "1979-05-27Z", "979-05-27", "+1979-05-27", "1979-5-27", " 07:32:00", ""}) {
    EXPECT_FALSE(datetime_from_data_text(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace zarvo
