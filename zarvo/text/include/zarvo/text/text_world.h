#pragma once

// How the text library reaches the fonts of a compilation's world from within a show rule:
// the library sits below the evaluator, so the driver installs these two routines at start-up
// (they go through the engine's tracked world, so memoised work records the reads). Without
// them there is no font book and no font.

#include <cstddef>
#include <optional>

#include "zarvo/text/font.h"
#include "zarvo/text/font_book.h"

namespace zarvo {

struct Engine;

struct TextWorld {
  const FontBook* (*book)(Engine* engine) = nullptr;
  std::optional<Font> (*font)(Engine* engine, std::size_t index) = nullptr;
};
void install_text_world(const TextWorld& world) noexcept;

const FontBook* text_world_book(Engine* engine);
std::optional<Font> text_world_font(Engine* engine, std::size_t index);

}  // namespace zarvo
