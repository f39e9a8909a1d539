#pragma once

// The `quote` element: a quotation shown inline between the quote marks of the text language,
// or as an indented block with an optional attribution line.

#include <variant>

#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

// Who said it: content shown after a dash, or the label of a bibliography entry to cite.
struct Attribution {
  std::variant<Content, Label> v;

  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const Attribution& other, ContentPairs& deferred) const;
  void visit_content(ContentVisitor visit) const;
};

template <>
struct CastTraits<Attribution> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Label) || CastTraits<Content>::castable(v); }
  static StrResult<Attribution> convert(Value v);
  static InputSpec input() { return CastTraits<Content>::input() | InputSpec::of(kLabelType); }
};

struct QuoteElem {
  static constexpr ElementKey kKey = element_key("quote");
  static const ElementDescriptor kElem;
  Settable<bool> block;
  Settable<AutoOr<bool>> quotes;
  Settable<std::optional<Attribution>> attribution;
  Content body;
};

namespace quote {
inline constexpr SettableField<&QuoteElem::block> block{&QuoteElem::kElem, 0, [] { return false; }};
inline constexpr SettableField<&QuoteElem::quotes> quotes{&QuoteElem::kElem, 1, [] { return AutoOr<bool>(); }};
inline constexpr SettableField<&QuoteElem::attribution> attribution{&QuoteElem::kElem, 2,
                                                                    [] { return std::optional<Attribution>(); }};
inline constexpr RequiredField<&QuoteElem::body> body{3};
inline constexpr FieldId kDepthId = 4;
// How many enclosing quotes added quote marks (summed along the chain).
std::int64_t depth_in(const StyleChain& styles);
}  // namespace quote

SourceResult<Content> show_quote(Engine* engine, const Content& element, const StyleChain& styles);
Styles quote_show_styles(const Content& element, const StyleChain& styles);

// Supplies the real `quote` in place of the library's placeholder.
void install_quote_element() noexcept;

}  // namespace zarvo
