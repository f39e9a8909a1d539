/*
 * Checks that the tables describing element kinds agree with one another. Key and identity clashes
 * stop the build through a static assertion, while `element_table_faults` examines one descriptor
 * at run time and returns its findings as text. It works from the outside in: first that the
 * routines exist, then identity and record, then field numbering, and last the parameters, whose
 * check relies on the field count found before.
 */
#include "zarvo/foundations/element_check.h"

#include <algorithm>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/elements/document.h"
#include "zarvo/foundations/elements/list_items.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {

namespace {

// No two kinds share the high word of their identity, which element hashes feed first.
constexpr bool identities_distinct() {
  for (std::size_t a = 0; a < kElementKeys.size(); ++a) {
    // Starting at `a + 1` visits each pair once and never compares a key with itself.
    for (std::size_t b = a + 1; b < kElementKeys.size(); ++b) {
      if (kElementKeys[a] == kElementKeys[b]) return false;
      if (detail::element_identity(kElementKeys[a]).hi == detail::element_identity(kElementKeys[b]).hi) return false;
    }
  }
  return true;
}
static_assert(identities_distinct(), "element keys must be unique with distinct high identity words");

// Kept by hand: a kind defined elsewhere does not appear in `foundations_element_kinds` until its
// descriptor is added here.
constexpr const ElementDescriptor* kFoundationsKinds[] = {
    &SequenceElem::kElem, &StyledElem::kElem,   &TextElem::kElem,     &RawElem::kElem,     &MetaElem::kElem,
    &DocumentElem::kElem, &ListItemElem::kElem, &EnumItemElem::kElem, &TermItemElem::kElem, &StrongElem::kElem,
    &EmphElem::kElem,     &HeadingElem::kElem,  &LinkElem::kElem,     &RefElem::kElem,     &ParbreakElem::kElem};

// Computes the identity afresh from the listed key, so the caller can compare it with the one
// stored in the element's table. A key that is not listed gives nothing.
std::optional<Hash128> identity_of_key(std::string_view key) {
  for (std::string_view k : kElementKeys) {
    if (k == key) return detail::element_identity(k);
  }
  return std::nullopt;
}

}  // namespace

std::span<const ElementDescriptor* const> foundations_element_kinds() noexcept { return kFoundationsKinds; }

// An empty result means no fault was found. Faults are collected, not thrown, so one run can show
// several; each starts with the element's qualified name.
std::vector<std::string> element_table_faults(const ElementDescriptor& element) {
  std::vector<std::string> faults;
  auto fault = [&](std::string what) { faults.push_back(std::string(element.qualified_name) + ": " + what); };
  const ElementRoutines& r = element.routines;
  const ElementOps* ops = r.ops;
  // Returns early because the checks further down call through these pointers and read `ops`.
  if (!ops || !r.construct || !r.set || !r.field_id || !r.field_name || !r.field_from_styles) {
    fault("a routine is missing");
    return faults;
  }
  // Compares addresses: a copy of the descriptor with equal contents would still be a fault.
  if (ops->descriptor != &element) fault("the table names another descriptor");
  const auto id = identity_of_key(element.qualified_name);
  if (!id) {
    fault("the key is not in the kind table");
  } else if (!(ops->type_id == *id)) {
    fault("the type identity is not the key's");
  }
  if (ops->record.kind != element.qualified_name) fault("the record kind is not the key");
  if (ops->record.destroy != &element_record_release) fault("records are not released through the shared release");
  if (!ops->free || !ops->repr || !ops->has || !ops->field || !ops->field_in_styles || !ops->fill_from_styles ||
      !ops->fields || !ops->clone || !ops->hash_into || !ops->equals || !ops->visit_children) {
    fault("an operation is missing");
    return faults;
  }

  // Field numbering: 0 up without gaps, names and ids map both ways.
  std::size_t count = 0;
  while (count < 255 && r.field_name(static_cast<FieldId>(count))) ++count;
  // `count` is the first id without a name. With names for 0, 1 and 2 it is 3, and a name at 4
  // behind a gap at 3 would not be looked at.
  for (std::size_t i = 0; i < count; ++i) {
    const auto name = *r.field_name(static_cast<FieldId>(i));
    const auto back = r.field_id(name);
    if (!back || *back != i) fault("field " + std::to_string(i) + " (" + std::string(name) + ") does not map back");
  }
  // The loop above stops before 255, so the id reserved for the label needs its own check.
  if (r.field_name(kLabelField)) fault("id 255 has a name");
  // These names, the empty one included, must not resolve to a numbered field.
  for (std::string_view not_a_field : {"label", "location", "span", ""}) {
    if (r.field_id(not_a_field)) fault("\"" + std::string(not_a_field) + "\" is a field");
  }

  // Parameters: settable exactly where the style read answers; defaults exactly where optional.
  const ParamList& params = element.params.get();
  // Two calls of `get` must yield the same object; a differing address shows that the list was
  // made anew.
  if (&params != &element.params.get()) fault("the parameter list is built twice");
  // Carries no styles, so a field that answers through it does so without any style having been
  // set.
  const StyleChain empty;
  std::vector<bool> settable(count, false);
  for (const ParamSpec& p : params) {
    const auto fid = r.field_id(p.name);
    if (p.settable && fid) settable[*fid] = true;
    // Both sides are booleans, so equality catches two faults at once: a required parameter that
    // has a default, and an optional one that has none.
    if (p.required == (p.default_value != nullptr)) fault("parameter " + std::string(p.name) + ": default against required");
    if (p.settable && p.required) fault("parameter " + std::string(p.name) + " is settable and required");
    if (!p.positional && !p.named) fault("parameter " + std::string(p.name) + " is neither positional nor named");
  }
  // Compares in both directions. If field 2 answers but no settable parameter maps to it, the
  // first wording is used; if it is settable but gives no answer, the second.
  for (std::size_t i = 0; i < count; ++i) {
    const bool answers = r.field_from_styles(static_cast<FieldId>(i), empty).has_value();
    if (answers != settable[i]) fault("field " + std::string(*r.field_name(static_cast<FieldId>(i))) +
                                      (answers ? " reads from styles but is no settable parameter"
                                               : " is a settable parameter but does not read from styles"));
  }
  // Probes just past the last named field, where a lookup that lacks a bounds case would show up.
  if (r.field_from_styles(static_cast<FieldId>(count), empty)) fault("an id past the fields reads from styles");
  if (r.field_from_styles(kLabelField, empty)) fault("the label reads from styles");
  return faults;
}

}  // namespace zarvo
