#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <unordered_map>
#include <cmath>

#include "prepared_par.h"
#include "zarvo/text/engine/bidi.h"
#include "script_code.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/foundations/content.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/text/text_marks.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/alignment_resolve.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/text/engine/utf16_text.h"
#include "zarvo/text/smart_quotes.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/utils/utf8.h"

namespace zarvo {

// Fractional spacing, metadata and isolates fall through to zero, so a sum over items holds only
// what is fixed before the fractions are shared out.
Abs InlineItem::width() const noexcept {
  if (const ShapedRun* run = text()) return run->width;
  if (const auto* s = std::get_if<FixedSpacingItem>(&v)) return s->amount;
  if (const auto* f = std::get_if<FrameInlineItem>(&v)) return f->frame.width();
  return Abs::zero();
}

// Offsets are bytes, the end exclusive, and both must lie at the start of a character or at the
// end of the text. In "é" (C3 A9) the offsets 0 and 2 pass, while 1 throws, as A9 is a
// continuation byte. The view looks into `text` and is good only while that stays unchanged.
std::string_view PreparedPar::slice(std::size_t start, std::size_t end) const {
  auto boundary = [&](std::size_t at) {
    return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
  };
  if (start > end || end > text.size() || !boundary(start) || !boundary(end))
    throw LayoutFault("paragraph text range off its character boundaries");
  return std::string_view(text).substr(start, end - start);
}

// `item_starts` has one entry more than `items`, the length of the text, which the search leaves
// out. For items of 3, 0 and 2 bytes the starts are 0, 3, 3, 5: byte 1 gives item 0, and byte 3
// gives item 2, passing over the empty one. A byte beyond the end is given to the last start
// before it.
std::size_t PreparedPar::item_at(std::size_t byte) const noexcept {
  // The 0 returned here names no item, so a caller has to know that there are items before using
  // it as an index.
  if (items.empty()) return 0;
  // The last item that starts at or before the byte and is not empty, else the first there.
  auto it = std::upper_bound(item_starts.begin(), item_starts.end() - 1, static_cast<std::uint32_t>(byte));
  std::size_t i = it == item_starts.begin() ? 0 : static_cast<std::size_t>(it - item_starts.begin()) - 1;
  while (i > 0 && items[i].len == 0 && item_starts[i] == byte) --i;
  return std::min(i, items.size() - 1);
}

namespace {

enum class SegKind { Text, Spacing, Box, FrBox, Meta, EquationFrame, Isolate };

// `kind` decides which fields count: `spacing` for Spacing, `frame` for EquationFrame, `isolate`
// for Isolate. `elem` and `chain` are borrowed, from the paragraph's children and from the chains
// kept with the result, so both must outlive the segment.
struct Segment {
  SegKind kind;
  std::uint32_t len = 0;
  Spacing spacing;
  const Content* elem = nullptr;
  const StyleChain* chain = nullptr;
  Frame frame = frame_new(Size{}, FrameKind::Soft);  // a piece of an inline equation, laid out already
  char32_t isolate = 0;                               // the isolate character of an Isolate segment
};

// Three accounts of the same bytes: the lengths of the segments and the lengths pushed to `spans`
// each add up to the size of `text`. Whatever appends to one has to extend the other two.
struct Collected {
  std::string text;
  std::vector<Segment> segments;
  SpanMap spans;
};

// The vertical directions name neither left nor right as a base, so they give Auto.
BaseDirection base_of(Direction d) {
  switch (d) {
    case Direction::Ltr: return BaseDirection::Ltr;
    case Direction::Rtl: return BaseDirection::Rtl;
    default: return BaseDirection::Auto;
  }
}

// Compares the parts and not just the addresses, because each styled child gets a chain object of
// its own even where the styles behind it are shared. Equal entries stored in two places still
// count as different.
bool same_chain(const StyleChain* a, const StyleChain* b) {
  return a == b || (a && b && a->head == b->head && a->len == b->len && a->tail == b->tail);
}

// Appends a child's text as the analyses should see it, in the requested case.
void append_text(std::string& out, std::string_view text, std::optional<LetterCase> text_case) {
  // Must live as long as the function: after a case change `text` looks into this string.
  std::string converted;
  if (text_case) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The whole string is mapped at once, and its length may change: "ß" becomes "SS" in upper
    // case. Callers therefore measure what was appended and do not rely on the length of the
    // source.
    if (*text_case == LetterCase::Lower) u.toLower();
    else u.toUpper();
    u.toUTF8String(converted);
    text = converted;
  }
  for (std::size_t i = 0; i < text.size();) {
    // ASCII that the analyses take as it is goes over in one piece.
    std::size_t plain = i;
    while (plain < text.size() && static_cast<unsigned char>(text[plain]) < 0x80 &&
           analysis_char(static_cast<unsigned char>(text[plain])) == static_cast<unsigned char>(text[plain]))
      ++plain;
    if (plain > i) {
      out.append(text.substr(i, plain - i));
      i = plain;
      continue;
    }
    const auto [c, len] = decode_utf8_at(text, i);
    const char32_t a = analysis_char(c);
    // An unchanged character is copied as its source bytes, a replaced one is encoded anew,
    // possibly in another number of bytes.
    if (a == c && len > 0) out.append(text.substr(i, len));
    else utf8_append(out, a);
    // The step is at least one byte, so a decode that reports no length cannot stall the loop.
    i += std::max<std::size_t>(len, 1);
  }
}

// Walks the children once and builds the text, segments and spans together. Chains and styles go
// into deques owned by the prepared paragraph, so `style` stays usable after `run`. `run` itself
// moves its result out and is good for one call.
class Collector {
 public:
  Collector(Engine& engine, const PrepareInput& in, std::deque<StyleChain>& chains, std::deque<TextStyle>& styles,
            std::vector<std::pair<const StyleChain*, const TextStyle*>>& style_of)
      : engine_(engine), in_(in), chains_(chains), styles_(styles), style_of_(style_of) {}

