#pragma once

// Bounds on what an SVG document can make the parser do: the size of a decompressed svgz and
// the pixel sizes of the images embedded in it as data URLs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/foundations/diag.h"

namespace zarvo::svg {

// Inflates gzip data up to `cap` bytes: "file is too large" beyond it, "file is not compressed
// correctly" for malformed or truncated data.
StrResult<std::string> gunzip_capped(std::string_view data, std::size_t cap);

// Fails with "file is too large" when an embedded raster image (a base64 data URL) states a
// size beyond the decoders' pixel budget; the parser's own decoder has none.
StrResult<void> check_embedded_images(std::string_view svg);

// The elements a document's text opens (start tags), an upper bound of the parser's tree.
std::uint64_t element_count(std::string_view svg) noexcept;

// The memory the parser's tree of a document takes, estimated from its elements and its text
// (the parser's own allocator, which the work's account does not see).
std::uint64_t tree_bytes(std::uint64_t elements, std::size_t text_bytes) noexcept;

// Whether parsing a document of `elements` elements and `text_bytes` bytes fits the memory and
// the time the work has left (its account, see work_account.h), judged before the parser runs:
// it cannot be stopped midway. When the memory does not fit, the account is marked spent.
bool room_for_parse(std::uint64_t elements, std::size_t text_bytes) noexcept;

// The elements a document draws through its `use` references beyond its own elements: each
// reference draws the whole tree it names again, references inside it included. Saturates at
// kManyInstances.
inline constexpr std::uint64_t kManyInstances = std::uint64_t{1} << 40;
std::uint64_t use_instances(std::string_view svg);

// The most elements a picture may draw through its references; the renderer's own bound lies
// far beyond it, where its copies take half a gigabyte.
inline constexpr std::uint64_t kMaxUseInstances = 100'000;

// The selectors of a document's style sheets (its style elements and style sheets given as
// data), an upper bound: styling matches each element against each of them.
std::uint64_t style_selectors(std::string_view svg);

// Whether styling a document of `elements` elements under `selectors` selectors fits the time
// the work has left (its account's deadline): the parser styles its whole tree once it has read
// the text, and cannot be stopped midway.
bool time_for_styling(std::uint64_t elements, std::uint64_t selectors) noexcept;

// Where in a document's text each of its distinct attribute values longer than 7 bytes first
// appears, in order: the parser keeps those in a table of the process, which makes tearing its
// tree down grow with their square. Found up to kMaxSharedValueOffsets, past which tearing down
// takes longer than any deadline of ours; beyond the last, every kSharedValueTextBytes of text
// may hold one more.
inline constexpr std::size_t kMaxSharedValueOffsets = std::size_t{1} << 20;
inline constexpr std::size_t kSharedValueTextBytes = 12;  // ` a="12345678"`
std::vector<std::size_t> shared_value_offsets(std::string_view svg);

// The distinct values of `offsets` (see shared_value_offsets) in the text up to `end`.
std::uint64_t shared_values_before(const std::vector<std::size_t>& offsets, std::size_t end) noexcept;

// Whether tearing down a parser's tree of `elements` elements holding `shared_values` of those
// values fits the time the work has left: a parse that stops tears down what it has built, and
// cannot be stopped while it does.
bool time_for_teardown(std::uint64_t elements, std::uint64_t shared_values) noexcept;

// Whether drawing a document of `elements` elements fits the time the work has left (its
// account's deadline): the renderer cannot be stopped midway either.
bool time_for_drawing(std::uint64_t elements) noexcept;

// The width and height a PNG, JPEG or GIF header states, if the bytes begin such a file.
std::optional<std::pair<std::uint32_t, std::uint32_t>> raster_header_size(std::string_view data) noexcept;

}  // namespace zarvo::svg
