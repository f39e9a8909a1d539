/*
 * Covers package specifications such as "@shelf/tables:1.2.0", their three-part versions, and the
 * manifest that has to agree with them. Small helpers turn each result into one string, so that
 * tables of cases can compare success and failure alike. The exact wording of most messages is
 * pinned, and so is which problem is reported when an input has several. Reading a manifest and
 * validating it against a specification are separate steps, and the validation tests run them in
 * that order.
 */
#include <gtest/gtest.h>

#include "zarvo/syntax/package.h"

namespace zarvo::syntax {
namespace {

std::string spec_error(std::string_view text) {
  auto r = package_spec_parse(text);
  return r ? "ok" : r.error();
}

// On success this returns the version as displayed rather than "ok", so one table can also show
// how accepted input is normalised.
std::string version_error(std::string_view text) {
  auto r = package_version_parse(text);
  return r ? package_version_display(*r) : r.error();
}

TEST(PackageSpec, ParsesAndDisplays) {
  auto spec = package_spec_parse("@shelf/tables:1.2.0");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->namespace_, "shelf");
  EXPECT_EQ(spec->name, "tables");
  EXPECT_EQ(spec->version, (PackageVersion{1, 2, 0}));
  EXPECT_EQ(package_spec_display(*spec), "@shelf/tables:1.2.0");
  EXPECT_EQ(spec_error("@shelf/my-tables_2:1.0.0"), "ok");
  EXPECT_EQ(spec_error("@\u00E9tag\u00E8re/tables:1.0.0"), "ok");
}

// Namespace, name and version are checked in that order, and the first problem wins: "@/:" lacks
// all three but reports the namespace. The namespace ends at the first slash, so "my/pkg" is one
// bad name, and without a slash all of "shelf:1.0.0" is taken for the namespace. Errors from the
// version parser pass through unchanged.
TEST(PackageSpec, FailureMessagesInOrder) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  for (const Case& c : {
           Case{"", "package specification must start with '@'"},
           Case{"shelf/tables:1.2.0", "package specification must start with '@'"},
           Case{"@/tables:1.0.0", "package specification is missing namespace"},
           Case{"@shelf", "package specification is missing name"},
           Case{"@shelf/:1.0.0", "package specification is missing name"},
           Case{"@shelf/tables", "package specification is missing version"},
           Case{"@shelf/tables:", "package specification is missing version"},
           Case{"@1shelf/tables:1.0.0", "`1shelf` is not a valid package namespace"},
           Case{"@shelf/-tables:1.0.0", "`-tables` is not a valid package name"},
           Case{"@shelf/my/pkg:1.0.0", "`my/pkg` is not a valid package name"},
           Case{"@shelf:1.0.0", "`shelf:1.0.0` is not a valid package namespace"},
           Case{"@/:", "package specification is missing namespace"},
           Case{"@shelf/tables:1.0", "version number is missing patch version"},
       }) {
    EXPECT_EQ(spec_error(c.text), c.message) << c.text;
  }
}

// An empty component counts as missing in the first three places, but after a third dot it is an
// unexpected fourth, even when nothing follows. Components are unsigned 32-bit numbers, so
// 4294967295 passes and one more fails. A leading plus and leading zeros are accepted and vanish
// on display; a space or a minus is not accepted.
TEST(PackageVersion, ParsesAndFails) {
  struct Case {
    std::string_view text;
    std::string_view result;
  };
  for (const Case& c : {
           Case{"", "version number is missing major version"},
           Case{"1.2", "version number is missing patch version"},
           Case{"1..3", "version number is missing minor version"},
           Case{"1.x.3", "`x` is not a valid minor version"},
           Case{" 1.2.3", "` 1` is not a valid major version"},
           Case{"1.2.3.", "version number has unexpected fourth component: ``"},
           Case{"1.2.3.4.5", "version number has unexpected fourth component: `4`"},
           Case{"4294967296.0.0", "`4294967296` is not a valid major version"},
           Case{"4294967295.0.0", "4294967295.0.0"},
           Case{"+1.02.3", "1.2.3"},
           Case{"-1.0.0", "`-1` is not a valid major version"},
           Case{"+.0.0", "`+` is not a valid major version"},
           Case{"0.11.1", "0.11.1"},
       }) {
    EXPECT_EQ(version_error(c.text), c.result) << c.text;
  }
  // The major number decides first, then minor, then patch, so a patch of 9 cannot outweigh a
  // higher minor number.
  EXPECT_LT((PackageVersion{0, 10, 9}), (PackageVersion{0, 11, 0}));
  EXPECT_LT((PackageVersion{0, 11, 9}), (PackageVersion{1, 0, 0}));
}

std::string read_error(std::string_view toml) {
  auto r = manifest_read(toml);
  return r ? "ok" : r.error();
}

TEST(Manifest, ReadsTheMinimalManifest) {
  auto m = manifest_read("[package]\nname = \"tables\"\nversion = \"1.2.0\"\nentrypoint = \"lib.zvo\"\n");
  // The streamed text is evaluated only when the check fails, so error() is read only if there is
  // no manifest.
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->package.name, "tables");
  EXPECT_EQ(m->package.version, (PackageVersion{1, 2, 0}));
  EXPECT_EQ(m->package.entrypoint, "lib.zvo");
  // The compiler version and the template table are optional, and their absence is not an error.
  EXPECT_FALSE(m->package.compiler);
  EXPECT_FALSE(m->template_);
  EXPECT_TRUE(package_manifest_validate(*m, *package_spec_parse("@shelf/tables:1.2.0")));

  // Unknown keys and tables are skipped wherever they stand: at the top level, inside the package
  // table, nested below it, or in a table of their own.
  auto extra = manifest_read(
      "authors = [\"a\"]\n[package]\nname = \"t\"\nversion = \"1.0.0\"\nentrypoint = \"e\"\n"
      "description = \"x\"\n[package.nested]\nk = 1\n[tool.other]\nx = [1, 2]\n"
      "[template]\npath = \"t\"\nentrypoint = \"m.zvo\"\n");
  ASSERT_TRUE(extra) << extra.error();
  ASSERT_TRUE(extra->template_);
  EXPECT_EQ(extra->template_->entrypoint, "m.zvo");
}

