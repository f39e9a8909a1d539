/*
 * Checks symbols from three sides: building them through the type's constructor, choosing variants
 * by dotted modifiers, and the contents of the two built-in tables behind the sym and emoji
 * modules. Lookups go through path, which turns each dotted part into one field access and reduces
 * the outcome to a string, so characters and errors are compared in the same way. The table tests
 * bypass field access, read the rows directly and tally them with count. The expected sizes are
 * exact, so adding, removing or splitting a row means updating the tallies, the scope sizes and
 * the row indexes together.
 */
#include <set>

#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/symbol_tables.h"
#include "zarvo/foundations/value_hash.h"
#include "tests/test_util.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Applies dotted modifiers (or module members, then modifiers) by field access: the shown
// character between double quotes, or the error.
std::string path(Value v, std::string_view dotted) {
  // An empty path skips the loop and shows the value as it came. For "b.a" the first round reads
  // field "b" and leaves "a"; the second finds no dot, reads all of "a" and leaves nothing.
  while (!dotted.empty()) {
    const std::size_t dot = dotted.find('.');
    auto next = value_field(v, dotted.substr(0, dot));
    if (!next) return "error: " + next.error().str();
    v = std::move(*next);
    // The last part needs its own case: npos + 1 wraps to 0, so substr would return the same text
    // again and the loop would not end.
    dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
  }
  return value_repr(v).str();
}

// Nothing is escaped, so a double quote comes out as three quotes in a row, which is the form the
// "quote" row below expects from value_repr.
std::string shown(char32_t c) { return "\"" + char_to_str(c).str() + "\""; }

Value sym() { return Value::module(sym_module()); }
Value emoji() { return Value::module(emoji_module()); }

// Goes through the constructor that the symbol type itself exposes, so argument parsing and error
// positions are tested along with the result.
SourceResult<Value> construct(std::vector<Value> args, std::vector<Named> named = {}) {
  return call(*type_constructor(kSymbolType), std::move(args), std::move(named));
}

