#pragma once

// BENCH_WITHOUT=runs,flows,math,pdf (any of them) turns off work the engine does ahead on other
// threads, for measuring what each piece buys on a given number of cores:
//   runs   the page runs laid out side by side (lay_out_runs_side_by_side)
//   flows  the paragraphs a flow lays out ahead at their predicted widths (the prefetch)
//   math   block equations laid out ahead
//   pdf    the PDF writer's pool of helpers (as ZARVO_PDF_THREADS=0)
// Called first in main, before the engine is used.

#include <cstdlib>
#include <string_view>

#include "zarvo/driver/engine_setup.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/layout/par_hook.h"
#include "zarvo/text/par_layout.h"

namespace work_ahead_switches {

inline void apply() {
  const char* without = std::getenv("BENCH_WITHOUT");
  if (!without) return;
  const std::string_view list(without);
  const auto has = [&](std::string_view name) { return list.find(name) != std::string_view::npos; };
  zarvo::install_engine();
  if (has("runs")) zarvo::lay_out_runs_side_by_side(false);
  if (has("flows")) zarvo::register_par_prefetch(nullptr);
  if (has("math")) zarvo::install_block_equation_ahead(nullptr);
  if (has("pdf")) setenv("ZARVO_PDF_THREADS", "0", 1);
}

}  // namespace work_ahead_switches
