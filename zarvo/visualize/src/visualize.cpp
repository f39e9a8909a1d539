/*
 * Plugs the colour, gradient and pattern code into the type descriptors through function pointers,
 * which are set once per process.
 */
#include "zarvo/visualize/visualize.h"

#include <mutex>

#include "zarvo/foundations/named_colors.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/color_funcs.h"
#include "zarvo/visualize/gradient.h"
#include "zarvo/visualize/pattern.h"

namespace zarvo {

namespace {

const FuncDescriptor* const kGlobalColorFuncs[] = {&kColorLuma, &kColorOklab, &kColorOklch, &kColorRgb, &kColorCmyk};
const ColorBindings kBindings{.ops = &kColorOps, .global_funcs = kGlobalColorFuncs};

const FuncDescriptor* pattern_constructor() { return &kPatternFunc; }

}  // namespace

void install_visualize() {
  static std::once_flag once;
  // Repeated calls return without effect, and a thread that arrives during the first call waits
  // until the hooks are set.
  std::call_once(once, [] {
    kColorType.scope.install(&color_scope);
    kGradientType.scope.install(&gradient_type_scope);
    kPatternType.constructor.install(&pattern_constructor);
    install_color_bindings(&kBindings);
  });
}

}  // namespace zarvo