TEST(Manifest, ReadingFailures) {
  EXPECT_EQ(read_error("[package]\nname = \"t\"\nversion = \"1.0.0\"\n"), "missing field `entrypoint`");
  EXPECT_EQ(read_error("title = \"x\"\n"), "missing field `package`");
  EXPECT_EQ(read_error("[package]\nname = \"t\"\nversion = \"1.0\"\nentrypoint = \"e\"\n"),
            "version number is missing patch version");
  // Only the two ends of the message are compared, which leaves the description of the found value
  // in the middle open.
  std::string integer = read_error("[package]\nname = \"t\"\nversion = 1\nentrypoint = \"e\"\n");
  EXPECT_TRUE(integer.starts_with("invalid type: ")) << integer;
  EXPECT_TRUE(integer.ends_with("expected a string")) << integer;
  // The first bad value in the document is reported, before any missing key.
  EXPECT_EQ(read_error("[package]\nversion = \"x\"\nentrypoint = \"e\"\n"), "`x` is not a valid major version");
  EXPECT_EQ(read_error("[package]\nname = \"t\"\nversion = \"1.0.0\"\nentrypoint = \"e\"\ncompiler = \"0.11\"\n"),
            "version number is missing patch version");
  std::string string_package = read_error("package = \"tables\"\n");
  EXPECT_TRUE(string_package.ends_with("expected struct PackageInfo")) << string_package;
  // The package table has its entrypoint here, so the missing field is the template's; the message
  // does not say which table it means.
  EXPECT_EQ(read_error("[package]\nname = \"t\"\nversion = \"1.0.0\"\nentrypoint = \"e\"\n[template]\npath = \"p\"\n"),
            "missing field `entrypoint`");
  // An array is read as the fields by position: name, version, entrypoint, compiler. All four must
  // be there, although a table may leave out the compiler.
  EXPECT_EQ(read_error("package = [\"t\", \"1.0.0\", \"e\"]\n"),
            "invalid length 3, expected struct PackageInfo with 4 elements");
  auto array = manifest_read("package = [\"t\", \"1.0.0\", \"e\", \"0.11.0\"]\n");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->package.compiler, (PackageVersion{0, 11, 0}));
  // A bare date is not rejected as a wrong type but gives the same message as a table without a
  // name.
  EXPECT_EQ(read_error("package = 1979-05-27\n"), "missing field `name`");
  // The wording of a TOML syntax error is left open; it only has to be a failure.
  EXPECT_NE(read_error("[package\nname ="), "ok");
  EXPECT_EQ(package_manifest_malformed("missing field `name`"), "package manifest is malformed (missing field `name`)");
}

TEST(Manifest, ValidationAgainstTheSpecification) {
  PackageSpec spec = *package_spec_parse("@shelf/tables:1.2.0");
  // Reads a manifest built from the arguments and then validates it. The "read: " prefix keeps a
  // failure of the first step from passing for one of the second.
  auto check = [&](std::string_view name, std::string_view version, std::string_view compiler) {
    std::string toml = "[package]\nname = \"" + std::string(name) + "\"\nversion = \"" + std::string(version) +
                       "\"\nentrypoint = \"lib.zvo\"\n";
    // An empty argument leaves the key out, since an empty string would fail to read as a version.
    if (!compiler.empty()) toml += "compiler = \"" + std::string(compiler) + "\"\n";
    auto m = manifest_read(toml);
    if (!m) return "read: " + m.error();
    auto r = package_manifest_validate(*m, spec);
    return r ? std::string("ok") : r.error();
  };
  EXPECT_EQ(check("Tables", "1.2.0", ""), "package manifest contains mismatched name `Tables`");
  EXPECT_EQ(check("tables", "1.2.1", ""), "package manifest contains mismatched version 1.2.1");
  // With both name and version wrong, the name is reported.
  EXPECT_EQ(check("Tables", "1.2.1", ""), "package manifest contains mismatched name `Tables`");
  // The compiler version is a minimum: equal to the current 0.11.1 or older passes, while a newer
  // patch, minor or major number fails. These cases and their messages depend on the current
  // version and have to move with it.
  EXPECT_EQ(check("tables", "1.2.0", "0.11.1"), "ok");
  EXPECT_EQ(check("tables", "1.2.0", "0.10.9"), "ok");
  EXPECT_EQ(check("tables", "1.2.0", "0.11.2"), "package requires zarvo 0.11.2 or newer (current version is 0.11.1)");
  EXPECT_EQ(check("tables", "1.2.0", "0.12.0"), "package requires zarvo 0.12.0 or newer (current version is 0.11.1)");
  EXPECT_EQ(check("tables", "1.2.0", "1.0.0"), "package requires zarvo 1.0.0 or newer (current version is 0.11.1)");
}

}  // namespace
}  // namespace zarvo::syntax
