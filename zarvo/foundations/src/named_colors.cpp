/*
 * Holds a constant table of named colours and one process-wide pointer to colour bindings that is
 * set at run time. Comparison code asks for the operations of a colour value, which come from the
 * value itself or else from the installed bindings.
 */
#include "zarvo/foundations/named_colors.h"

#include <atomic>
#include <iterator>

namespace zarvo {

namespace {

constexpr std::uint8_t kLumaVariant = 0;
constexpr std::uint8_t kRgbVariant = 3;
constexpr NamedColor luma(std::string_view name, float l) { return {name, {kLumaVariant, {l, 1, 0, 0}}}; }
constexpr NamedColor rgb(std::string_view name, float r, float g, float b) {
  return {name, {kRgbVariant, {r, g, b, 1}}};
}
// The stored components are these exact 32-bit values, not bytes divided by 255.
constexpr NamedColor kNamedColors[] = {
    luma("black", 0.0f),
    luma("gray", 0.6666666f),
    luma("silver", 0.8666667f),
    luma("white", 1.0f),
    rgb("navy", 0.0f, 0.121569f, 0.247059f),
    rgb("blue", 0.0f, 0.454902f, 0.85098f),
    rgb("aqua", 0.4980392f, 0.858823f, 1.0f),
    rgb("teal", 0.223529f, 0.8f, 0.8f),
    rgb("eastern", 0.13725f, 0.615686f, 0.678431f),
    rgb("purple", 0.694118f, 0.05098f, 0.788235f),
    rgb("fuchsia", 0.941177f, 0.070588f, 0.745098f),
    rgb("maroon", 0.521569f, 0.078431f, 0.294118f),
    rgb("red", 1.0f, 0.254902f, 0.211765f),
    rgb("orange", 1.0f, 0.521569f, 0.105882f),
    rgb("yellow", 1.0f, 0.8627451f, 0.0f),
    rgb("olive", 0.239216f, 0.6f, 0.4392157f),
    rgb("green", 0.1803922f, 0.8f, 0.2509804f),
    rgb("lime", 0.0039216f, 1.0f, 0.4392157f),
};
// Adding or removing a colour means changing this count as well.
static_assert(std::size(kNamedColors) == 18);

std::atomic<const ColorBindings*> installed{nullptr};

}  // namespace

std::span<const NamedColor> named_colors() noexcept { return kNamedColors; }

// The release store pairs with the acquire load in the getter, so a thread that sees the pointer
// also sees the bindings filled in before the call. Only the pointer is kept: the bindings must
// outlive every use.
void install_color_bindings(const ColorBindings* bindings) noexcept {
  installed.store(bindings, std::memory_order_release);
}
const ColorBindings* installed_color_bindings() noexcept { return installed.load(std::memory_order_acquire); }

// The value's own operations win over the installed ones. The result is null when there are
// neither, so callers have to check it.
const ColorOps* color_ops_of(const Value& color) noexcept {
  if (const ColorOps* own = color.color_ops()) return own;
  const ColorBindings* b = installed_color_bindings();
  return b ? b->ops : nullptr;
}

}  // namespace zarvo
