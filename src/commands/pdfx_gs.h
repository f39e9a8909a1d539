#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "print/payload.h"

// The PDF/X-1a:2003 conversion of a compiled print PDF, through a Ghostscript child process.
namespace folivra {

// The converted PDF, or the message for the author. A black-only interior is converted to
// black ink alone: greys become tints of black, never a mix of the four inks.
std::expected<std::string, std::string> convert_to_pdfx(std::string_view pdf, std::string_view title,
                                                        std::string_view author = {}, Inks inks = Inks::Colour);

// The steps, for tests.
std::expected<std::filesystem::path, std::string> resolve_ghostscript();
std::expected<void, std::string> probe_ghostscript_version(const std::filesystem::path& executable);
std::expected<std::filesystem::path, std::string> resolve_icc_profile();
std::string render_pdfx_def_ps(std::string_view title, const std::filesystem::path& profile,
                               std::string_view author = {});
std::string forward_slash_path(const std::filesystem::path& path);
std::expected<std::string, std::string> run_ghostscript(const std::filesystem::path& executable,
                                                        const std::vector<std::string>& arguments,
                                                        unsigned long timeout_ms = 300'000);

// The name the executable must have (compared without regard to ASCII case).
inline constexpr std::string_view kGhostscriptName = "gs";
// The shipped Ghostscript, relative to the resource folder.
inline constexpr std::string_view kShippedGhostscript = "resources/pdfx/bin/linux/gs";
inline constexpr std::string_view kShippedProfile = "resources/pdfx/default_cmyk.icc";

}  // namespace folivra
