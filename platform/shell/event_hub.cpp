/*
 * Copies each emitted event into the queue of every open stream, where next() waits for it. The
 * hub's mutex guards the set of streams and is taken before a stream's own; next() takes only its
 * own, so a waiting reader does not block the hub. Streams refer back to the hub, which must
 * outlive them.
 */
#include "shell/event_hub.h"

namespace folivra::shell {

std::shared_ptr<EventHub::Subscription> EventHub::subscribe() {
  std::lock_guard lock(mutex_);
  if (closed_ || streams_.size() >= kMaxStreams) return nullptr;
  auto s = std::make_shared<Subscription>(*this);
  streams_.insert(s.get());
  return s;
}

void EventHub::unsubscribe(Subscription* s) {
  std::lock_guard lock(mutex_);
  streams_.erase(s);
}

// Waits for the hub's mutex before the members go, so emit() and close() cannot reach a destroyed
// stream through the raw pointers in streams_.
EventHub::Subscription::~Subscription() { hub_.unsubscribe(this); }

std::expected<void, std::string> EventHub::emit(std::string_view name, std::string_view payload_json) {
  // An event name travels on one "event:" line; the payload is JSON, so it may only lose its
  // line breaks (JSON never needs them).
  if (name.empty() || name.find_first_of("\r\n") != std::string_view::npos) {
    return std::unexpected("invalid event name");
  }
  // The name tick with payload [1,2] gives "event: tick", then "data: [1,2]", then the blank line
  // that ends an event.
  std::string frame = "event: " + std::string(name) + "\ndata: ";
  for (char c : payload_json) {
    if (c != '\n' && c != '\r') frame += c;
  }
  frame += "\n\n";
  std::lock_guard lock(mutex_);
  if (closed_) return std::unexpected("the application is closing");
  // Counts accepted events, even when no stream is open.
  ++emitted_;
  for (Subscription* s : streams_) {
    {
      std::lock_guard inner(s->mutex_);
      s->pending_.push_back(frame);
    }
    s->ready_.notify_one();
  }
  return {};
}

void EventHub::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (Subscription* s : streams_) {
    {
      std::lock_guard inner(s->mutex_);
      s->closed_ = true;
    }
    s->ready_.notify_one();
  }
}

std::size_t EventHub::stream_count() const {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

std::size_t EventHub::events_emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

std::optional<std::string> EventHub::Subscription::next(std::chrono::milliseconds idle) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, idle, [&] { return closed_ || !pending_.empty(); });
  // Checked before the queue, so events still pending at close are dropped.
  if (closed_) return std::nullopt;
  if (pending_.empty()) return std::string(": keep-alive\n\n");
  std::string out;
  while (!pending_.empty()) {
    out += pending_.front();
    pending_.pop_front();
  }
  return out;
}

}  // namespace folivra::shell
