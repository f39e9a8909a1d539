// Selector values and their checks for show rules and queries; the context of `context`
// expressions with its recorded accesses.

#include "tests/test_util.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/context.h"
#include "zarvo/foundations/elements/context_elem.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/regex.h"
#include "zarvo/foundations/selector_type.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// The capability list is what makes the test element locatable; TextElem is used below as the
// element that is not.
constexpr Capability kLocatable[] = {{LocatableCapability::kId, nullptr}};
const ElementDescriptor kLocatableElem{.name = "heading", .qualified_name = "test.heading",
                                       .capabilities = kLocatable};

Value elem_fn(const ElementDescriptor& e) { return Value::func(Function::element(e)); }
Value lbl(std::string_view name) { return Value::label(Label{pico_str_intern(name)}); }
Value re(std::string_view pattern) { return Regex::compile(pattern).value().into_value(); }

// Folds success and failure into one string, so that a test can compare either with a single
// expectation.
std::string shown(StrResult<Selector> r) { return r ? selector_repr(*r).str() : "error: " + r.error().str(); }
std::string check(const StrResult<void>& r) { return r ? "ok" : r.error().str(); }

// For input known to convert: a value that cannot become a selector makes value() fail instead of
// giving an expectation to check.
Selector s_of(Value v) { return selector_from_value(std::move(v)).value(); }

TEST(Selector, FromValues) {
  EXPECT_EQ(shown(selector_from_value(elem_fn(kLocatableElem))), "heading");
  EXPECT_EQ(shown(selector_from_value(lbl("intro"))), "<intro>");
  EXPECT_EQ(shown(selector_from_value(S(""))), "error: text selector is empty");
  EXPECT_EQ(shown(selector_from_value(re(""))), "error: regex selector is empty");
  // The pattern a* is not empty itself but can match nothing at all, so it is refused as well.
  EXPECT_EQ(shown(selector_from_value(re("a*"))), "error: regex matches empty text");
  EXPECT_EQ(shown(selector_from_value(Value::func(Function::native(*kIntType.constructor.get())))),
            "error: only element functions can be used as selectors");
  EXPECT_EQ(shown(selector_from_value(Value::type(kNoneType))), "error: type none does not have a constructor");
  EXPECT_EQ(shown(selector_from_value(I(1))),
            "error: expected function, label, string, regex, location, or selector, found integer");
  // A text matches itself literally: "a.b" is no pattern.
  const Selector text = s_of(S("a.b"));
  // A text selector is stored as a regex with its special characters escaped. Here the dot becomes
  // \., so "axb" does not match.
  const auto& r = std::get<Selector::Regex>(text.repr());
  EXPECT_EQ(regex_of_value(Value::dynamic(r.regex)).value().pattern(), "a\\.b");
}

TEST(Selector, ShowRuleCheck) {
  const Selector h = s_of(elem_fn(kLocatableElem)), t = s_of(S("x")), l = s_of(lbl("a"));
  const Selector loc = Selector::location(Location{});
  // Compound selectors are judged by their members, at any depth shown here. A text is fine alone
  // but not inside any_of, so the row with h and t fails although each passes by itself. An empty
  // any_of has no member to object to and passes.
  const std::pair<Selector, const char*> cases[] = {
      {h, "ok"},
      {t, "ok"},
      {l, "ok"},
      {Selector::any_of({h, l}), "ok"},
      {Selector::all_of({Selector::any_of({h, h}), l}), "ok"},
      {Selector::any_of({}), "ok"},
      {Selector::any_of({h, t}), "this selector cannot be used with show"},
      {loc, "this selector cannot be used with show"},
      {Selector::can(LocatableCapability::kId), "this selector cannot be used with show"},
      {Selector::before(h, l, true), "this selector cannot be used with show"},
      {Selector::after(h, l, false), "this selector cannot be used with show"},
  };
  for (const auto& [s, expected] : cases) EXPECT_EQ(check(validate_showable_selector(s)), expected) << selector_repr(s).str();
  // The integer fails in the conversion, with a list of the kinds that show takes. The location
  // below converts and is then refused by the show check, so the message differs.
  EXPECT_EQ(shown(showable_selector_from_value(I(3))),
            "error: expected symbol, string, label, function, regex, or selector, found integer");
  EXPECT_EQ(shown(showable_selector_from_value(location_value(Location{}))),
            "error: this selector cannot be used with show");
  EXPECT_EQ(shown(showable_selector_from_value(S("hi"))), shown(selector_from_value(S("hi"))));
}

