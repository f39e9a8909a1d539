/*
 * Gathers the installers for headings, emphasis and strong, footnotes and figures behind one call
 * that cannot throw.
 */
#include "zarvo/model/emph.h"
#include "zarvo/model/figure.h"
#include "zarvo/model/footnote.h"
#include "zarvo/model/heading.h"
#include "zarvo/model/structure.h"

namespace zarvo {

void install_structure_elements() noexcept {
  install_heading_element();
  install_emph_and_strong();
  install_footnote_elements();
  install_figure_elements();
}

}  // namespace zarvo
