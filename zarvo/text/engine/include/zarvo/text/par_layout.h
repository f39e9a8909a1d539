#pragma once

// Paragraph layout: a paragraph's inline children become a fragment of line frames, broken to
// the region's width. The flow calls it for every paragraph; math calls it for longer text.
// Results are memoised: an unchanged paragraph in an unchanged region is not laid out again.

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/geometry.h"
#include "zarvo/utils/hash.h"

namespace zarvo {

class Content;
struct Engine;
struct StyleChain;
struct StyleEntry;

// Whether the paragraph continues a previous paragraph of the same flow (it then gets the
// first-line indent).
enum class Consecutive : bool { No = false, Yes = true };
// Whether the paragraph fills the region's width even when its lines are shorter.
enum class ExpandWidth : bool { No = false, Yes = true };

// A `par` element under its style chain. `region` is the width of the lines and the full height
// that inline boxes and equations are laid out in (an infinite width keeps every line whole up
// to its hard breaks). The line frames come back in order, the first two and the last two
// lines of the paragraph joined into one frame each.
SourceResult<Fragment> layout_par(const Content& par, Engine& engine, const StyleChain& styles,
                                  Consecutive consecutive, Size region, ExpandWidth expand);

// A line that is wider than the paragraph's measure even after its emergency breaks (a glyph
// or an inline box wider than the measure, a piece that may not be broken) is laid out anyway
// and warned of at the span of its first character: the warning's message begins with this.
inline constexpr std::string_view kLineOverflowWarning = "line overflows the available width";

// The same for a list of inline children (math text uses it without a `par` element).
SourceResult<Fragment> layout_inline(std::span<const Content> children, Engine& engine, const StyleChain& styles,
                                     Consecutive consecutive, Size region, ExpandWidth expand);

// The same laid out afresh, for text that its caller keeps in a memo of its own (the number of
// a memoised block equation): kept here as well, it would only crowd the paragraph memo, which
// the flow reads while the workers ahead of it store their paragraphs.
SourceResult<Fragment> layout_inline_unkept(std::span<const Content> children, Engine& engine,
                                            const StyleChain& styles, Consecutive consecutive, Size region,
                                            ExpandWidth expand);

// Lays out the plain paragraphs among a flow's children ahead, on the paragraph pool's
// workers, into the memo of `layout_par` while the flow goes on (the flow's prefetch routine).
// `base` is the region's width and full height. The flow holds the result until it is done.
std::shared_ptr<void> prefetch_paragraphs(const Engine& engine, std::span<const Content> children,
                                          const StyleChain& styles, Size base, bool expand_x);
// Before the flow lays out a paragraph or a block equation of its batch ahead (the key is the
// one the job ahead has): waits while a worker lays that one out, so that the memo then has it;
// otherwise the workers leave it to the flow. Nothing on a thread that holds no batch.
void await_work_ahead(const Hash128& key);

// For a host that empties the memo (memo_evict(0)): paragraphs are laid out ahead again.
void forget_paragraphs_laid_out_ahead();

// Inline boxes are laid out by block layout, which stands above paragraph layout in the
// engine; it installs its routine once at start-up. Without one a box takes no room.
using InlineBoxLayout = SourceResult<Frame> (*)(const Content& box, Engine& engine, const StyleChain& styles,
                                                Size region);
void install_inline_box_layout(InlineBoxLayout routine) noexcept;

// Inline equations are laid out by the math module, above paragraph layout; it installs its
// routine once at start-up. An equation gives the paragraph pieces that sit on the line (frames
// with their baseline) and widths of space between them at which the line may break.
struct InlineEquationPiece {
  std::variant<Frame, Abs> v;  // a frame, or the width of a breakable space
};
using InlineEquationLayout = SourceResult<std::vector<InlineEquationPiece>> (*)(const Content& equation,
                                                                                 Engine& engine,
                                                                                 const StyleChain& styles,
                                                                                 Size region);
void install_inline_equation_layout(InlineEquationLayout routine) noexcept;
// Whether an inline equation's layout reads nothing but its content, its styles and the world's
// fonts, as the math module judges it: a paragraph of text and such equations is memoised and
// laid out ahead like one of text alone. Without a judge no paragraph with an equation is.
using InlineEquationPlain = bool (*)(const Content& equation, const StyleChain& styles);
void install_inline_equation_plain(InlineEquationPlain judge) noexcept;
// A block equation among a flow's children is laid out ahead with the paragraphs, into the math
// module's memo, where the module finds it memoisable: `key` gives what the flow would ask the
// memo for in `region` (as it lays out a block child: the region's width and full height), or
// nothing; `run` lays the equation out there. Both get an engine holding the flow's handle of
// the index (not recording: the memo records what the equation's number reads of it) and
// whether the flow is a sketch, so that a numbered equation is laid out ahead on each layout
// attempt that is no sketch.
struct BlockEquationAhead {
  std::optional<Hash128> (*key)(const Content& equation, const Engine& engine, const StyleChain& styles, Size region);
  void (*run)(const Content& equation, Engine& engine, const StyleChain& styles, Size region);
};
void install_block_equation_ahead(const BlockEquationAhead* routines) noexcept;

// Fonts come from the world (its book, and its fonts by book index). A host may install its
// own loader of a book index instead.
class World;
class Font;
template <class T>
class Tracked;
using ParagraphFontLoader = std::optional<Font> (*)(const Tracked<World>& world, std::size_t index);
void install_paragraph_font_loader(ParagraphFontLoader loader) noexcept;

}  // namespace zarvo
