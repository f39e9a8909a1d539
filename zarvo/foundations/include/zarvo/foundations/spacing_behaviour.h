#pragma once

// How an element behaves next to spacing, shared by every code that collects items with
// spacing between them (realization's builders, the flow and paragraph layout, math rows):
// weak spacing collapses, destructive items swallow the weak spacing beside them, ignorant and
// invisible items are passed over by the rules.

#include <cstdint>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/geom.h"

namespace zarvo {

struct StyleChain;

struct SpacingBehaviour {
  enum class Kind : std::uint8_t {
    // Survives only between two non-weak items; of weak items in a row one survives, the
    // lowest level first.
    Weak,
    // An ordinary item: weak items beside it survive. Every element without the capability.
    Supportive,
    // Removes weak items directly before and after it.
    Destructive,
    // Kept, but the rules look through it.
    Ignorant,
    // Like Ignorant; counts as strong content only at the very end of a document.
    Invisible,
  };
  Kind kind = Kind::Supportive;
  std::uint64_t level = 0;  // of Weak

  static constexpr SpacingBehaviour weak(std::uint64_t level) noexcept { return {Kind::Weak, level}; }
  static constexpr SpacingBehaviour supportive() noexcept { return {Kind::Supportive, 0}; }
  static constexpr SpacingBehaviour destructive() noexcept { return {Kind::Destructive, 0}; }
  static constexpr SpacingBehaviour ignorant() noexcept { return {Kind::Ignorant, 0}; }
  static constexpr SpacingBehaviour invisible() noexcept { return {Kind::Invisible, 0}; }
  constexpr bool is_weak() const noexcept { return kind == Kind::Weak; }
  // Ignorant and invisible items leave the last behaviour of a builder as it was.
  constexpr bool is_transparent() const noexcept { return kind == Kind::Ignorant || kind == Kind::Invisible; }
  friend constexpr bool operator==(SpacingBehaviour, SpacingBehaviour) noexcept = default;
};

struct SpacingBehaviourCapability {
  static constexpr CapabilityId kId = capability_id("SpacingBehaviourCapability");
  // From the element's own fields only; the style chain is not consulted.
  SpacingBehaviour (*behaviour)(const ElementRecord& e) = nullptr;
  // Whether this weak element should replace the earlier weak one of the same level.
  bool (*larger)(const ElementRecord& e, const Content& previous, const StyleChain& previous_styles,
                 const StyleChain& styles) = nullptr;
};

// The element's behaviour (Supportive without the capability).
SpacingBehaviour spacing_behaviour(const Content& content) noexcept;
bool spacing_larger(const Content& content, const Content& previous, const StyleChain& previous_styles,
                    const StyleChain& styles);
// Whether spacing `a` (under its chain) is strictly larger than `b` (under its own): fractions
// compare with fractions, lengths (em parts resolved by each chain's font size) with lengths,
// ratios with ratios; any other pair is incomparable.
bool spacing_amount_larger(const Spacing& a, const StyleChain& a_styles, const Spacing& b, const StyleChain& b_styles);

}  // namespace zarvo
