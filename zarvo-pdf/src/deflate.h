#pragma once

// Deflate for the FlateDecode filter (zlib container, level 6), and the process-wide table
// that compresses each distinct content stream once.

#include <memory>
#include <string>
#include <string_view>

#include "work_pool.h"

namespace zarvo::pdf {

std::string deflate_zlib(std::string_view data);

// The compressed form of `data`, computed on the pool. Equal bytes (hashed with the engine's
// 128-bit hasher) share one result within the process while the table keeps it.
using DeferredBytes = Deferred<std::shared_ptr<const std::string>>;
DeferredBytes deflate_deferred(std::string data);
// The same, compressed on the calling thread (for jobs already running on the pool).
std::shared_ptr<const std::string> deflate_cached(std::string_view data);

}  // namespace zarvo::pdf
