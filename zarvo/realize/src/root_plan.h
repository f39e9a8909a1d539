#pragma once

// Where the realization of a document may be cut into slices that are realized (and cached)
// each on its own: after a page break that stands among the document's own content (in
// sequences and styled content, not in an element, a labelled sequence or a show rule's
// output) and that no show rule of its chain can change. Once such a page break is placed the
// builders hold nothing but the state of the pages and what the flow kept, so the realization
// can go on from there with builders of its own: a book cut at its chapters realizes again only
// the chapter an edit touched.
//
// The plan lists the steps a builder takes: children of a sequence (or the child of styled
// content) accepted in turn, styled content entered and left. A part of the tree without a cut
// is one step, accepted whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {

struct StyledElem;

struct RootStep {
  enum class Kind : std::uint8_t {
    Children,  // the children [begin, end) of `node` (a sequence, or styled content's one child)
    Enter,     // styled content `node`: its list goes on the chain
    Leave,     // styled content `node` ends
    Whole,     // `node` itself (a document that is neither a sequence nor styled content)
  };
  Kind kind;
  const Content* node;
  std::size_t begin = 0;
  std::size_t end = 0;
  // Children: the pieces of content in the range and in the whole node, descendants included
  // (what the range's key is made from follows from them).
  std::size_t items = 0;
  std::size_t node_items = 0;
};

// A style list a slice's chains may hold a link of, known by the entries the link borrows.
struct ListHead {
  const StyleEntry* head;
  std::size_t len;
  bool operator==(const ListHead&) const = default;
};

struct RootPlan {
  struct Slice {
    std::size_t steps_end = 0;  // its steps end here; they begin where the slice before ends
    std::size_t styled_end = 0;  // the styled content first met in it ends here in `styled`
    std::size_t open = kNone;    // the innermost styled content open where it begins
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::vector<RootStep> steps;
  std::vector<Slice> slices;  // at least one
  // Every styled content of the plan in document order, each with the one around it.
  std::vector<const StyledElem*> styled;
  std::vector<std::size_t> outer;

  std::span<const RootStep> steps_of(std::size_t slice) const;
  // The styled content open where the slice begins, outermost first.
  std::vector<const StyledElem*> open_at(std::size_t slice) const;
  // The lists the slice's chains may borrow from the content: the root chain's, those of the
  // styled content open where it begins, and those of the styled content met in it.
  std::vector<ListHead> heads_of(std::size_t slice, const StyleChain& root) const;
};

RootPlan plan_root(const Content& root, const StyleChain& styles);

}  // namespace zarvo
