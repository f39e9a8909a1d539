/*
 * Exercises text functions, script shifting and font-family warnings in two ways: by evaluating
 * source strings and comparing the printed result or error, and by building arguments by hand and
 * calling the element routines directly. The installed text world is shared by the whole process,
 * so the tests that need fonts install one first and end by installing an empty one. One set of
 * DejaVu fonts, loaded on first use, backs both of those worlds.
 */
#include "zarvo/text/text_funcs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_fixture.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/show.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/text/font_set.h"
#include "zarvo/text/shift.h"
#include "zarvo/text/text_style.h"
#include "zarvo/text/text_world.h"

namespace zarvo {
namespace {

// Initialized before the first test body runs, so source evaluated by the tests can already name
// the text functions. The comma expression turns the call into an initializer.
const bool kInstalled = (install_text_element(), true);

FileId test_file() {
  // Made on the first call rather than during static initialization, so it does not depend on the
  // order in which other files' statics are set up.
  static const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/funcs-test.zvo"));
  return id;
}

// Folds success and failure into one string so that a test needs a single comparison. The "error:
// " prefix is added here, and only the first error's message is kept. String results come back in
// repr form, with their quotes.
std::string eval_code(std::string_view code) {
  Route root;
  Engine engine{nullptr, &root};
  auto r = eval_string(engine, code, EvalMode::Code, nullptr, Span::detached(), test_file());
  return r ? value_repr(*r).str() : "error: " + r.error()[0].message.str();
}

TEST(TextFuncs, Lorem) {
  const auto ten = lorem_text(10);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->rfind("Lorem ipsum ", 0), 0u);
  EXPECT_EQ(*ten, *lorem_text(10));
  std::size_t spaces = 0;
  for (char c : *ten) spaces += c == ' ';
  // Ten words with single spaces between them and none at the end give nine spaces.
  EXPECT_EQ(spaces, 9u);
  EXPECT_EQ(*lorem_text(0), "");
  const auto many = lorem_text(5000);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->find("--"), std::string::npos);
  // The limit itself is allowed: with a maximum of 1048576, the first refused count is 1048577.
  EXPECT_FALSE(lorem_text(kMaxLoremWords + 1));

  EXPECT_EQ(eval_code("lorem(2)"), "\"Lorem ipsum.\"");
  EXPECT_EQ(eval_code("lorem(-1)"), "error: number must be at least zero");
  EXPECT_EQ(eval_code("lorem(100000000)"), "error: number of words is too large (at most 1048576)");
  EXPECT_EQ(eval_code("lorem()"), "error: missing argument: words");
}

TEST(TextFuncs, CaseAndSmallcaps) {
  // One letter becomes two, so the result has seven characters for six.
  EXPECT_EQ(eval_code("upper(\"straße\")"), "\"STRASSE\"");
  // The last sigma takes its word-final form, which mapping each character by itself would miss.
  EXPECT_EQ(eval_code("lower(\"ΟΔΟΣ\")"), "\"οδος\"");
  // Content keeps its characters and takes the case as a setting.
  EXPECT_EQ(eval_code("upper[abc]"), "styled(child: [abc], ..)");
  EXPECT_EQ(eval_code("smallcaps[abc]"), "styled(child: [abc], ..)");
  EXPECT_EQ(eval_code("smallcaps(1)"), "error: expected content, found integer");
}

// A world of the system's DejaVu faces for the show rules.
const FontSet& dejavu() {
  static const FontSet set = [] {
    FontSet s;
    s.add_dir(test::kDejaVuDir);
    return s;
  }();
  return set;
}

TEST(Shift, ScriptCharacters) {
  auto seq = [](std::initializer_list<Content> items) { return pack(SequenceElem{CowVec<Content>(items)}); };
  struct Case {
    Content body;
    ScriptKind kind;
    // Absent means the body cannot be converted as a whole: "x y" fails because y has no subscript
    // character, although x has one. An empty sequence does convert, to an empty string, so the
    // two outcomes must stay distinct.
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {pack_text(Str("2")), ScriptKind::Sub, "\u2082"},
      {pack_text(Str("(n+1)")), ScriptKind::Super, "\u207D\u207F\u207A\u00B9\u207E"},
      {pack_text(Str("st")), ScriptKind::Super, std::nullopt},
      {pack_text(Str("st")), ScriptKind::Sub, "\u209B\u209C"},
      {seq({pack_text(Str("x")), pack_space(), pack_text(Str("y"))}), ScriptKind::Sub, std::nullopt},
      {seq({pack_text(Str("x")), pack_space(), pack_text(Str("a"))}), ScriptKind::Sub, "\u2093 \u2090"},
      {seq({}), ScriptKind::Sub, ""},
      {pack_text(Str("\u2212")), ScriptKind::Super, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_to_script_chars(c.body, c.kind), c.expected) << value_repr(Value::content(c.body)).str();
  }
}

