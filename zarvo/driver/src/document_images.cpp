/*
 * Charges the compile budget for the images in a document's pages, descending into nested groups;
 * the first image the budget refuses ends the walk with an error at that item's span.
 */
#include "document_images.h"

#include "zarvo/visualize/image.h"
#include "zarvo/visualize/image_memory.h"

namespace zarvo {

namespace {

SourceResult<void> charge_frame(const Frame& frame, CompileBudget& budget) {
  for (const FrameEntry& entry : frame.items()) {
    const FrameItem& item = entry.item;
    if (item.kind() == FrameItemKind::Group) {
      ZARVO_TRY_VOID(charge_frame(item.as_group().frame, budget));
    } else if (const Image* image = frame_item_image(item)) {
      // Images charged before a refusal stay charged: nothing is given back here.
      if (!budget.charge_image(decoded_image_id(*image), decoded_image_bytes(*image)))
        return std::unexpected(image_budget_error(item.span(), budget.image_limit()));
    }
  }
  return {};
}

}  // namespace

SourceResult<void> charge_document_images(const PagedDocument& document, CompileBudget& budget) {
  for (const Page& page : document.pages) ZARVO_TRY_VOID(charge_frame(page.frame, budget));
  return {};
}

}  // namespace zarvo
