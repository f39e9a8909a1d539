#include "image.h"
#include "page.h"
#include "tile_frame.h"

namespace zarvo::pdf {

void write_image_item(PdfPageContext&, Point, const FrameItem&) {}
void write_images(PdfContext&) {}
const Frame* tile_frame(const PatternTile&) { return nullptr; }

}  // namespace zarvo::pdf
