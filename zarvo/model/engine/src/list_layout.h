#pragma once

// The layouts of `list`, `enum` and `terms`, reached through the layout table.

#include "zarvo/layout/layout_content.h"

namespace zarvo {

SourceResult<Fragment> layout_list(Engine& engine, const Content& element, const StyleChain& styles,
                                   const Regions& regions);
SourceResult<Fragment> layout_enum(Engine& engine, const Content& element, const StyleChain& styles,
                                   const Regions& regions);
SourceResult<Fragment> layout_terms(Engine& engine, const Content& element, const StyleChain& styles,
                                    const Regions& regions);

// Registers the three layouts.
void install_list_layouts() noexcept;

}  // namespace zarvo
