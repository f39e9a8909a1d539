#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace folivra::shell {

// Back-end events on their way to the pages' event streams. Every open stream gets every event.
class EventHub {
 public:
  class Subscription;

  static constexpr std::size_t kMaxStreams = 16;

  // A new stream, or none when kMaxStreams are already open or the hub is closed.
  std::shared_ptr<Subscription> subscribe();

  // Formats one server-sent event and queues it for every open stream.
  std::expected<void, std::string> emit(std::string_view name, std::string_view payload_json);

  // Ends every stream (the application is ending).
  void close();

  std::size_t stream_count() const;
  std::size_t events_emitted() const;

 private:
  friend class Subscription;
  void unsubscribe(Subscription* s);

  mutable std::mutex mutex_;
  std::set<Subscription*> streams_;
  std::size_t emitted_ = 0;
  bool closed_ = false;
};

class EventHub::Subscription {
 public:
  explicit Subscription(EventHub& hub) : hub_(hub) {}
  ~Subscription();
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  // The next text to send: queued events, or a keep-alive comment after `idle`; none once the
  // hub is closed.
  std::optional<std::string> next(std::chrono::milliseconds idle);

 private:
  friend class EventHub;
  EventHub& hub_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> pending_;
  bool closed_ = false;
};

}  // namespace folivra::shell
