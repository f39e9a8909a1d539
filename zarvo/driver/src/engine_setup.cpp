#include "zarvo/driver/engine_setup.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/spacing_behaviour.h"
#include "zarvo/introspection/counter.h"
#include "zarvo/introspection/install.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/visualize/engine/visualize_layouts.h"

namespace zarvo {

namespace {

// Cache keys and recorded calls carry capability identities; two capabilities whose second
// halves agreed would be confused where only that half is kept, so their distinctness is a
// start-up check rather than a hope.
void check_capability_identities() {
  const CapabilityId ids[] = {
      ShowCapability::kId,        ShowStylesCapability::kId,       SynthesizeCapability::kId,
      kMathLayoutCapability,      kFrameLayoutCapability,          kRegionsLayoutCapability,
      PlainTextCapability::kId,   LocatableCapability::kId,        NoLabelCapability::kId,
      CounterUpdateCapability::kId, SpacingBehaviourCapability::kId,
  };
  std::unordered_set<std::uint64_t> halves;
  for (const CapabilityId& id : ids) {
    if (!halves.insert(id.id.hi).second) {
      std::fputs("zarvo: two capability identities share their second half\n", stderr);
      std::abort();
    }
  }
}

}  // namespace

void install_engine() noexcept {
  static std::once_flag once;
  std::call_once(once, [] {
    check_capability_identities();
    install_layout_elements();
    install_visualize_layouts();
    install_introspection();
  });
}

}  // namespace zarvo
