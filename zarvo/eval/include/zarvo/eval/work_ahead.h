#pragma once

// Work the evaluator can hand to other threads: a batch of jobs begun on the layout's pool of
// workers while the evaluating thread goes on, owned by what the starter gives back (letting go
// of it drops the jobs not yet taken and waits for those running). The pool belongs to the
// layout; its module installs the starter once at start-up. Until then nothing is handed out.

#include <cstddef>
#include <functional>
#include <memory>

namespace zarvo {

using WorkAheadStarter = std::shared_ptr<void> (*)(std::size_t count, std::function<void(std::size_t)> job);
void install_work_ahead(WorkAheadStarter starter) noexcept;

}  // namespace zarvo
