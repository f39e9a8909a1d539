/*
 * Maps a character and a requested math style to the Unicode character that draws it, and steps
 * math sizes down for scripts and fractions. styled_math_char settles the slant first, then asks
 * exception_of for a letterlike character, and only then computes a code point. That computation
 * takes a run and a position from place_of and adds the position to the run's start from
 * target_start. Characters that no step covers come back unchanged. Nothing here keeps state, so
 * each result depends on the arguments alone.
 */
#include "zarvo/math/math_style.h"

namespace zarvo::math {
namespace {

enum class Run : std::uint8_t { LatinCapital, LatinSmall, GreekCapital, GreekSmall, Digit };

struct Place {
  Run run;
  char32_t position;
};

// Positions must follow the order of the alphanumeric block, since they are added to a run's
// start. Bold serif U+03B3 has position 2 and becomes 0x1D6C2 + 2 = 0x1D6C4.
std::optional<Place> place_of(char32_t c) {
  if (c >= U'A' && c <= U'Z') return Place{Run::LatinCapital, c - U'A'};
  if (c >= U'a' && c <= U'z') return Place{Run::LatinSmall, c - U'a'};
  if (c >= U'0' && c <= U'9') return Place{Run::Digit, c - U'0'};
  // U+03A2 holds no character; its place (17) is the theta symbol's.
  if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return Place{Run::GreekCapital, c - 0x0391};
  if (c == 0x03F4) return Place{Run::GreekCapital, 17};
  // Nabla follows capital omega (position 24) in each styled Greek run, though its own code point
  // lies far away.
  if (c == 0x2207) return Place{Run::GreekCapital, 25};
  if (c >= 0x03B1 && c <= 0x03C9) return Place{Run::GreekSmall, c - 0x03B1};
  switch (c) {
    // The seven symbols continue after small omega at 24, in the block's order and not in that of
    // their own code points.
    case 0x2202: return Place{Run::GreekSmall, 25};
    case 0x03F5: return Place{Run::GreekSmall, 26};
    case 0x03D1: return Place{Run::GreekSmall, 27};
    case 0x03F0: return Place{Run::GreekSmall, 28};
    case 0x03D5: return Place{Run::GreekSmall, 29};
    case 0x03F1: return Place{Run::GreekSmall, 30};
    case 0x03D6: return Place{Run::GreekSmall, 31};
    default: return std::nullopt;
  }
}

// Capital Greek and digits are left out, so they stay upright unless italic is asked for
// explicitly.
bool italic_by_default(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0x03B1 && c <= 0x03C9)) return true;
  switch (c) {
    case 0x0131: case 0x0237: case 0x03D1: case 0x03D5: case 0x03D6:
    case 0x03F0: case 0x03F1: case 0x03F5: case 0x2202:
      return true;
    default:
      return false;
  }
}

// The letterlike characters that stand in the holes of the alphanumeric block.
std::optional<char32_t> exception_of(char32_t c, MathVariant v, bool bold, bool italic) {
  switch (v) {
    case MathVariant::Serif:
      // The computed place, 0x1D44E + 7 = 0x1D455, is unassigned. Bold italic h has a character of
      // its own and needs no exception.
      if (italic && !bold && c == U'h') return 0x210E;
      return std::nullopt;
    case MathVariant::Cal:
      // The bold script run has no holes, so plain addition serves for every letter.
      if (bold) return std::nullopt;
      switch (c) {
        case U'B': return 0x212C; case U'E': return 0x2130; case U'F': return 0x2131;
        case U'H': return 0x210B; case U'I': return 0x2110; case U'L': return 0x2112;
        case U'M': return 0x2133; case U'R': return 0x211B; case U'e': return 0x212F;
        case U'g': return 0x210A; case U'o': return 0x2134;
        default: return std::nullopt;
      }
    case MathVariant::Frak:
      if (bold) return std::nullopt;
      switch (c) {
        case U'C': return 0x212D; case U'H': return 0x210C; case U'I': return 0x2111;
        case U'R': return 0x211C; case U'Z': return 0x2128;
        default: return std::nullopt;
      }
    case MathVariant::Bb:
      switch (c) {
        case U'C': return 0x2102; case U'H': return 0x210D; case U'N': return 0x2115;
        case U'P': return 0x2119; case U'Q': return 0x211A; case U'R': return 0x211D;
        case U'Z': return 0x2124;
        case 0x0393: return 0x213E; case 0x03A0: return 0x213F;
        case 0x03B3: return 0x213D; case 0x03C0: return 0x213C;
        case 0x2211: return 0x2140;
        default: break;
      }
      // These five exist in slanted double-struck form. Other letters ignore the slant: italic D
      // gives 0x2145, while italic A still gets 0x1D538.
      if (!italic) return std::nullopt;
      switch (c) {
        case U'D': return 0x2145; case U'd': return 0x2146; case U'e': return 0x2147;
        case U'i': return 0x2148; case U'j': return 0x2149;
        default: return std::nullopt;
      }
    case MathVariant::Sans:
    case MathVariant::Mono:
      return std::nullopt;
  }
  return std::nullopt;
}

