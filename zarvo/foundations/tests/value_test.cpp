#include <gtest/gtest.h>

#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {
namespace {

TEST(Value, IsSmall) { EXPECT_EQ(sizeof(Value), 32u); }

}  // namespace
}  // namespace zarvo
