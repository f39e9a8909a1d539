// CBOR, CSV, XML, YAML and TOML: per format a table of good and bad inputs, with the exact
// messages and the argument they are reported at.

#include <gtest/gtest.h>

#include "loading_harness.h"
#include "toml_reader_text.h"
#include "zarvo/loading/loading.h"

namespace zarvo {
namespace {

using namespace loading_test;

TEST(Cbor, EncodesItems) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"none", "f6"},
      {"true", "f5"},
      {"0", "00"},
      {"23", "17"},
      {"24", "18 18"},
      {"255", "18 ff"},
      {"-1", "20"},
      {"1.0", "f9 3c 00"},
      {"1.5", "f9 3e 00"},
      {"100000.0", "fa 47 c3 50 00"},
      {"0.1", "fb 3f b9 99 99 99 99 99 9a"},
      {"\"ab\"", "62 61 62"},
      {"(1, 2)", "82 01 02"},
      {"(a: 1)", "a1 61 61 01"},
      {"bytes(\"abc\")", "43 61 62 63"},
  };
  for (const auto& [code, bytes] : cases) {
    // The expected bytes as the repr of the array of their values.
    std::string expect = "(";
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      if (i > 0) expect += ", ";
      expect += std::to_string(std::stoi(std::string(bytes.substr(i, 2)), nullptr, 16));
    }
    expect += bytes.size() == 2 ? ",)" : ")";
    EXPECT_EQ(eval_code("array(cbor.encode(" + std::string(code) + "))").repr, expect) << code;
  }
}

TEST(Cbor, DecodeCases) {
  check_cases({
      {"cbor.decode(bytes((0xfb, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0)))", "1.5"},
      {"cbor.decode(bytes((0xf7,)))", "none"},
      {"cbor.decode(bytes((0x1b, 255, 255, 255, 255, 255, 255, 255, 255)))", "1.8446744073709552e19"},
      {"cbor.decode(bytes((0x3b, 0x80, 0, 0, 0, 0, 0, 0, 0)))",
       "failed to parse CBOR (Semantic(None, \"invalid type: integer `-9223372036854775809` as i128, expected a zarvo value\"))"},
      {"cbor.decode(bytes(()))", "failed to parse CBOR (Io(unexpected end of input))", "bytes(())"},
      {"cbor.decode(bytes((0xc2, 0x41, 0x05)))",
       "failed to parse CBOR (Semantic(None, \"invalid type: integer `5` as u128, expected a zarvo value\"))"},
      {"cbor.decode(bytes((0xc3, 0x41, 0x05)))",
       "failed to parse CBOR (Semantic(None, \"invalid type: integer `-6` as i128, expected a zarvo value\"))"},
      {"cbor.decode(bytes((0xc3, 0x50, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)))",
       "failed to parse CBOR (Semantic(None, \"integer too large\"))"},
      {"cbor.decode(bytes((0xf0,)))",
       "failed to parse CBOR (Semantic(None, \"invalid type: simple, expected known simple value\"))"},
      {"cbor.decode(bytes((0xc1, 0x01)))", "failed to parse CBOR (Semantic(None, \"invalid type: enum, expected a zarvo value\"))"},
      {"cbor.decode(bytes((0xa1, 0x01, 0x02)))",
       "failed to parse CBOR (Semantic(None, \"invalid type: integer `1`, expected str\"))"},
      {"cbor.decode(bytes((0x5a, 255, 255, 255, 255)))", "failed to parse CBOR (Io(unexpected end of input))"},
      {"cbor.decode(bytes((0x9b, 255, 255, 255, 255, 255, 255, 255, 255)))", "failed to parse CBOR (Io(unexpected end of input))"},
      {"cbor.decode(bytes((0x1c,)))", "failed to parse CBOR (Syntax(0))"},
      {"cbor.decode(bytes((0x9f, 1, 2, 0xff)))", "(1, 2)"},
      {"cbor.decode(bytes((0x7f, 0x61, 0x61, 0x61, 0x62, 0xff)))", "\"ab\""},
      {"cbor.decode(\"abc\")", "expected bytes, found string", "\"abc\""},
      {"cbor.decode(cbor.encode((a: 1)) + bytes((1, 2, 3)))", "(a: 1)"},
      {"let v = (none, true, 1, -7, 2.5, \"s\", bytes((1, 2)), (a: (1,), b: (:))); cbor.decode(cbor.encode(v)) == v",
       "true"},
  });
}

