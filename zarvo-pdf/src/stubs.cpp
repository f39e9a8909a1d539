#include "font.h"
#include "image.h"
#include "page.h"
#include "tile_frame.h"

namespace zarvo::pdf {

void write_text_item(PdfPageContext&, Point, const FrameItem&) {}
void write_shape_item(PdfPageContext&, Point, const FrameItem&) {}
void write_image_item(PdfPageContext&, Point, const FrameItem&) {}
void write_clip_path(PdfPageContext&, const Record&) {}
void write_fonts(PdfContext&) {}
void write_images(PdfContext&) {}
const Frame* tile_frame(const PatternTile&) { return nullptr; }

}  // namespace zarvo::pdf