// The first character of the run's target under the style; none where the run keeps its
// characters.
std::optional<char32_t> target_start(Run run, MathVariant v, bool bold, bool italic) {
  switch (v) {
    case MathVariant::Serif:
      switch (run) {
        // The explicit optional gives the branches a common type, which an int and nullopt lack.
        // Upright regular serif yields none, as that is the ordinary letter itself.
        case Run::LatinCapital: return bold ? (italic ? 0x1D468 : 0x1D400) : italic ? std::optional<char32_t>(0x1D434) : std::nullopt;
        case Run::LatinSmall: return bold ? (italic ? 0x1D482 : 0x1D41A) : italic ? std::optional<char32_t>(0x1D44E) : std::nullopt;
        case Run::GreekCapital: return bold ? (italic ? 0x1D71C : 0x1D6A8) : italic ? std::optional<char32_t>(0x1D6E2) : std::nullopt;
        case Run::GreekSmall: return bold ? (italic ? 0x1D736 : 0x1D6C2) : italic ? std::optional<char32_t>(0x1D6FC) : std::nullopt;
        // Italic is ignored for digits: bold italic 3 becomes the upright bold 0x1D7D1, and italic
        // alone leaves it as it is.
        case Run::Digit: return bold ? std::optional<char32_t>(0x1D7CE) : std::nullopt;
      }
      break;
    case MathVariant::Sans:
      switch (run) {
        case Run::LatinCapital: return bold ? (italic ? 0x1D63C : 0x1D5D4) : (italic ? 0x1D608 : 0x1D5A0);
        case Run::LatinSmall: return bold ? (italic ? 0x1D656 : 0x1D5EE) : (italic ? 0x1D622 : 0x1D5BA);
        // Sans Greek exists in bold only: regular and bold give the same characters.
        case Run::GreekCapital: return italic ? 0x1D790 : 0x1D756;
        case Run::GreekSmall: return italic ? 0x1D7AA : 0x1D770;
        case Run::Digit: return bold ? 0x1D7EC : 0x1D7E2;
      }
      break;
    case MathVariant::Cal:
      if (run == Run::LatinCapital) return bold ? 0x1D4D0 : 0x1D49C;
      if (run == Run::LatinSmall) return bold ? 0x1D4EA : 0x1D4B6;
      return std::nullopt;
    case MathVariant::Frak:
      if (run == Run::LatinCapital) return bold ? 0x1D56C : 0x1D504;
      if (run == Run::LatinSmall) return bold ? 0x1D586 : 0x1D51E;
      return std::nullopt;
    case MathVariant::Mono:
      if (run == Run::LatinCapital) return 0x1D670;
      if (run == Run::LatinSmall) return 0x1D68A;
      if (run == Run::Digit) return 0x1D7F6;
      return std::nullopt;
    case MathVariant::Bb:
      if (run == Run::LatinCapital) return 0x1D538;
      if (run == Run::LatinSmall) return 0x1D552;
      if (run == Run::Digit) return 0x1D7D8;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

char32_t styled_math_char(char32_t c, MathVariant variant, bool bold, std::optional<bool> italic_setting,
                          bool auto_italic) {
  // These angle brackets change to their mathematical forms whatever the style.
  switch (c) {
    case 0x2329: return 0x27E8;
    case 0x232A: return 0x27E9;
    case 0x300A: return 0x27EA;
    case 0x300B: return 0x27EB;
    default: break;
  }
  // An explicit setting wins for every variant; the automatic slant applies to Serif and Sans
  // only.
  const bool italic = italic_setting.value_or(
      auto_italic && (variant == MathVariant::Serif || variant == MathVariant::Sans) && italic_by_default(c));
  // Must come before the computed place, which would land on a hole: regular Cal B would give
  // 0x1D49D instead of 0x212C.
  if (auto exception = exception_of(c, variant, bold, italic)) return *exception;
  if (auto place = place_of(c)) {
    const auto start = target_start(place->run, variant, bold, italic);
    return start ? *start + place->position : c;
  }
  // Dotless i and j have a styled form in italic serif only, and bold does not change which one is
  // chosen.
  if (c == 0x0131 || c == 0x0237) {
    if (variant == MathVariant::Serif && italic) return c == 0x0131 ? 0x1D6A4 : 0x1D6A5;
    return c;
  }
  // Alef to dalet become the math symbols in the same order, so 0x05D2 gives 0x2137.
  if (c >= 0x05D0 && c <= 0x05D3) return 0x2135 + (c - 0x05D0);
  return c;
}

// The comparison relies on the order in which MathSize declares its values.
MathSize script_size(MathSize size) {
  return size >= MathSize::Text ? MathSize::Script : MathSize::ScriptScript;
}

// Unlike scripts, a fraction in Display drops only to Text; ScriptScript is the floor.
MathSize fraction_size(MathSize size) {
  switch (size) {
    case MathSize::Display: return MathSize::Text;
    case MathSize::Text: return MathSize::Script;
    default: return MathSize::ScriptScript;
  }
}

}  // namespace zarvo::math
