#pragma once

// The SVG worker's drawing: librsvg parses a picture and draws it with cairo, into the pages of
// a PDF or into pixels, its text with the fonts the engine sent. Each routine writes the records
// of its answer (see svg_worker_protocol.h) through `emit` as soon as it has them.

#include <functional>
#include <string_view>

#include "svg/svg_worker_protocol.h"

namespace zarvo::svg {

struct SvgLibs;

using EmitRecord = std::function<void(char kind, std::string_view payload)>;

// 'S' with the picture's width and height in points, or 'E' with why it cannot be parsed.
void measure_picture(const SvgLibs& lib, const WorkerPicture& picture, const EmitRecord& emit);
// A 'P' for each picture as its page is done (its message where it could not be drawn, empty
// otherwise), then 'D' with the document, or 'E' where the document itself failed.
void draw_pdf_pages(const SvgLibs& lib, const WorkerRequest& request, const EmitRecord& emit);
// 'X' with the pixel size and straight RGBA samples, or 'E'.
void draw_pixels(const SvgLibs& lib, const WorkerRequest& request, const EmitRecord& emit);

}  // namespace zarvo::svg