  // The text style of a chain, resolved once per distinct chain. A long highlighted listing
  // has thousands of styled pieces, so chains are found by their parts, not by a scan.
  const TextStyle& style(const StyleChain* chain) {
    const ChainKey key = chain ? ChainKey{chain->head, chain->len, chain->tail} : ChainKey{};
    // Children in a row mostly share their chain.
    if (last_style_ && key == last_key_) return *last_style_;
    if (const auto it = index_.find(key); it != index_.end()) {
      last_key_ = key;
      last_style_ = it->second;
      return *it->second;
    }
    // A deque keeps its elements in place when it grows at the end, so the pointers held in
    // `style_of_`, in the index and by callers stay good. In a vector the next new style could
    // leave them dangling.
    styles_.push_back(resolve_text_style_kept(*chain));
    style_of_.emplace_back(chain, &styles_.back());
    index_.emplace(key, &styles_.back());
    return styles_.back();
  }

  SourceResult<Collected> run() {
    const StyleChain* par_chain = in_.styles;
    const TextStyle& par_style = style(par_chain);
    const ParStyle par = resolve_par_style(*par_chain, par_style);
    const Direction dir = par_style.resolved_dir();
    out_.segments.reserve(in_.children.size() + 2);
    out_.spans.reserve(in_.children.size() + 2);
    // Body text gives a few bytes a child (words and the spaces between them).
    out_.text.reserve(in_.children.size() * 4 + 16);
    // 1. First-line indent, for a consecutive paragraph aligned to the start of its direction.
    if (!par.first_line_indent.is_zero() && in_.consecutive) {
      // The start of the paragraph's direction is the fixed end in right-to-left text.
      const auto align = resolve_alignment(align::alignment.get(*par_chain), dir).x;
      const bool backwards = dir == Direction::Rtl || dir == Direction::Btt;
      // The alignment is already a fixed side here, left being Start and right End. A
      // right-to-left paragraph aligned to its own start thus resolves to End and gets the indent.
      if (align == (backwards ? FixedAlignment::End : FixedAlignment::Start)) {
        push_spacing(Spacing(Rel{Ratio{}, par.first_line_indent}), par_chain);
        // The indentation has no child; a detached entry keeps later spans in place.
        out_.spans.push(1, Span::detached());
      }
    }
    // 2. Hanging indent, taken back on the first line (an indent of only some lines is given to
    //    those lines alone when they are committed).
    if (!par.hanging_indent.is_zero() && !par.hanging_lines) {
      // A paragraph may have both indents, each with a byte and an item of its own. A first-line
      // indent of 12pt and a hanging indent of 20pt put two spaces in front of the text and shift
      // it by 12 - 20 = -8pt.
      push_spacing(Spacing(Rel{Ratio{}, Length{-par.hanging_indent, Em::zero()}}), par_chain);
      out_.spans.push(1, Span::detached());
    }
    for (std::size_t i = 0; i < in_.children.size(); ++i) {
      const Content* next = i + 1 < in_.children.size() ? &in_.children[i + 1] : nullptr;
      ZARVO_TRY_VOID(collect(in_.children[i], next, par_chain, dir));
    }
    return std::move(out_);
  }

