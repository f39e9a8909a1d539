/*
 * Turns a quote into content, either inline within the text or as a padded block with an
 * attribution line under it. show_quote adds the quotation marks first, then picks the block or
 * inline layout, and quote_show_styles supplies the padding and spacing that the block layout
 * leaves unset. Nesting is tracked through a folded style, kDepth, which each marked quote raises
 * for its body so that inner quotes can switch between double and single marks.
 */
#include "zarvo/model/quote.h"

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/model/lists.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/text/smart_quotes.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/visualize/elements/block_elems.h"

namespace zarvo {

// ---- attribution -----------------------------------------------------------------------------

Value Attribution::into_value() const {
  if (const Label* l = std::get_if<Label>(&v)) return Value::label(*l);
  return Value::content(std::get<Content>(v));
}

void Attribution::hash_into(HashSink& sink) const {
  // Writing the index first keeps a label and a content value apart in the hash, whatever their
  // payloads feed in.
  sink.write_u64(v.index());
  if (const Label* l = std::get_if<Label>(&v)) {
    FieldOps<Label>::hash(sink, *l);
  } else {
    FieldOps<Content>::hash(sink, std::get<Content>(v));
  }
}

bool Attribution::equals(const Attribution& other, ContentPairs& deferred) const {
  // The std::get calls below throw if the two sides hold different alternatives, so this test has
  // to come first.
  if (v.index() != other.v.index()) return false;
  if (const Label* l = std::get_if<Label>(&v)) return *l == std::get<Label>(other.v);
  return FieldOps<Content>::eq(std::get<Content>(v), std::get<Content>(other.v), deferred);
}

void Attribution::visit_content(ContentVisitor visit) const {
  // A label holds no nested content, so there is nothing to visit in that case.
  if (const Content* c = std::get_if<Content>(&v)) visit(*c);
}

StrResult<Attribution> CastTraits<Attribution>::convert(Value v) {
  // Labels are picked out before the content cast, so they stay keys that show_quote can turn into
  // a citation.
  if (v.is(Tag::Label)) return Attribution{v.as_label()};
  if (!CastTraits<Content>::castable(v)) return mismatch(input(), v);
  ZARVO_TRY(c, content_from_value(std::move(v)));
  return Attribution{std::move(c)};
}

// ---- the element -----------------------------------------------------------------------------

namespace {

// Values set at different style levels are added up instead of replacing each other, starting from
// 0. Setting 1 around each marked quote therefore yields the nesting depth.
inline constexpr FoldedStyleField<std::int64_t> kDepth{&QuoteElem::kElem, quote::kDepthId,
                                                       [] { return std::int64_t{0}; }, &fold_sum<std::int64_t>, true};

constexpr auto kQuoteDecl = element_decl<QuoteElem>(
    field(quote::block, "block", "Whether this is a block quote."),
    field(quote::quotes, "quotes", "Whether double quotes should be added around this quote."),
    field(quote::attribution, "attribution", "The attribution of this quote, usually the author or source."),
    field(quote::body, "body", "The quote."), field(kDepth, "depth"));

constexpr ShowCapability kShow{&show_quote};
constexpr ShowStylesCapability kShowStyles{&quote_show_styles};
constexpr Capability kQuoteCapabilities[] = {{ShowCapability::kId, &kShow}, {ShowStylesCapability::kId, &kShowStyles}};

Content weak_h_zero() { return pack(HElem{Spacing(Rel{}), Settable<bool>(true)}); }

Content citation(Label key, bool prose, Span span) {
  CiteElem cite;
  cite.key = key;
  // When prose is false the form stays unset, so the styles or the default decide it.
  if (prose) cite.form.set(std::optional<CitationForm>(CitationForm::Prose));
  Content c = pack(std::move(cite));
  c.set_span(span);
  return c;
}

}  // namespace

std::int64_t quote::depth_in(const StyleChain& styles) { return kDepth.get(styles); }

constinit const ElementDescriptor QuoteElem::kElem{
    .name = "quote",
    .qualified_name = QuoteElem::kKey.key,
    .title = "Quote",
    .docs = "Displays a quote alongside an optional attribution.",
    .capabilities = kQuoteCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kQuoteDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kQuoteDecl>::params),
};