// A key that is not a string is refused by what it is, floats without digits included (the
// first input is one a fuzzer found).
TEST(Cbor, NonFiniteKeysAreNamedInTheRefusal) {
  const auto refusal = [](std::string_view found) {
    return "failed to parse CBOR (Semantic(None, \"invalid type: floating point `" + std::string(found) +
           "`, expected str\"))";
  };
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\xa1\xfa\xff\xff\xff\xff\xff\xff\xff\xff\x38\x01\xbf\x81", 14), refusal("NaN")},
      {std::string("\xa1\xf9\x7c\x00\x01", 5), refusal("inf")},
      {std::string("\xa1\xfb\xff\xf0\x00\x00\x00\x00\x00\x00\x01", 11), refusal("-inf")},
      {std::string("\xa1\xf9\x3e\x00\x01", 5), refusal("1.5")},
  };
  for (const auto& [input, message] : cases) {
    auto r = cbor_decode(input);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().view(), message);
  }
}

TEST(Cbor, NestingIsBounded) {
  const std::string ok = std::string(256, '\x81') + '\x00';
  const std::string deep = std::string(257, '\x81') + '\x00';
  EXPECT_TRUE(cbor_decode(ok).has_value());
  EXPECT_EQ(cbor_decode(deep).error().view(), "failed to parse CBOR (RecursionLimitExceeded)");
  EXPECT_FALSE(cbor_decode(std::string(1'000'000, '\x81')).has_value());
}

TEST(Csv, Cases) {
  check_cases({
      {"csv.decode(\"a,b\\n1,2\")", "((\"a\", \"b\"), (\"1\", \"2\"))"},
      {"csv.decode(\"a,b\\n1,2\", row-type: dictionary)", "((a: \"1\", b: \"2\"),)"},
      {"csv.decode(\"a,b\\n1\")", "failed to parse CSV (found 1 instead of 2 fields in line 2)", "\"a,b\\n1\""},
      {"csv.decode(\"a,b\\n1\", row-type: dictionary)", "failed to parse CSV (found 1 instead of 2 fields in line 2)"},
      {"csv.decode(\"a,b\\n1,2\\n3\")", "failed to parse CSV (found 1 instead of 2 fields in line 3)"},
      {"csv.decode(\"a,b\\n1,2\\n3\", row-type: dictionary)", "failed to parse CSV (found 1 instead of 2 fields in line 3)"},
      {"csv.decode(\"a;b,c\", delimiter: \";\")", "((\"a\", \"b,c\"),)"},
      {"csv.decode(\"a\\tb\", delimiter: \"\\t\")", "((\"a\", \"b\"),)"},
      {"csv.decode(\"a\", delimiter: \"\")", "delimiter must not be empty", "\"\""},
      {"csv.decode(\"a\", delimiter: \";;\")", "delimiter must be a single character", "\";;\""},
      {"csv.decode(\"a\", delimiter: \"é\")", "delimiter must be an ASCII character", "\"é\""},
      {"csv.decode(\"a\", row-type: \"array\")", "expected type, found string", "\"array\""},
      {"csv.decode(\"a\", row-type: str)", "expected `array` or `dictionary`", "str"},
      {"csv.decode(\"\\\"x \\\"\\\"y\\\"\\\"\\\",\\\"1\\n2\\\"\\n3\")",
       "failed to parse CSV (found 1 instead of 2 fields in line 2)"},
      {"csv.decode(\"\\\"x \\\"\\\"y\\\"\\\"\\\",\\\"1\\n2\\\"\")", "((\"x \\\"y\\\"\", \"1\\n2\"),)"},
      {"csv.decode(\"\")", "()"},
      {"csv.decode(\"a,b\\r\\n1,2\\r\\n\")", "((\"a\", \"b\"), (\"1\", \"2\"))"},
      {"csv.decode(bytes((0x61, 0xff)))", "file is not valid utf-8"},
      // A quote that never closes is refused at the line where it opens.
      {"csv.decode(\"a,b\\n1,\\\"2\\n3,4\")", "failed to parse CSV (unterminated quote in line 2)"},
      {"csv.decode(\"\\\"a,b\", row-type: dictionary)", "failed to parse CSV (unterminated quote in line 1)"},
      {"csv.decode(\"a,b\\r\\n1,2\\r\\n\\\"3\")", "failed to parse CSV (unterminated quote in line 3)"},
  });
}

