#pragma once

// The later chapters of a document laid out ahead of its first layout: while the page runs are
// laid out in order, the paragraph pool's workers realize the bodies of the runs still to come
// and lay out their paragraphs into the paragraph memo, where each run's flow finds them. The
// flow's own work ahead covers a run only once the run is reached; across runs the workers stay
// ahead of it.

#include <optional>
#include <span>
#include <vector>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/text/engine/par_pool.h"

namespace zarvo::layout_engine {

// Whether work of the layout is done ahead (lay_out_ahead).
bool work_ahead_wanted() noexcept;

struct RunAhead {
  const Content* page;  // the run's page element
  const StyleChain* styles;
};

class RunsAhead {
 public:
  // Begins when the layout is a first one (a sketch) of enough runs; `runs` must outlive it.
  RunsAhead(const Engine& engine, std::span<const RunAhead> runs);
  RunsAhead(const RunsAhead&) = delete;
  RunsAhead& operator=(const RunsAhead&) = delete;

 private:
  Engine engine_;
  std::span<const RunAhead> runs_;
  std::optional<ParBatch> batch_;  // declared last, so ended before what its jobs read
};

}  // namespace zarvo::layout_engine
