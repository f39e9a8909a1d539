#include "zarvo/utils/shared_library.h"

#include <dlfcn.h>

namespace zarvo {

void SymbolLoader::open(const char* soname) {
  if (!ok()) return;
  soname_ = soname;
  // Never closed: pointers taken from it may be called until the process ends.
  library_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    const char* reason = dlerror();
    error_ = reason ? reason : soname_ + ": cannot be opened";
  }
}

void* SymbolLoader::find(const char* name) {
  if (!ok()) return nullptr;
  if (!library_) {
    error_ = std::string("no library opened for ") + name;
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(library_, name);
  if (!symbol) error_ = soname_ + " has no function " + name;
  return symbol;
}

}  // namespace zarvo
