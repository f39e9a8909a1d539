#pragma once

// Realization: content as evaluation made it (sequences, styled content and elements) becomes
// what layout consumes. The root of a compilation becomes a `document` of `page`s; the content
// of a container becomes a `flow` of block-level items. On the way every show rule is applied,
// inline content is gathered into paragraphs, list items into lists, adjacent citations into
// groups, block-level items get their spacing, and page breaks and page set rules cut pages.

#include <cstddef>
#include <deque>
#include <unordered_map>
#include <vector>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/introspection/locator.h"
#include "zarvo/utils/arc.h"

namespace zarvo {

class RealizedSlice;

// How many show-rule results may be realized inside each other: a rule whose output it
// matches again ends here.
inline constexpr std::size_t kMaxShowRuleDepth = 64;

// What realization makes and what its results refer to: contents and the outer style chains
// they are realized under. Both stores keep the addresses of what they hold, so builders and
// results refer into them; the caller keeps the arenas while it uses the results.
class RealizeArenas {
 public:
  RealizeArenas();
  ~RealizeArenas();
  RealizeArenas(const RealizeArenas&) = delete;
  RealizeArenas& operator=(const RealizeArenas&) = delete;

  const Content& store(Content content) { return contents_.emplace_back(std::move(content)); }
  const StyleChain& store(const StyleChain& chain) { return chains_.emplace_back(chain); }
  const Styles& store(Styles styles) { return styles_.emplace_back(std::move(styles)); }
  // The locator of a realization whose engine brings none (tools and tests realizing alone).
  Locator& locator() noexcept { return locator_; }
  // A slice of a document's realization that the results refer into (shared with the cache
  // that keeps it for the next compilation).
  void keep(Arc<RealizedSlice> slice);
  // An estimate of the bytes held beyond the records shared with the content, those of the
  // slices kept included (what a cache's estimate of its size counts).
  std::size_t bytes() const noexcept;
  // The elements this realization located, in the order it located them (document order, but
  // for what layout moves elsewhere).
  void note_located(const Content& element) { located_.push_back(element); }
  const std::vector<Content>& located() const noexcept { return located_; }

 private:
  std::deque<Content> contents_;
  std::deque<StyleChain> chains_;
  std::deque<Styles> styles_;
  std::vector<Content> located_;
  std::vector<Arc<RealizedSlice>> slices_;
  Locator locator_;
};

// A realized content and the style chain it lies in (the trunk shared by its items).
struct Realized {
  Content content;
  StyleChain styles;
};

// The root of a compilation: a `document` element of pages, and the trunk of its pages. With a
// world, the parts between the document's own page breaks (its chapters) are cached each on
// its own, so that after an edit only the parts it touched are realized again.
SourceResult<Realized> realize_root(Engine& engine, RealizeArenas& arenas, const Content& content,
                                    const StyleChain& styles);
// The content of a container: the content itself when it lays itself out and no show rule
// applies to it, else a new `flow` of its block-level items.
SourceResult<Realized> realize_block(Engine& engine, RealizeArenas& arenas, const Content& content,
                                     const StyleChain& styles);

// The realized tree as text, for developer tools and golden tests: one line per element with
// its kind, its own style properties in brief, and its span's byte range when `source` locates
// it; children indented below.
struct RealizedTreeOptions {
  const syntax::SourceFile* source = nullptr;
};
std::string realized_tree_text(const Realized& realized, const RealizedTreeOptions& options = {});

}  // namespace zarvo
