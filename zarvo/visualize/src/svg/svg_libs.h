#pragma once

// The SVG renderer's libraries (librsvg, cairo, pango and fontconfig with the GObject system
// under them), opened by the SVG worker when it starts: the engine's executables never load
// them. The types and signatures are those of the libraries' own headers.

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "zarvo/foundations/diag.h"

namespace zarvo::svg {

// Each field is named after its function (qualified in the decltype, as the field hides it).
struct SvgLibs {
  decltype(&::rsvg_handle_new_from_stream_sync) rsvg_handle_new_from_stream_sync;
  decltype(&::rsvg_handle_set_dpi) rsvg_handle_set_dpi;
  decltype(&::rsvg_handle_get_intrinsic_size_in_pixels) rsvg_handle_get_intrinsic_size_in_pixels;
  decltype(&::rsvg_handle_get_intrinsic_dimensions) rsvg_handle_get_intrinsic_dimensions;
  decltype(&::rsvg_handle_render_document) rsvg_handle_render_document;

  decltype(&::cairo_create) cairo_create;
  decltype(&::cairo_destroy) cairo_destroy;
  decltype(&::cairo_status) cairo_status;
  decltype(&::cairo_status_to_string) cairo_status_to_string;
  decltype(&::cairo_pdf_surface_create_for_stream) cairo_pdf_surface_create_for_stream;
  decltype(&::cairo_pdf_surface_set_size) cairo_pdf_surface_set_size;
  decltype(&::cairo_show_page) cairo_show_page;
  decltype(&::cairo_image_surface_create) cairo_image_surface_create;
  decltype(&::cairo_image_surface_get_data) cairo_image_surface_get_data;
  decltype(&::cairo_image_surface_get_stride) cairo_image_surface_get_stride;
  decltype(&::cairo_surface_flush) cairo_surface_flush;
  decltype(&::cairo_surface_finish) cairo_surface_finish;
  decltype(&::cairo_surface_status) cairo_surface_status;
  decltype(&::cairo_surface_destroy) cairo_surface_destroy;

  decltype(&::pango_cairo_font_map_new_for_font_type) pango_cairo_font_map_new_for_font_type;
  decltype(&::pango_cairo_font_map_set_default) pango_cairo_font_map_set_default;
  decltype(&::pango_fc_font_map_set_config) pango_fc_font_map_set_config;

  decltype(&::FcConfigCreate) FcConfigCreate;
  decltype(&::FcConfigDestroy) FcConfigDestroy;
  decltype(&::FcConfigParseAndLoadFromMemory) FcConfigParseAndLoadFromMemory;
  decltype(&::FcConfigAppFontAddFile) FcConfigAppFontAddFile;

  // g_object_ref is also a macro of that name, hence the shorter name here.
  decltype(&::g_object_ref) object_ref;
  decltype(&::g_object_unref) g_object_unref;
  decltype(&::g_error_free) g_error_free;
  decltype(&::g_memory_input_stream_new_from_data) g_memory_input_stream_new_from_data;
};

// The table, loaded once for the process on first use (from any thread), or why SVG images
// cannot be drawn: "SVG images need librsvg, which could not be loaded (...)".
StrResult<const SvgLibs*> svg_libs();

}  // namespace zarvo::svg
