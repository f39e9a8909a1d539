// The bibliography's parts on their own: citation styles as values, the accepted style names,
// decoding and its content hash, citation groups, and the display of processor output
// (formula markup as math only, links only for web, mail and DOI addresses).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bibliography/works_display.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/args.h"
#include "zarvo/model/lists.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/math/math_elems.h"
#include "zarvo/model/bibliography.h"
#include "zarvo/model/citation_style.h"
#include "zarvo/model/install.h"

namespace zarvo {
namespace {

std::string repr_of(const Content& c) { return std::string(value_repr(Value::content(c)).view()); }

TEST(CitationStyles, NamesStayAsWrittenAndCompareWithTheirName) {
  auto apa = csl_style_from_name("apa");
  auto full = csl_style_from_name("american-psychological-association");
  auto again = csl_style_from_name("apa");
  ASSERT_TRUE(apa && full && again);
  EXPECT_EQ(csl_style_repr(*apa).view(), "\"apa\"");
  // The same parsed style under another name is another style.
  EXPECT_EQ(apa->data, full->data);
  EXPECT_FALSE(*apa == *full);
  EXPECT_TRUE(*apa == *again);
  // Hashes follow equality: the same name hashes alike, while the short and the full name hash
  // apart although they share their parsed data.
  EXPECT_EQ(value_hash128(apa->into_value()), value_hash128(again->into_value()));
  EXPECT_NE(value_hash128(apa->into_value()), value_hash128(full->into_value()));

  // Names are matched case-sensitively, and the message quotes the name as it was written.
  EXPECT_EQ(csl_style_from_name("Apa").error().view(), "unknown style: `Apa`");
  const std::string xml =
      "<?xml version=\"1.0\"?><style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" version=\"1.0\">"
      "<info><title>T</title><id>t</id></info><citation><layout><text variable=\"title\"/></layout></citation>"
      "</style>";
  auto a = csl_style_from_data(Bytes::copy_of(xml));
  auto b = csl_style_from_data(Bytes::copy_of(xml));
  ASSERT_TRUE(a && b);
  // A style read from data has no name to print, so its representation is only a placeholder.
  EXPECT_EQ(csl_style_repr(*a).view(), "..");
  // Two reads of the same bytes share one parse.
  EXPECT_EQ(a->data, b->data);
  // The byte 0xff cannot occur in UTF-8, so this input fails before it is read as XML.
  EXPECT_EQ(csl_style_from_data(Bytes::copy_of("\xff")).error().view(), "file is not valid utf-8");
  // Valid text that is no style gets as far as the loader. Only the first 25 characters are
  // compared, which leaves the detail after them free to vary.
  EXPECT_EQ(csl_style_from_data(Bytes::copy_of("<x/>")).error().view().substr(0, 25), "failed to load CSL style ");
}

TEST(CitationStyles, TheAcceptedValuesListEveryFullName) {
  const InputSpec spec = csl_style_input_spec();
  // Entry 0 is the string type; entries 1 and 81 pin the first and the last listed name, so adding
  // or removing a style means updating this count and perhaps the ends.
  ASSERT_EQ(spec.alts.size(), 82u);
  EXPECT_EQ(spec.alts[0].type, &kStrType);
  EXPECT_EQ(spec.alts[1].value.as_str().view(), "annual-reviews");
  EXPECT_EQ(spec.alts[81].value.as_str().view(), "alphanumeric");
  for (const InputAlt& alt : spec.alts) {
    if (alt.kind == InputAlt::Kind::Value) {
      // The short name is accepted by `csl_style_from_name` but must not be listed, since the full
      // name already stands for that style.
      EXPECT_NE(alt.value.as_str().view(), "apa");
    }
  }
  // The extension is lowercased, a dot in a directory name does not count, and a leading dot
  // belongs to the file name rather than starting an extension.
  EXPECT_EQ(path_extension_lower("a/b.Csl"), "csl");
  EXPECT_EQ(path_extension_lower("a.b/c"), "");
  EXPECT_EQ(path_extension_lower(".csl"), "");
}

TEST(Bibliography, DecodingHashesEachFilesPathLengthAndBytes) {
  const std::vector<Str> paths{Str("a.bib"), Str("b.bib")};
  // All three inputs join to the same bytes and differ only in where the first file ends. A hash
  // over the joined bytes alone could not tell the first and third apart.
  auto split_one = decode_bibliography(paths, std::vector<Bytes>{Bytes::copy_of("@book{x, title={X}}\n"),
                                                                  Bytes::copy_of("@book{y, title={Y}}\n")});
  auto split_two = decode_bibliography(paths, std::vector<Bytes>{Bytes::copy_of("@book{x, title={X}}\n@book{y, "),
                                                                  Bytes::copy_of("title={Y}}\n")});
  // An empty second file is valid and adds no entries, so both works come from the first file.
  auto all_first = decode_bibliography(paths, std::vector<Bytes>{
                                                  Bytes::copy_of("@book{x, title={X}}\n@book{y, title={Y}}\n"),
                                                  Bytes::copy_of("")});
  ASSERT_TRUE(split_one) << split_one.error().view();
  ASSERT_TRUE(all_first) << all_first.error().view();
  EXPECT_FALSE(split_two);  // each file is read on its own
  EXPECT_EQ(split_one->size(), 2u);
  EXPECT_EQ(all_first->size(), 2u);
  EXPECT_NE(split_one->hash, all_first->hash);
  // Keys are looked up as interned strings; y comes from the second file, which shows that entries
  // of all files land in one bibliography.
  EXPECT_TRUE(split_one->has(pico_str_intern("y")));
  EXPECT_FALSE(split_one->has(pico_str_intern("z")));
}

TEST(Bibliography, TheExtensionIsReadFromTheLastComponent) {
  // The third case has its only dot in the directory and the fourth has nothing before the dot, so
  // neither has an extension. The last case has an unknown extension and invalid bytes, and the
  // encoding error is the one reported.
  struct Case {
    const char* path;
    const char* data;
    const char* message;  // empty: decodes
  } cases[] = {
      {"refs.BIB", "@book{a, title={A}}", ""},
      {"refs.YAML", "a:\n  type: book\n", ""},
      {"dir.bib/refs", "@book{a, title={A}}", "unknown bibliography format (must be .yml/.yaml or .bib)"},
      {".bib", "@book{a, title={A}}", "unknown bibliography format (must be .yml/.yaml or .bib)"},
      {"refs.txt", "\xff", "file is not valid utf-8"},
  };
  for (const Case& c : cases) {
    auto r = decode_bibliography(std::vector<Str>{Str(c.path)}, std::vector<Bytes>{Bytes::copy_of(c.data)});
    EXPECT_EQ(r ? std::string() : std::string(r.error().view()), c.message) << c.path;
  }
}

TEST(CiteGroups, AGroupNeedsCitationsOfItsOwn) {
  install_model_elements();
  // Passes one positional argument and boils the outcome down to "ok" or the first error's
  // message. The engine is null, so these cases cover only construction that needs none.
  const auto construct = [](Value children) {
    Arguments args(Span::detached());
    args.items.push_back(ArgItem{Span::detached(), std::nullopt, std::move(children), Span::detached()});
    auto r = CiteGroupElem::construct(nullptr, args);
    return r ? std::string("ok") : std::string(r.error()[0].message.view());
  };
  CiteElem cite;
  cite.key = Label{pico_str_intern("k")};
  EXPECT_EQ(construct(Value::array(Array{Value::content(pack(cite))})), "ok");
  EXPECT_EQ(construct(Value::array(Array{})), "a citation group needs at least one citation");
  // A string does convert to content and is then refused for not being a citation, whereas the
  // integer below already fails the conversion to content.
  EXPECT_EQ(construct(Value::array(Array{Value::str(Str("x"))})), "expected citation");
  EXPECT_EQ(construct(Value::array(Array{Value::integer(1)})).substr(0, 16), "expected content");
}

// Formulas evaluate with the math module's elements in their places, filled before the first
// library is built.
const bool kMathInstalled = (install_math_markup_elements(), true);

// The engine gets nothing but a route, which the fixture owns so that the pointer stays valid for
// the whole test. `shown` displays one child, optionally with the item its addresses come from.
struct DisplayFixture : ::testing::Test {
  Route route;
  Engine engine;
  DisplayFixture() { engine.route = &route; }
  Content shown(const csl::Child& child, const csl::Item* item = nullptr) {
    DisplayContext ctx;
    ctx.engine = &engine;
    ctx.item = item;
    // Filled by the call and then dropped; the tests look only at the returned content.
    std::optional<Content> prefix;
    return display_bibliography_child(ctx, child, prefix);
  }
};

TEST_F(DisplayFixture, FormulasAreMathOnlyAndOtherwiseTheirText) {
  struct Case {
    const char* markup;
    bool evaluated;
  } cases[] = {
      {"x^2", true},
      {"frac(1, 2)", true},
      {"#read(\"secret.txt\")", false},  // code: never run
      {"#{ while true {} }", false},
      {"rect(width: 1cm)", false},  // outside the math module: unknown here
      {"nosuchname", false},
      {"\"unclosed", false},
  };
  for (const Case& c : cases) {
    // Formulas are framed by a start and an end mark instead of dollar signs, which is why the
    // "$5" below remains ordinary text.
    const std::string markup = std::string("\xEE\x80\x80") + c.markup + "\xEE\x80\x81";
    const Content out = shown(csl::Child{csl::Text{"A " + markup, {}}});
    const std::string repr = repr_of(out);
    // An evaluated formula no longer contains its source: "x^2" turns into math elements. If
    // evaluation is refused or fails, the source must still be there word for word.
    EXPECT_EQ(repr.find(c.markup) == std::string::npos, c.evaluated) << c.markup << ": " << repr;
  }
  // A dollar sign that is no formula mark stays text.
  EXPECT_NE(repr_of(shown(csl::Child{csl::Text{"costs $5", {}}})).find("costs $5"), std::string::npos);
}

TEST_F(DisplayFixture, OnlyWebMailAndDoiAddressesBecomeLinks) {
  // The scheme decides, and a change of case does not get a script address through: both spellings
  // must stay plain text.
  struct Case {
    const char* url;
    bool linked;
  } cases[] = {
      {"https://example.com/a", true},
      {"http://example.com/a", true},
      {"mailto:a@example.com", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"JavaScript:alert(1)", false},
  };
  for (const Case& c : cases) {
    csl::Item item;
    item.variables["URL"] = c.url;
    // The address stands inside a sentence and is followed by a full stop, so it has to be found
    // within the text.
    const std::string repr = repr_of(shown(csl::Child{csl::Text{std::string("See ") + c.url + ".", {}}}, &item));
    EXPECT_EQ(repr.find("link(") != std::string::npos, c.linked) << c.url << ": " << repr;
  }
  csl::Item doi;
  // The variable holds the bare identifier, and the link must lead to the resolver's address with
  // that identifier appended.
  doi.variables["DOI"] = "10.1000/xyz";
  const std::string repr = repr_of(shown(csl::Child{csl::Text{"doi: 10.1000/xyz.", {}}}, &doi));
  EXPECT_NE(repr.find("https://doi.org/10.1000/xyz"), std::string::npos) << repr;
  // A link child of the processor is checked the same way.
  EXPECT_EQ(repr_of(shown(csl::Child{csl::Link{csl::Text{"x", {}}, "javascript:alert(1)"}})).find("link("),
            std::string::npos);
}

TEST_F(DisplayFixture, MarginPartsBecomeAPrefixColumn) {
  // A margin part nested in a block, the shape of a numbered entry. The label and the entry text
  // must end up in a grid, label first, with a block still around them.
  csl::Elem margin{{csl::Child{csl::Text{"[1]", {}}}}, csl::Display::LeftMargin, std::nullopt};
  csl::Elem block{{csl::Child{margin}, csl::Child{csl::Text{"Entry", {}}}}, csl::Display::Block, std::nullopt};
  const std::string repr = repr_of(shown(csl::Child{block}));
  EXPECT_NE(repr.find("grid("), std::string::npos) << repr;
  EXPECT_LT(repr.find("[1]"), repr.find("Entry")) << repr;
  EXPECT_NE(repr.find("block("), std::string::npos) << repr;
}

}  // namespace
}  // namespace zarvo
