#include "zarvo/foundations/func_where.h"

#include <string>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/descriptors.h"

namespace zarvo {

StrResult<CowVec<FieldFilter>> element_where_fields(const ElementDescriptor& element, const Dict& named,
                                                    FieldIdLookup lookup) {
  CowVec<FieldFilter> out;
  out.reserve(named.size());
  for (std::size_t i = 0; i < named.size(); ++i) {
    const std::string_view key = named.key_at(i).view();
    std::optional<std::uint8_t> id;
    if (key == "label") {
      id = kLabelFieldId;
    } else if (lookup) {
      id = lookup(element, key);
    }
    if (!id) {
      return fail("element `" + std::string(element.name) + "` does not have field `" + std::string(key) + "`");
    }
    out.push_back(FieldFilter{*id, named.value_at(i)});
  }
  return out;
}

StrResult<ElementFilter> func_where(const Function& func, Arguments& args, FieldIdLookup lookup) {
  // 1. The named arguments, in order, as a dictionary (one entry per name, the last value).
  Dict named;
  for (const ArgItem& item : args.items) {
    if (item.name) named.insert(*item.name, item.value);
  }
  // 2. They leave the list; the positional ones are neither read nor reported.
  args_drop_named(args);
  const ElementDescriptor* element = func.element_desc();
  if (!element) return fail("`where()` can only be called on element functions");
  auto fields = element_where_fields(*element, named, lookup);
  if (!fields) return std::unexpected(std::move(fields.error()));
  return ElementFilter{element, std::move(*fields)};
}

}  // namespace zarvo
