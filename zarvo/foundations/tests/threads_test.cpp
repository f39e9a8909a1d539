#include <thread>
#include <vector>

#include "tests/test_util.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/library.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Shared values are hashed and their lazy members built on many threads at once: every
// thread sees the same digests and the same built members.
TEST(Threads, SharedValuesHashAndBuildAlike) {
  Dict d;
  d.insert(Str("bytes"), Value::bytes(Bytes::adopt(std::string(1 << 16, 'q'))));
  d.insert(Str("content"), Value::content(pack_text(Str("shared"))));
  d.insert(Str("calc"), Value::module(calc_module()));
  const Value shared = Value::dict(std::move(d));

  constexpr int kThreads = 8;
  std::vector<Hash128> digests(kThreads);
  std::vector<const Scope*> scopes(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const Value mine = shared;  // copies share the records
      scopes[t] = &kIntType.scope.get();
      digests[t] = value_hash128(mine);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(digests[t], digests[0]);
    EXPECT_EQ(scopes[t], scopes[0]);
  }
  EXPECT_EQ(scopes[0]->size(), 7u);
}

}  // namespace
}  // namespace zarvo