TEST(Selector, LocatableCheck) {
  const Selector h = s_of(elem_fn(kLocatableElem)), text = s_of(elem_fn(TextElem::kElem)), l = s_of(lbl("a"));
  // The first part that is not locatable gives the message. For before and after both sides are
  // examined: one row fails on its left side, the other on its right. An empty all_of passes,
  // having nothing to refuse.
  const std::pair<Selector, const char*> cases[] = {
      {h, "ok"},
      {l, "ok"},
      {Selector::location(Location{}), "ok"},
      {Selector::all_of({}), "ok"},
      {text, "text is not locatable"},
      {s_of(S("x")), "text is not locatable"},
      {Selector::can(LocatableCapability::kId), "capability is not locatable"},
      {Selector::any_of({h, text}), "text is not locatable"},
      {Selector::before(s_of(S("x")), h, true), "text is not locatable"},
      {Selector::after(h, Selector::can(LocatableCapability::kId), true), "capability is not locatable"},
  };
  for (const auto& [s, expected] : cases) EXPECT_EQ(check(validate_locatable_selector(s)), expected) << selector_repr(s).str();
  EXPECT_EQ(shown(locatable_selector_from_value(S("x"))), "error: text is not locatable");
  // The kinds listed leave out strings, yet a string is not met with this message: it converts
  // first and then fails as text, as the line above shows.
  EXPECT_EQ(shown(locatable_selector_from_value(I(1))),
            "error: expected label, function, location, or selector, found integer");
}

TEST(Selector, ConstructorAndMethods) {
  const Value h = elem_fn(kLocatableElem);
  // The method is looked up on the type, not on a value, so the selector it acts on is passed as
  // the first positional argument.
  auto method = [](std::string_view name) { return member(Value::type(kSelectorType), name); };
  EXPECT_EQ(outcome(call(Value::func(Function::native(*kSelectorType.constructor.get())), {lbl("x")})), "<x>");
  EXPECT_EQ(outcome(call(method("or"), {h})), "or(heading)");
  EXPECT_EQ(outcome(call(method("or"), {h, h, lbl("l")})), "or(heading, heading, <l>)");
  EXPECT_EQ(outcome(call(method("or"), {h, S(""), I(2)})),
            "error: text selector is empty @arg1");  // every failing item is reported, the first first
  // The items are h at 0, the empty text at 1 and the integer at 2. Only the last two fail, giving
  // two errors, and the first of them points at arg1.
  EXPECT_EQ(call(method("or"), {h, S(""), I(2)}).error().size(), 2u);
  EXPECT_EQ(outcome(call(method("or"), {h}, {{"foo", I(1)}})), "error: unexpected argument: foo @item1");
  EXPECT_EQ(outcome(call(method("before"), {h, lbl("x")})), "heading.before(<x>)");
  // The inclusive flag is shown only when it is false, as the call without it prints no flag.
  EXPECT_EQ(outcome(call(method("after"), {h, lbl("x")}, {{"inclusive", B(false)}})),
            "heading.after(<x>, inclusive: false)");
  EXPECT_EQ(outcome(call(method("before"), {h, S("t")})), "error: text is not locatable @arg1");
}

TEST(Selector, AndQueryFilter) {
  const Content a = pack_text(Str("a")), b = pack_text(Str("b")), c = pack_text(Str("c"));
  // These lists copy the content handles, and the copies share the element records of a, b and c.
  const std::vector<Content> walked = {a, b, c};
  const std::vector<Content> one = {a, c}, two = {c, b};
  // Membership means the same record, not equal content: two elements with the same text would
  // count as different.
  auto contains = [](const void*, std::span<const Content> list, const Content& e) {
    for (const Content& x : list) {
      if (Rc<ElementRecord>::ptr_eq(x.record_handle(), e.record_handle())) return true;
    }
    return false;
  };
  auto run = [&](std::vector<std::span<const Content>> others) {
    // The filter goes through walked in order and keeps an element only if it is in each of the
    // other lists. With a, c and c, b as the others, a is missing from the second and b from the
    // first, which leaves c. Without other lists nothing is filtered out, and one empty list
    // removes everything.
    AndQueryFilter filter(walked, others, nullptr, contains);
    std::string out;
    while (auto next = filter.next()) out += content_plain_text(*next).str();
    return out;
  };
  EXPECT_EQ(run({one, two}), "c");
  EXPECT_EQ(run({}), "abc");
  EXPECT_EQ(run({std::span<const Content>()}), "");
}

