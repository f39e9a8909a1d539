#pragma once

namespace zarvo {

// Supplies the document-structure module's element records in place of the library's
// placeholders; call once at start-up, before the first library is built.
void install_model_elements() noexcept;

}  // namespace zarvo
