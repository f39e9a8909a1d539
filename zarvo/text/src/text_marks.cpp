/*
 * Reads custom smart quotes from user values, writes them back as values, and defines the line
 * break and smart quote elements. A value becomes a SmartQuoteSet, one opening and one closing
 * string, or a SmartQuoteDict, which holds a set or auto for double and for single quotes. A value
 * that does not fit comes back as an error message. The element declarations feed the descriptors,
 * which install_text_mark_elements puts into the library slots.
 */
#include "zarvo/text/text_marks.h"

#include <array>
#include <string>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/dictionary.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/spacing_behaviour.h"
#include "zarvo/foundations/str_grapheme.h"

namespace zarvo {

// ---- custom quotes ---------------------------------------------------------------------------

namespace {

// The noun takes an s only above 1: n = 1 gives "expected 2 characters, found 1 character", n = 3
// ends in "found 3 characters".
Str count_message(std::string_view what, std::size_t n) {
  return Str("expected 2 " + std::string(what) + "s, found " + std::to_string(n) + " " + std::string(what) +
             (n > 1 ? "s" : ""));
}

// A set is written as an array because its parts may be longer than one character: "ab" and "cd"
// read back from an array, while the string "abcd" would fail the count of two.
Value quote_set_value(const AutoOr<SmartQuoteSet>& set) {
  if (set.is_auto()) return Value::auto_();
  return Value::array(Array{Value::str(set.get().open), Value::str(set.get().close)});
}

void hash_quote_set(HashSink& sink, const AutoOr<SmartQuoteSet>& set) {
  // The leading 0 or 1 keeps auto apart from a set, even one whose strings are empty.
  sink.write_u64(set.is_auto() ? 0 : 1);
  if (set.is_custom()) {
    sink.write_str(set.get().open.view());
    sink.write_str(set.get().close.view());
  }
}

// Looks at the type alone: an array of three items passes here and fails later with a count
// message.
bool is_quote_set_value(const Value& v) { return v.is(Tag::Array) || CastTraits<Str>::castable(v); }

// One entry of a quote dictionary: `auto` or a set.
StrResult<AutoOr<SmartQuoteSet>> quote_entry(Dict& dict, std::string_view key) {
  // A missing key means the same as auto. It is tested first so that dict_take is not asked for an
  // absent key.
  if (!dict.get(key)) return AutoOr<SmartQuoteSet>();
  ZARVO_TRY(v, dict_take(dict, key));
  if (v.is(Tag::Auto)) return AutoOr<SmartQuoteSet>();
  // Checked here so that the message also names auto, which a dictionary entry may be but
  // smart_quote_set_from_value does not accept.
  if (!is_quote_set_value(v)) {
    return std::unexpected(
        input_spec_error(InputSpec::of(kArrayType) | InputSpec::of(kStrType) | InputSpec::of(kAutoType), v));
  }
  ZARVO_TRY(set, smart_quote_set_from_value(std::move(v)));
  return AutoOr<SmartQuoteSet>::custom(std::move(set));
}

}  // namespace

// Accepts a string of exactly two grapheme clusters or an array of exactly two strings. Clusters
// are counted, not bytes, so quotes outside ASCII work: „“ is 6 bytes in UTF-8 and splits into (0,
// 3) and (3, 6).
StrResult<SmartQuoteSet> smart_quote_set_from_value(Value v) {
  if (CastTraits<Str>::castable(v)) {
    ZARVO_TRY(text, str_from_value(std::move(v)));
    std::vector<std::pair<std::size_t, std::size_t>> clusters;
    for_each_cluster(text.view(), [&](std::size_t start, std::size_t end) { clusters.emplace_back(start, end); });
    if (clusters.size() != 2) return std::unexpected(count_message("character", clusters.size()));
    const std::string_view s = text.view();
    return SmartQuoteSet{Str(s.substr(clusters[0].first, clusters[0].second - clusters[0].first)),
                         Str(s.substr(clusters[1].first, clusters[1].second - clusters[1].first))};
  }
  if (v.is(Tag::Array)) {
    const Array& items = v.as_array();
    if (items.size() != 2) return std::unexpected(count_message("quote", items.size()));
    ZARVO_TRY(open, cast_value<Str>(items[0]));
    ZARVO_TRY(close, cast_value<Str>(items[1]));
    return SmartQuoteSet{std::move(open), std::move(close)};
  }
  return std::unexpected(input_spec_error(InputSpec::of(kArrayType) | InputSpec::of(kStrType), v));
}

StrResult<SmartQuoteDict> smart_quote_dict_from_value(Value v) {
  if (is_quote_set_value(v)) {
    ZARVO_TRY(set, smart_quote_set_from_value(std::move(v)));
    // A lone set applies to double quotes and leaves single quotes on auto: the string "()" gives
    // ( and ) for double quotes only.
    return SmartQuoteDict{AutoOr<SmartQuoteSet>::custom(std::move(set)), AutoOr<SmartQuoteSet>()};
  }
  if (v.is(Tag::Dict)) {
    ZARVO_TRY(dict, dict_from_value(std::move(v)));
    ZARVO_TRY(double_quotes, quote_entry(dict, "double"));
    ZARVO_TRY(single_quotes, quote_entry(dict, "single"));
    static constexpr std::array<std::string_view, 2> kValid = {"double", "single"};
    // Has to follow both quote_entry calls, which take their keys out of the dictionary first.
    ZARVO_TRY_VOID(dict_finish(dict, std::span<const std::string_view>(kValid)));
    return SmartQuoteDict{std::move(double_quotes), std::move(single_quotes)};
  }
  return std::unexpected(input_spec_error(CastTraits<AutoOr<SmartQuoteDict>>::input(), v));
}

// Writes both keys, even for auto, in a form that smart_quote_dict_from_value reads back.
Value SmartQuoteDict::into_value() const {
  Dict out;
  out.insert(Str("double"), quote_set_value(double_quotes));
  out.insert(Str("single"), quote_set_value(single_quotes));
  return Value::dict(std::move(out));
}

void SmartQuoteDict::hash_into(HashSink& sink) const {
  hash_quote_set(sink, double_quotes);
  hash_quote_set(sink, single_quotes);
}

// ---- elements --------------------------------------------------------------------------------

namespace {

constexpr auto kLinebreakDecl = element_decl<LinebreakElem>(
    field(linebreak::justify, "justify", "Whether to justify the line before the break."));

constexpr auto kSmartquoteDecl = element_decl<SmartquoteElem>(
    field(smartquote::double_quote, "double", "Whether this should be a double quote."),
    field(smartquote::enabled, "enabled", "Whether smart quotes are enabled."),
    field(smartquote::alternative, "alternative", "Whether to use alternative quotes."),
    field(smartquote::quotes, "quotes", "The quotes to use."));

using SmartquoteGlue = ElementGlue<kSmartquoteDecl>;

// Straight quotes: the plain text never depends on the language.
void smartquote_plain_text(const ElementRecord& r, std::string& out) {
  // The pointer is null when the field was not set, which counts as a double quote. An explicit
  // false is what gives the single one.
  const bool* d = SmartquoteGlue::elem(r).double_quote.get();
  out += (!d || *d) ? '"' : '\'';
}
constexpr PlainTextCapability kSmartquotePlainText{&smartquote_plain_text};
constexpr Capability kSmartquoteCapabilities[] = {{PlainTextCapability::kId, &kSmartquotePlainText}};

}  // namespace

namespace {
SpacingBehaviour linebreak_behaviour(const ElementRecord&) { return SpacingBehaviour::destructive(); }
constexpr SpacingBehaviourCapability kLinebreakSpacing{&linebreak_behaviour, nullptr};
constexpr Capability kLinebreakCapabilities[] = {{SpacingBehaviourCapability::kId, &kLinebreakSpacing}};
}  // namespace

// constinit makes the compiler reject a descriptor that would need code to run at start-up, so it
// is ready whatever the order of static initialisation. What it is built from, such as the
// capability table, has to be constant too.
constinit const ElementDescriptor LinebreakElem::kElem{
    .name = "linebreak",
    .qualified_name = LinebreakElem::kKey.key,
    .title = "Line Break",
    .docs = "Inserts a line break.",
    .capabilities = kLinebreakCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kLinebreakDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kLinebreakDecl>::params),
};

constinit const ElementDescriptor SmartquoteElem::kElem{
    .name = "smartquote",
    .qualified_name = SmartquoteElem::kKey.key,
    .title = "Smartquote",
    .docs = "A language-aware quote that reacts to its context.",
    .capabilities = kSmartquoteCapabilities,
    .scope = Lazy(&scope_new),
    .routines = SmartquoteGlue::kRoutines,
    .params = Lazy(&SmartquoteGlue::params),
};

void install_text_mark_elements() noexcept {
  provide_element(kLinebreakElem, LinebreakElem::kElem);
  provide_element(kSmartquoteElem, SmartquoteElem::kElem);
}

}  // namespace zarvo
