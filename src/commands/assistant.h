#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace folivra {

// The writing-assistant service is reached from here rather than from the page: the page may
// only talk to its own origin.

struct AssistantHttpReply {
  long status = 0;
  std::string body;  // the reply body as received
};

// Failure texts begin with this when the service did not answer in time; the page shows its
// time-out message for them.
inline constexpr std::string_view kAssistantTimedOut = "Assistant request timed out";

// POSTs the JSON `body` to `url`, which must end in "/api/ai" and use https (http only on a
// loopback host). Any HTTP status is an answer; only a request that gets none is a failure.
std::expected<AssistantHttpReply, std::string> assistant_request(std::string_view url, std::string_view body,
                                                                 std::chrono::milliseconds timeout);

}  // namespace folivra
