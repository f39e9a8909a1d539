// The `selector` type: its values, conversions, checks, constructor and methods.

#include "zarvo/foundations/selector_type.h"

#include <string>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/regex.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {

namespace {

// The cast is unchecked, so r must be a SelectorRecord. That holds for the callbacks below as long
// as kOps is attached to no other record type.
const Selector& sel(const Record& r) noexcept { return static_cast<const SelectorRecord&>(r).selector; }

}  // namespace

const RecordOps SelectorRecord::kOps{
    .kind = "selector",
    .destroy = &destroy_record<SelectorRecord>,
    .hash = [](const Record& r, HashSink& sink) {
      // The type identity goes in first, to keep a selector's hash input apart from that of other
      // kinds of record.
      sink.write_u64(record_type_id("selector"));
      selector_hash(sel(r), sink);
    },
    .repr = [](const Record& r) { return selector_repr(sel(r)); },
    .equals = [](const Record& a, const Record& b) { return selector_eq(sel(a), sel(b)); },
    .type = [](const Record&) -> const TypeDescriptor* { return &kSelectorType; },
};

Value selector_into_value(Selector selector) { return Value::dynamic(Rc<SelectorRecord>::make(std::move(selector))); }

// The pointer leads into the record held by the value, so it must not be used after that record is
// gone. Any other value gives null.
const Selector* selector_of(const Value& v) noexcept {
  if (const SelectorRecord* r = dynamic_as<SelectorRecord>(v)) return &r->selector;
  return nullptr;
}

InputSpec selector_input() {
  return InputSpec::of(kFuncType) | InputSpec::of(kLabelType) | InputSpec::of(kStrType) | InputSpec::of(kRegexType) |
         InputSpec::of(kLocationType) | InputSpec::of(kSelectorType);
}

// Strings and regexes are left out here, yet locatable_selector_from_value still lets them through
// its first check, so that they fail with the more precise message that text is not locatable.
InputSpec locatable_selector_input() {
  return InputSpec::of(kLabelType) | InputSpec::of(kFuncType) | InputSpec::of(kLocationType) |
         InputSpec::of(kSelectorType);
}

// Looks only at the kind of value, so a true result does not promise a conversion: an empty string
// is castable, but selector_from_value rejects it. Types and symbols count too, since they are
// converted by way of a function or a string.
bool CastTraits<Selector>::castable(const Value& v) noexcept {
  return v.is(Tag::Func) || v.is(Tag::Type) || v.is(Tag::Label) || v.is(Tag::Str) || v.is(Tag::Symbol) ||
         value_is_regex(v) || location_of(v) || selector_of(v);
}

namespace {

// A text matched literally.
StrResult<Selector> text_selector_check(std::string_view text) {
  // Refused up front, because an empty pattern would match at every position.
  if (text.empty()) return fail("text selector is empty");
  // Escaping makes the characters literal: the text a.b must not match axb. Compilation can still
  // fail, and its error is passed on.
  auto regex = Regex::compile(regex_escape(text).view());
  if (!regex) return std::unexpected(std::move(regex.error()));
  // The selector takes a share of the record, which keeps the compiled regex alive after the local
  // object is destroyed.
  return Selector::regex(Rc<Record>::share(regex->record().record()));
}

StrResult<Selector> regex_selector_check(const Regex& regex) {
  if (regex.pattern().empty()) return fail("regex selector is empty");
  // Catches patterns that are not empty themselves but accept empty text: a* is refused here,
  // while a+ passes.
  if (regex.find_at("", 0)) return fail("regex matches empty text");
  return Selector::regex(Rc<Record>::share(regex.record().record()));
}

}  // namespace

// Converts a value into a selector, or explains why it cannot. An existing selector is copied as
// it is, without being checked again; narrower uses run their own validation on the result.
StrResult<Selector> selector_from_value(Value v) {
  // Selectors, locations and regexes are tried before the switch, which has no case for them and
  // would report a mismatch.
  if (const Selector* s = selector_of(v)) return *s;
  if (const Location* l = location_of(v)) return Selector::location(*l);
  if (auto regex = regex_of_value(v)) return regex_selector_check(*regex);
  switch (v.tag()) {
    case Tag::Label: return Selector::label(v.as_label());
    case Tag::Str:
    case Tag::Symbol: {
      auto text = str_from_value(std::move(v));
      if (!text) return std::unexpected(std::move(text.error()));
      return text_selector_check(text->view());
    }
    // A type is first turned into a function, and that step may fail. Only a function in element
    // form has the element descriptor needed here; the selector made from it carries no filters.
    case Tag::Func:
    case Tag::Type: {
      auto func = func_from_value(std::move(v));
      if (!func) return std::unexpected(std::move(func.error()));
      const Function& f = *func;
      if (f.form() != Function::Form::Element) return fail("only element functions can be used as selectors");
      return Selector::elem(*f.element_desc());
    }
    default: return mismatch(selector_input(), v);
  }
}