TEST(Xml, Cases) {
  check_cases({
      {"xml.decode(\"<a/>\")", "((tag: \"a\", attrs: (:), children: ()),)"},
      {"xml.decode(\"<a>\\n  <b/>\\n</a>\").first().children",
       "(\"\\n  \", (tag: \"b\", attrs: (:), children: ()), \"\\n\")"},
      {"xml.decode(\"<!-- c --><a/>\").first()", "(tag: \"\", attrs: (:), children: ())"},
      {"xml.decode(\"<p:a xmlns:p='u' p:k='1' j='2'/>\")",
       "((tag: \"a\", attrs: (k: \"1\", j: \"2\"), children: ()),)"},
      {"xml.decode(\"<a x='1\\n2'>&lt;&#65;</a>\")", "((tag: \"a\", attrs: (x: \"1 2\"), children: (\"<A\",)),)"},
      {"xml.decode(\"<a><b></a>\")", "failed to parse XML (found closing tag 'a' instead of 'b' in line 1)",
       "\"<a><b></a>\""},
      {"xml.decode(\"<a>\\n&foo;</a>\")", "failed to parse XML (unknown entity 'foo' in line 2)"},
      {"xml.decode(\"<a x='1' x='2'/>\")", "failed to parse XML (duplicate attribute 'x' in line 1)"},
      {"xml.decode(\"<!-- only -->\")", "failed to parse XML (missing root node)"},
      {"xml.decode(\"\")", "failed to parse XML (missing root node)"},
      {"xml.decode(\"<a>\")", "failed to parse XML (the root node was opened but never closed)"},
      {"xml.decode(bytes((60, 97, 62, 0xff, 60, 47, 97, 62)))", "file is not valid utf-8"},
      {"xml.decode(\"<!DOCTYPE a [<!ENTITY e 'v'>]><a>&e;</a>\").first().children", "(\"v\",)"},
  });
}

TEST(Xml, NestingIsBounded) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  EXPECT_EQ(xml_decode(deep).error().view(), "failed to parse XML (recursion limit exceeded)");
  std::string fine;
  for (int i = 0; i < 256; ++i) fine += "<a>";
  for (int i = 0; i < 256; ++i) fine += "</a>";
  EXPECT_TRUE(xml_decode(fine).has_value());
}

TEST(Xml, EntityExpansionIsBounded) {
  std::string laughs = "<!DOCTYPE a [<!ENTITY l0 'lol'>";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "'>";
  }
  laughs += "]><a>&l9;</a>";
  auto r = xml_decode(laughs);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().view().starts_with("failed to parse XML (")) << r.error().view();
}

