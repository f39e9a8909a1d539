/*
 * Turns enumerations into fixed strings and back through constant tables of names and docs. Each
 * table feeds FixedStrings<E>::choices(), and such a span serves two helpers: fixed_strings_input
 * builds the description of the accepted strings, and fixed_string_index finds the position of a
 * given string. Position is what ties a string to its enumerator, so table order and enumeration
 * order have to change together. The delimiter characters sit in a separate array that is indexed
 * the same way.
 */
#include "zarvo/foundations/enum_cast.h"

#include <array>

namespace zarvo {

// Starts from the empty spec and joins one string alternative per choice, so an empty span gives
// back InputSpec::never() and the alternatives follow the table order.
InputSpec fixed_strings_input(std::span<const EnumChoice> choices) {
  InputSpec spec = InputSpec::never();
  for (const EnumChoice& c : choices) spec = spec | InputSpec::value(Value::str(Str(c.name)), c.docs);
  // A single choice is one description, not a union of one.
  if (spec.alts.size() == 1) spec.is_union = false;
  // With kEncodings, for example, the loop leaves the single alternative "utf8", and is_union ends
  // up false.
  return spec;
}

// A linear search for an exact, case-sensitive match that returns the first hit, or nullopt if no
// name fits. In kDelimiters, "||" passes over "|" at index 3 because the lengths differ, and gives
// 4.
std::optional<std::size_t> fixed_string_index(std::span<const EnumChoice> choices, std::string_view text) noexcept {
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].name.size() == text.size() && choices[i].name == text) return i;
  }
  return std::nullopt;
}

namespace {

// The choice tables, each in the order of its enumeration.
constexpr EnumChoice kDelimiters[] = {
    {"(", "Delimit with parentheses."},
    {"[", "Delimit with brackets."},
    {"{", "Delimit with curly braces."},
    {"|", "Delimit with vertical bars."},
    {"||", "Delimit with double vertical bars."},
};
constexpr EnumChoice kParities[] = {
    {"even", "Next page will be an even page."},
    {"odd", "Next page will be an odd page."},
};
constexpr EnumChoice kNumberTypes[] = {
    {"lining", "Numbers that fit well with capital text (the OpenType `lnum`\nfont feature)."},
    {"old-style",
     "Numbers that fit well into a flow of upper- and lowercase text (the\nOpenType `onum` font feature)."},
};
constexpr EnumChoice kNumberWidths[] = {
    {"proportional", "Numbers with glyph-specific widths (the OpenType `pnum` font feature)."},
    {"tabular", "Numbers of equal width (the OpenType `tnum` font feature)."},
};
// Only these spellings match: "jpg" gives index 1, while "jpeg" gives nullopt.
constexpr EnumChoice kImageFormats[] = {
    {"png", "Raster format for illustrations and transparent graphics."},
    {"jpg", "Lossy raster format suitable for photos."},
    {"gif", "Raster format that is typically used for short animated clips."},
    {"svg", "The vector graphics format of the web."},
};
constexpr EnumChoice kRelativeTos[] = {
    {"self", "The gradient is relative to itself (its own bounding box)."},
    {"parent", "The gradient is relative to its parent (the parent's bounding box)."},
};
constexpr EnumChoice kCitationForms[] = {
    {"normal", "Display in the standard way for the active style."},
    {"prose", "Produces a citation that is suitable for inclusion in a sentence."},
    {"full", "Mimics a bibliography entry, with full information about the cited work."},
    {"author", "Shows only the cited work's author(s)."},
    {"year", "Shows only the cited work's year."},
};
constexpr EnumChoice kLinebreaks[] = {
    {"simple", "Determine the line breaks in a simple first-fit style."},
    {"optimized",
     "Optimize the line breaks for the whole paragraph.\n\nZarvo will try to produce more evenly filled lines of "
     "text by\nconsidering the whole paragraph when calculating line breaks."},
};
constexpr EnumChoice kLineCaps[] = {
    {"butt", "Square stroke cap with the edge at the stroke's end point."},
    {"round", "Circular stroke cap centered at the stroke's end point."},
    {"square", "Square stroke cap centered at the stroke's end point."},
};
// "round" is also a name in kLineCaps. The two don't clash, since a lookup sees only the span of
// one table.
constexpr EnumChoice kLineJoins[] = {
    {"miter", "Segments are joined with sharp edges. Sharp bends exceeding the miter\nlimit are bevelled instead."},
    {"round", "Segments are joined with circular corners."},
    {"bevel", "Segments are joined with a bevel (a straight edge connecting the butts\nof the joined segments)."},
};
constexpr EnumChoice kEncodings[] = {
    {"utf8", "The Unicode UTF-8 encoding."},
};

// Opening and closing characters of each delimiter, in the delimiter order.
constexpr std::array<std::pair<char32_t, char32_t>, 5> kDelimiterPairs = {{
    {U'(', U')'},
    {U'[', U']'},
    {U'{', U'}'},
    {U'|', U'|'},
    {U'\u2016', U'\u2016'},
}};

}  // namespace

// Defines the choices() member for one enumeration. The returned span points into a
// namespace-level array, so it stays valid for the whole run.
#define ZARVO_CHOICES(E, table) \
  std::span<const EnumChoice> FixedStrings<E>::choices() { return table; }
// Every table has the same element type, so the compiler can't notice an enumeration paired with
// another one's table.
ZARVO_CHOICES(Delimiter, kDelimiters)
ZARVO_CHOICES(Parity, kParities)
ZARVO_CHOICES(NumberType, kNumberTypes)
ZARVO_CHOICES(NumberWidth, kNumberWidths)
ZARVO_CHOICES(ImageFormat, kImageFormats)
ZARVO_CHOICES(RelativeTo, kRelativeTos)
ZARVO_CHOICES(CitationForm, kCitationForms)
ZARVO_CHOICES(Linebreaks, kLinebreaks)
ZARVO_CHOICES(LineCap, kLineCaps)
ZARVO_CHOICES(LineJoin, kLineJoins)
ZARVO_CHOICES(Encoding, kEncodings)
#undef ZARVO_CHOICES

char32_t delimiter_open(Delimiter d) noexcept { return kDelimiterPairs[static_cast<std::size_t>(d)].first; }
// The enumerator value is used as an index without a range check, so it must lie in 0 to 4. The
// second entry, index 1, gives ']'.
char32_t delimiter_close(Delimiter d) noexcept { return kDelimiterPairs[static_cast<std::size_t>(d)].second; }

// Describes the optional form, not the bare enumeration, so the result comes from the description
// of std::optional<CitationForm>.
InputSpec citation_form_input_spec() { return describe<std::optional<CitationForm>>(); }

}  // namespace zarvo
