#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace folivra {

// The writing-assistant service is reached from here rather than from the page: the page may
// only talk to its own origin. Its address is a setting kept here, beside the application's
// data, and written by the assistant's settings tab; a request goes to that address only, so
// the page cannot turn the command towards another host or port.

struct AssistantHttpReply {
  long status = 0;
  std::string body;  // the reply body as received
};

// Failure texts begin with this when the service did not answer in time; the page shows its
// time-out message for them.
inline constexpr std::string_view kAssistantTimedOut = "Assistant request timed out";
// The failure of a request while no address is set; the page asks the author to set one.
inline constexpr std::string_view kAssistantNoAddress = "Assistant address not set";

// The service's endpoint for a base address ("https://host[:port][/path]"): the base without
// trailing slashes, then "/api/ai". https only, plain http only on a loopback host; no user,
// query or fragment.
std::expected<std::string, std::string> assistant_endpoint(std::string_view base);

// The stored base address ("" when none is set), kept as "assistant.json" in `data_dir`.
std::string stored_assistant_address(const std::filesystem::path& data_dir);
// Whether storing an address also counts as the author's agreement to send there: so for the
// author's own command line, never for the page, whose scripts could store any address.
enum class AddressAgreed { No, Yes };

// Stores a base address that assistant_endpoint accepts, or "" to forget it.
std::expected<void, std::string> store_assistant_address(const std::filesystem::path& data_dir, std::string_view base,
                                                         AddressAgreed agreed = AddressAgreed::No);

// The address the author last agreed to send requests to ("" when none). A script of the page
// can store an address as the settings form does; the shell asks the author to confirm a new
// one with a code it shows outside the page, and nothing is sent there until then.
std::string confirmed_assistant_address(const std::filesystem::path& data_dir);
// Marks `base`, which must be the stored address, as agreed to.
std::expected<void, std::string> confirm_assistant_address(const std::filesystem::path& data_dir, std::string_view base);
// The failure of a request to an address the author did not agree to.
inline constexpr std::string_view kAssistantNotConfirmed = "Assistant address not confirmed: nothing was sent";

// Which stored address a request may go to: any (the author's command line), or only one the
// author agreed to (the page); otherwise it fails with kAssistantNotConfirmed.
enum class AddressNeeds { Stored, Agreed };

// POSTs the JSON `body` to the endpoint of the stored address. Any HTTP status is an answer;
// only a request that gets none is a failure.
std::expected<AssistantHttpReply, std::string> assistant_request(const std::filesystem::path& data_dir,
                                                                 std::string_view body,
                                                                 std::chrono::milliseconds timeout,
                                                                 AddressNeeds needs = AddressNeeds::Stored);

}  // namespace folivra