TEST(Yaml, DecodeCases) {
  check_cases({
      {"yaml.decode(\"a: 1\\nb: [x, 2.5, ~, true]\")", "(a: 1, b: (\"x\", 2.5, none, true))"},
      {"yaml.decode(\"1: a\")", "(\"1\": \"a\")"},
      {"yaml.decode(\"5\")", "5"},
      {"yaml.decode(\"hello\")", "\"hello\""},
      {"yaml.decode(\"0123\")", "\"0123\""},
      {"yaml.decode(\"0x1F\")", "31"},
      {"yaml.decode(\"-.inf\")", "-inf"},
      {"yaml.decode(\"18446744073709551615\")", "1.8446744073709552e19"},
      {"yaml.decode(\"!!str 5\")", "\"5\""},
      {"yaml.decode(\"'true'\")", "\"true\""},
      {"yaml.decode(\"a: &x 1\\nb: *x\")", "(a: 1, b: 1)"},
      {"yaml.decode(\"!custom 5\")",
       "failed to parse YAML (invalid type: enum, expected a zarvo value at line 1 column 1)"},
      {"yaml.decode(\"\")", "failed to parse YAML (EOF while parsing a value)", "\"\""},
      {"yaml.decode(\"# only a comment\\n\")", "failed to parse YAML (EOF while parsing a value)"},
      {"yaml.decode(\"a: 1\\n---\\nb: 2\")",
       "failed to parse YAML (deserializing from YAML containing more than one document is not supported)"},
      {"yaml.decode(\"a: [1\\n---\\nb: 2\")",
       "failed to parse YAML (did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line "
       "1 column 4)"},
      {"yaml.decode(\"170141183460469231731687303715884105728\")",
       "failed to parse YAML (invalid type: integer `170141183460469231731687303715884105728` as u128, expected a "
       "zarvo value at line 1 column 1)"},
      {"yaml.decode(\"x: *nope\")", "failed to parse YAML (unknown anchor at line 1 column 4)"},
      {"yaml.decode(bytes(\"a: 1\")) == yaml.decode(\"a: 1\")", "true"},
      {"yaml.encode(1, pretty: true)", "unexpected argument: pretty", "pretty: true"},
  });
}

TEST(Yaml, Limits) {
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_EQ(yaml_decode(deep).error().view(), "failed to parse YAML (recursion limit exceeded at line 1 column 129)");
  EXPECT_TRUE(yaml_decode(std::string(128, '[') + std::string(128, ']')).has_value());
  // Each level repeats the previous one nine times: nine to the ninth nodes.
  std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    laughs += std::string(1, c) + ": &" + c + " [";
    for (int k = 0; k < 9; ++k) laughs += std::string(k ? ", *" : "*") + static_cast<char>(c - 1);
    laughs += "]\n";
  }
  auto r = yaml_decode(laughs);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().view().starts_with("failed to parse YAML (document holds more than 1000000 nodes with its "
                                           "aliases expanded"))
      << r.error().view();
  // A long plain list has no aliases: the message names only the bound it passed.
  std::string list;
  for (int i = 0; i <= 1'000'000; ++i) list += "- 1\n";
  r = yaml_decode(list);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().view(), "failed to parse YAML (document holds more than 1000000 nodes at line 1000000 column 3)");
}

TEST(Yaml, EncodeCases) {
  check_cases({
      {"yaml.encode(\"true\")", "\"'true'\\n\""},
      {"yaml.encode(\"0123\")", "\"'0123'\\n\""},
      {"yaml.encode(\"a\\nb\")", "\"|-\\n  a\\n  b\\n\""},
      {"yaml.encode(1e308 * 10)", "\".inf\\n\""},
      {"yaml.encode(none)", "\"null\\n\""},
      {"yaml.encode(1e16)", "\"1e16\\n\""},
      {"yaml.encode((a: 1, b: (1, 2), c: (d: \"x\"), e: ()))",
       "\"a: 1\\nb:\\n- 1\\n- 2\\nc:\\n  d: x\\ne: []\\n\""},
      {"yaml.encode(((a: 1, b: 2), (3, 4)))", "\"- a: 1\\n  b: 2\\n- - 3\\n  - 4\\n\""},
      {"let v = (a: (1, \"x y\", \"\", \"- z\", \"k: v\", 2.5, none, true, \"l1\\nl2\\n\"), b: (c: (d: (1,))));"
       " yaml.decode(yaml.encode(v)) == v",
       "true"},
  });
}

