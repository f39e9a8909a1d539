// The scope of the colour type: the colour-map module, the named colours, the constructors and
// the methods; and the colour-map module itself, built once per process.

#include <iterator>
#include <mutex>

#include "src/color_methods.h"
#include "zarvo/foundations/named_colors.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/color_funcs.h"

namespace zarvo {

namespace {

struct Rgb8 {
  std::uint8_t r, g, b;
};
struct ColorMapTable {
  std::string_view name;
  const Rgb8* entries;
  std::size_t count;
};
#include "color_maps.inc"

Module build_color_map_module() {
  Scope scope = scope_new();
  for (const ColorMapTable& map : kColorMapTables) {
    Array items;
    for (std::size_t i = 0; i < map.count; ++i) {
      const Rgb8& e = map.entries[i];
      items.push_back(color_value(make_rgb(e.r / 255.0f, e.g / 255.0f, e.b / 255.0f)));
    }
    scope_define_value(scope, map.name, Value::array(std::move(items)));
  }
  return module_new(Str("map"), std::move(scope));
}

// The named colours in the order of the colour type's scope.
constexpr std::string_view kNamedOrder[] = {"black", "gray",   "white",   "silver", "navy",  "blue",
                                            "aqua",  "teal",   "eastern", "purple", "fuchsia", "maroon",
                                            "red",   "orange", "yellow",  "olive",  "green", "lime"};

}  // namespace

Module color_map_module() {
  static const Module module = build_color_map_module();
  return module;
}

Scope color_scope() {
  Scope scope = scope_new();
  scope_define_module(scope, color_map_module());
  for (std::string_view name : kNamedOrder) {
    for (const NamedColor& c : named_colors()) {
      if (c.name == name) scope_define_value(scope, name, color_value(c.color));
    }
  }
  for (const FuncDescriptor* f : {&kColorLuma, &kColorOklab, &kColorOklch, &kColorLinearRgb, &kColorRgb, &kColorCmyk,
                                  &kColorHsl, &kColorHsv}) {
    scope_define_func(scope, *f);
  }
  for (const FuncDescriptor* f : kColorMethods) scope_define_func(scope, *f);
  return scope;
}

}  // namespace zarvo
