#pragma once

// Untrusted SVG pictures are parsed and drawn by the SVG worker, a program of ours run in a
// process of its own for each request: librsvg and cairo cannot be stopped or weighed once they
// run, so every cost a picture can have (its tree, masks, paths, text, styling, references) is
// bounded from outside instead. The worker runs under a memory limit of its own and is killed
// when it outgrows its share of time; a picture that does not fit is left out, and the
// compilation goes on.
//
// A picture's share is a figure of the compilation's limits alone, so that the same document
// under the same limits gives the same PDF whatever else the machine is doing:
// - memory: a quarter of the compilation's budget for what the picture itself takes (two
//   workers run at once at the most, each on one core), on top of what any request costs the
//   worker whatever it draws (the worker's own heap, the request and its fonts as read);
// - time: half of the compilation's time limit, counted in processor time of the worker's
//   process, which the machine's load hardly changes (each picture of a request its own).
// Pictures are drawn, however long their shares, only until three quarters of the time limit
// have passed: the rest is kept for the work around them, so that a compilation with many slow
// pictures still ends in its time with its document. Only this end of the clock on the wall
// can cut a picture short whatever its share; its message says so.

#include <chrono>
#include <optional>
#include <vector>

#include "svg/svg_worker_protocol.h"
#include "zarvo/foundations/diag.h"

namespace zarvo::svg {

struct PictureShare {
  std::uint64_t memory = 0;  // what the picture may take beyond a request's fixed cost
  double seconds = 0;  // the processor time it may take (infinite without a deadline)
  std::optional<std::chrono::steady_clock::time_point> until;  // when drawing must end; none: never
};

// The share of a picture about to be parsed or drawn on this thread (under its work account,
// if any); nothing when the compilation itself is out of time or memory (then the picture is
// not drawn and the compilation stops with that limit's error).
std::optional<PictureShare> picture_share();

// What a picture left out for its share says: "it could not be drawn in its share of the
// compilation's time (1.0 s)", "it needs more memory than its share of the compilation's
// (120 MiB)"; and one the end of the pictures' time cut short: "it could not be drawn in the
// time the compilation had left".
Str time_share_message(const PictureShare& share);
Str memory_share_message(const PictureShare& share);
Str time_left_message();
// A worker's message, with its out-of-memory worded as the share's.
Str worker_message(std::string_view payload, const PictureShare& share);

enum class WorkerEnding {
  Finished,   // the worker answered in full
  OutOfShare, // stopped as it outgrew its share of processor time, its answer cut short
  OutOfTime,  // stopped (or not started) as the pictures' time ended, its answer cut short
  Died,       // ended on its own before its answer was complete (past its memory, or a crash)
  Failed,     // not run: `message` says why (the program is missing, could not start, or gave no answer)
};

struct WorkerRun {
  std::vector<WorkerRecord> records;
  WorkerEnding ending = WorkerEnding::Failed;
  Str message;  // (Failed)
  PictureShare share;  // the share of the picture it ended on
};

// Runs the worker on a request within the share. Each 'P' record (a page done) gives the next
// picture a share of processor time of its own when `renew` is set.
enum class RenewShare { No, EachPage };
WorkerRun run_worker(const WorkerRequest& request, const PictureShare& share, RenewShare renew = RenewShare::No);

// The message of a run that did not finish: its share's, or why it could not run.
Str unfinished_message(const WorkerRun& run);

}  // namespace zarvo::svg
