/*
 * Turns dynamic values into typed results, returning either the value or an error text. The simple
 * casts test the tag first, so the accessor after it runs on a value of the right kind, and they
 * build their error with primitive_mismatch. Casts that take several kinds report through
 * mismatch, with a union of input specs. Values arrive by value so their contents can be moved on,
 * which means an error that describes v must be built before v is moved from.
 */
#include "zarvo/foundations/cast_named.h"

#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/scope.h"

namespace zarvo {

std::unexpected<Str> primitive_mismatch(const TypeDescriptor& target, const Value& found) {
  return fail("expected " + std::string(target.long_name) + ", found " + std::string(value_type(found).long_name));
}

// The three range checks differ in what they let through: of -1, 0 and 1, this one takes 0 and 1,
// positive_checked takes 1, and nonzero_checked takes -1 and 1.
StrResult<NonNegInt> nonneg_checked(std::int64_t i) {
  if (i < 0) return fail("number must be at least zero");
  return NonNegInt{i};
}
StrResult<PositiveInt> positive_checked(std::int64_t i) {
  if (i <= 0) return fail("number must be positive");
  return PositiveInt{i};
}
StrResult<NonZeroInt> nonzero_checked(std::int64_t i) {
  if (i == 0) return fail("number must not be zero");
  return NonZeroInt{i};
}

StrResult<Version> version_from_value(Value v) {
  if (v.is(Tag::Version)) return v.as_version();
  return primitive_mismatch(kVersionType, v);
}
StrResult<Arguments> arguments_from_value(Value v) {
  if (v.is(Tag::Args)) return v.as_args();
  return primitive_mismatch(kArgsType, v);
}
StrResult<Rc<Record>> pattern_from_value(Value v) {
  // v ends with this call, so the result needs its own hold on the record.
  if (v.is(Tag::Pattern)) return Rc<Record>::share(v.record());
  return primitive_mismatch(kPatternType, v);
}
StrResult<Bytes> bytes_from_value(Value v) {
  if (v.is(Tag::Bytes)) return v.as_bytes();
  return primitive_mismatch(kBytesType, v);
}
StrResult<Label> label_from_value(Value v) {
  if (v.is(Tag::Label)) return v.as_label();
  return primitive_mismatch(kLabelType, v);
}
StrResult<Angle> angle_from_value(Value v) {
  if (v.is(Tag::Angle)) return v.as_angle();
  return primitive_mismatch(kAngleType, v);
}
StrResult<Datetime> datetime_from_value(Value v) {
  if (v.is(Tag::Datetime)) return v.as_datetime();
  return primitive_mismatch(kDatetimeType, v);
}
StrResult<Duration> duration_from_value(Value v) {
  if (v.is(Tag::Duration)) return v.as_duration();
  return primitive_mismatch(kDurationType, v);
}

StrResult<std::string> owned_str_from_value(Value v) {
  auto s = str_from_value(std::move(v));
  if (!s) return std::unexpected(std::move(s.error()));
  return s->str();
}

StrResult<NonZeroInt> nonzero_int_from_value(Value v) { return cast_value<NonZeroInt>(std::move(v)); }
StrResult<PositiveInt> positive_int_from_value(Value v) { return cast_value<PositiveInt>(std::move(v)); }
StrResult<std::optional<NonNegInt>> optional_nonneg_int_from_value(Value v) {
  return cast_value<std::optional<NonNegInt>>(std::move(v));
}

StrResult<const ElementDescriptor*> element_func_from_value(Value v) {
  // A type is let through as well, and func_from_value decides whether it yields a function.
  // Whatever comes out must still carry an element descriptor, so an ordinary function ends in
  // "expected element".
  if (!v.is(Tag::Func) && !v.is(Tag::Type)) return primitive_mismatch(kFuncType, v);
  auto f = func_from_value(std::move(v));
  if (!f) return std::unexpected(std::move(f.error()));
  if (const ElementDescriptor* element = f->element_desc()) return element;
  return fail("expected element");
}

StrResult<AutoOr<Rel>> relative_or_auto_from_value(Value v) { return cast_value<AutoOr<Rel>>(std::move(v)); }
StrResult<AutoOr<Str>> auto_or_str_from_value(Value v) { return cast_value<AutoOr<Str>>(std::move(v)); }
StrResult<AutoOr<LengthPair>> auto_or_length_pair_from_value(Value v) {
  return cast_value<AutoOr<LengthPair>>(std::move(v));
}

StrResult<StrOrContent> str_or_content_from_value(Value v) {
  switch (v.tag()) {
    case Tag::None:
    // The result is dereferenced unchecked, so a tag may be listed here only if content_from_value
    // accepts it; the string case below follows the same rule with str_from_value.
    case Tag::Content: return StrOrContent(*content_from_value(std::move(v)));
    case Tag::Symbol:
    case Tag::Str: return StrOrContent(*str_from_value(std::move(v)));
    default: return mismatch(InputSpec::of(kStrType) | InputSpec::of(kContentType), v);
  }
}

StrResult<CowVec<Str>> str_list_from_value(Value v) {
  switch (v.tag()) {
    case Tag::Symbol:
    case Tag::Str: {
      CowVec<Str> one;
      one.push_back(*str_from_value(std::move(v)));
      return one;
    }
    case Tag::Array: {
      const Array items = v.take_array();
      CowVec<Str> out;
      out.reserve(items.size());
      for (const Value& item : items) {
        // The first item that is no string or symbol ends the cast with that item's error, and the
        // strings gathered so far are dropped. An empty array gives an empty list.
        auto s = str_or_symbol_from_value(item);
        if (!s) return std::unexpected(std::move(s.error()));
        out.push_back(std::move(*s));
      }
      return out;
    }
    default: return mismatch(InputSpec::of(kStrType) | InputSpec::of(kArrayType), v);
  }
}

StrResult<ContentOrLabel> content_or_label_from_value(Value v) {
  // Labels are tested first, so a label stays a label whatever the content cast accepts. The
  // castable test below leaves v whole for the mismatch text.
  if (v.is(Tag::Label)) return ContentOrLabel(v.as_label());
  if (is_castable<Content>(v)) return ContentOrLabel(*content_from_value(std::move(v)));
  return mismatch(InputSpec::of(kContentType) | InputSpec::of(kLabelType), v);
}

StrResult<Dict> dict_from_module_value(Value v) {
  if (!v.is(Tag::Module)) return primitive_mismatch(kModuleType, v);
  Dict out;
  for (const Binding& b : module_scope(v.as_module()).bindings()) out.insert(b.name, b.value);
  return out;
}

InputSpec auto_none_stroke_input_spec(const TypeDescriptor& stroke_type) {
  return stroke_input_spec(stroke_type) | InputSpec::of(kNoneType) | InputSpec::of(kAutoType);
}

StrResult<RowType> CastTraits<RowType>::convert(Value v) {
  if (!castable(v)) return mismatch(input(), v);
  const TypeDescriptor& type = v.as_type();
  // Types are told apart by the address of their descriptor, so a descriptor with equal contents
  // at another address would not match.
  if (&type == &kArrayType) return RowType::Array;
  if (&type == &kDictType) return RowType::Dictionary;
  return fail("expected `array` or `dictionary`");
}

}  // namespace zarvo