TEST(Shift, ShowsCharactersOrSynthesizes) {
  install_text_world({.book = [](Engine*) { return &dejavu().book(); },
                      .font = [](Engine*, std::size_t i) { return dejavu().font(i); }});
  Styles dejavu_sans;
  FontList list;
  list.families.push_back(font_family_new("DejaVu Sans"));
  dejavu_sans.set(text::font.property(list));
  const StyleChain styles = StyleChain().chain(dejavu_sans);
  Engine engine;
  // Leaving `typographic` absent passes no such argument, so the element's own default decides;
  // that differs from passing false. The body goes in without a name, as a positional argument.
  auto show = [&](const ElementDescriptor& elem, std::string_view body, std::optional<bool> typographic) {
    Arguments args(Span::detached());
    if (typographic) args.items.push_back(ArgItem{Span::detached(), Str("typographic"), Value::boolean(*typographic), Span::detached()});
    args.items.push_back(ArgItem{Span::detached(), std::nullopt, Value::content(pack_text(Str(body))), Span::detached()});
    auto e = elem.routines.construct(nullptr, args);
    EXPECT_TRUE(e);
    const auto* cap = static_cast<const ShowCapability*>(element_capability(elem, ShowCapability::kId));
    return value_repr(Value::content(*cap->show(&engine, *e, styles))).str();
  };
  EXPECT_EQ(show(SubElem::kElem, "2", std::nullopt), "[\u2082]");
  EXPECT_EQ(show(SubElem::kElem, "2", false), "styled(child: [2], ..)");
  // There is no superscript pair for "st", so the styled form appears even though `typographic`
  // was not turned off.
  EXPECT_EQ(show(SuperElem::kElem, "st", std::nullopt), "styled(child: [st], ..)");
  {
    // Synthesized: 0.6em of the size around and the baseline raised by half an em.
    Arguments args(Span::detached());
    args.items.push_back(ArgItem{Span::detached(), std::nullopt, Value::content(pack_text(Str("st"))), Span::detached()});
    auto e = SuperElem::kElem.routines.construct(nullptr, args);
    const auto* cap = static_cast<const ShowCapability*>(element_capability(SuperElem::kElem, ShowCapability::kId));
    const Content shown = *cap->show(&engine, *e, styles);
    // The shown styles must be chained onto the surrounding ones, because the size is relative:
    // 0.6 of the 11pt in effect here gives 6.6pt.
    const StyleChain inner = styles.chain(content_to<StyledElem>(shown)->styles);
    EXPECT_NEAR(resolve_text_size(inner).pt.get(), 6.6, 1e-9);
    // A negative baseline shift moves the text up.
    EXPECT_EQ(text::baseline.get(inner), Length::ems(-0.5));
  }
  // Without a world there is no font, and so no font can draw the characters.
  install_text_world({});
  EXPECT_EQ(show(SubElem::kElem, "2", std::nullopt), "styled(child: [2], ..)");
}

// A family the fonts do not have is a warning at the `font` argument, once per family, and
// the set rule still applies; without a book nothing can be judged and nothing is said.
std::vector<std::string> g_warnings;

TEST(TextElement, UnknownFontFamiliesWarn) {
  install_text_world({.book = [](Engine*) { return &dejavu().book(); },
                      .font = [](Engine*, std::size_t i) { return dejavu().font(i); },
                      .warn = [](Engine*, Span, std::string_view message, std::string_view) {
                        // The callback captures nothing, so it collects into a variable at
                        // namespace scope.
                        g_warnings.emplace_back(message);
                      }});
  Route root;
  Engine engine{nullptr, &root};
  // Takes the font setting as source code, hence the inner quotes at the calls. Warnings are
  // cleared first, so each check sees only those of its own call. The result tells whether the set
  // rule was accepted.
  const auto set = [&](std::string_view font) {
    g_warnings.clear();
    auto value = eval_string(engine, font, EvalMode::Code, nullptr, Span::detached(), test_file());
    EXPECT_TRUE(value);
    Arguments args(Span::detached());
    args.items.push_back(ArgItem{Span::detached(), Str("font"), *value, Span::detached()});
    return TextElem::kElem.routines.set(&engine, args).has_value();
  };
  // "DEJAVU SERIF" is found despite its capitals; the two unknown names are reported in list order
  // and in lower case.
  EXPECT_TRUE(set("(\"DejaVu Sans\", \"No Such Family\", \"DEJAVU SERIF\", \"Other\")"));
  EXPECT_EQ(g_warnings, (std::vector<std::string>{"unknown font family: no such family", "unknown font family: other"}));
  EXPECT_TRUE(set("\"DejaVu Sans Mono\""));
  EXPECT_TRUE(g_warnings.empty());
  EXPECT_FALSE(set("(1, 2)"));  // the cast's own error; no warning besides it
  EXPECT_TRUE(g_warnings.empty());
  // Replaces the whole world, leaving `book` and `font` unset while warnings could still be
  // recorded.
  install_text_world({.warn = [](Engine*, Span, std::string_view message, std::string_view) {
    g_warnings.emplace_back(message);
  }});
  EXPECT_TRUE(set("\"No Such Family\""));
  EXPECT_TRUE(g_warnings.empty());
  // Keeps this world and its warning callback from reaching tests that run later in the same
  // process.
  install_text_world({});
}

}  // namespace
}  // namespace zarvo
