// Field filters of `where`, and the components of versions.

#include "tests/test_util.h"
#include "zarvo/foundations/func_where.h"
#include "zarvo/foundations/version_component.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// The address serves as the element's identity in the filter, and the name appears in the
// unknown-field error.
const ElementDescriptor kHeading{.name = "heading", .qualified_name = "heading"};

// Maps a name to its field id. An empty result makes func_where report the name as unknown, except
// for label, which it resolves itself.
std::optional<std::uint8_t> heading_fields(const ElementDescriptor&, std::string_view name) {
  if (name == "level") return 1;
  if (name == "body") return 0;
  return std::nullopt;
}

TEST(FuncWhere, NamedArgumentsBecomeFieldFilters) {
  const Function heading = Function::element(kHeading);
  // The repeated level keeps its first position but takes the later value, so the filter holds
  // level 2 and then label, two entries from three named arguments.
  Arguments args = make_args({I(9)}, {{"level", I(1)}, {"label", S("l")}, {"level", I(2)}});
  const auto filter = func_where(heading, args, &heading_fields);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->element, &kHeading);
  ASSERT_EQ(filter->fields.size(), 2u);
  EXPECT_EQ(filter->fields[0].field, 1);
  EXPECT_EQ(value_repr(filter->fields[0].value), "2");
  EXPECT_EQ(filter->fields[1].field, kLabelFieldId);
  // Positional arguments stay, unread.
  EXPECT_EQ(value_repr(Value::args(args)), "(9)");

  Arguments none = make_args({});
  EXPECT_TRUE(func_where(heading, none, &heading_fields)->fields.empty());
  Arguments typo = make_args({}, {{"levle", I(1)}});
  EXPECT_EQ(func_where(heading, typo, &heading_fields).error(), "element `heading` does not have field `levle`");

  const Value native = member(Value::type(kIntType), "signum");
  Arguments a1 = make_args({});
  EXPECT_EQ(func_where(native.as_func(), a1, &heading_fields).error(),
            "`where()` can only be called on element functions");
  // Rejected even though it captures nothing and wraps an element function: func_where does not
  // look through a partial.
  const Function partial = Function::partial(heading, make_args({}));
  Arguments a2 = make_args({});
  EXPECT_EQ(func_where(partial, a2, &heading_fields).error(), "`where()` can only be called on element functions");
}

TEST(VersionComponents, FlattenAndNamedFields) {
  std::vector<VersionArg> parts;
  // An array adds its items in place, so 1, (2, 3), 4 flattens to four components.
  for (Value v : {I(1), Arr({I(2), I(3)}), I(4)}) parts.push_back(*cast_value<VersionArg>(std::move(v)));
  const Version version = version_components_flatten(std::move(parts));
  EXPECT_EQ(value_repr(Value::version(version)), "version(1, 2, 3, 4)");
  EXPECT_TRUE(version_components_flatten({}).empty());
  EXPECT_EQ(cast_value<VersionArg>(S("1")).error(), "expected integer or array, found string");
  // One negative item makes the whole array fail.
  EXPECT_EQ(cast_value<VersionArg>(Arr({I(1), I(-1)})).error(), "number must be at least zero");

  const Value two = Value::version(Version{1, 2});
  EXPECT_EQ(value_repr(*value_field(two, "major")), "1");
  EXPECT_EQ(value_repr(*value_field(two, "minor")), "2");
  // A component the version does not have is an error, not zero, and names are case-sensitive.
  EXPECT_EQ(value_field(two, "patch").error(), "unknown version component");
  EXPECT_EQ(value_field(two, "Major").error(), "unknown version component");
  EXPECT_EQ(version_component(Version{}, "major").error(), "unknown version component");
  // The largest 32-bit component must come out positive, which a signed 32-bit step on the way
  // would break.
  EXPECT_EQ(*version_component(Version{4294967295u}, "major"), 4294967295);
}

}  // namespace
}  // namespace zarvo