SourceResult<Content> show_quote(Engine*, const Content& element, const StyleChain& styles) {
  const QuoteElem& q = *content_to<QuoteElem>(element);
  Content realized = q.body;
  const bool block = quote::block.get(q, styles);
  const AutoOr<bool> quotes = quote::quotes.get(q, styles);
  // Inline quotes always get marks; block quotes only when asked for explicitly.
  if (!block || (quotes.is_custom() && quotes.get())) {
    const SmartQuotes marks = smart_quotes_for(smartquote::quotes.get(styles), text::lang.get(styles),
                                               text::region.get(styles), smartquote::alternative.get(styles));
    // Even depths use double marks and odd ones single: the outermost quote at 0 is double, a
    // quote inside it at 1 is single, and one inside that at 2 is double again.
    const bool double_marks = quote::depth_in(styles) % 2 == 0;
    CowVec<Content> seq{pack_text(Str(marks.open(double_marks))), weak_h_zero(), std::move(realized), weak_h_zero(),
                        pack_text(Str(marks.close(double_marks)))};
    // The depth is raised after this quote has chosen its marks, so it affects only quotes within
    // the body. A block quote without marks skips this step, and an inline quote inside it still
    // sees the outer depth.
    realized = content_styled(content_sequence(std::move(seq)), kDepth.property(1));
  }
  const std::optional<Attribution> attribution = quote::attribution.get(q, styles);
  if (block) {
    BlockElem b;
    b.body.set(std::optional<Content>(std::move(realized)));
    realized = pack(std::move(b));
    realized.set_span(element.span());
    if (attribution) {
      CowVec<Content> line{pack_text(Str("\u2014")), pack_space()};
      // Content is shown as given after the dash, while a label becomes a citation in prose form.
      if (const Content* c = std::get_if<Content>(&attribution->v)) {
        line.push_back(*c);
      } else {
        line.push_back(citation(std::get<Label>(attribution->v), true, element.span()));
      }
      // Both the gap and the attribution are appended after the block, not put inside it, and the
      // end alignment wraps only the attribution line, so the quote keeps its own alignment.
      content_add_assign(realized, pack_v(Spacing(Rel{Ratio{}, Length::ems(0.9)}), 1));
      content_add_assign(realized, content_styled(content_sequence(std::move(line)),
                                                  align::alignment.property(align_h(HAlign::End))));
    }
    // No side is set on the element itself; the 1em left and right come from quote_show_styles.
    // Wrapping last means the attribution is padded along with the quote.
    PadElem pad;
    pad.body = std::move(realized);
    realized = pack(std::move(pad));
  } else if (attribution && std::holds_alternative<Label>(attribution->v)) {
    content_add_assign(realized, pack_space());
    content_add_assign(realized, citation(std::get<Label>(attribution->v), false, element.span()));
  }
  return realized;
}

Styles quote_show_styles(const Content&, const StyleChain&) {
  Styles out;
  // The same styles are returned for every quote. They take effect through the pad and block
  // elements, neither of which show_quote creates for an inline quote.
  out.set(pad::left.property(Rel{Ratio{}, Length::ems(1.0)}));
  out.set(pad::right.property(Rel{Ratio{}, Length::ems(1.0)}));
  // The space above is larger than the space below, 2.4em against 1.8em, and both scale with the
  // font size.
  out.set(block::above.property(BlockSpacing{Rel{Ratio{}, Length::ems(2.4)}, 3}));
  out.set(block::below.property(BlockSpacing{Rel{Ratio{}, Length::ems(1.8)}, 3}));
  return out;
}

void install_quote_element() noexcept { provide_element(kQuoteElem, QuoteElem::kElem); }

}  // namespace zarvo