// Accepts element, label and regex selectors, and or and and combinations of allowed members. A
// regex may only stand alone: by itself it passes, but inside or(regex, heading) it is refused,
// since members are checked with nested set to true at every depth.
StrResult<void> validate_showable_selector(const Selector& selector, bool nested) {
  const auto refused = [] { return fail("this selector cannot be used with show"); };
  return std::visit(
      [&](const auto& s) -> StrResult<void> {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Selector::Elem> || std::is_same_v<S, Label>) {
          return {};
        } else if constexpr (std::is_same_v<S, Selector::Regex>) {
          if (nested) return refused();
          return {};
        } else if constexpr (std::is_same_v<S, Selector::Or> || std::is_same_v<S, Selector::And>) {
          for (const Selector& member : *s.members) {
            auto r = validate_showable_selector(member, true);
            if (!r) return r;
          }
          return {};
        } else {
          return refused();  // locations, capabilities, before and after
        }
      },
      selector.repr());
}

StrResult<Selector> showable_selector_from_value(Value v) {
  // Locations are let through on purpose of the check order: they convert, and the validation then
  // refuses them with the message about show. The mismatch below does not list them as accepted.
  const bool castable = v.is(Tag::Symbol) || v.is(Tag::Str) || v.is(Tag::Label) || v.is(Tag::Func) ||
                        v.is(Tag::Type) || value_is_regex(v) || selector_of(v) || location_of(v);
  // Done before the value is moved into the conversion, because the mismatch message needs it
  // intact.
  if (!castable) {
    return mismatch(InputSpec::of(kSymbolType) | InputSpec::of(kStrType) | InputSpec::of(kLabelType) |
                        InputSpec::of(kFuncType) | InputSpec::of(kRegexType) | InputSpec::of(kSelectorType),
                    v);
  }
  auto selector = selector_from_value(std::move(v));
  if (!selector) return selector;
  // The outermost selector is not nested, which is what allows a plain text or regex selector.
  auto valid = validate_showable_selector(*selector, false);
  if (!valid) return std::unexpected(std::move(valid.error()));
  return selector;
}

// Requires every part of the tree to be locatable and returns the first error in order. For
// or(heading, regex) the heading is checked first, then the regex gives the error that text is not
// locatable.
StrResult<void> validate_locatable_selector(const Selector& selector) {
  return std::visit(
      [&](const auto& s) -> StrResult<void> {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Selector::Elem>) {
          // The capability is looked up on the element's descriptor, so the answer holds for the
          // whole element type, and filters play no part.
          if (element_capability(*s.element, LocatableCapability::kId)) return {};
          return fail(std::string(s.element->name) + " is not locatable");
        } else if constexpr (std::is_same_v<S, Location> || std::is_same_v<S, Label>) {
          // A label names no element type that could be checked, so it is accepted as it stands.
          return {};
        } else if constexpr (std::is_same_v<S, Selector::Regex>) {
          return fail("text is not locatable");
        } else if constexpr (std::is_same_v<S, Selector::Can>) {
          return fail("capability is not locatable");
        } else if constexpr (std::is_same_v<S, Selector::Or> || std::is_same_v<S, Selector::And>) {
          for (const Selector& member : *s.members) {
            auto r = validate_locatable_selector(member);
            if (!r) return r;
          }
          return {};
        } else if constexpr (std::is_same_v<S, Selector::Before>) {
          // The selected part is checked before the bound, so its error is the one reported if
          // both fail.
          auto r = validate_locatable_selector(*s.selector);
          if (!r) return r;
          return validate_locatable_selector(*s.end);
        } else {
          auto r = validate_locatable_selector(*s.selector);
          if (!r) return r;
          return validate_locatable_selector(*s.start);
        }
      },
      selector.repr());
}

