#pragma once

// The alphabets of math (serif, sans, calligraphic, fraktur, monospace, double-struck, each
// upright or italic, regular or bold) as the characters of Unicode's mathematical alphanumeric
// block, and the size steps that fractions and scripts take.

#include <cstdint>
#include <optional>

#include "zarvo/math/math_class.h"

namespace zarvo::math {

using zarvo::MathVariant;

// The character to draw for `c` under a variant, bold and italic. `italic` unset is automatic:
// a lone Latin or small Greek letter (and a few letter-like symbols) of the serif and sans
// alphabets is italic when `auto_italic` is on, which it is for a single character and not for
// the characters of a longer text.
char32_t styled_math_char(char32_t c, MathVariant variant, bool bold, std::optional<bool> italic, bool auto_italic);

// Display and Text give Script; Script and ScriptScript give ScriptScript.
MathSize script_size(MathSize size);
// Display gives Text, Text gives Script, the script sizes ScriptScript.
MathSize fraction_size(MathSize size);

}  // namespace zarvo::math