TEST(Context, AccessesAndTheirErrors) {
  const auto message = [](const HintedError& e) {
    std::string out = e.message.str();
    for (const Str& h : e.hints) out += " | " + h.str();
    return out;
  };
  EXPECT_EQ(message(context_location(nullptr).error()),
            "can only be used when context is known | try wrapping this in a `context` expression | the `context` "
            "expression should wrap everything that depends on this function");
  const StyleChain chain;
  // This context has styles but no location. That is enough for introspection but not for asking
  // where one is, while a null context fails both.
  TrackedContext only_styles{std::nullopt, &chain};
  Context ctx(only_styles);
  EXPECT_TRUE(context_introspect(&ctx).has_value());
  EXPECT_FALSE(context_location(&ctx).has_value());
  EXPECT_FALSE(context_introspect(nullptr).has_value());

  Arguments args = make_args({});
  EXPECT_EQ(outcome(kHereFunc.call(nullptr, nullptr, args)), "error: can only be used when context is known @call");
  Arguments extra = make_args({I(1)});
  // The context is null here too, but the surplus argument is reported instead: arguments are
  // checked before the location is asked for.
  EXPECT_EQ(outcome(kHereFunc.call(nullptr, nullptr, extra)), "error: unexpected argument @item0");
  // The styles pointer is null, since this call needs just the location.
  TrackedContext located{Location{Hash128{1, 2}, 3, 4}, nullptr};
  Context at(located);
  Arguments none = make_args({});
  auto got = kHereFunc.call(nullptr, &at, none);
  // Stops the test on failure, because the next line reads the result.
  ASSERT_TRUE(got);
  EXPECT_EQ(*location_of(*got), *located.location);
}

TEST(Context, RecordsEachAccessOnce) {
  TrackedContext located{Location{Hash128{1, 2}, 3, 4}, nullptr};
  Constraint<TrackedContext> constraint;
  // The context writes to the constraint through a pointer, so the constraint is declared first
  // and outlives it.
  Context ctx(Tracked<TrackedContext>(located).recording_into(&constraint));
  (void)context_location(&ctx);
  (void)context_location(&ctx);
  (void)context_styles(&ctx);  // a failed access is recorded like a success
  // Three accesses but two entries: the second request for the location repeats the first and adds
  // nothing.
  EXPECT_EQ(constraint.size(), 2u);
  EXPECT_TRUE(constraint.validate(located));
  TrackedContext elsewhere{Location{Hash128{9, 9}, 3, 4}, nullptr};
  // Validation compares outcomes for the recorded accesses. The styles access fails the same way
  // in both contexts, so it is the different location that makes this one fail.
  EXPECT_FALSE(constraint.validate(elsewhere));
  EXPECT_NE(context_outcome_hash(located, ContextAccess::Styles),
            context_outcome_hash(located, ContextAccess::Location));
}


// A native function that needs a location. Returning a number taken from that location lets the
// test below see which one reached it, and refusing arguments proves that context_show passes
// none.
SourceResult<Value> disambiguator_call(Engine*, Context* context, Arguments& args) {
  auto location = context_location(context);
  if (!location) return std::unexpected(hinted_error_at_span(args.span, location.error()));
  if (!args.items.empty()) return error_at(args.span, "no arguments expected");
  return I(static_cast<std::int64_t>(location->disambiguator));
}
const FuncDescriptor kDisambiguator{.call = &disambiguator_call, .name = "d", .qualified_name = "test.d"};

TEST(ContextElement, ShowAndConstruct) {
  Arguments args = make_args({I(1)});
  auto built = ContextElem::kElem.routines.construct(nullptr, args);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error()[0].message, "cannot be constructed manually");
  EXPECT_EQ(built.error()[0].span.raw(), kCallSpan);
  // Construction is refused before the arguments are looked at, so the one item is still there.
  EXPECT_EQ(args.items.size(), 1u);  // nothing was read

  Content elem = pack(ContextElem{Value::func(Function::native(kDisambiguator))});
  const StyleChain styles;
  // The same element is shown twice. Without a location the function inside cannot get its context
  // and fails; once content_set_location has run, it returns 7, the second member of the location,
  // which shows as "[7]".
  EXPECT_EQ(context_show(nullptr, elem, styles).error()[0].message, "can only be used when context is known");
  content_set_location(elem, Location{Hash128{1, 1}, 7, 0});
  EXPECT_EQ(content_repr(context_show(nullptr, elem, styles).value()), "[7]");
}

}  // namespace
}  // namespace zarvo
