#pragma once

// The elements of matrices (`mat`), column vectors (`vec`) and case distinctions (`cases`):
// their fields, the augmentation lines of a matrix with their cast, read-back and folding, and
// the bound on a matrix's size. Their layout belongs to the math engine.

#include <cstdint>
#include <optional>

#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/enum_cast.h"
#include "zarvo/visualize/paint_fields.h"

namespace zarvo {

// Lines between the rows (`hline`) and columns (`vline`) of a matrix: after row or column k,
// counting from 1; a negative offset −k counts from the end (after n − k). 0 is no line and is
// refused by layout.
struct Augment {
  CowVec<std::int64_t> hline, vline;
  AutoOr<Stroke> stroke;

  // The number n when the lines are just one vertical line after column n with the automatic
  // stroke; a dictionary of "hline", "vline" and "stroke" otherwise.
  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const Augment& other, ContentPairs&) const;
};

// An integer (one vertical line) or a dictionary with the keys "hline" and "vline" (an integer
// or an array of integers each) and "stroke"; other keys are ignored.
template <>
struct CastTraits<Augment> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Int) || v.is(Tag::Dict); }
  static StrResult<Augment> convert(Value v);
  static InputSpec input() { return InputSpec::of(kIntType) | InputSpec::of(kDictType); }
};

// The inner lines replace the outer ones; their strokes fold part by part. None on the inner
// side stays none.
std::optional<Augment> fold_augment(std::optional<Augment> inner, std::optional<Augment> outer);

// Rows × columns beyond this are refused when the matrix is made, before its rows are padded.
inline constexpr std::uint64_t kMaxMatrixCells = 100'000;

struct MatElem {
  static constexpr ElementKey kKey = element_key("math.mat");
  static const ElementDescriptor kElem;
  // `gap` fills `row-gap` and `column-gap` where they are not given; rows are padded to the
  // longest with empty content.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  static SourceResult<Styles> set(Engine* engine, Arguments& args);
  Settable<std::optional<Delimiter>> delim;
  Settable<std::optional<Augment>> augment;
  Settable<Rel> row_gap;
  Settable<Rel> column_gap;
  CowVec<CowVec<Content>> rows;
};

namespace mat {
inline constexpr Rel kDefaultGap{Ratio{}, Length::ems(0.5)};
inline constexpr SettableField<&MatElem::delim> delim{&MatElem::kElem, 0, [] { return std::optional(Delimiter::Paren); }};
inline constexpr FoldedField<&MatElem::augment> augment{&MatElem::kElem, 1, [] { return std::optional<Augment>(); },
                                                        &fold_augment};
inline constexpr SettableField<&MatElem::row_gap> row_gap{&MatElem::kElem, 2, [] { return kDefaultGap; }};
inline constexpr SettableField<&MatElem::column_gap> column_gap{&MatElem::kElem, 3, [] { return kDefaultGap; }};
inline constexpr RequiredField<&MatElem::rows> rows{4};
}  // namespace mat

struct VecElem {
  static constexpr ElementKey kKey = element_key("math.vec");
  static const ElementDescriptor kElem;
  Settable<std::optional<Delimiter>> delim;
  Settable<Rel> gap;
  CowVec<Content> children;
};

namespace vec {
inline constexpr SettableField<&VecElem::delim> delim{&VecElem::kElem, 0, [] { return std::optional(Delimiter::Paren); }};
inline constexpr SettableField<&VecElem::gap> gap{&VecElem::kElem, 1, [] { return mat::kDefaultGap; }};
inline constexpr RequiredField<&VecElem::children> children{2};
}  // namespace vec

struct CasesElem {
  static constexpr ElementKey kKey = element_key("math.cases");
  static const ElementDescriptor kElem;
  Settable<Delimiter> delim;
  Settable<bool> reverse;
  Settable<Rel> gap;
  CowVec<Content> children;
};

namespace cases {
inline constexpr SettableField<&CasesElem::delim> delim{&CasesElem::kElem, 0, [] { return Delimiter::Brace; }};
inline constexpr SettableField<&CasesElem::reverse> reverse{&CasesElem::kElem, 1, [] { return false; }};
inline constexpr SettableField<&CasesElem::gap> gap{&CasesElem::kElem, 2, [] { return mat::kDefaultGap; }};
inline constexpr RequiredField<&CasesElem::children> children{3};
}  // namespace cases

}  // namespace zarvo
