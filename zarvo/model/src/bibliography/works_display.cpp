/*
 * Turns the citation processor's tree of children into content. display_bibliography_children
 * walks a list in order and hands each child to display_bibliography_child, which picks a renderer
 * by the child's type; nested elements lead back into the walk through display_elem. The same
 * DisplayContext is passed down unchanged, while the prefix argument is the mutable state of the
 * walk: left-margin parts collect in it until an enclosing block or indent, or the outside caller,
 * takes them. Formula markup from either source ends in bibliography_math, which falls back to the
 * markup as text.
 */
#include "bibliography/works_display.h"

#include <string>
#include <vector>

#include "bibliography/entries.h"
#include "zarvo/csl/bibliography_data.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/grid/grid_elems.h"
#include "zarvo/model/link.h"
#include "zarvo/syntax/parser.h"
#include "zarvo/text/decoration.h"
#include "zarvo/text/shift.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/visualize/elements/block_elems.h"

namespace zarvo {

namespace {

// Longer formula markup than this is not evaluated: an entry's formulas are short.
constexpr std::size_t kMaxMarkupBytes = 4096;

Content spanned(Content c, Span span) {
  c.set_span(span);
  return c;
}

Content text_at(std::string_view text, Span span) { return spanned(pack_text(Str(text)), span); }

// The packed link carries no span of its own, so callers wrap the result in spanned.
Content url_link(Content body, std::string target) {
  LinkElem link;
  link.dest = LinkTarget{Destination(Str(target))};
  link.body = std::move(body);
  return pack(std::move(link));
}

// Where the work's URL or DOI stands in the text: its place, length and link target (none when
// the address may not become a link: only web and mail addresses and DOIs do).
struct Found {
  std::size_t at = std::string_view::npos;
  std::size_t len = 0;
  std::optional<std::string> target;
};
Found find_address(std::string_view text, const csl::Item& item) {
  Found best;
  const auto consider = [&](const std::string& needle, std::optional<std::string> target) {
    // An empty needle would match at 0 with length 0, and the loop in text_pieces would then never
    // advance.
    if (needle.empty()) return;
    const std::size_t at = text.find(needle);
    if (at == std::string_view::npos) return;
    if (at < best.at || (at == best.at && needle.size() > best.len)) best = Found{at, needle.size(), std::move(target)};
  };
  if (auto doi = item.variables.find("DOI"); doi != item.variables.end()) {
    // One target serves all three spellings, so the http form and the bare DOI lead to the same
    // place as the https form.
    const std::optional<std::string> target = bib::doi_url(doi->second);
    consider("https://doi.org/" + doi->second, target);
    consider("http://doi.org/" + doi->second, target);
    consider(doi->second, target);
  }
  if (auto url = item.variables.find("URL"); url != item.variables.end()) {
    consider(url->second, bib::link_target(url->second));
  }
  return best;
}

// Plain text, with the work's addresses made links.
void text_pieces(std::string_view text, const DisplayContext& ctx, CowVec<Content>& out) {
  while (!text.empty()) {
    // Without a work nothing is searched, and the whole text becomes one piece.
    const Found found = ctx.item ? find_address(text, *ctx.item) : Found{};
    if (found.at == std::string_view::npos) {
      out.push_back(text_at(text, ctx.span));
      return;
    }
    if (found.at > 0) out.push_back(text_at(text.substr(0, found.at), ctx.span));
    Content piece = text_at(text.substr(found.at, found.len), ctx.span);
    // An address without a target is still cut out as its own piece, but stays plain text. The
    // search goes on behind it, so repeated addresses are each handled.
    out.push_back(found.target ? spanned(url_link(std::move(piece), *found.target), ctx.span) : std::move(piece));
    text = text.substr(found.at + found.len);
  }
}

// A text child: formulas between the math marks, the rest plain text.
Content display_text(const DisplayContext& ctx, const csl::Text& text) {
  CowVec<Content> pieces;
  std::string_view rest = text.text;
  while (!rest.empty()) {
    const std::size_t open = rest.find(kMathOpen);
    // When there is no opening mark, close takes over npos, so the single check below covers both
    // a missing opening and a missing closing mark. An unclosed formula is shown as plain text
    // with its mark.
    const std::size_t close = open == std::string_view::npos ? open : rest.find(kMathClose, open);
    if (close == std::string_view::npos) {
      text_pieces(rest, ctx, pieces);
      break;
    }
    // The part before a formula may be empty; text_pieces then adds nothing.
    text_pieces(rest.substr(0, open), ctx, pieces);
    const std::string_view markup = rest.substr(open + kMathOpen.size(), close - open - kMathOpen.size());
    pieces.push_back(bibliography_math(ctx.engine, markup, ctx.span));
    rest = rest.substr(close + kMathClose.size());
  }
  // A lone piece is used as it is; several pieces, or none for empty text, become a sequence. The
  // formatting then wraps formulas and plain text together.
  Content out = pieces.size() == 1 ? pieces[0] : content_sequence(std::move(pieces));
  return apply_citation_formatting(std::move(out), text.formatting);
}

// A two-column grid of the margin part and the rest.
Content prefix_grid(Content prefix, Content body) {
  GridElem grid;
  grid.columns.set(TrackSizings{Sizing(SizingAuto{}), Sizing(SizingAuto{})});
  grid.column_gutter.set(TrackSizings{Sizing(Rel{Ratio{}, Length::ems(0.65)})});
  GridCell first;
  first.body = std::move(prefix);
  GridCell second;
  second.body = std::move(body);
  grid.children = CowVec<Content>{pack(std::move(first)), pack(std::move(second))};
  return pack(std::move(grid));
}

// Takes an element's display mode and routes its margin parts. For a block with a left-margin
// child "[1]" and a right-inline child "Doe", the first child sets own to "[1]" and leaves an
// empty piece, the second yields "Doe", and the block ends up holding a grid of "[1]" beside the
// rest.
Content display_elem(const DisplayContext& ctx, const csl::Elem& elem, std::optional<Content>& prefix) {
  Content content;
  switch (elem.display) {
    case csl::Display::Block:
    case csl::Display::Indent: {
      // A fresh prefix for this block: margin parts found inside become its own column and do not
      // reach the caller's prefix.
      std::optional<Content> own;
      content = display_bibliography_children(ctx, elem.children, own);
      if (own) content = prefix_grid(std::move(*own), std::move(content));
      if (elem.display == csl::Display::Block) {
        BlockElem block;
        block.body.set(std::optional<Content>(std::move(content)));
        content = pack(std::move(block));
      } else {
        PadElem pad;
        pad.body = std::move(content);
        content = pack(std::move(pad));
      }
      break;
    }
    case csl::Display::LeftMargin: {
      Content part = display_bibliography_children(ctx, elem.children, prefix);
      // Children are displayed first, so margin parts nested in this one are already in the prefix
      // when this part is appended.
      prefix = prefix ? content_add(std::move(*prefix), std::move(part)) : std::move(part);
      // The text now lives in the prefix, so an empty piece holds the element's place among its
      // siblings. The entry link below is not reached for margin parts.
      return content_empty();
    }
    case csl::Display::RightInline:
    case csl::Display::None: content = display_bibliography_children(ctx, elem.children, prefix); break;
  }
  // The link goes on last, around the finished block or pad, so it covers the prefix column too.
  if (elem.entry && ctx.entry_link) {
    if (auto target = ctx.entry_link(*elem.entry)) content = content_linked(std::move(content), *target);
  }
  return content;
}

// Whether the formula's tree holds only math: no embedded code (`#`), which is where anything
// beyond the math module (files, loops, definitions) would come in.
bool math_only(const syntax::SyntaxNode& root) {
  // An explicit stack keeps deeply nested formulas from using up the call stack. It holds pointers
  // into the tree, which must outlive the walk.
  std::vector<const syntax::SyntaxNode*> stack{&root};
  while (!stack.empty()) {
    const syntax::SyntaxNode* node = stack.back();
    stack.pop_back();
    if (node->kind() == syntax::SyntaxKind::Hash || node->is_error()) return false;
    for (const syntax::SyntaxNode& child : node->children()) stack.push_back(&child);
  }
  return true;
}

}  // namespace

// The checks run in order of cost: engine and length, then a parse, and evaluation only for a tree
// that passed math_only. Markup of 4096 bytes is still parsed, while 4097 bytes come back as text.
Content bibliography_math(Engine* engine, std::string_view markup, Span span) {
  const auto raw = [&] { return text_at(markup, span); };
  if (!engine || markup.size() > kMaxMarkupBytes) return raw();
  const syntax::SyntaxNode tree = syntax::parse_math(markup);
  if (tree.erroneous() || !math_only(tree)) return raw();
  // Identifiers in math resolve in the math module only, so with no code there is no call
  // beyond it; the engine's time bound holds as for any evaluation.
  auto value = eval_string(*engine, markup, EvalMode::Math, nullptr, span);
  // A failed evaluation is not reported to the caller; the entry shows the formula's source
  // instead.
  if (!value) return raw();
  return spanned(value_display(*value), span);
}

// Each step wraps the result of the one before, so the vertical shift is outermost and an
// underline sits inside the raised or lowered text. Values without a branch here add no wrapper.
Content apply_citation_formatting(Content content, const csl::Formatting& f) {
  if (f.font_style == csl::FontStyle::Italic) {
    content = content_styled(std::move(content), Style(text::style.property(FontStyle::Italic)));
  }
  if (f.font_variant == csl::FontVariant::SmallCaps) {
    content = content_styled(std::move(content), Style(text::smallcaps.property(true)));
  }
  if (f.font_weight == csl::FontWeight::Bold) {
    // Weight is set as a delta, the property that strong elements use too: 300 up for bold, 100
    // down for light.
    content = content_styled(std::move(content), Style(text::delta.property(std::int64_t{300})));
  } else if (f.font_weight == csl::FontWeight::Light) {
    content = content_styled(std::move(content), Style(text::delta.property(std::int64_t{-100})));
  }
  if (f.text_decoration == csl::TextDecoration::Underline) {
    UnderlineElem u;
    u.body = std::move(content);
    content = pack(std::move(u));
  }
  if (f.vertical_align == csl::VerticalAlign::Superscript) {
    SuperElem s;
    s.body = std::move(content);
    content = pack(std::move(s));
  } else if (f.vertical_align == csl::VerticalAlign::Subscript) {
    SubElem s;
    s.body = std::move(content);
    content = pack(std::move(s));
  }
  return content;
}

// Only nested elements are given the prefix; the other kinds of child cannot add to it.
Content display_bibliography_child(const DisplayContext& ctx, const csl::Child& child, std::optional<Content>& prefix) {
  return std::visit(
      [&](const auto& c) -> Content {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, csl::Text>) {
          return display_text(ctx, c);
        } else if constexpr (std::is_same_v<T, csl::Elem>) {
          return display_elem(ctx, c, prefix);
        } else if constexpr (std::is_same_v<T, csl::Markup>) {
          return bibliography_math(ctx.engine, c.text, ctx.span);
        } else if constexpr (std::is_same_v<T, csl::Link>) {
          // The link's text is not searched for the work's addresses, so no link is put inside
          // another. Its formatting goes on the body, and is kept when the target is refused.
          Content body = apply_citation_formatting(text_at(c.text.text, ctx.span), c.text.formatting);
          const std::optional<std::string> target = bib::link_target(c.url);
          return target ? spanned(url_link(std::move(body), *target), ctx.span) : body;
        } else {
          // The callback may be unset, and calling an empty std::function throws. With no callback
          // or no supplement the child becomes empty content.
          std::optional<Content> supplement = ctx.supplement ? ctx.supplement(c.item) : std::nullopt;
          return apply_citation_formatting(supplement ? std::move(*supplement) : content_empty(), c.formatting);
        }
      },
      child.value);
}

Content display_bibliography_children(const DisplayContext& ctx, const std::vector<csl::Child>& children,
                                      std::optional<Content>& prefix) {
  CowVec<Content> out;
  out.reserve(children.size());
  // Order matters beyond the text itself, since margin parts are appended to the prefix as they
  // are met.
  for (const csl::Child& child : children) out.push_back(display_bibliography_child(ctx, child, prefix));
  return out.size() == 1 ? out[0] : content_sequence(std::move(out));
}

}  // namespace zarvo