StrResult<Selector> locatable_selector_from_value(Value v) {
  const bool castable = v.is(Tag::Label) || v.is(Tag::Func) || v.is(Tag::Type) || v.is(Tag::Str) ||
                        v.is(Tag::Symbol) || value_is_regex(v) || location_of(v) || selector_of(v);
  // Uses v while it is still whole; the conversion below moves it away.
  if (!castable) return mismatch(locatable_selector_input(), v);
  auto selector = selector_from_value(std::move(v));
  if (!selector) return selector;
  auto valid = validate_locatable_selector(*selector);
  if (!valid) return std::unexpected(std::move(valid.error()));
  return selector;
}

// Yields the elements of walked_ that are also in every list of others_, one per call and in the
// order of walked_. With a, b, c walked and the lists b, c and a, c, the first call skips a and b
// and returns c, and the next returns nothing. Without other lists every walked element comes
// through.
std::optional<Content> AndQueryFilter::next() {
  while (pos_ < walked_.size()) {
    // The position advances before the test, so a rejected element is not looked at again and the
    // next call resumes behind the one returned.
    const Content& element = walked_[pos_++];
    bool everywhere = true;
    for (std::span<const Content> other : others_) {
      if (!contains_(introspector_, other, element)) {
        everywhere = false;
        break;
      }
    }
    if (everywhere) return element;
  }
  return std::nullopt;
}

// ---- the type, its constructor and its methods ------------------------------------------------

