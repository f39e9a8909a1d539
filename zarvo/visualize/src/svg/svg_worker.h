#pragma once

// Untrusted SVG pictures are parsed and drawn by the SVG worker, a program of ours run in a
// process of its own for each request: librsvg and cairo cannot be stopped or weighed once they
// run, so every cost a picture can have (its tree, masks, paths, text, styling, references) is
// bounded from outside instead. The worker runs under a memory limit of its own and is killed at
// its deadline; a picture that does not fit is left out, and the compilation goes on.
//
// A picture's share: a quarter of the memory its compilation has left (two workers run at once
// at the most, each on one core, so that the engine and its workers together stay within the
// budget, and a picture's share does not depend on the machine or on what else is drawn), and
// three quarters of the time left to the compilation's deadline (the rest is the writing's).

#include <chrono>
#include <optional>
#include <vector>

#include "svg/svg_worker_protocol.h"
#include "zarvo/foundations/diag.h"

namespace zarvo::svg {

struct PictureShare {
  std::uint64_t memory = 0;
  std::optional<std::chrono::steady_clock::time_point> until;  // none: no deadline
  double seconds = 0;  // the time it gave when it was made (infinite without a deadline)
};

// The share of a picture about to be parsed or drawn on this thread (under its work account,
// if any); nothing when the compilation itself is out of time or memory (then the picture is
// not drawn and the compilation stops with that limit's error).
std::optional<PictureShare> picture_share();

// What a picture left out for its share says: "it could not be drawn in its share of the
// compilation's time (0.9 s)", "it needs more memory than its share of the compilation's
// (120 MiB)".
Str time_share_message(const PictureShare& share);
Str memory_share_message(const PictureShare& share);
// A worker's message, with its out-of-memory worded as the share's.
Str worker_message(std::string_view payload, const PictureShare& share);

enum class WorkerEnding {
  Finished,  // the worker answered in full
  TimedOut,  // killed at the deadline, its answer cut short
  Died,      // ended on its own before its answer was complete (past its memory, or a crash)
  Failed,    // not run: `message` says why (the program is missing or could not start)
};

struct WorkerRun {
  std::vector<WorkerRecord> records;
  WorkerEnding ending = WorkerEnding::Failed;
  Str message;  // (Failed)
  PictureShare share;  // the share of the picture it ended on
};

// Runs the worker on a request within the share. Each 'P' record (a page done) gives the next
// picture a time of its own when `renew` is set, as picture_share gives it.
enum class RenewDeadline { No, EachPage };
WorkerRun run_worker(const WorkerRequest& request, const PictureShare& share, RenewDeadline renew = RenewDeadline::No);

// The message of a run that did not finish: its share's, or why it could not run.
Str unfinished_message(const WorkerRun& run);

}  // namespace zarvo::svg