 private:
  // One space in the text stands for the spacing, whatever its amount. The byte still needs a span
  // entry: `run` pushes one itself, while for a child `collect` counts it in its total.
  void push_spacing(Spacing s, const StyleChain* chain) {
    out_.text += ' ';
    out_.segments.push_back({SegKind::Spacing, 1, s, nullptr, chain});
  }
  // Expects the bytes to be in the text already. Neighbours of the same chain grow into one
  // segment, so that shaping sees them as a whole: "Hello", a space and "world" make one segment
  // of 5 + 1 + 5 = 11 bytes.
  void push_text_segment(std::uint32_t len, const StyleChain* chain) {
    if (!out_.segments.empty()) {
      Segment& last = out_.segments.back();
      if (last.kind == SegKind::Text && same_chain(last.chain, chain)) {
        last.len += len;
        return;
      }
    }
    out_.segments.push_back({SegKind::Text, len, {}, nullptr, chain});
  }

  // The character a smart quote looks ahead at: the start of the next child.
  static std::optional<char32_t> peek(const Content* next) {
    if (!next) return std::nullopt;
    const Content* child = next;
    if (const StyledElem* styled = content_to<StyledElem>(*next)) child = &styled->child;
    if (const TextElem* t = content_to<TextElem>(*child)) {
      // The look ahead stops at one child: an empty text counts as nothing following, even if more
      // children come after it.
      if (t->text.view().empty()) return std::nullopt;
      return decode_utf8_at(t->text.view(), 0).c;
    }
    if (content_is<SmartquoteElem>(*child)) return U'"';
    if (content_is<SpaceElem>(*child) || content_is<HElem>(*child) || content_is<LinebreakElem>(*child)) return U' ';
    return U'\uFFFC';
  }