// Content is written as its fields, the label among them once; TOML output reads back.
TEST(DataEncode, LabelledContentOnceAndTomlReadsBack) {
  check_cases({
      {"json.encode([a <x>], pretty: false)",
       R"("{\"func\":\"sequence\",\"children\":[{\"func\":\"text\",\"text\":\"a\",\"label\":\"<x>\"},{\"func\":\"space\"}]}")"},
      {"yaml.encode([a <x>])", R"("func: sequence\nchildren:\n- func: text\n  text: a\n  label: <x>\n- func: space\n")"},
      {"toml.encode((c: [a <x>]))",
       R"("[c]\nfunc = \"sequence\"\n\n[[c.children]]\nfunc = \"text\"\ntext = \"a\"\nlabel = \"<x>\"\n\n[[c.children]]\nfunc = \"space\"\n")"},
      {"toml.decode(toml.encode((c: [a <x>]))).c.children.at(0).label", "\"<x>\""},
      {"let v = (a: 1, b: (c: (1, 2), d: (e: \"x\")), t: ((u: 1), (u: 2, w: (z: 3)))); toml.decode(toml.encode(v)) == v",
       "true"},
  });
}

TEST(Yaml, TrickyStringsRoundTrip) {
  const char* strings[] = {"a: b", "#x", "- y", " lead", "trail ", "'q'", "\"dq\"", "tab\tx", "multi\n  indented\nlines",
                           "ends\n\n", "", "null", "1e3", ".5", "0x10", "~", "\u00e9", "[x]", "{y}", "*a", "&b", "!t",
                           "%p", "@", "`", "yes", "a #b", "key:", "\n lead", "x\r\ny", "---", "...", "? q", "-", "1_000"};
  Array items;
  Dict keys;
  for (const char* s : strings) {
    items.push_back(Value::str(Str(s)));
    keys.insert(Str(s), Value::str(Str(s)));
  }
  Dict outer;
  outer.insert(Str("list"), Value::array(items));
  outer.insert(Str("map"), Value::dict(keys));
  Array nested;
  nested.push_back(Value::dict(keys));
  nested.push_back(Value::array(items));
  outer.insert(Str("nested"), Value::array(nested));
  const Value v = Value::dict(outer);
  auto text = yaml_encode(v);
  ASSERT_TRUE(text.has_value());
  auto back = yaml_decode(text->view());
  ASSERT_TRUE(back.has_value()) << back.error().view() << "\n" << text->view();
  EXPECT_EQ(value_repr(*back).str(), value_repr(v).str()) << text->view();
}

TEST(Toml, DecodeCases) {
  check_cases({
      {"toml.decode(\"b = 1\\na = 1.0\\nc = '1'\")", "(b: 1, a: 1.0, c: \"1\")"},
      {"toml.decode(\"d = 1979-05-27\")", "(d: datetime(year: 1979, month: 5, day: 27))"},
      {"toml.decode(\"d = 1979-05-27T07:32:00Z\").d",
       "datetime(\n  year: 1979,\n  month: 5,\n  day: 27,\n  hour: 7,\n  minute: 32,\n  second: 0,\n)"},
      {"toml.decode(\"d = 1979-05-27T00:32:00-07:00\").d",
       "(\n  \"$__toml_private_datetime\": \"1979-05-27T00:32:00-07:00\",\n)"},
      {"toml.decode(\"[[t]]\\nx = 1\\n[[t]]\\nx = 2\")", "(t: ((x: 1), (x: 2)))"},
      {"toml.decode(\"z = 1\\n[s]\\nb = 2\\na = 3\")", "(z: 1, s: (b: 2, a: 3))"},
      {"toml.decode(\"=\")",
       "failed to parse TOML (Error while parsing root table: expected keys, tables, whitespace or comments, saw '=' "
       "at line 1 column 1)",
       "\"=\""},
      {"toml.decode(bytes((0x61, 0xff)))", "file is not valid utf-8"},
  });
}

TEST(Toml, ErrorPositions) {
  auto r = toml_decode("a = 1\nb = 2\n=");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().view().find(" at line 3 column 1)"), std::string_view::npos) << r.error().view();
  r = toml_decode("a = 1\r\nb = 2\r\nabcd");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().view(),
            "failed to parse TOML (Error while parsing key-value pair: encountered end-of-file at line 3 column 5)");
  // Columns count characters, not bytes.
  EXPECT_EQ(toml_decode("x = \"\u00e9\" y").error().view(),
            "failed to parse TOML (Error while parsing key-value pair: expected a comment or whitespace, saw 'y' at "
            "line 1 column 9)");
  EXPECT_EQ(toml_decode(std::string(200, '[')).error().view(),
            "failed to parse TOML (recursion limit exceeded at line 1 column 129)");
  EXPECT_EQ(toml_decode("a = " + std::string(200, '[')).error().view(),
            "failed to parse TOML (recursion limit exceeded at line 1 column 133)");
}

