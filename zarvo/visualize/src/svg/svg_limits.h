#pragma once

// Bounds on what an SVG document can make the parser do, read off its text before it is handed
// to the SVG worker: the size of a decompressed svgz, the pixel sizes of the images embedded in
// it as data URLs, and what its parse, styling and drawing would take, so that a picture that
// surely cannot fit its share is refused before a worker is started for it.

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

// What parsing a document of `elements` elements takes on an idle core, in seconds: a picture
// whose share of the compilation's time is shorter cannot be parsed in it.
double parse_seconds(std::uint64_t elements) noexcept;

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

// What styling a document of `elements` elements under `selectors` selectors takes on an idle
// core, in seconds: the parser matches every element against every selector once it has read
// the text.
double styling_seconds(std::uint64_t elements, std::uint64_t selectors) noexcept;

// What drawing a document of `elements` elements (its references' copies included) takes on an
// idle core, in seconds.
double drawing_seconds(std::uint64_t elements) noexcept;

// The size a document's root states (its width and height in user units, else its view box),
// read off its text without the parser, 100 where neither gives a side: what a picture left
// out before it could be parsed keeps on the page.
std::pair<double, double> stated_size(std::string_view svg);

// The width and height a PNG, JPEG or GIF header states, if the bytes begin such a file.
std::optional<std::pair<std::uint32_t, std::uint32_t>> raster_header_size(std::string_view data) noexcept;

}  // namespace zarvo::svg
