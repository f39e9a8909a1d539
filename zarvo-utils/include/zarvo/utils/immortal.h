#pragma once

// A static that is built on first use and never destroyed: for what detached helper threads
// may still use while the process ends (pools, tables they fill).

namespace zarvo {

template <class T>
union Immortal {
  T value;
  Immortal() : value() {}
  ~Immortal() {}
};

}  // namespace zarvo