// Characters where the reader would misjudge them: non-ASCII ones where it asks whether they
// are whitespace (between items, after a backslash in a multi-line string), and anything but a
// key at the start of a table header. Refused or read as anywhere else, with the character
// named and the column counted as written (the first input is one a fuzzer found).
TEST(Toml, CharactersTheReaderWouldMisjudge) {
  const std::pair<std::string, std::string> refused[] = {
      {"\xca\x89", "\xca\x89' at line 1 column 1)"},
      {"a = 1 \u00e9", "\u00e9' at line 1 column 7)"},
      {"a = 1\n\u3001 = 2", "\u3001' at line 2 column 1)"},
      {"a = \"\"\"x\\\u00e9\"\"\"", "\u00e9' at line 1 column 10)"},
      {"a = \"\"\"\\\n  \u00e9\"\"\" b", "line 2 column 8)"},
      // A table header must start with a key (the second input is one a fuzzer found).
      {"a = 1\n[ =]", "saw '=' at line 2 column 3)"},
      {"[\x02", "saw U+0002 at line 1 column 2)"},
      {"\xef\xbb\xbf[\x01#", "saw U+0001 at line 1 column 2)"},
      // A quote inside a malformed value starts no string for the reader.
      {"'{'=2-)'\u013f", "saw '-' at line 1 column 6)"},
      {"4=14++'%C[\"\"\"\u00ee1+", "at line 1 column 3)"},
      {"[[\n", "saw U+000A at line 1 column 3)"},
      // Where an array's item may start, a '}' or a Unicode line separator ends no value (the
      // first input is one a fuzzer found).
      {"4=[\t}[[}}-}\t", "expected value or closing ']', saw '}' at line 1 column 5)"},
      {"a = [1, # c\n  }", "saw '}' at line 2 column 3)"},
      {"a = [[1],\u2028]", "saw '\u2028' at line 1 column 10)"},
      {"a = [\u0085]", "saw '\u0085' at line 1 column 6)"},
      // A value in an array on a later line than its bracket: what follows is no string for the
      // reader (from a fuzz find).
      {"y = [\n0=['\u03cb'", "expected digit, saw '=' at line 2 column 2)"},
      {"y = [ # c\n  1, # d\n\n  x'\u03cb'", "could not determine value type at line 4 column 3)"},
      // After a line-ending backslash, past Unicode's spaces (a fuzz find).
      {"\"\"\"[5155\\\n\ufeff\ufef7\ufeff2\\ ", "must be the last non-whitespace character on the line at line 2 column 7)"},
      // A date followed by a space and one digit that ends there: the reader would scan on for
      // a time from the end of the value (the second input is one a fuzzer found).
      {"d = 2000-01-01 1\n", "could not determine value type at line 1 column 5)"},
      {"f=055H-11-1\x08 1 ", "could not determine value type at line 1 column 3)"},
      {"d = [2000-01-01 1]", "could not determine value type at line 1 column 6)"},
      {"d = {a = 20_00-01-01 1, b = 2}", "could not determine value type at line 1 column 10)"},
      // A vertical tab or form feed ends a value for the reader as a line break does (a fuzz find).
      {"_=3-EU-EU-ED 7\x0b[\x01[[", "could not determine value type at line 1 column 3)"},
      {"d = 2000-01-01 1\f", "could not determine value type at line 1 column 5)"},
  };
  for (const auto& [input, tail] : refused) {
    auto r = toml_decode(input);
    ASSERT_FALSE(r.has_value()) << input;
    const std::string_view message = r.error().view();
    EXPECT_TRUE(message.starts_with("failed to parse TOML (")) << message;
    EXPECT_TRUE(message.ends_with(tail)) << message;
  }
  const std::pair<std::string, std::string> read[] = {
      {"a = \"\"\"x \\\n  \u00e9lan \u00fc\"\"\"", "(a: \"x \u00e9lan \u00fc\")"},
      {"a = \"\"\"\\\r\n\n\t\ufb30\"\"\"", "(a: \"\ufb30\")"},
      // Unicode's spaces are skipped there too, up to the first other character.
      {"a = \"\"\"\\\n\u00a0\ufeff\u00e9\u3000\"\"\"", "(a: \"\u00e9\\u{3000}\")"},
      {"# \u00e9\u3001\n\"\u00e9\" = '\u0289'\nb = '''\u00e9\n\u00e9'''", "(\u00e9: \"\u0289\", b: \"\u00e9\\n\u00e9\")"},
      {"a = \"\"\"\u00e9\"\"\"\"\" # \u00e9", "(a: \"\u00e9\\\"\\\"\")"},
      {"a = [\n  [1],\n]\n[ t ]\nb = 'x'", "(a: ((1,),), t: (b: \"x\"))"},
      {"a = [ # }\n  { b = [] },\n]", "(a: ((b: ()),))"},
      // A date and a time with a space between them are one value.
      {"d = 2000-01-01 10:11:12",
       "(\n  d: datetime(\n    year: 2000,\n    month: 1,\n    day: 1,\n    hour: 10,\n    minute: 11,\n    second: 12,\n  ),\n)"},
  };
  for (const auto& [input, repr] : read) {
    auto r = toml_decode(input);
    ASSERT_TRUE(r.has_value()) << input << ": " << r.error().view();
    EXPECT_EQ(value_repr(*r).str(), repr) << input;
  }
}