  // Appends one child and keeps text, segments and spans in step. `before` marks where the child
  // began, and the segment and span lengths are measured from it, since case changes, quotes and
  // direction marks make the length hard to know ahead. A child of a kind not handled here is an
  // error at its span.
  SourceResult<void> collect(const Content& wrapped, const Content* next, const StyleChain* par_chain,
                             Direction outer) {
    const Content* child = &wrapped;
    const StyleChain* chain = par_chain;
    if (const StyledElem* styled = content_to<StyledElem>(wrapped)) {
      child = &styled->child;
      // The chain has to outlive this call, as the segment points to it; the deque holds it in
      // place while later children add theirs.
      chains_.push_back(par_chain->chain(styled->styles));
      chain = &chains_.back();
    }
    const std::size_t before = out_.text.size();
    if (content_is<SpaceElem>(*child)) {
      out_.text += ' ';
      push_text_segment(1, chain);
    } else if (const TextElem* t = content_to<TextElem>(*child)) {
      const TextStyle& st = style(chain);
      const Direction d = st.resolved_dir();
      // Text running against the paragraph is wrapped in an embedding, so the analysis orders it
      // in its own direction. The marks belong to the segment: three ASCII letters that go over
      // unchanged take 3 + 3 + 3 = 9 bytes.
      const bool embed = d != outer;
      if (embed && d == Direction::Ltr) utf8_append(out_.text, U'\u202A');
      if (embed && d == Direction::Rtl) utf8_append(out_.text, U'\u202B');
      append_text(out_.text, t->text.view(), st.text_case);
      if (embed) utf8_append(out_.text, U'\u202C');
      push_text_segment(static_cast<std::uint32_t>(out_.text.size() - before), chain);
    } else if (const HElem* h = content_to<HElem>(*child)) {
      const bool zero = std::visit(
          [](const auto& s) {
            if constexpr (std::is_same_v<std::decay_t<decltype(s)>, Rel>) {
              return s.rel.is_zero() && s.abs.is_zero();
            } else {
              return s.v.get() == 0.0;
            }
          },
          h->amount);
      // Leaving here is in order only because nothing has been appended yet; the span entry and
      // the note to the quoter below are skipped along with it.
      if (zero) return {};  // leaves no trace at all
      push_spacing(h->amount, chain);
    } else if (const LinebreakElem* lb = content_to<LinebreakElem>(*child)) {
      const bool justify = linebreak::justify.get(*lb, *chain);
      // The segment has no field for justification, so the choice lives on in the character alone:
      // U+2028 for a justified break, a line feed for a plain one.
      if (justify) utf8_append(out_.text, U'\u2028');
      else out_.text += '\n';
      push_text_segment(static_cast<std::uint32_t>(out_.text.size() - before), chain);
    } else if (const SmartquoteElem* q = content_to<SmartquoteElem>(*child)) {
      const bool dbl = smartquote::double_quote.get(*q, *chain);
      if (!smartquote::enabled.get(*q, *chain)) {
        out_.text += dbl ? '"' : '\'';
      } else {
        const SmartQuotes quotes =
            smart_quotes_for(smartquote::quotes.get(*q, *chain), text::lang.get(*chain), text::region.get(*chain),
                             smartquote::alternative.get(*q, *chain));
        // The choice rests on both sides: the quoter has been told the character before, and
        // `peek` supplies the one after.
        out_.text += quoter_.pick(quotes, dbl, peek(next));
      }
      push_text_segment(static_cast<std::uint32_t>(out_.text.size() - before), chain);
    } else if (const BoxElem* bx = content_to<BoxElem>(*child)) {
      // A box of fractional width is spacing until its line is known: it stands for a space.
      if (std::holds_alternative<Fr>(box::width.get(*bx, *chain))) {
        out_.text += ' ';
        out_.segments.push_back({SegKind::FrBox, 1, {}, child, chain});
      } else {
        // U+FFFC takes three bytes in UTF-8 (EF BF BC), hence the fixed length 3 here and in the
        // item made from it.
        utf8_append(out_.text, U'\uFFFC');
        out_.segments.push_back({SegKind::Box, 3, {}, child, chain});
      }
    } else if (content_is<MetaElem>(*child)) {
      // Metadata adds no bytes. Its place among the segments is the only record of where it
      // stands.
      out_.segments.push_back({SegKind::Meta, 0, {}, child, chain});
    } else if (content_is<EquationElem>(*child)) {
      ZARVO_TRY_VOID(collect_equation(*child, chain, outer));
    } else {
      return std::unexpected(message_at_span(child->span(), "unexpected paragraph child"));
    }
    // Told after each child that gets this far, not just after text, so that a quote following a
    // box or a spacing knows its neighbour. While the text is empty there is no character to
    // decode.
    if (!out_.text.empty())
      quoter_.last(decode_utf8_before(out_.text, out_.text.size()).c, content_is<SmartquoteElem>(*child));
    // One entry covers the whole child, however many segments it made: an equation of two frames
    // and one spacing gives 3 + 1 + 3 = 7 bytes, or 13 with its isolates. The span is that of the
    // wrapper, styles included.
    out_.spans.push(static_cast<std::uint32_t>(out_.text.size() - before), wrapped.span());
    return {};
  }

  // An inline equation: its frames as objects, the spaces between them as spacing at which
  // the line may break, the whole as one left-to-right isolate.
  SourceResult<void> collect_equation(const Content& equation, const StyleChain* chain, Direction outer) {
    ZARVO_TRY(pieces, layout_inline_equation(equation, engine_, *chain, in_.region));
    // One flag decides both the opening and the closing isolate, so they are balanced even for an
    // equation without pieces.
    const bool isolate = outer != Direction::Ltr || holds_right_to_left();
    // The isolates steer the bidirectional analysis only: they are items of no width that
    // draw nothing, never glyphs of some font.
    if (isolate) push_isolate(U'\u2066', chain);
    for (InlineEquationPiece& piece : pieces) {
      if (Frame* frame = std::get_if<Frame>(&piece.v)) {
        utf8_append(out_.text, U'\uFFFC');
        Segment seg{SegKind::EquationFrame, 3, {}, &equation, chain};
        seg.frame = std::move(*frame);
        out_.segments.push_back(std::move(seg));
      } else {
        push_spacing(Spacing(Rel{Ratio{}, Length{std::get<Abs>(piece.v), Em::zero()}}), chain);
      }
    }
    if (isolate) push_isolate(U'\u2069', chain);
    return {};
  }

