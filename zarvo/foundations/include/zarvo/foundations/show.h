#pragma once

// What an element kind does when realization meets it: its own show (the content that stands
// for it), the styles it sets for itself and its output, and the fields it computes before any
// show rule sees it. Kinds offer these as capabilities; modules above the library install them
// for kinds declared here.

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {

struct ShowCapability {
  static constexpr CapabilityId kId = capability_id("ShowCapability");
  SourceResult<Content> (*show)(Engine* engine, const Content& element, const StyleChain& styles) = nullptr;
};

struct ShowStylesCapability {
  static constexpr CapabilityId kId = capability_id("ShowStylesCapability");
  Styles (*show_set)(const Content& element, const StyleChain& styles) = nullptr;
};

struct SynthesizeCapability {
  static constexpr CapabilityId kId = capability_id("SynthesizeCapability");
  // Fills fields of the (unique) element that depend on the styles.
  SourceResult<void> (*synthesize)(Engine* engine, Content& element, const StyleChain& styles) = nullptr;
};

// The layout capabilities, which the layout engine implements: realization only asks whether a
// kind has them.
inline constexpr CapabilityId kMathLayoutCapability = capability_id("MathLayoutCapability");
inline constexpr CapabilityId kFrameLayoutCapability = capability_id("FrameLayoutCapability");
inline constexpr CapabilityId kRegionsLayoutCapability = capability_id("RegionsLayoutCapability");
// The capability list of an element that lays itself out in math.
inline constexpr Capability kMathLayoutCapabilities[] = {{kMathLayoutCapability, nullptr}};

inline bool content_can(const Content& c, CapabilityId id) noexcept {
  return c && element_capability(content_element(c), id) != nullptr;
}

}  // namespace zarvo