// What toml++ is handed where it asks whether a character is whitespace. Its table of
// non-ASCII whitespace splits U+00A0..U+FEFF into blocks of 0x3FA code points and leaves three
// of them undefined apart from their one space each (U+00A1..U+0499, U+2C5E..U+3057 but U+3000,
// U+FB26..U+FEFE): none of those may reach it there, the code points next to them do. An
// optimised build may happen to read such a character as no whitespace, so the messages
// above cannot tell whether it reached the table; the text handed over can.
// A date followed by a space and one digit that ends there never reaches the reader, whose
// scan for a time would run from the end of the value: the messages above cannot tell, since the
// reader gives the same one where its own check of that place is compiled out.
TEST(Toml, DateShapesTheReaderWouldScanPastAreRefusedFirst) {
  const std::string refused[] = {"d = 2000-01-01 1\n", "f=055H-11-1\x08 1 ", "_=3-EU-EU-ED 7\x0b", "d = 2000-01-01 1\f",
                                 "d = [2000-01-01 1]"};
  for (const std::string& input : refused) EXPECT_TRUE(loading::toml_reader_text(input).refusal) << input;
  // A time may follow; two digits do not end the scan early; a value of another kind is not a date.
  const std::string handed[] = {"d = 2000-01-01 10:11:12", "d = 2000-01-01 12 ", "d = 2000-01-0t 1 ", "d = 2000-01-01 1"};
  for (const std::string& input : handed) EXPECT_FALSE(loading::toml_reader_text(input).refusal) << input;
}

