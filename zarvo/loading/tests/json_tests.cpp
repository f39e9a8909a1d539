/*
 * Runs `json.decode` and `json.encode` as source code through the evaluator and compares the repr
 * of the result, or the message of the first error, with the expected text. A string result is
 * therefore expected as its repr, with its JSON quotes and line breaks escaped once more. The
 * nesting tests call `json_decode` and `json_encode` directly instead, since they build their
 * input in C++. The last test feeds encoded values back to the decoder.
 */
#include <gtest/gtest.h>

#include "loading_harness.h"
#include "zarvo/loading/loading.h"

namespace zarvo {
namespace {

using namespace loading_test;

// Integers that fit 64 signed bits stay integers; one step past either end gives a float, and so
// does `-0`, which keeps its sign. A repeated key takes the last value but keeps its first place:
// a, b, a gives `(a: 3, b: 2)`. Columns count from 1, so two spaces end at column 3. A row without
// a third text checks neither the span nor the success flag.
TEST(Json, DecodeCases) {
  check_cases({
      {R"(json.decode("{\"a\": [1, 2.5, true, null, \"x\"]}"))", R"((a: (1, 2.5, true, none, "x")))"},
      {R"(json.decode("9223372036854775807"))", "9223372036854775807"},
      {R"(json.decode("9223372036854775808"))", "9.223372036854776e18"},
      {R"(json.decode("-9223372036854775808"))", "-9223372036854775808"},
      {R"(json.decode("-9223372036854775809"))", "-9.223372036854776e18"},
      {R"(json.decode("-0"))", "-0.0"},
      {R"(json.decode("0"))", "0"},
      {R"(json.decode("1e2"))", "100.0"},
      {R"(json.decode("{\"a\": 1, \"b\": 2, \"a\": 3}"))", "(a: 3, b: 2)"},
      {R"(json.decode("\"\\u00e9\\ud83d\\ude00\""))", "\"é😀\""},
      {R"(json.decode(bytes("[1]")) == json.decode("[1]"))", "true"},
      {R"(json.decode("{\"$__toml_private_datetime\": \"2024-03-01\"}"))", "datetime(year: 2024, month: 3, day: 1)"},
      {R"(type(json.decode("{\"$__toml_private_datetime\": \"2024-03-01T10:20:30+02:00\"}")))", "dictionary"},
      {R"(type(json.decode("{\"$__toml_private_datetime\": \"2024-02-30\"}")))", "dictionary"},
      {R"(json.decode(""))", "failed to parse JSON (EOF while parsing a value at line 1 column 1)", R"("")"},
      {R"(json.decode("  "))", "failed to parse JSON (EOF while parsing a value at line 1 column 3)", R"("  ")"},
      {R"(json.decode("1 2"))", "failed to parse JSON (trailing characters at line 1 column 3)", R"("1 2")"},
      {R"(json.decode("\u{feff}1"))", "failed to parse JSON (expected value at line 1 column 1)", R"("\u{feff}1")"},
      {R"(json.decode("[1,\n  x]"))", "failed to parse JSON (expected value at line 2 column 3)", R"("[1,\n  x]")"},
      {R"(json.decode("[1,]"))", "failed to parse JSON (trailing comma at line 1 column 4)", R"("[1,]")"},
      {R"(json.decode("1e999"))", "failed to parse JSON (number out of range at line 1 column 1)", R"("1e999")"},
      {R"(json.decode(bytes((34, 255, 34))))", "failed to parse JSON (invalid unicode code point at line 1 column 2)"},
      {R"(json.decode(1))", "expected string or bytes, found integer", "1"},
      {R"(json.decode())", "missing argument: data"},
      {R"(json.decode("1", "2"))", "unexpected argument", R"("2")"},
  });
}

TEST(Json, NestingIsBounded) {
  const std::string ok = std::string(128, '[') + std::string(128, ']');
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_TRUE(json_decode(ok).has_value());
  auto r = json_decode(deep);
  ASSERT_FALSE(r.has_value());
  // The column is that of the 129th `[`, the first one past the allowed 128 levels.
  EXPECT_EQ(r.error().view(), "failed to parse JSON (recursion limit exceeded at line 1 column 129)");
  // A very deep input fails at the limit instead of exhausting the stack.
  EXPECT_FALSE(json_decode(std::string(1'000'000, '[')).has_value());
}

// `pretty` defaults to true and indents by two spaces. The `d` entry is infinity minus infinity,
// which is NaN; JSON has no such number, so `null` is written.
TEST(Json, EncodeCases) {
  check_cases({
      {"json.encode(none)", "\"null\""},
      {"json.encode((:))", "\"{}\""},
      {"json.encode(())", "\"[]\""},
      {"json.encode((:), pretty: false)", "\"{}\""},
      {"json.encode((a: (1, 2)), pretty: false)", R"("{\"a\":[1,2]}")"},
      {"json.encode((a: (1, 2)))", R"("{\n  \"a\": [\n    1,\n    2\n  ]\n}")"},
      {"json.encode((a: 1, b: none, c: 1.5, d: (1e308 * 10) - (1e308 * 10)), pretty: false)",
       R"("{\"a\":1,\"b\":null,\"c\":1.5,\"d\":null}")"},
      {"json.encode(bytes(\"abc\"))", R"("\"Bytes(3)\"")"},
      {"json.encode(auto)", R"("\"auto\"")"},
      {"json.encode(<intro>)", R"("\"<intro>\"")"},
      {"json.encode((1e16, 1.5e-7, 100.0, 0.00001, -0.0), pretty: false)", R"("[1e+16,1.5e-7,100.0,0.00001,-0.0]")"},
      {"json.encode(\"a\\\"b\\n\")", R"("\"a\\\"b\\n\"")"},
      {"json.encode(1, pretty: 1)", "expected boolean, found integer", "1"},
  });
}

TEST(Json, DeepValuesFailToEncode) {
  Value v = Value::array(Array());
  // Each pass wraps the previous value in a one-element array, which makes 301 levels in the end.
  // `v` is assigned again right after the move, before the next pass reads it.
  for (int i = 0; i < 300; ++i) {
    Array a;
    a.push_back(std::move(v));
    v = Value::array(std::move(a));
  }
  auto r = json_encode(v, false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().view(), "failed to encode value as JSON (recursion limit exceeded)");
}

// The rows hold only values that survive JSON: bytes would come back as text such as `Bytes(3)`,
// and NaN as none.
TEST(Json, RoundTrip) {
  check_cases({
      {R"(let v = (a: (1, -2, 2.5, "x", true, none), b: (c: "é")); json.decode(json.encode(v)) == v)", "true"},
      {R"(let v = (a: (1, -2, 2.5, "x")); json.decode(json.encode(v, pretty: false)) == v)", "true"},
  });
}

}  // namespace
}  // namespace zarvo