  void push_isolate(char32_t c, const StyleChain* chain) {
    utf8_append(out_.text, c);
    Segment seg{SegKind::Isolate, 3, {}, nullptr, chain};
    seg.isolate = c;
    out_.segments.push_back(std::move(seg));
  }

  // Whether a child of the paragraph holds text that the bidirectional algorithm may reorder:
  // then an inline equation is kept left to right as one isolate, also in a left-to-right
  // paragraph. Without such text (most paragraphs) no isolate is needed, and the text stays
  // plain enough for the analysis to be skipped. Asked only by equations; found once.
  bool holds_right_to_left() {
    if (!holds_rtl_) {
      holds_rtl_ = std::any_of(in_.children.begin(), in_.children.end(), [&](const Content& wrapped) {
        const StyledElem* styled = content_to<StyledElem>(wrapped);
        const TextElem* t = content_to<TextElem>(styled ? styled->child : wrapped);
        if (!t) return false;
        // The text is looked at before the style, which spares resolving one when the characters
        // settle the question. Plain Latin text still counts if its style runs right to left,
        // because `collect` will wrap it in an embedding.
        if (!plain_left_to_right(t->text.view())) return true;
        if (!styled) return style(in_.styles).resolved_dir() != Direction::Ltr;
        // Added to the shared chains and not made as a local, since `style` may keep its address.
        // When the child itself is collected, its new chain has the same parts and finds this
        // style again.
        chains_.push_back(in_.styles->chain(styled->styles));
        return style(&chains_.back()).resolved_dir() != Direction::Ltr;
      });
    }
    return *holds_rtl_;
  }

  Engine& engine_;
  const PrepareInput& in_;
  std::optional<bool> holds_rtl_;
  std::deque<StyleChain>& chains_;
  std::deque<TextStyle>& styles_;
  std::vector<std::pair<const StyleChain*, const TextStyle*>>& style_of_;
  // The parts of a chain and not its address: `collect` makes a new chain object for each styled
  // child, so addresses would hardly ever match.
  struct ChainKey {
    const StyleEntry* head = nullptr;
    std::size_t len = 0;
    const StyleChain* tail = nullptr;
    bool operator==(const ChainKey&) const = default;
  };
  struct ChainKeyHash {
    std::size_t operator()(const ChainKey& k) const noexcept {
      std::size_t h = std::hash<const void*>{}(k.head);
      h ^= std::hash<std::size_t>{}(k.len) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      h ^= std::hash<const void*>{}(k.tail) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      return h;
    }
  };
  std::unordered_map<ChainKey, const TextStyle*, ChainKeyHash> index_;
  ChainKey last_key_;
  // Null until a chain is first found again in the index, so the empty `last_key_` is not taken
  // for a match before that.
  const TextStyle* last_style_ = nullptr;
  Collected out_;
  SmartQuoter quoter_;
};

std::int16_t script_at(std::string_view text, std::size_t i) { return script_code(decode_utf8_at(text, i).c); }
// Characters such as spaces, digits and most punctuation, which belong to no script of their own
// and so do not start a new run.
bool generic(std::int16_t s) { return s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_UNKNOWN; }

// Beyond Latin, Greek and Cyrillic characters this takes the ASCII digits and the four signs
// listed, and nothing else: a full stop or a full-width digit gets no space next to CJK.
bool is_letter_or_number(const RunGlyph& g) {
  const std::int16_t s = script_code(g.c);
  return s == USCRIPT_LATIN || s == USCRIPT_GREEK || s == USCRIPT_CYRILLIC || g.c == U'#' || g.c == U'$' ||
         g.c == U'%' || g.c == U'&' || (g.c >= U'0' && g.c <= U'9');
}

// A quarter em of space between CJK and Latin letters or digits, taken back at line edges.
void cjk_latin_spacing(std::vector<InlineItem>& items) {
  const RunGlyph* prev = nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* run = std::get_if<ShapedRun>(&items[i].v);
    if (!run) {
      // Spacing, frames and isolates part the glyphs on their two sides, so no space is added
      // across them. Metadata has no width and is looked through, here as in the search for the
      // next glyph.
      if (!std::holds_alternative<MetaInlineItem>(items[i].v)) prev = nullptr;
      continue;
    }
    if (run->empty()) continue;
    // A run without CJK glyphs (most of them) is left as it is.
    const auto view = run->glyphs();
    // Skipping is enough because the space is always put into the CJK glyph, never into its Latin
    // neighbour. The last glyph is remembered so that a CJK run coming next can see it.
    if (std::none_of(view.begin(), view.end(), [](const RunGlyph& g) { return is_cjk_script(g); })) {
      prev = &view.back();
      continue;
    }
    // The first glyph of the next text item, past meta items.
    const RunGlyph* next_item_first = nullptr;
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (std::holds_alternative<MetaInlineItem>(items[j].v)) continue;
      if (const ShapedRun* n = items[j].text(); n && !n->empty()) next_item_first = &n->glyphs().front();
      break;
    }
    // Advances are in em, but the width of the run is absolute, so both have to be raised for each
    // gap. In a run at 12pt each gap widens it by 3pt.
    const Abs quarter = finite_product(0.25, run->size());
    std::vector<RunGlyph>& glyphs = run->glyphs_mut();
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
      RunGlyph& g = glyphs[k];
      const RunGlyph* next = k + 1 < glyphs.size() ? &glyphs[k + 1] : next_item_first;
      if (is_cjk_script(g)) {
        if (next && is_letter_or_number(*next)) {
          // Half of the added quarter may shrink away again. A CJK glyph between two Latin letters
          // takes both branches: an advance of 1em grows to 1.5em, with 0.125em more to shrink on
          // either side.
          g.x_advance = Em::of(g.x_advance.v.get() + 0.25);
          g.adjustability.shrink_right = Em::of(g.adjustability.shrink_right.v.get() + 0.125);
          run->width = run->width + quarter;
        }
        if (prev && is_letter_or_number(*prev)) {
          g.x_advance = Em::of(g.x_advance.v.get() + 0.25);
          // The wider advance alone would leave the room after the glyph; moving the glyph by the
          // same quarter em puts it in front.
          g.x_offset = Em::of(g.x_offset.v.get() + 0.25);
          g.adjustability.shrink_left = Em::of(g.adjustability.shrink_left.v.get() + 0.125);
          run->width = run->width + quarter;
        }
      }
      prev = &g;
    }
  }
}

}  // namespace

