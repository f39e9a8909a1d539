#pragma once

// A 128-bit hasher for keys that live only in this process's memory (the last book compiled,
// what was counted of a chapter): SipHash with a key drawn once per process, so no text made
// in advance can be crafted to collide with another. Much cheaper than a cryptographic digest;
// never written anywhere, since the next process hashes differently.

#include "zarvo/utils/hash.h"

namespace folivra {

zarvo::Hasher process_keyed_hasher();

}  // namespace folivra