namespace {

SourceResult<Value> construct_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(target, args_expect(args, "target", selector_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return selector_into_value(std::move(target));
}

// Limits the depth of combined selectors, because matching, hashing, comparing and printing all
// recurse once per level. A depth equal to kMaxSelectorNesting still passes.
SourceResult<void> check_nesting(const Selector& selector, Span span) {
  if (selector_nesting(selector) > kMaxSelectorNesting) return error_at(span, "selector is nested too deeply");
  return {};
}

// Serves both or and and; the template argument picks the combination, so each gets its own
// function address for its descriptor.
template <bool kAny>
SourceResult<Value> combine_call(Engine*, Context*, Arguments& args) {
  // The receiver is taken before args_all collects the rest, otherwise it would end up among the
  // others.
  ZARVO_TRY(self, args_expect(args, "self", selector_from_value));
  ZARVO_TRY(others, args_all(args, selector_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  CowVec<Selector> members;
  // One extra slot for the receiver, which becomes the first member: heading.or(figure) prints as
  // or(heading, figure).
  members.reserve(others.size() + 1);
  members.push_back(std::move(self));
  for (auto& o : others) members.push_back(std::move(o.v));
  // Nested combinations are not flattened: a.or(b).or(c) becomes or(or(a, b), c), with a nesting
  // of 2. Long chains therefore grow towards the limit checked next, while passing all selectors
  // in one call adds a single level.
  Selector combined = kAny ? Selector::any_of(std::move(members)) : Selector::all_of(std::move(members));
  ZARVO_TRY_VOID(check_nesting(combined, args.span));
  return selector_into_value(std::move(combined));
}

// Serves before and after. The receiver may be any selector, but the bound has to pass the
// stricter locatable check.
template <bool kBefore>
SourceResult<Value> bound_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", selector_from_value));
  ZARVO_TRY(bound, args_expect(args, kBefore ? "end" : "start", locatable_selector_from_value));
  ZARVO_TRY(inclusive, args_named(args, "inclusive", bool_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // An omitted argument counts as true. The parameter lists declare the same default and
  // selector_repr leaves it out, so the three places must change together.
  const bool incl = inclusive.value_or(true);
  Selector bounded = kBefore ? Selector::before(std::move(self), std::move(bound), incl)
                             : Selector::after(std::move(self), std::move(bound), incl);
  ZARVO_TRY_VOID(check_nesting(bounded, args.span));
  return selector_into_value(std::move(bounded));
}

// Describes the receiver as an ordinary required positional argument. The methods read it first,
// so it has to be first in each parameter list.
ParamSpec self_selector() { return ParamSpec{.name = "self", .input = selector_input(), .positional = true, .required = true}; }

ParamList construct_params() {
  return param_list({param_positional("target",
                                      "Can be an element function like a `heading` or `figure`, a `{<label>}`\n"
                                      "or a more complex selector like `{heading.where(level: 1)}`.",
                                      selector_input())});
}
ParamList combine_params() {
  return param_list({self_selector(), param_variadic("others", "The other selectors to match on.", selector_input())});
}
// The names end and inclusive must agree with the strings that bound_call passes when it reads the
// arguments; the same goes for start in after_params.
ParamList before_params() {
  return param_list({self_selector(),
                     param_positional("end", "The original selection will end at the first match of `end`.",
                                      locatable_selector_input()),
                     param_named("inclusive",
                                 "Whether `end` itself should match or not. This is only relevant if\n"
                                 "both selectors match the same type of element. Defaults to `{true}`.",
                                 InputSpec::of(kBoolType), [] { return Value::boolean(true); })});
}
ParamList after_params() {
  return param_list({self_selector(),
                     param_positional("start", "The original selection will start at the first match of `start`.",
                                      locatable_selector_input()),
                     param_named("inclusive",
                                 "Whether `start` itself should match or not. This is only relevant\n"
                                 " if both selectors match the same type of element. Defaults to\n"
                                 " `{true}`.",
                                 InputSpec::of(kBoolType), [] { return Value::boolean(true); })});
}
InputSpec returns_selector() { return InputSpec::of(kSelectorType); }

// Parameters and return type are given as functions because they refer to kSelectorType, which is
// defined further down and is only read when they are called.
const FuncDescriptor kConstruct{.call = &construct_call,
                                .name = "selector",
                                .qualified_name = "selector",
                                .title = "Construct",
                                .docs = "Turns a value into a selector. The following values are accepted:\n"
                                        "- An element function like a `heading` or `figure`.\n"
                                        "- A `{<label>}`.\n"
                                        "- A more complex selector like `{heading.where(level: 1)}`.",
                                .scope = Lazy(&scope_new),
                                .params = Lazy(&construct_params),
                                .returns = Lazy(&returns_selector)};
const FuncDescriptor kOr{.call = &combine_call<true>,
                         .name = "or",
                         .qualified_name = "selector.or",
                         .title = "Or",
                         .docs = "Selects all elements that match this or any of the other selectors.",
                         .scope = Lazy(&scope_new),
                         .params = Lazy(&combine_params),
                         .returns = Lazy(&returns_selector)};
// Differs from kOr in the template argument and the texts; the parameters are shared.
const FuncDescriptor kAnd{.call = &combine_call<false>,
                          .name = "and",
                          .qualified_name = "selector.and",
                          .title = "And",
                          .docs = "Selects all elements that match this and all of the other selectors.",
                          .scope = Lazy(&scope_new),
                          .params = Lazy(&combine_params),
                          .returns = Lazy(&returns_selector)};
const FuncDescriptor kBefore{.call = &bound_call<true>,
                             .name = "before",
                             .qualified_name = "selector.before",
                             .title = "Before",
                             .docs = "Returns a modified selector that will only match elements that occur\n"
                                     "before the first match of `end`.",
                             .scope = Lazy(&scope_new),
                             .params = Lazy(&before_params),
                             .returns = Lazy(&returns_selector)};
const FuncDescriptor kAfter{.call = &bound_call<false>,
                            .name = "after",
                            .qualified_name = "selector.after",
                            .title = "After",
                            .docs = "Returns a modified selector that will only match elements that occur\n"
                                    "after the first match of `start`.",
                            .scope = Lazy(&scope_new),
                            .params = Lazy(&after_params),
                            .returns = Lazy(&returns_selector)};

// Holds the four methods only. The constructor is left out, as kSelectorType refers to it through
// its own field.
Scope selector_scope() {
  Scope scope = scope_new_marked();
  for (const FuncDescriptor* f : {&kOr, &kAnd, &kBefore, &kAfter}) scope_define_func(scope, *f);
  return scope;
}

}  // namespace

// The unary plus turns the lambda into a plain function pointer, the same form of argument that
// the scope field gets from a named function.
const TypeDescriptor kSelectorType{
    .name = "selector",
    .long_name = "selector",
    .title = "Selector",
    .docs = "A filter for selecting elements within the document.\n\n"
            "You can construct a selector in the following ways:\n"
            "- you can use an element function\n- you can filter for an element function with specific fields\n"
            "- you can use a string or regular expression\n- you can use a `{<label>}`\n- you can use a location\n"
            "- call the `selector` constructor to convert any of the above types into a selector value and use "
            "the methods below to refine it",
    .constructor = Lazy(+[]() -> const FuncDescriptor* { return &kConstruct; }),
    .scope = Lazy(&selector_scope)};

}  // namespace zarvo
