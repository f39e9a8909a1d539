#pragma once

// Installs the document-structure elements of this module other than lists, quotes, links,
// references, the outline, the bibliography and tables: headings, figures and captions,
// footnotes, emphasis and the document and paragraph settings.

namespace zarvo {

void install_structure_elements() noexcept;

}  // namespace zarvo
