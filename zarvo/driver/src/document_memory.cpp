/*
 * Walks the frames of the pages depth first, going into groups, and stops at the first item over
 * budget. Images are charged to the budget as they are met, while text adds up in the walk itself
 * and is only compared with the limit.
 */
#include "document_memory.h"

#include "zarvo/text/text_item.h"
#include "zarvo/visualize/image.h"
#include "zarvo/visualize/image_memory.h"

namespace zarvo {

namespace {

struct Walk {
  CompileBudget& budget;
  std::uint64_t text = 0;

  SourceResult<void> frame(const Frame& frame) {
    for (const FrameEntry& entry : frame.items()) {
      const FrameItem& item = entry.item;
      if (item.kind() == FrameItemKind::Group) {
        ZARVO_TRY_VOID(this->frame(item.as_group().frame));
      } else if (const Image* image = frame_item_image(item)) {
        if (!budget.charge_image(decoded_image_id(*image), decoded_image_bytes(*image)))
          return std::unexpected(image_budget_error(item.span(), budget.image_limit()));
      } else if (const TextItem* run = text_item_if(item)) {
        // Counts bytes, not glyphs. With a limit of 10, runs of 6 and 4 bytes pass; after 6 and 5
        // the total is 11 and the second run gets the error.
        text += run->text.view().size();
        if (text > budget.text_limit())
          return std::unexpected(text_budget_error(run->glyphs.empty() ? item.span() : run->glyphs.front().span,
                                                   budget.text_limit()));
      }
    }
    return {};
  }
};

}  // namespace

SourceResult<void> charge_document(const PagedDocument& document, CompileBudget& budget) {
  // One walk serves all pages, so the text total runs on from page to page.
  Walk walk{budget};
  for (const Page& page : document.pages) ZARVO_TRY_VOID(walk.frame(page.frame));
  return {};
}

}  // namespace zarvo
