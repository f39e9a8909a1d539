#pragma once

// A slice of a document's realization (see root_plan.h): the state of the builders where it
// begins, and what its realization leaves: the pages it made, the state where it ends, and the
// arenas they live in.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "root_plan.h"
#include "zarvo/eval/eval.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/realize/realize.h"
#include "zarvo/realize/spacing_builder.h"

namespace zarvo {

// What the builders hold where a slice begins: the page state and what the flow kept of the
// content before the cut (tags and weak spacing, which start no page of their own).
struct SliceStart {
  bool keep_next = true;
  std::optional<Parity> clear_next;
  bool pages_before = false;  // whether the content before made pages
  std::uint64_t page_runs = 0;
  SpacingBuilder flow;
};

class RealizedSlice {
 public:
  struct Parts {
    RealizeArenas arenas;
    // The pages made, with the chains they stand in (in the arenas).
    std::vector<SpacingItem> pages;
    // The lists its chains were made under (RootPlan::heads_of).
    std::vector<ListHead> heads;
    SliceStart end;
    // The next disambiguator of each hash its realization asked its locator about.
    std::vector<std::pair<Hash128, std::uint64_t>> counts;
  };
  explicit RealizedSlice(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
  RealizedSlice(const RealizedSlice&) = delete;
  RealizedSlice& operator=(const RealizedSlice&) = delete;
  // Taken apart on the helper thread, as whole realizations are.
  ~RealizedSlice();

  const Parts& parts() const noexcept { return *parts_; }

 private:
  std::unique_ptr<Parts> parts_;
};

// Realizes the slice's steps with builders that begin in `start` under the root chain (the
// builders' part, in realize.cpp); the last slice ends the last page.
SourceResult<void> realize_slice_steps(Engine& engine, RealizedSlice::Parts& out, const RootPlan& plan,
                                       std::size_t slice, SliceStart start, const StyleChain& root);

}  // namespace zarvo
