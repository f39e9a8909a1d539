#pragma once

// What references and outlines ask of the elements they point at: the supplement before the
// number, the counter that numbers the element and its numbering; outlines also ask for the
// entry's body and its nesting level. Headings, figures and equations offer these.

#include <cstdint>
#include <optional>

#include "zarvo/foundations/show.h"
#include "zarvo/introspection/counter.h"

namespace zarvo {

struct ReferenceCapability {
  static constexpr CapabilityId kId = capability_id("ReferenceCapability");
  // The supplement as the element holds it after synthesis (empty content when it has none).
  Content (*supplement)(const Content& element) = nullptr;
  // The counter that numbers the element.
  CounterKey (*counter)(const Content& element) = nullptr;
  // The element's numbering, absent when it is not numbered.
  std::optional<Numbering> (*numbering)(const Content& element, const StyleChain& styles) = nullptr;
};

struct OutlineCapability {
  static constexpr CapabilityId kId = capability_id("OutlineCapability");
  ReferenceCapability reference;
  // The body of the element's outline entry; absent when it is left out of outlines.
  SourceResult<std::optional<Content>> (*outline)(Engine* engine, const Content& element,
                                                  const StyleChain& styles) = nullptr;
  // The entry's nesting level, from 1.
  std::uint64_t (*level)(const Content& element, const StyleChain& styles) = nullptr;
};

}  // namespace zarvo
