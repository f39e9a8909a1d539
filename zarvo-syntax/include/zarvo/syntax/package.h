#pragma once
// Package specifications ("@namespace/name:1.2.0") and the package manifest `zarvo.toml`.
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zarvo/utils/str.h"

namespace zarvo::syntax {

struct PackageVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  friend auto operator<=>(const PackageVersion&, const PackageVersion&) = default;
};

// The engine's own version: the bound for a package's required engine version.
inline constexpr PackageVersion kEngineVersion{0, 11, 1};

struct PackageSpec {
  Str namespace_;
  Str name;
  PackageVersion version;
  friend bool operator==(const PackageSpec&, const PackageSpec&) = default;
};

std::expected<PackageSpec, std::string> package_spec_parse(std::string_view text);
std::expected<PackageVersion, std::string> package_version_parse(std::string_view text);
std::string package_spec_display(const PackageSpec& spec);
std::string package_version_display(const PackageVersion& version);

struct PackageInfo {
  Str name;
  PackageVersion version;
  Str entrypoint;
  std::optional<PackageVersion> compiler;
};

struct TemplateInfo {
  Str path;
  Str entrypoint;
};

struct PackageManifest {
  PackageInfo package;
  std::optional<TemplateInfo> template_;
};

// Reads a manifest text; the failure is the bare reading message.
std::expected<PackageManifest, std::string> manifest_read(std::string_view text);
// Checks a manifest against the package (namespace, name, version) an import asked for.
std::expected<void, std::string> package_manifest_validate(const PackageManifest& manifest,
                                                          const PackageSpec& spec);
// The message an import reports for a manifest that cannot be read.
std::string package_manifest_malformed(std::string_view reading_message);

}  // namespace zarvo::syntax