TEST(SymbolConstructor, VariantsModifiersAndErrors) {
  // Neither variant has empty modifiers, so the unmodified symbol shows the first one listed, "x".
  const Value ab = *construct({Arr({S("a"), S("x")}), Arr({S("b"), S("y")})});
  EXPECT_EQ(path(ab, ""), "\"x\"");
  EXPECT_EQ(path(ab, "b"), "\"y\"");
  EXPECT_EQ(path(ab, "c"), "error: unknown symbol modifier");
  // Both variants carry the modifiers a and b, in different order. They are not duplicates, since
  // their texts differ, yet a lookup ignores order: "a" fits both and so does "b.a", and the
  // earlier one, "y", wins each time.
  const Value orders = *construct({S("x"), Arr({S("a.b"), S("y")}), Arr({S("b.a"), S("z")})});
  EXPECT_EQ(path(orders, "a"), "\"y\"");
  EXPECT_EQ(path(orders, "b.a"), "\"y\"");
  // "pen" alone finds the stamped.pen variant, the only one that has it, while "fly.pen" fails
  // because no variant carries both modifiers.
  const Value envelope = *construct({S("🖂"), Arr({S("stamped"), S("🖃")}), Arr({S("stamped.pen"), S("🖆")}),
                                     Arr({S("lightning"), S("🖄")}), Arr({S("fly"), S("🖅")})});
  EXPECT_EQ(path(envelope, ""), "\"🖂\"");
  EXPECT_EQ(path(envelope, "stamped"), "\"🖃\"");
  EXPECT_EQ(path(envelope, "stamped.pen"), "\"🖆\"");
  EXPECT_EQ(path(envelope, "pen.stamped"), "\"🖆\"");
  EXPECT_EQ(path(envelope, "pen"), "\"🖆\"");
  EXPECT_EQ(path(envelope, "fly.pen"), "error: unknown symbol modifier");
  // A constructed symbol with one variant is still a modifiable record.
  const Value x = *construct({S("x")});
  // The stored form matters beyond this check: it keeps a constructed "x" from being equal to
  // Symbol::single(U'x').
  EXPECT_EQ(x.as_symbol().form(), Symbol::Form::Modified);
  EXPECT_EQ(path(x, "y"), "error: unknown symbol modifier");
  // A symbol argument gives its character; a symbol as modifier text gives its character's text.
  EXPECT_EQ(path(*construct({Value::symbol(Symbol::single(U'→'))}), ""), "\"→\"");

  const struct {
    std::vector<Value> args;
    std::vector<Named> named;
    const char* expected;
  } cases[] = {
      {{S("x"), S("y")}, {}, "error: duplicate variant @arg1"},
      {{Arr({S(""), S("x")}), S("y")}, {}, "error: duplicate variant @arg1"},
      {{S("x"), Arr({S("a"), S("y")}), Arr({S("a"), S("z")}), Arr({S("a"), S("w")})}, {},
       "error: duplicate variant @arg2"},
      {{}, {}, "error: expected at least one variant @call"},
      {{I(1)}, {}, "error: expected string or array, found integer @arg0"},
      {{S("")}, {}, "error: expected exactly one character @arg0"},
      {{S("e\u0301")}, {}, "error: expected exactly one character @arg0"},
      {{Arr({S("a")})}, {}, "error: variant array must contain exactly two entries @arg0"},
      {{Arr({I(1), S("x")})}, {}, "error: expected string, found integer @arg0"},
      {{Arr({S("a"), S("xy")})}, {}, "error: expected exactly one character @arg0"},
      {{S("x")}, {{"size", I(1)}}, "error: unexpected argument: size @item1"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(construct(c.args, c.named)), c.expected);
  // Every failed argument is reported, each at its own value.
  const auto both = construct({I(1), S("ok"), S("")});
  // "ok" fails too, having two characters, so all three arguments produce an error. The assertions
  // stop the test before index 2 is read from a shorter list.
  ASSERT_FALSE(both);
  ASSERT_EQ(both.error().size(), 3u);
  EXPECT_EQ(both.error()[2].span.raw(), value_span(2).raw());
}

TEST(Symbols, EqualityFollowsTheStoredForm) {
  const Value s = sym();
  const Value arrow = *value_field(s, "arrow");
  const Value r = *value_field(arrow, "r");
  EXPECT_EQ(value_repr(arrow).str(), value_repr(r).str());
  // Both show the same arrow, but one has no modifier applied and the other has r, and equality
  // sees that difference.
  EXPECT_FALSE(value_equal(arrow, r));
  const Value rl = *value_field(r, "long");
  const Value lr = *value_field(*value_field(arrow, "long"), "r");
  EXPECT_EQ(value_repr(rl), value_repr(lr));
  // Applied modifiers keep their order: r then long differs from long then r, in equality and in
  // hash, although both select the same character.
  EXPECT_FALSE(value_equal(rl, lr));
  EXPECT_NE(value_hash128(rl), value_hash128(lr));
  EXPECT_TRUE(value_equal(rl, *value_field(*value_field(arrow, "r"), "long")));
  EXPECT_EQ(value_hash128(rl), value_hash128(*value_field(*value_field(arrow, "r"), "long")));
  // Two names bound to the same character give equal values, so the name used for the lookup is
  // not part of the symbol.
  EXPECT_TRUE(value_equal(*value_field(s, "infinity"), *value_field(s, "oo")));
  // A copy keeps its character when another copy is modified further.
  const Value a = *value_field(arrow, "l");
  const Value b = *value_field(a, "long");
  EXPECT_EQ(value_repr(a).str(), shown(U'\u2190'));
  EXPECT_EQ(value_repr(b).str(), shown(U'\u27F5'));
  // A constructed symbol equals another built from the same variants.
  EXPECT_TRUE(value_equal(*construct({S("x"), Arr({S("a"), S("y")})}), *construct({S("x"), Arr({S("a"), S("y")})})));
  // The character is the same, but a constructed symbol is in the Modified form and this one is a
  // single.
  EXPECT_FALSE(value_equal(*construct({S("x")}), Value::symbol(Symbol::single(U'x'))));
}

TEST(SymModule, RowsTheLibraryFixes) {
  const Value s = sym();
  // Besides plain rows, the cases cover modifiers in either order (gt.eq.not and gt.not.eq), a
  // repeated modifier (arrow.r.r), and names without a plain variant, such as dotless, which show
  // their first variant.
  const struct {
    const char* path;
    char32_t ch;
  } cases[] = {
      {"wj", U'\u2060'},        {"space", U' '},           {"space.nobreak.narrow", U'\u202F'},
      {"space.hair", U'\u200A'}, {"dot", U'\u22C5'},         {"dot.basic", U'.'},
      {"dot.circle.big", U'\u2A00'}, {"dot.quad", U'\u20DC'}, {"ast", U'\u2217'},
      {"bar", U'|'},            {"quote", U'"'},           {"quote.l", U'\u201C'},
      {"quote.angle.r.single", U'\u203A'}, {"quote.low.single", U'\u201A'}, {"gt", U'>'},
      {"gt.eq", U'\u2265'},     {"gt.eq.not", U'\u2271'},  {"gt.not.eq", U'\u2271'},
      {"gt.curly.eq.not", U'\u22E1'}, {"gt.tri.eq.not", U'\u22ED'}, {"arrow", U'\u2192'},
      {"arrow.r", U'\u2192'},   {"arrow.long", U'\u27F6'}, {"arrow.l.long", U'\u27F5'},
      {"arrow.r.long.bar", U'\u27FC'}, {"arrow.r.double.long.bar", U'\u27FE'}, {"arrow.t", U'\u2191'},
      {"arrow.r.r", U'\u2192'}, {"infinity", U'\u221E'},   {"oo", U'\u221E'},
      {"dotless", U'\U0001D6A4'}, {"dotless.j", U'\U0001D6A5'}, {"Alpha", U'\u0391'},
      {"RR", U'\u211D'},        {"AA", U'\U0001D538'},
  };
  for (const auto& c : cases) EXPECT_EQ(path(s, c.path), shown(c.ch)) << c.path;
  // "wj" is a lone character, so no modifier can fit it. The "nope" case fails one step earlier,
  // in the module, and so gets the module's message instead of the symbol's.
  EXPECT_EQ(path(s, "wj.x"), "error: unknown symbol modifier");
  EXPECT_EQ(path(s, "arrow.up"), "error: unknown symbol modifier");
  EXPECT_EQ(path(s, "nope"), "error: module `sym` does not contain `nope`");
}

TEST(EmojiModule, RowsTheLibraryFixes) {
  const Value e = emoji();
  const struct {
    const char* path;
    char32_t ch;
  } cases[] = {
      {"abacus", U'\U0001F9EE'}, {"apple", U'\U0001F34F'},  {"apple.red", U'\U0001F34E'},
      {"face", U'\U0001F600'},  {"face.halo", U'\U0001F607'}, {"face.angry.red", U'\U0001F621'},
      {"heart", U'\u2764'},     {"heart.broken", U'\U0001F494'}, {"man", U'\U0001F468'},
      {"man.old", U'\U0001F474'}, {"man.tuxedo", U'\U0001F935'}, {"zzz", U'\U0001F4A4'},
  };
  for (const auto& c : cases) EXPECT_EQ(path(e, c.path), shown(c.ch)) << c.path;
  EXPECT_EQ(path(e, "apple.blue"), "error: unknown symbol modifier");
  // The later "man" row replaced the earlier binding at its first position.
  const Scope& scope = module_scope(e.as_module());
  // One fewer than the table's 750 rows, because "man" occurs twice and a scope holds one binding
  // per name. The neighbour at 359 confirms that the replacement did not shift positions.
  ASSERT_EQ(scope.size(), 749u);
  EXPECT_EQ(scope.bindings()[360].name, "man");
  EXPECT_EQ(scope.bindings()[359].name, "kon");
  // The module is a value like any other: bound elsewhere, its members read the same.
  const Value copy = e;
  EXPECT_EQ(path(copy, "face.halo"), shown(U'\U0001F607'));
}

// Expected tallies are written as positional initialisers, so the field order must match them. Two
// sums hold: rows = singles + lists, and chars = singles + variants; for Sym these are 143 + 90 =
// 233 and 143 + 715 = 858.
struct Counts {
  std::size_t rows = 0, names = 0, singles = 0, lists = 0, variants = 0, chars = 0, distinct_chars = 0,
              lists_without_plain = 0, modifiers = 0, most_in_one = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, so it must
// stay in the same namespace as Counts.
void PrintTo(const Counts& c, std::ostream* os) {
  *os << c.rows << " rows, " << c.names << " names, " << c.singles << " singles, " << c.lists << " lists, "
      << c.variants << " variants, " << c.chars << " chars, " << c.distinct_chars << " distinct, "
      << c.lists_without_plain << " without plain, " << c.modifiers << " modifiers, " << c.most_in_one << " most";
}

Counts count(SymbolTable table) {
  Counts c;
  // The sets collapse repeats, so names, modifiers and distinct_chars count different values,
  // while the other tallies count occurrences.
  std::set<std::string_view> names, modifiers;
  std::set<char32_t> chars;
  for (const SymbolRow& row : symbol_table_rows(table)) {
    ++c.rows;
    names.insert(row.name);
    // A count of zero marks a row that holds its one character in the row itself and has no
    // variant list to walk.
    if (row.count == 0) {
      ++c.singles;
      ++c.chars;
      chars.insert(row.single);
      continue;
    }
    ++c.lists;
    bool plain = false;
    for (const SymbolVariant& v : symbol_row_variants(table, row)) {
      ++c.variants;
      ++c.chars;
      chars.insert(v.ch);
      plain = plain || v.modifiers.empty();
      std::size_t n = 0;
      std::string_view rest = v.modifiers;
      // Splits the modifier text as path does, counting the parts: "nobreak.narrow" adds two
      // modifiers and gives n = 2, while a plain variant gives 0.
      while (!rest.empty()) {
        const std::size_t dot = rest.find('.');
        modifiers.insert(rest.substr(0, dot));
        ++n;
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
      }
      c.most_in_one = std::max(c.most_in_one, n);
    }
    if (!plain) ++c.lists_without_plain;
  }
  c.names = names.size();
  c.distinct_chars = chars.size();
  c.modifiers = modifiers.size();
  return c;
}

TEST(SymbolTables, SizesAndNamedRows) {
  // 858 characters but 819 distinct ones: some characters are reachable in more than one way. In
  // the emoji table below, none repeats.
  EXPECT_EQ(count(SymbolTable::Sym), (Counts{233, 233, 143, 90, 715, 858, 819, 31, 154, 4}));
  EXPECT_EQ(count(SymbolTable::Emoji), (Counts{750, 749, 566, 184, 783, 1349, 1349, 87, 458, 3}));
  auto row = [](SymbolTable table, std::string_view name, std::size_t nth = 0) -> const SymbolRow& {
    for (const SymbolRow& r : symbol_table_rows(table)) {
      // The name is tested first, so nth counts down only on rows with that name, and 0 means the
      // first such row.
      if (r.name == name && nth-- == 0) return r;
    }
    // A reference must be returned even when nothing matches, so the failure is recorded and the
    // first row stands in for the result.
    ADD_FAILURE() << name;
    return symbol_table_rows(table).front();
  };
  // Writes each variant as modifiers=character plus a space, in table order. A plain variant
  // starts with "=", so the "space" row opens with "=", the space character itself and then the
  // separator.
  auto variants = [&](SymbolTable table, const SymbolRow& r) {
    std::string out;
    for (const SymbolVariant& v : symbol_row_variants(table, r)) {
      out += std::string(v.modifiers) + "=" + char_to_str(v.ch).str() + " ";
    }
    return out;
  };
  EXPECT_EQ(variants(SymbolTable::Sym, row(SymbolTable::Sym, "space")),
            "=  nobreak=\u00a0 nobreak.narrow=\u202f en=\u2002 quad=\u2003 third=\u2004 quarter=\u2005 "
            "sixth=\u2006 med=\u205f fig=\u2007 punct=\u2008 thin=\u2009 hair=\u200a ");
  EXPECT_EQ(variants(SymbolTable::Sym, row(SymbolTable::Sym, "dot")),
            "op=⋅ basic=. c=· circle=⊙ circle.big=⨀ square=⊡ double=¨ triple=\u20db quad=\u20dc ");
  EXPECT_EQ(variants(SymbolTable::Sym, row(SymbolTable::Sym, "quote")),
            "double=\" single=' l.double=“ l.single=‘ r.double=” r.single=’ angle.l.double=« angle.l.single=‹ "
            "angle.r.double=» angle.r.single=› high.double=‟ high.single=‛ low.double=„ low.single=‚ ");
  EXPECT_EQ(variants(SymbolTable::Sym, row(SymbolTable::Sym, "dotless")), "i=𝚤 j=𝚥 ");
  EXPECT_EQ(row(SymbolTable::Sym, "gt").count, 36u);
  const SymbolRow& arrow = row(SymbolTable::Sym, "arrow");
  EXPECT_EQ(arrow.count, 116u);
  EXPECT_TRUE(variants(SymbolTable::Sym, arrow).starts_with("r=→ r.long.bar=⟼ r.bar=↦ "));
  EXPECT_EQ(symbol_table_rows(SymbolTable::Sym).back().name, "dotless");
  const SymbolRow& face = row(SymbolTable::Emoji, "face");
  EXPECT_EQ(face.count, 102u);
  EXPECT_TRUE(variants(SymbolTable::Emoji, face).starts_with("grin=😀 angry=😠 angry.red=😡 "));
  EXPECT_EQ(row(SymbolTable::Emoji, "heart").count, 20u);
  EXPECT_EQ(variants(SymbolTable::Emoji, row(SymbolTable::Emoji, "apple")), "green=🍏 red=🍎 ");
  // Row 361 is the squared sign, row 419 the person list that replaces it.
  EXPECT_EQ(symbol_table_rows(SymbolTable::Emoji)[360].name, "man");
  EXPECT_EQ(symbol_table_rows(SymbolTable::Emoji)[360].single, U'\U0001F235');
  EXPECT_EQ(variants(SymbolTable::Emoji, symbol_table_rows(SymbolTable::Emoji)[418]),
            "=👨 box=🚹 crown=🤴 guapimao=👲 levitate=🕴 old=👴 pregnant=🫃 turban=👳 tuxedo=🤵 ");
  // Inside one list no two variants share a modifier text.
  for (SymbolTable table : {SymbolTable::Sym, SymbolTable::Emoji}) {
    for (const SymbolRow& r : symbol_table_rows(table)) {
      // Starts afresh for each row, since different rows may use the same modifiers. Whole texts
      // are compared, so "a.b" and "b.a" would count as different here.
      std::set<std::string_view> seen;
      for (const SymbolVariant& v : symbol_row_variants(table, r)) EXPECT_TRUE(seen.insert(v.modifiers).second) << r.name;
    }
  }
}

TEST(SymbolTables, MathScopeGetsTheGeneralRows) {
  Scope scope = scope_new();
  define_symbol_rows(scope, SymbolTable::Sym);
  // All 233 rows have distinct names, so none replaces another and the scope keeps the table's
  // order, with "wj" first.
  ASSERT_EQ(scope.size(), 233u);
  EXPECT_EQ(scope.bindings().front().name, "wj");
  EXPECT_EQ(value_repr(*scope.get("arrow")), "\"→\"");
}

}  // namespace
}  // namespace zarvo
