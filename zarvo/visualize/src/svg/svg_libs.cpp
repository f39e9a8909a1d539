/*
 * Fills one table with the functions that SVG drawing and its fonts call, looked up by name in
 * shared libraries at run time. The first call of svg_libs does the loading, and later calls get
 * the same table or the same error.
 */
#include "svg/svg_libs.h"

#include <mutex>
#include <string>

#include "zarvo/utils/immortal.h"
#include "zarvo/utils/shared_library.h"

namespace zarvo::svg {

namespace {

StrResult<SvgLibs> load() {
  SvgLibs t{};
  SymbolLoader l;
// The field's name doubles as the symbol's name, so a field must be spelt exactly as the library
// exports it.
#define ZARVO_TAKE(fn) l.take(t.fn, #fn)
  l.open("librsvg-2.so.2");
  ZARVO_TAKE(rsvg_handle_new_from_stream_sync);
  ZARVO_TAKE(rsvg_handle_set_dpi);
  ZARVO_TAKE(rsvg_handle_get_intrinsic_size_in_pixels);
  ZARVO_TAKE(rsvg_handle_get_intrinsic_dimensions);
  ZARVO_TAKE(rsvg_handle_render_document);
  l.open("libcairo.so.2");
  ZARVO_TAKE(cairo_create);
  ZARVO_TAKE(cairo_destroy);
  ZARVO_TAKE(cairo_status);
  ZARVO_TAKE(cairo_status_to_string);
  ZARVO_TAKE(cairo_pdf_surface_create_for_stream);
  ZARVO_TAKE(cairo_pdf_surface_set_size);
  ZARVO_TAKE(cairo_show_page);
  ZARVO_TAKE(cairo_image_surface_create);
  ZARVO_TAKE(cairo_image_surface_get_data);
  ZARVO_TAKE(cairo_image_surface_get_stride);
  ZARVO_TAKE(cairo_surface_flush);
  ZARVO_TAKE(cairo_surface_finish);
  ZARVO_TAKE(cairo_surface_status);
  ZARVO_TAKE(cairo_surface_destroy);
  l.open("libpangocairo-1.0.so.0");
  ZARVO_TAKE(pango_cairo_font_map_new_for_font_type);
  ZARVO_TAKE(pango_cairo_font_map_set_default);
  l.open("libpangoft2-1.0.so.0");
  ZARVO_TAKE(pango_fc_font_map_set_config);
  l.open("libfontconfig.so.1");
  ZARVO_TAKE(FcConfigCreate);
  ZARVO_TAKE(FcConfigDestroy);
  ZARVO_TAKE(FcConfigParseAndLoadFromMemory);
  ZARVO_TAKE(FcConfigAppFontAddFile);
  l.open("libgobject-2.0.so.0");
  // Written out because the field lacks the g_ prefix: the macro would look up "object_ref".
  l.take(t.object_ref, "g_object_ref");
  ZARVO_TAKE(g_object_unref);
  l.open("libgio-2.0.so.0");
  ZARVO_TAKE(g_memory_input_stream_new_from_data);
  l.open("libglib-2.0.so.0");
  ZARVO_TAKE(g_error_free);
#undef ZARVO_TAKE
  // The steps above go unchecked one by one; this single test decides between the table and the
  // error.
  if (!l.ok()) return std::unexpected(Str("SVG images need librsvg, which could not be loaded (" + l.error() + ")"));
  return t;
}

}  // namespace

StrResult<const SvgLibs*> svg_libs() {
  // Never destroyed: images still cached or drawn on other threads as the process ends release
  // their trees through it.
  static Immortal<StrResult<SvgLibs>> libs;
  static std::once_flag once;
  // Threads that arrive during the first load wait for it. A failure is stored as a value, so the
  // load counts as done and is not tried again.
  std::call_once(once, [] { libs.value = load(); });
  if (!libs.value) return std::unexpected(libs.value.error());
  return &*libs.value;
}

}  // namespace zarvo::svg
