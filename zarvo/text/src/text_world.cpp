/*
 * Keeps three process-wide function pointers through which text code reaches the engine for its
 * font book, a font by index and warnings. Until install_text_world has stored them, or when the
 * engine is null, lookups give nullptr or nullopt and warnings are dropped.
 */
#include "zarvo/text/text_world.h"

#include <atomic>

namespace zarvo {
namespace {

std::atomic<const FontBook* (*)(Engine*)> installed_book{nullptr};
std::atomic<std::optional<Font> (*)(Engine*, std::size_t)> installed_font{nullptr};
std::atomic<void (*)(Engine*, Span, std::string_view, std::string_view)> installed_warn{nullptr};

}  // namespace

void install_text_world(const TextWorld& world) noexcept {
  // Each pointer is swapped atomically, but not the three together: a concurrent reader may see
  // the new book beside the old font function.
  installed_book.store(world.book, std::memory_order_release);
  installed_font.store(world.font, std::memory_order_release);
  installed_warn.store(world.warn, std::memory_order_release);
}

const FontBook* text_world_book(Engine* engine) {
  auto book = installed_book.load(std::memory_order_acquire);
  return book && engine ? book(engine) : nullptr;
}

std::optional<Font> text_world_font(Engine* engine, std::size_t index) {
  auto font = installed_font.load(std::memory_order_acquire);
  if (!font || !engine) return std::nullopt;
  return font(engine, index);
}

void text_world_warn(Engine* engine, Span span, std::string_view message, std::string_view hint) {
  auto warn = installed_warn.load(std::memory_order_acquire);
  if (warn && engine) warn(engine, span, message, hint);
}

}  // namespace zarvo
