#pragma once

// Show-rule processing: what must happen to one element before it is placed (its verdict),
// preparing it the first time (location, built-in show-set styles, synthesized and
// materialized fields, metadata), and one show step (a user rule or the element's own show).
// The caller realizes the output again, so further rules apply to it; each rule applies at
// most once to an element (guards), and a text rule is revoked for its own output.

#include <cstdint>
#include <optional>
#include <vector>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {

class RealizeArenas;

// Recipe indices: positions 0..63 inline, larger ones in words that grow on demand.
class RecipeIndexSet {
 public:
  bool contains(std::size_t i) const noexcept {
    if (i < 64) return (low_ >> i) & 1;
    const std::size_t w = i / 64 - 1;
    return w < more_.size() && ((more_[w] >> (i % 64)) & 1);
  }
  void insert(std::size_t i) {
    if (i < 64) {
      low_ |= std::uint64_t{1} << i;
      return;
    }
    const std::size_t w = i / 64 - 1;
    if (w >= more_.size()) more_.resize(w + 1, 0);
    more_[w] |= std::uint64_t{1} << (i % 64);
  }

 private:
  std::uint64_t low_ = 0;
  std::vector<std::uint64_t> more_;
};

// One show step: a user recipe (with its index, counted from the outer end of the chain) or
// the element's own show.
struct ShowStep {
  const Recipe* recipe = nullptr;  // null: the element's own show
  std::size_t index = 0;
};

struct Verdict {
  bool prepared = false;
  Styles map;  // show-set styles for the element and its output
  std::optional<ShowStep> step;
};

// What the caller knows of a style chain's show rules: nothing, or that it holds neither a
// show rule nor a revocation (then no rule can match and the chain is not walked for one).
enum class ChainRules : std::uint8_t { Unknown, None };

// Whether the chain holds a show rule or a revocation. Most chains hold only properties: this
// look at each entry's kind alone is much shorter than matching, which callers then skip
// (every part of every formula is asked about while it is laid out).
bool chain_has_rules(const StyleChain& styles) noexcept;

// Nothing to do when absent.
std::optional<Verdict> show_rule_verdict(Engine& engine, const Content& target, const StyleChain& styles,
                                         ChainRules rules = ChainRules::Unknown);
// The content that replaces the element, or none to leave it as it is. Errors of show steps
// are delayed in the engine's tracer and leave empty content, so that a rule that fails only
// until introspection has settled does not fail the compilation.
SourceResult<std::optional<Content>> process_show_rules(Engine& engine, RealizeArenas& arenas, const Content& target,
                                                        const StyleChain& styles,
                                                        ChainRules rules = ChainRules::Unknown);

}  // namespace zarvo
