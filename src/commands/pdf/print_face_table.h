#pragma once

// The faces of the embedded print fonts as the build described them, in book order: one row per
// usable face, with what the face's own tables say (see src/tools/print_font_table.cpp).

#include <cstddef>
#include <cstdint>
#include <span>

namespace folivra {

struct PrintFaceRow {
  const char* path;  // the embedded file, as print_font_data names it
  std::uint32_t index;  // of the face in the file
  const char* family;
  std::uint8_t style;  // zarvo::FontStyle
  std::uint16_t weight;
  std::uint16_t stretch;
  std::uint32_t flags;
  const std::uint32_t* coverage;  // zarvo::Coverage runs
  std::size_t coverage_size;
  std::uint64_t digest_lo, digest_hi;  // zarvo::Bytes digest of the whole file
};

std::span<const PrintFaceRow> print_face_table();

}  // namespace folivra