TEST(Toml, ReaderIsHandedOnlyCharactersItsTablesDefine) {
  const std::string stand_in = "\u0500";
  const std::pair<std::string, std::string> cases[] = {
      // Between items, at each edge of the three blocks (U+0289 alone is a fuzz find).
      {"\u0289", stand_in},
      {"a = 1 \u00a0\u00a1 \u0499\u049a", "a = 1 \u00a0" + stand_in + " " + stand_in + "\u049a"},
      {"a = 1 \u2c5d\u2c5e\u3000\u3057\u3058", "a = 1 \u2c5d" + stand_in + "\u3000" + stand_in + "\u3058"},
      {"a = 1 \ufb25\ufb26\ufefe\ufeff", "a = 1 \ufb25" + stand_in + stand_in + "\ufeff"},
      // Inside strings and comments the reader asks nothing of them.
      {"a = '\u0289' # \u0289\nb = \"\u0289\"\nc = '''\u0289'''", "a = '\u0289' # \u0289\nb = \"\u0289\"\nc = '''\u0289'''"},
      // Right after a backslash in a multi-line basic string, and as the first character after
      // a line-ending one, past Unicode's spaces (there it stands for itself, as its escape).
      {"a = \"\"\"\\\u0289\"\"\"", "a = \"\"\"\\" + stand_in + "\"\"\""},
      {"a = \"\"\"\\\n \u3000\u0289\u0289\"\"\"", "a = \"\"\"\\\n \u3000\\u0289\u0289\"\"\""},
  };
  for (const auto& [input, handed_over] : cases) {
    const loading::TomlReaderText reader = loading::toml_reader_text(input);
    EXPECT_FALSE(reader.refusal) << input;
    EXPECT_EQ(reader.text, handed_over) << input;
  }
}

TEST(Toml, DatetimesAreWrittenAsTheirRepr) {
  Dict d;
  Datetime date;
  date.year = 2024;
  date.month = 1;
  date.day = 2;
  d.insert(Str("d"), Value::datetime(date));
  auto text = toml_encode(Value::dict(d), true);
  ASSERT_TRUE(text.has_value());
  auto back = toml_decode(text->view());
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->as_dict().value_at(0).is(Tag::Str)) << text->view();
}

TEST(Toml, EncodeCases) {
  check_cases({
      // A none entry of a table is left out rather than failing the whole write: TOML has no
      // null, and a missing key is how a TOML document says that nothing is set. A none that
      // cannot be left out (the document itself, an array item) still fails.
      {"toml.encode((a: 1, b: none))", "\"a = 1\\n\""},
      {"toml.encode(none)", "failed to encode value as TOML (unsupported None value)", "none"},
      {"toml.encode(1)", "failed to encode value as TOML (only a dictionary can be written as a TOML document)"},
      {"toml.encode((a: (1, none)))", "failed to encode value as TOML (unsupported None value)"},
      {"toml.encode((a: (1, 2)))", "\"a = [\\n    1,\\n    2,\\n]\\n\""},
      {"toml.encode((a: (1, 2)), pretty: false)", "\"a = [1, 2]\\n\""},
      {"toml.encode((a: (1,)))", "\"a = [1]\\n\""},
      {"toml.encode((x: 1, s: (k: \"v\"), t: ((n: 1), (n: 2))))",
       "\"x = 1\\n\\n[s]\\nk = \\\"v\\\"\\n\\n[[t]]\\nn = 1\\n\\n[[t]]\\nn = 2\\n\""},
      {"let v = (x: 1, \"a b\": \"q\\\"\", s: (k: 2.5, u: (w: true)), t: ((n: 1), (n: 2)), l: ((1, 2), (a: 1)));"
       " toml.decode(toml.encode(v)) == v",
       "true"},
  });
}

}  // namespace
}  // namespace zarvo
