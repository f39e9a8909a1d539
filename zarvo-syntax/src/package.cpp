/*
 * Turns package specifications such as `@local/table:1.2.3` into structured values and back into
 * text, and checks a manifest against a specification. Parsing goes left to right through
 * namespace, name and version and stops at the first problem, which comes back as a message in the
 * unexpected value. The version parser's message passes through the specification parser
 * unchanged. The functions share no mutable state, so they need no order of calls.
 */
#include "zarvo/syntax/package.h"

#include <charconv>

#include "zarvo/syntax/parser.h"

namespace zarvo::syntax {
namespace {

// An optional single '+' and one or more ASCII digits, at most 2^32 - 1.
std::optional<std::uint32_t> version_number(std::string_view part) {
  // One sign is dropped here and the loop below admits digits alone, so `+7` gives 7 while `++7`,
  // `-7` and a lone `+` give nullopt. Leading zeros pass: `007` is also 7.
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The text is known to be digits by now, so this catches overflow: 4294967296 is refused instead
  // of wrapping to 0.
  if (ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
  return value;
}

}  // namespace

std::expected<PackageVersion, std::string> package_version_parse(std::string_view text) {
  static constexpr std::string_view kNames[] = {"major", "minor", "patch"};
  std::uint32_t numbers[3] = {};
  std::size_t pos = 0;
  // Cleared once a part has run to the end of the text. With `1.2` the second round finds no dot
  // and clears it, so the third reports a missing patch version; `1.2.` gets the same message
  // through an empty third part.
  bool parts_left = true;
  for (int i = 0; i < 3; ++i) {
    std::string_view part;
    if (parts_left) {
      std::size_t dot = text.find('.', pos);
      part = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
      if (dot == std::string_view::npos) {
        parts_left = false;
        pos = text.size();
      } else {
        pos = dot + 1;
      }
    } else {
      return std::unexpected("version number is missing " + std::string(kNames[i]) + " version");
    }
    if (part.empty()) return std::unexpected("version number is missing " + std::string(kNames[i]) + " version");
    auto number = version_number(part);
    if (!number) return std::unexpected("`" + std::string(part) + "` is not a valid " + std::string(kNames[i]) + " version");
    numbers[i] = *number;
  }
  if (parts_left) {
    std::size_t dot = text.find('.', pos);
    std::string_view fourth = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    return std::unexpected("version number has unexpected fourth component: `" + std::string(fourth) + "`");
  }
  return PackageVersion{numbers[0], numbers[1], numbers[2]};
}

std::expected<PackageSpec, std::string> package_spec_parse(std::string_view text) {
  if (!text.starts_with('@')) return std::unexpected("package specification must start with '@'");
  std::string_view rest = text.substr(1);
  std::size_t slash = rest.find('/');
  std::string_view ns = rest.substr(0, slash);
  if (ns.empty()) return std::unexpected("package specification is missing namespace");
  if (!is_ident(ns)) return std::unexpected("`" + std::string(ns) + "` is not a valid package namespace");
  // Without a slash the whole rest was taken as the namespace, so the name is left empty and
  // `@local` is reported as missing its name.
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  std::size_t colon = rest.find(':');
  std::string_view name = rest.substr(0, colon);
  if (name.empty()) return std::unexpected("package specification is missing name");
  if (!is_ident(name)) return std::unexpected("`" + std::string(name) + "` is not a valid package name");
  std::string_view version_text = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  if (version_text.empty()) return std::unexpected("package specification is missing version");
  auto version = package_version_parse(version_text);
  if (!version) return std::unexpected(version.error());
  return PackageSpec{Str(ns), Str(name), *version};
}

std::string package_version_display(const PackageVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

std::string package_spec_display(const PackageSpec& spec) {
  return "@" + spec.namespace_.str() + "/" + spec.name.str() + ":" + package_version_display(spec.version);
}

std::expected<void, std::string> package_manifest_validate(const PackageManifest& manifest,
                                                          const PackageSpec& spec) {
  const PackageInfo& info = manifest.package;
  if (info.name != spec.name) {
    return std::unexpected("package manifest contains mismatched name `" + info.name.str() + "`");
  }
  if (info.version != spec.version) {
    return std::unexpected("package manifest contains mismatched version " + package_version_display(info.version));
  }
  // A manifest without a compiler entry passes, and so does one that asks for exactly the running
  // version, because the comparison is strict.
  if (info.compiler && *info.compiler > kEngineVersion) {
    return std::unexpected("package requires zarvo " + package_version_display(*info.compiler) +
                           " or newer (current version is " + package_version_display(kEngineVersion) + ")");
  }
  return {};
}

std::string package_manifest_malformed(std::string_view reading_message) {
  return "package manifest is malformed (" + std::string(reading_message) + ")";
}

}  // namespace zarvo::syntax
