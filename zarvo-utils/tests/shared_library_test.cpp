#include "zarvo/utils/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zarvo {
namespace {

TEST(SymbolLoader, TakesFunctionsAndReportsTheFirstMissingPiece) {
  SymbolLoader present;
  decltype(&std::strlen) length = nullptr;
  present.open("libc.so.6");
  present.take(length, "strlen");
  ASSERT_TRUE(present.ok()) << present.error();
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("seven"), 5u);

  // A missing library: nothing is taken from it and the error names it.
  SymbolLoader absent;
  length = &std::strlen;
  absent.open("libzarvo-absent.so.0");
  absent.take(length, "strlen");
  EXPECT_FALSE(absent.ok());
  EXPECT_NE(absent.error().find("libzarvo-absent.so.0"), std::string::npos) << absent.error();
  EXPECT_EQ(length, nullptr);

  // A missing function: the first one is the error, and the libraries opened after it are not.
  SymbolLoader partial;
  decltype(&std::strlen) first = nullptr, later = nullptr;
  partial.open("libc.so.6");
  partial.take(first, "zarvo_absent_function");
  partial.open("libzarvo-absent.so.0");
  partial.take(later, "strlen");
  EXPECT_EQ(partial.error(), "libc.so.6 has no function zarvo_absent_function");
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(later, nullptr);
}

}  // namespace
}  // namespace zarvo
