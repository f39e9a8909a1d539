#pragma once

// How the text library reaches the fonts of a compilation's world from within a show rule or
// a set rule, and its tracer: the library sits below the evaluator, so the driver installs
// these routines at start-up (they go through the engine's tracked world and tracer, so
// memoised work records the reads and replays the warnings). Without them there is no font
// book and no font, and warnings are dropped.

#include <cstddef>
#include <optional>
#include <string_view>

#include "zarvo/text/font.h"
#include "zarvo/syntax/span.h"
#include "zarvo/text/font_book.h"

namespace zarvo {

struct Engine;

struct TextWorld {
  const FontBook* (*book)(Engine* engine) = nullptr;
  std::optional<Font> (*font)(Engine* engine, std::size_t index) = nullptr;
  void (*warn)(Engine* engine, Span span, std::string_view message, std::string_view hint) = nullptr;
};
void install_text_world(const TextWorld& world) noexcept;

const FontBook* text_world_book(Engine* engine);
std::optional<Font> text_world_font(Engine* engine, std::size_t index);
// A warning at the span through the engine's tracer (an empty hint adds none).
void text_world_warn(Engine* engine, Span span, std::string_view message, std::string_view hint = {});

}  // namespace zarvo
