#pragma once

// What the engine's layouts read from the styles besides their own elements' fields: the
// current text size and direction (against which em lengths and start/end alignments
// resolve), the folded alignment and the metadata to attach to frames.

#include <span>

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/direction.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/fixed_alignment.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/geometry.h"

namespace zarvo::layout_engine {

// The folded text size in force.
Abs text_size(const StyleChain& styles) noexcept;
// The text direction in force: `dir` when set, else the direction of the language.
Direction text_dir(const StyleChain& styles) noexcept;

inline Abs resolve(Length l, const StyleChain& styles) noexcept { return resolve_length(l, text_size(styles)); }
inline RelAbs resolve(Rel r, const StyleChain& styles) noexcept { return resolve_rel(r, text_size(styles)); }

// The `align` setting folded along the chain, resolved against the text direction.
Axes<FixedAlignment> styled_alignment(const StyleChain& styles);
// Attaches the chain's folded metadata to a frame that has items (every layouter does).
void attach_meta(Frame& frame, const StyleChain& styles);
// The same even for an empty frame (the flow's metadata markers).
void attach_meta_always(Frame& frame, const StyleChain& styles);

}  // namespace zarvo::layout_engine
