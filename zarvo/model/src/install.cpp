/*
 * Runs the setup functions of the model elements in one call. The heading's attaches capabilities
 * to a descriptor, the lists' fills library slots, and the footnotes' does both. Being noexcept,
 * it ends the program if an exception escapes.
 */
#include "zarvo/model/install.h"

#include "zarvo/model/bibliography.h"
#include "zarvo/model/cite.h"
#include "zarvo/model/emph.h"
#include "zarvo/model/figure.h"
#include "zarvo/model/footnote.h"
#include "zarvo/model/heading.h"
#include "zarvo/model/link.h"
#include "zarvo/model/lists.h"
#include "zarvo/model/outline.h"
#include "zarvo/model/quote.h"
#include "zarvo/model/reference.h"
#include "zarvo/model/table.h"

namespace zarvo {

void install_model_elements() noexcept {
  install_grid_and_table_elements();
  install_heading_element();
  install_emph_and_strong();
  install_footnote_elements();
  install_figure_elements();
  install_quote_element();
  install_link_element();
  install_bibliography_element();
  install_cite_elements();
  install_list_elements();
  install_outline_element();
  install_ref_element();
}

}  // namespace zarvo
