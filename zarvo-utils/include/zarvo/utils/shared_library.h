#pragma once

// Shared libraries opened on first use instead of by the loader at start-up, so that a feature
// resting on a large library (and all that it pulls in) costs nothing until it is used. The
// libraries opened here stay open for the life of the process.

#include <string>

namespace zarvo {

// Fills a table of function pointers from one library after another. The first library or
// function that cannot be found becomes the error, and what comes after it is skipped: the
// caller checks once at the end.
class SymbolLoader {
 public:
  // Opens a library by its runtime name ("libcairo.so.2"); the next takes come from it.
  void open(const char* soname);

  // Sets `slot` to the library's function `name`; left null on failure.
  template <class Fn>
  void take(Fn*& slot, const char* name) {
    slot = reinterpret_cast<Fn*>(find(name));
  }

  bool ok() const { return error_.empty(); }
  // Names the library or function that was missing, with the system's reason.
  const std::string& error() const { return error_; }

 private:
  void* find(const char* name);

  void* library_ = nullptr;
  std::string soname_;
  std::string error_;
};

}  // namespace zarvo
