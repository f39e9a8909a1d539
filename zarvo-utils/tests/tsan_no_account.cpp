// The thread-sanitizer tests are built without the counting allocator (its operator new would
// stand beside the sanitizer's), so no work there runs on an account and none must stop.
#include "zarvo/utils/work_account.h"

namespace zarvo {
bool work_must_stop() noexcept { return false; }
}  // namespace zarvo
