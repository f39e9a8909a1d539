#pragma once

// The C heap on this thread's work account (see work_account.h), for C libraries that take
// allocation functions: blocks are counted as operator new counts them, and a large block that
// would pass the account's limit is refused (null, the account spent), since the library meets
// none of the engine's checks while it works. A block from these is given back only through
// counted_free or counted_realloc.

#include <cstddef>

namespace zarvo {

void* counted_malloc(std::size_t size) noexcept;
void* counted_realloc(void* block, std::size_t size) noexcept;
void counted_free(void* block) noexcept;

}  // namespace zarvo
