#pragma once

// The settings of a page run, read once from the page element and its styles.

#include <optional>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/numbering.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/margin.h"
#include "zarvo/visualize/paint.h"

namespace zarvo::layout_engine {

struct PageSettings {
  // Absent: unbounded (the page grows to its content).
  std::optional<Abs> width;
  std::optional<Abs> height;
  bool flipped = false;
  Margin margin = Margin::automatic();
  std::optional<PageBinding> binding;  // absent: from the text direction
  std::uint64_t columns = 1;
  std::optional<Paint> fill;
  std::optional<Numbering> numbering;
  Alignment number_align{HAlign::Center, VAlign::Bottom};
  std::optional<Content> header;
  Rel header_ascent{Ratio::of(0.3), Length::zero()};
  std::optional<Content> footer;
  Rel footer_descent{Ratio::of(0.3), Length::zero()};
  std::optional<Content> background;
  std::optional<Content> foreground;
};

SourceResult<PageSettings> page_settings(const Content& page, const StyleChain& styles);

}  // namespace zarvo::layout_engine