// Needs `input.styles` to be set. Failures in a child, in the check of the text and at the
// deadline come back as errors, while `LayoutFault` is thrown where the offsets no longer agree
// with the text.
SourceResult<std::unique_ptr<PreparedPar>> prepare_paragraph(Engine& engine, const FontSource& fonts,
                                                              const PrepareInput& input) {
  auto par = std::make_unique<PreparedPar>();
  std::vector<std::pair<const StyleChain*, const TextStyle*>> style_of;
  Collector collector(engine, input, par->chains, par->styles, style_of);
  auto collected = collector.run();
  if (!collected) return std::unexpected(std::move(collected.error()));
  par->text = std::move(collected->text);
  par->spans = std::move(collected->spans);
  // The text must not change from here on: this view, the levels, the spans and the item lengths
  // all count its bytes.
  const std::string_view text = par->text;
  const Span par_span = input.children.empty() ? Span::detached() : input.children.front().span();
  // Comes before analysis and shaping, so a text refused here has cost no more than its
  // collection.
  ZARVO_TRY_VOID(check_paragraph_text(engine, text.size(), par_span));

  const TextStyle& par_style = collector.style(input.styles);
  const ParStyle ps = resolve_par_style(*input.styles, par_style);
  const Direction dir = par_style.resolved_dir();

  // 1. Bidirectional analysis.
  par->bidi = std::make_unique<BidiAnalysis>(text, base_of(dir));

  // 2. Items.
  const ShapeContext ctx{fonts, par->spans, &par->missing, &par->pins};
  par->items.reserve(collected->segments.size());
  std::uint32_t cursor = 0;
  for (const Segment& seg : collected->segments) {
    switch (seg.kind) {
      case SegKind::Spacing: {
        InlineItem item;
        item.len = 1;
        // A fraction has no amount yet. It is stored with zero width and without an element, which
        // sets it apart from a box of fractional width.
        if (const Fr* fr = std::get_if<Fr>(&seg.spacing)) {
          item.v = FrSpacingItem{fr->v.get(), nullptr, nullptr, Abs::zero()};
        } else {
          const Rel& rel = std::get<Rel>(seg.spacing);
          const TextStyle& st = collector.style(seg.chain);
          // Em lengths are taken at the text size of the spacing's own chain, the relative part
          // from the width of the region. At 12pt in a region 300pt wide, 10% + 1em gives 30 + 12
          // = 42pt.
          const Abs amount = resolve_length(rel.abs, st.size) + ratio_of(rel.rel, input.region.x);
          item.v = FixedSpacingItem{amount};
        }
        par->items.push_back(std::move(item));
        cursor += 1;
        break;
      }
      case SegKind::Box: {
        InlineItem item;
        item.len = 3;
        auto frame = layout_inline_box(*seg.elem, engine, *seg.chain, input.region);
        if (!frame) return std::unexpected(std::move(frame.error()));
        // The box carries the metadata around it: a link gets its area, `hide` hides it.
        if (frame->has_items()) {
          const CowVec<Meta> metas = meta::data.get(*seg.chain);
          frame_prepend_multiple(*frame, metas.as_span());
        }
        // The box follows the baseline shift of the style it stands in, positive values moving it
        // down.
        frame_translate(*frame, Point{{Abs::zero(), collector.style(seg.chain).baseline}});
        item.v = FrameInlineItem{std::move(*frame), seg.elem};
        par->items.push_back(std::move(item));
        cursor += 3;
        break;
      }
      case SegKind::EquationFrame: {
        InlineItem item;
        item.len = 3;
        // The segments are read as const, so the frame is copied before metadata and shift are
        // applied to it.
        Frame frame = seg.frame;
        if (frame.has_items()) {
          const CowVec<Meta> metas = meta::data.get(*seg.chain);
          frame_prepend_multiple(frame, metas.as_span());
        }
        frame_translate(frame, Point{{Abs::zero(), collector.style(seg.chain).baseline}});
        item.v = FrameInlineItem{std::move(frame), seg.elem};
        par->items.push_back(std::move(item));
        cursor += 3;
        break;
      }
      case SegKind::FrBox: {
        InlineItem item;
        item.len = 1;
        // Both lookups are sure to succeed: this kind is given only to a box whose width, read
        // with this same chain, was a fraction.
        const Fr fr = std::get<Fr>(box::width.get(*content_to<BoxElem>(*seg.elem), *seg.chain));
        // The box is not laid out yet, as its width depends on the line. Element, chain and
        // baseline shift go along so that it can be done later.
        item.v = FrSpacingItem{fr.v.get(), seg.elem, seg.chain, collector.style(seg.chain).baseline};
        par->items.push_back(std::move(item));
        cursor += 1;
        break;
      }
      case SegKind::Isolate: {
        InlineItem item;
        item.len = 3;
        item.v = IsolateItem{seg.isolate};
        par->items.push_back(std::move(item));
        cursor += 3;
        break;
      }
      // The item takes no bytes, so the cursor stays. Its frame has no size and only carries the
      // metadata in force at this place.
      case SegKind::Meta: {
        InlineItem item;
        Frame frame = frame_new(Size{}, FrameKind::Soft);
        const CowVec<Meta> metas = meta::data.get(*seg.chain);
        frame_prepend_multiple(frame, metas.as_span());
        item.v = MetaInlineItem{std::move(frame)};
        par->items.push_back(std::move(item));
        break;
      }
      case SegKind::Text: {
        const TextStyle& st = collector.style(seg.chain);
        const std::uint32_t end = cursor + seg.len;
        auto shape_run = [&](std::uint32_t a, std::uint32_t b, std::uint8_t level) {
          InlineItem item;
          item.len = b - a;
          // Odd levels run right to left, even ones left to right.
          item.v = shape_text(ctx, a, par->slice(a, b), st, (level & 1) != 0);
          par->items.push_back(std::move(item));
        };
        std::uint32_t start = cursor;
        std::uint8_t prev_level = 0;
        std::int16_t prev_script = USCRIPT_UNKNOWN;
        bool first = true;
        // Cuts the segment where the level or the script changes. In "ab, где" the comma and the
        // space have no script of their own and stay with the Latin letters, giving runs of bytes
        // 0 to 4 and 4 to 10.
        for (std::uint32_t i = cursor; i < end;) {
          const std::uint8_t level = par->bidi->level_at(i);
          // With a script set by the style this repeats the previous value, so only a change of
          // level can cut the run.
          const std::int16_t script = st.script ? prev_script : script_at(text, i);
          if (first) {
            prev_level = level;
            prev_script = script;
            first = false;
          }
          const bool split = level != prev_level ||
                             (!st.script && !generic(script) && !generic(prev_script) && script != prev_script);
          if (split) {
            if (i > start) shape_run(start, i, prev_level);
            start = i;
            prev_level = level;
            prev_script = script;
          } else if (!st.script && generic(prev_script)) {
            prev_script = script;
          }
          i += static_cast<std::uint32_t>(std::max<std::size_t>(decode_utf8_at(text, i).len, 1));
        }
        // Closes the last run. An empty text never enters the loop and still gets an item here,
        // one of no bytes.
        shape_run(start, end, prev_level);
        cursor = end;
        break;
      }
    }
  }
  // Lookups by byte, slices and spans all rest on the items covering the text without gap or
  // overlap. A length in a segment that differs from what was appended to the text shows up here.
  if (cursor != text.size()) throw LayoutFault("paragraph items do not tile the text");
  // Shaping gives up on a long text when the compilation must stop.
  if (deadline_passed(engine)) return std::unexpected(layout_deadline_error(par_span));

  // 4. CJK–Latin spacing.
  par->cjk_latin_spacing = par_style.cjk_latin_spacing;
  if (par->cjk_latin_spacing) cjk_latin_spacing(par->items);
  // Sealing waits until the spacing above has changed the last glyph and width.
  for (InlineItem& item : par->items)
    if (auto* run = std::get_if<ShapedRun>(&item.v)) run->seal();

  // One entry more than there are items, the last being the length of the text: items of 3, 1 and
  // 5 bytes give 0, 3, 4, 9. `item_at` counts on that extra entry.
  par->item_starts.reserve(par->items.size() + 1);
  std::uint32_t at = 0;
  for (const InlineItem& item : par->items) {
    par->item_starts.push_back(at);
    at += item.len;
  }
  par->item_starts.push_back(at);

  // 5. Paragraph settings.
  par->hyphenate = par_style.hyphenate.value_or(ps.justify);
  par->lang = par_style.lang;
  for (const auto& [chain, st] : style_of) {
    if (st->hyphenate.value_or(ps.justify) != *par->hyphenate) par->hyphenate.reset();
    // The language stands only while the styles met agree on it: English and German in one
    // paragraph leave it empty, and it stays empty from then on.
    if (par->lang && st->lang != *par->lang) par->lang.reset();
  }
  // Resolved with the paragraph's direction, so the value kept is a fixed side and need not be
  // turned again for right-to-left text.
  par->align = resolve_alignment(align::alignment.get(*input.styles), dir).x;
  par->justify = ps.justify;
  par->hanging_indent = ps.hanging_indent;
  par->hanging_lines = ps.hanging_lines;
  par->fallback = par_style.fallback;
  par->leading = ps.leading;
  par->linebreaks = ps.linebreaks;
  par->size = par_style.size;
  par->shrink = ps.shrink;

  // Text that no font can draw is never dropped silently.
  if (!par->missing.empty() && engine.tracer) {
    Diagnostic warning;
    warning.severity = Severity::Warning;
    // At the text that holds the first such character; for text that a rule made (its span
    // detached), at the first piece of the paragraph the document wrote.
    std::string first;
    // Searching by bytes finds whole characters only, since in UTF-8 the encoding of one character
    // never begins inside another.
    utf8_append(first, par->missing.front());
    const std::size_t at = par->text.find(first);
    warning.span = at == std::string::npos ? Span::detached() : par->spans.lookup(static_cast<std::uint32_t>(at)).first;
    // Stops at the first child with a span of its own. If there is none, the warning is given with
    // a detached span.
    for (std::size_t i = 0; i < input.children.size() && warning.span.is_detached(); ++i)
      warning.span = input.children[i].span();
    warning.message = Str(uncovered_chars_message(par->missing));
    warning.hints.push_back(Str("install a font that covers them, or allow font fallback"));
    tracer_warn_tracked(*engine.tracer, std::move(warning));
  }
  return par;
}

}  // namespace zarvo
