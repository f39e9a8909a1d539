/*
 * Describes a font face by family, style, weight, stretch, flags and character coverage, read from
 * its sfnt tables. The PostScript name is looked up first in a fixed list of exceptions, and a
 * column set there wins over the table value for that property alone. What is left unset comes
 * from the name and OS/2 tables through the helpers, with the family name also stripped of its
 * style words. Coverage and flags come from the tables in every case. A missing family name or a
 * character map that cannot be read makes the whole description an error; other missing tables
 * lead to defaults.
 */
#include "font_internal.h"

#include <algorithm>
#include <unordered_map>

#include "zarvo/text/font_family.h"

namespace zarvo {
namespace {

// Faces whose own tables mislead, keyed by PostScript name: each set column replaces what the
// tables would give (an empty family, a weight or stretch of 0 and no style are unset).
struct FontException {
  // Matched byte for byte, so case and hyphens must be exactly as the font's name table gives
  // them.
  std::string_view postscript_name;
  // Used as it stands, without passing through typographic_family, so it must already be free of
  // style words that should not show.
  std::string_view family;
  // On the scale of 100 to 900 that weight_of returns, but not clamped to it: a value written here
  // reaches the variant as it is.
  std::uint16_t weight = 0;
  // In thousandths of the normal width, as stretch_of returns them: 666 is about two thirds of
  // normal.
  std::uint16_t stretch = 0;
  // Optional because Normal is a real answer, so no value of the style itself could stand for
  // unset.
  std::optional<FontStyle> style;
};

// The order of the rows does not matter, as they are found through a hash map. Rows that share a
// family name put their faces in one family: LMRoman8-Regular and LMRomanSlant8-Regular both
// become "Latin Modern Roman 8" and are told apart by the style their tables give. The Book rows
// set 450, which keeps them distinct from a face of the same family whose OS/2 table says 400.
constexpr FontException kExceptions[] = {
    {"LMMono8-Regular", "Latin Modern Mono 8", 0, 0, {}},
    {"LMMono9-Regular", "Latin Modern Mono 9", 0, 0, {}},
    {"LMMono12-Regular", "Latin Modern Mono 12", 0, 0, {}},
    {"LMRoman5-Regular", "Latin Modern Roman 5", 0, 0, {}},
    {"LMRoman5-Bold", "Latin Modern Roman 5", 0, 0, {}},
    {"LMRoman6-Regular", "Latin Modern Roman 6", 0, 0, {}},
    {"LMRoman6-Bold", "Latin Modern Roman 6", 0, 0, {}},
    {"LMRoman7-Regular", "Latin Modern Roman 7", 0, 0, {}},
    {"LMRoman7-Bold", "Latin Modern Roman 7", 0, 0, {}},
    {"LMRoman7-Italic", "Latin Modern Roman 7", 0, 0, {}},
    {"LMRoman8-Regular", "Latin Modern Roman 8", 0, 0, {}},
    {"LMRoman8-Bold", "Latin Modern Roman 8", 0, 0, {}},
    {"LMRoman8-Italic", "Latin Modern Roman 8", 0, 0, {}},
    {"LMRomanSlant8-Regular", "Latin Modern Roman 8", 0, 0, {}},
    {"LMRoman9-Regular", "Latin Modern Roman 9", 0, 0, {}},
    {"LMRoman9-Bold", "Latin Modern Roman 9", 0, 0, {}},
    {"LMRoman9-Italic", "Latin Modern Roman 9", 0, 0, {}},
    {"LMRomanSlant9-Regular", "Latin Modern Roman 9", 0, 0, {}},
    {"LMRoman12-Regular", "Latin Modern Roman 12", 0, 0, {}},
    {"LMRoman12-Bold", "Latin Modern Roman 12", 0, 0, {}},
    {"LMRoman12-Italic", "Latin Modern Roman 12", 0, 0, {}},
    {"LMRomanSlant12-Regular", "Latin Modern Roman 12", 0, 0, {}},
    {"LMRoman17-Regular", "Latin Modern Roman 17", 0, 0, {}},
    {"LMRomanSlant17-Regular", "Latin Modern Roman 17", 0, 0, {}},
    {"LMSans8-Regular", "Latin Modern Sans 8", 0, 0, {}},
    {"LMSans8-Oblique", "Latin Modern Sans 8", 0, 0, {}},
    {"LMSans9-Regular", "Latin Modern Sans 9", 0, 0, {}},
    {"LMSans9-Oblique", "Latin Modern Sans 9", 0, 0, {}},
    {"LMSans12-Regular", "Latin Modern Sans 12", 0, 0, {}},
    {"LMSans12-Oblique", "Latin Modern Sans 12", 0, 0, {}},
    {"LMSans17-Regular", "Latin Modern Sans 17", 0, 0, {}},
    {"LMSans17-Oblique", "Latin Modern Sans 17", 0, 0, {}},
    {"NewCM10-Regular", "New Computer Modern", 0, 0, {}},
    {"NewCM10-Bold", "New Computer Modern", 0, 0, {}},
    {"NewCM10-Italic", "New Computer Modern", 0, 0, {}},
    {"NewCM10-BoldItalic", "New Computer Modern", 0, 0, {}},
    {"NewCM08-Regular", "New Computer Modern 08", 0, 0, {}},
    {"NewCM08-Italic", "New Computer Modern 08", 0, 0, {}},
    {"NewCMMath-Regular", "New Computer Modern Math", 0, 0, {}},
    {"NewCMMono10-Regular", "New Computer Modern Mono", 0, 0, {}},
    {"NewCMMono10-Bold", "New Computer Modern Mono", 0, 0, {}},
    {"NewCMMono10-Italic", "New Computer Modern Mono", 0, 0, {}},
    {"NewCMMono10-BoldOblique", "New Computer Modern Mono", 0, 0, {}},
    {"NewCMSans10-Regular", "New Computer Modern Sans", 0, 0, {}},
    {"NewCMSans10-Bold", "New Computer Modern Sans", 0, 0, {}},
    {"NewCMSans10-BoldOblique", "New Computer Modern Sans", 0, 0, {}},
    {"NewCMSans08-Regular", "New Computer Modern Sans 08", 0, 0, {}},
    {"NewCMSans08-Oblique", "New Computer Modern Sans 08", 0, 0, {}},
    {"NewCMUncial10-Regular", "New Computer Modern Uncial", 0, 0, {}},
    {"NewCMUncial10-Bold", "New Computer Modern Uncial", 0, 0, {}},
    {"NewCMUncial08-Regular", "New Computer Modern Uncial 08", 0, 0, {}},
    {"NewCMUncial08-Bold", "New Computer Modern Uncial 08", 0, 0, {}},
    {"NotoSerif-DisplayCondensedBold", "Noto Serif Display", 0, 0, {}},
    {"NotoSerif-DisplayExtraCondensedBold", "Noto Serif Display", 0, 0, {}},
    {"NotoSerif-DisplaySemiCondensedBold", "Noto Serif Display", 0, 0, {}},
    {"NotoSans-DisplayBlackItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayCondensedBlackItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayCondensedBold", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayCondensedBoldItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayCondensedExtraBoldItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayCondensedExtraLightItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayCondensedItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayCondensedLightItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayCondensedMediumItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayCondensedSemiBoldItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayCondensedThinItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayExtraBoldItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayExtraCondensedBlackItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayExtraCondensedBold", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayExtraCondensedBoldItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayExtraCondensedExtraBoldItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayExtraCondensedExtraLightItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayExtraCondensedItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayExtraCondensedLightItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayExtraCondensedMediumItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayExtraCondensedSemiBoldItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayExtraCondensedThinItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayExtraLightItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayLightItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayMediumItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplaySemiBoldItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplaySemiCondensedBlackItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplaySemiCondensedBold", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplaySemiCondensedBoldItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplaySemiCondensedExtraBoldItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplaySemiCondensedExtraLightItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplaySemiCondensedItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplaySemiCondensedLightItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplaySemiCondensedMediumItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplaySemiCondensedSemiBoldItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplaySemiCondensedThinItalic", "Noto Sans Display", 0, 0, {}},
    {"NotoSans-DisplayThinItalic", "Noto Sans Display", 0, 0, {}},
    {"Arial-Black", {}, 900, 0, {}},
    {"FandolHei-Bold", {}, 700, 0, {}},
    {"FandolSong-Bold", {}, 700, 0, {}},
    {"LMMonoLt10-Regular", {}, 300, 0, {}},
    {"LMMonoLt10-Oblique", {}, 300, 0, FontStyle::Oblique},
    {"LMMonoLt10-BoldOblique", {}, 0, 0, FontStyle::Oblique},
    {"LMMonoLtCond10-Regular", {}, 300, 666, {}},
    {"LMMonoLtCond10-Oblique", {}, 300, 666, FontStyle::Oblique},
    {"LMMonoPropLt10-Regular", {}, 300, 0, {}},
    {"LMMonoPropLt10-Oblique", {}, 300, 0, {}},
    {"NewCM08-Book", "New Computer Modern 08", 450, 0, {}},
    {"NewCM08-BookItalic", "New Computer Modern 08", 450, 0, {}},
    {"NewCM10-Book", "New Computer Modern", 450, 0, {}},
    {"NewCM10-BookItalic", "New Computer Modern", 450, 0, {}},
    {"NewCMMath-Book", "New Computer Modern Math", 450, 0, {}},
    {"NewCMMono10-Book", "New Computer Modern Mono", 450, 0, {}},
    {"NewCMMono10-BookItalic", "New Computer Modern Mono", 450, 0, {}},
    {"NewCMSans08-Book", "New Computer Modern Sans 08", 450, 0, {}},
    {"NewCMSans08-BookOblique", "New Computer Modern Sans 08", 450, 0, {}},
    {"NewCMSans10-Book", "New Computer Modern Sans", 450, 0, {}},
    {"NewCMSans10-BookOblique", "New Computer Modern Sans", 450, 0, FontStyle::Oblique},
    {"NewCMSans10-Oblique", "New Computer Modern Sans", 0, 0, FontStyle::Oblique},
    {"NewCMUncial08-Book", "New Computer Modern Uncial 08", 450, 0, {}},
    {"NewCMUncial10-Book", "New Computer Modern Uncial", 450, 0, {}},
    {"NotoNaskhArabicUISemi-Bold", "Noto Naskh Arabic UI", 600, 0, {}},
    {"NotoSansSoraSompengSemi-Bold", "Noto Sans Sora Sompeng", 600, 0, {}},
};

// The result points into kExceptions and stays valid for the life of the program; null means the
// tables alone decide.
const FontException* find_exception(std::string_view postscript_name) {
  // Built on the first call and only read afterwards. The language makes this initialisation
  // happen once even when several threads arrive together, so lookups need no lock.
  static const std::unordered_map<std::string_view, const FontException*> index = [] {
    std::unordered_map<std::string_view, const FontException*> map;
    // The keys are views of string literals and the values are addresses in a static array, so the
    // map owns no text. Were a name listed twice, emplace would keep the first row.
    for (const FontException& e : kExceptions) map.emplace(e.postscript_name, &e);
    return map;
  }();
  auto it = index.find(postscript_name);
  return it == index.end() ? nullptr : it->second;
}

// Only A to Z change; bytes of other UTF-8 characters lie outside that range and pass through.
std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Combines two sources, the full name (name id 4) and the selection bits of OS/2, and either can
// mark the face as slanted. Neither can take back what the other found: a name with "Italic" in it
// gives Italic even when the bits are clear.
FontStyle style_of(const sfnt::Face& face, std::optional<std::string_view> os2) {
  const std::string full = ascii_lower(face_name(face, 4).value_or(""));
  bool italic = full.find("italic") != std::string::npos;
  bool oblique = full.find("oblique") != std::string::npos || full.find("slanted") != std::string::npos;
  // The selection field takes bytes 62 and 63, so a shorter table leaves the decision to the name.
  if (os2 && os2->size() >= 64) {
    const std::uint16_t selection = sfnt::u16(*os2, 62);
    // Bit 0 means italic. Bit 9 means oblique, but it has that meaning only from table version 4
    // on, hence the version test in the other branch.
    if (selection & 1) {
      italic = true;
    } else if ((selection & (1 << 9)) && sfnt::u16(*os2, 0) >= 4) {
      oblique = true;
    }
  }
  // Italic wins when both are set: a face named "Foo Oblique" with bit 0 set comes out as Italic,
  // unless its exception row names a style.
  return italic ? FontStyle::Italic : oblique ? FontStyle::Oblique : FontStyle::Normal;
}

// A face with no OS/2 table counts as regular, 400.
std::uint16_t weight_of(std::optional<std::string_view> os2) {
  if (!os2) return 400;
  const std::uint16_t weight = os2->size() >= 6 ? sfnt::u16(*os2, 4) : 0;
  // Keeps the result within 100 to 900, so a recorded 950 becomes 900. The type is spelled out
  // because clamp needs one type for its three arguments and the literals are int.
  return std::clamp<std::uint16_t>(weight, 100, 900);
}

// Turns the width class, a number from 1 to 9 in bytes 6 and 7 of OS/2, into thousandths of the
// normal width: class 3 gives 750, or 75 percent.
std::uint16_t stretch_of(std::optional<std::string_view> os2) {
  if (!os2 || os2->size() < 8) return 1000;
  switch (sfnt::u16(*os2, 6)) {
    case 1: return 500;
    case 2: return 625;
    case 3: return 750;
    case 4: return 875;
    case 6: return 1125;
    case 7: return 1250;
    case 8: return 1500;
    case 9: return 2000;
    // Class 5 is the normal width and lands here together with numbers outside 1 to 9.
    default: return 1000;
  }
}

}  // namespace

// Empty when the face has no name table or find_name yields nothing for the id. The ids asked for
// here are 1 for the family, 4 for the full name and 6 for the PostScript name.
std::optional<std::string> face_name(const sfnt::Face& face, std::uint16_t name_id) {
  const auto name = face.table(font_tag("name"));
  if (!name) return std::nullopt;
  return sfnt::find_name(*name, name_id);
}

std::expected<FontInfo, std::string> font_info_from_face(const sfnt::Face& face) {
  const std::optional<std::string> postscript = face_name(face, 6);
  // A face without a PostScript name cannot have an exception and is described by its tables
  // alone.
  const FontException* exception = postscript ? find_exception(*postscript) : nullptr;
  const std::optional<std::string_view> os2 = face.table(font_tag("OS/2"));
  const std::optional<std::string_view> post = face.table(font_tag("post"));

  FontInfo info;
  // With a family from the exception row, name id 1 is never read, so such a face is accepted even
  // if that name is missing.
  if (exception && !exception->family.empty()) {
    info.family = std::string(exception->family);
  } else {
    std::optional<std::string> family = face_name(face, 1);
    if (!family) return std::unexpected("the face has no family name");
    info.family = typographic_family(*family);
  }
  // Each property falls back on its own. LMMonoLt10-BoldOblique sets only the style, so it is
  // Oblique here while its weight and stretch still come from OS/2.
  info.variant.style = exception && exception->style ? *exception->style : style_of(face, os2);
  info.variant.weight = exception && exception->weight ? exception->weight : weight_of(os2);
  info.variant.stretch = exception && exception->stretch ? exception->stretch : stretch_of(os2);

  // A face without a cmap table is still described and keeps the coverage of a fresh FontInfo;
  // only a table that is present but unreadable is an error.
  if (const auto cmap = face.table(font_tag("cmap"))) {
    auto coverage = sfnt::cmap_coverage(*cmap);
    if (!coverage) return std::unexpected(coverage.error());
    info.coverage = std::move(*coverage);
  }

  // Bytes 12 to 15 of post hold the fixed pitch field, where any value but zero means monospace.
  if (post && post->size() >= 16 && sfnt::u32(*post, 12) != 0) info.flags |= kFontMonospace;
  if (os2 && os2->size() >= 45) {
    // Bytes 32 and 33 open the PANOSE classification: the family kind, then the serif style.
    const auto family_type = static_cast<std::uint8_t>((*os2)[32]);
    const auto serif_style = static_cast<std::uint8_t>((*os2)[33]);
    // The serif style has this meaning only for family kind 2, Latin text. There 2 to 10 are the
    // serif shapes and 11 onwards are sans serif, while 0 and 1 say nothing definite, so they
    // leave the flag unset.
    if (family_type == 2 && serif_style >= 2 && serif_style <= 10) info.flags |= kFontSerif;
  }
  return info;
}

}  // namespace zarvo
