/*
 * Checks, stores and uses the address of an HTTP service, calling libcurl through the function
 * table that curl_lib() gives. One JSON file holds two addresses, the stored one and the one
 * agreed to, and both pass through assistant_endpoint again whenever they are read. Storing a new
 * address without agreement leaves the agreed one as it was, so requests that need agreement fail
 * until confirm_assistant_address makes the two equal. Failures travel as text in std::expected.
 */
#include "commands/assistant.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <nlohmann/json.hpp>

#include "lib/curl_lib.h"
#include "lib/file_io.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;

// A request carries a manuscript sample of about 100,000 UTF-16 code units, JSON-escaped.
constexpr std::size_t kMaxRequestBytes = 4u << 20;
constexpr std::size_t kMaxReplyBytes = 4u << 20;
constexpr std::string_view kEndpointPath = "/api/ai";

std::string lower(std::string text) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool is_loopback(const std::string& host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  return host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos;
}

struct UrlParts {
  std::string scheme, host, port, path, query, fragment, user, password;
};

std::expected<UrlParts, std::string> parse_url(const CurlLib& curl, std::string_view url) {
  std::unique_ptr<CURLU, decltype(curl.url_cleanup)> parsed(curl.url(), curl.url_cleanup);
  // With flags of 0 libcurl does not guess a scheme, so an address without one is refused here.
  if (!parsed || curl.url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return std::unexpected("not a valid address: " + std::string(url));
  }
  // A part the address lacks makes url_get fail and comes out as an empty string. libcurl
  // allocates the value, so it goes back through curl's own free, which accepts null.
  const auto part = [&](CURLUPart which) {
    char* value = nullptr;
    std::string out;
    if (curl.url_get(parsed.get(), which, &value, 0) == CURLUE_OK && value) out = value;
    curl.free(value);
    return out;
  };
  return UrlParts{lower(part(CURLUPART_SCHEME)), lower(part(CURLUPART_HOST)), part(CURLUPART_PORT),
                  part(CURLUPART_PATH),          part(CURLUPART_QUERY),       part(CURLUPART_FRAGMENT),
                  part(CURLUPART_USER),          part(CURLUPART_PASSWORD)};
}

std::filesystem::path settings_file(const std::filesystem::path& data_dir) { return data_dir / "assistant.json"; }

// libcurl delivers the reply in pieces. The total is tested before the append, so the sink stays
// within kMaxReplyBytes: with 100 bytes of room left, a piece of 100 is taken and one of 101 ends
// the transfer.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* sink) {
  auto* out = static_cast<std::string*>(sink);
  const std::size_t n = size * count;
  if (out->size() + n > kMaxReplyBytes) return 0;  // ends the transfer with a write error
  out->append(data, n);
  return n;
}

}  // namespace

std::expected<std::string, std::string> assistant_endpoint(std::string_view base) {
  const auto lib = curl_lib();
  if (!lib) return std::unexpected(lib.error());
  if (base.empty() || base.find_first_of(" \t\r\n") != std::string_view::npos) {
    return std::unexpected("not a valid address: " + std::string(base));
  }
  auto parts = parse_url(**lib, base);
  if (!parts) return std::unexpected(parts.error());
  const bool https = parts->scheme == "https";
  if (!https && !(parts->scheme == "http" && is_loopback(parts->host))) {
    return std::unexpected(std::string("the address must use https (plain http only on this computer)"));
  }
  // The endpoint is rebuilt from scheme, host, port and path alone, so any other part would be
  // dropped silently; it is refused instead.
  if (!parts->query.empty() || !parts->fragment.empty() || !parts->user.empty() || !parts->password.empty() ||
      parts->host.empty()) {
    return std::unexpected("not a service address: " + std::string(base));
  }
  // A path of "/base//" ends as "/base/api/ai", and a bare "/" as "/api/ai", without a doubled
  // slash.
  std::string path = parts->path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string endpoint = parts->scheme + "://" + parts->host;
  if (!parts->port.empty()) endpoint += ":" + parts->port;
  return endpoint + path + std::string(kEndpointPath);
}

namespace {

// One address member of the settings file, held to what a store accepts (a file changed by hand).
std::string address_member(const nlohmann::json& stored, const char* key) {
  const auto it = stored.find(key);
  if (it == stored.end() || !it->is_string()) return "";
  const std::string base = it->get<std::string>();
  // Gives back the text as stored, not the endpoint, because agreement is decided by comparing
  // stored texts. An address that fails the check reads as "", the same as none set.
  return assistant_endpoint(base) ? base : "";
}

// The stored and the agreed address, from one reading of the file.
std::pair<std::string, std::string> stored_addresses(const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return {};
  auto text = read_whole_file(settings_file(data_dir), 64 << 10);
  if (!text) return {};
  // With exceptions turned off, malformed JSON yields a discarded value, which is not an object,
  // so a damaged file reads as no addresses.
  const auto stored = nlohmann::json::parse(*text, nullptr, false);
  if (!stored.is_object()) return {};
  return {address_member(stored, "baseUrl"), address_member(stored, "confirmedUrl")};
}

// Replaces the whole file, so a caller changing one address must also pass the other one that is
// to stay.
std::expected<void, std::string> store_settings(const std::filesystem::path& data_dir, std::string_view base,
                                                std::string_view confirmed) {
  if (data_dir.empty()) return std::unexpected(std::string("App data dir unavailable"));
  std::error_code error;
  fs::create_directories(data_dir, error);
  if (error) return std::unexpected("Could not create the data folder: " + error.message());
  const std::string text = nlohmann::json{{"baseUrl", std::string(base)}, {"confirmedUrl", std::string(confirmed)}}.dump();
  const fs::path target = settings_file(data_dir);
  auto written = replace_file_locked(target, sibling_with_extension(target, "json.tmp"), text);
  if (!written) return std::unexpected("Could not store the assistant address: " + written.error().cause);
  return {};
}

}  // namespace

std::string stored_assistant_address(const std::filesystem::path& data_dir) { return stored_addresses(data_dir).first; }

std::string confirmed_assistant_address(const std::filesystem::path& data_dir) {
  return stored_addresses(data_dir).second;
}

std::expected<void, std::string> store_assistant_address(const std::filesystem::path& data_dir, std::string_view base,
                                                         AddressAgreed agreed) {
  if (!base.empty()) {
    if (auto endpoint = assistant_endpoint(base); !endpoint) return std::unexpected(endpoint.error());
  }
  // With A agreed to and B now stored, the file holds B as baseUrl and A as confirmedUrl. Storing
  // A again makes them match without a new confirmation.
  return store_settings(data_dir, base, agreed == AddressAgreed::Yes ? base : confirmed_assistant_address(data_dir));
}

std::expected<void, std::string> confirm_assistant_address(const std::filesystem::path& data_dir, std::string_view base) {
  // The author may have been asked about an address that was replaced before the answer came. The
  // match is on exact text, so a trailing slash makes a difference.
  if (base.empty() || base != stored_assistant_address(data_dir)) {
    return std::unexpected(std::string("the assistant address changed meanwhile"));
  }
  return store_settings(data_dir, base, base);
}

std::expected<AssistantHttpReply, std::string> assistant_request(const fs::path& data_dir, std::string_view body,
                                                                 std::chrono::milliseconds timeout, AddressNeeds needs) {
  // Tested before the address is read: without libcurl each stored address would fail its check,
  // and the failure would wrongly report that none is set.
  const auto lib = curl_lib();
  if (!lib) return std::unexpected("Could not reach the assistant service: " + lib.error());
  const CurlLib& curl = **lib;
  // Only the stored address's one endpoint, so the command cannot be used to reach anything else.
  const auto [base, agreed] = stored_addresses(data_dir);
  if (base.empty()) return std::unexpected(std::string(kAssistantNoAddress));
  // Both values come from one reading, so a store happening meanwhile cannot pair a new address
  // with an older agreement.
  if (needs == AddressNeeds::Agreed && base != agreed) return std::unexpected(std::string(kAssistantNotConfirmed));
  auto endpoint = assistant_endpoint(base);
  if (!endpoint) return std::unexpected("Could not reach the assistant service: " + endpoint.error());
  const bool https = endpoint->starts_with("https:");
  if (body.size() > kMaxRequestBytes) return std::unexpected(std::string("Could not reach the assistant service: the request is too large"));
  std::unique_ptr<CURL, decltype(curl.easy_cleanup)> easy(curl.easy_init(), curl.easy_cleanup);
  if (!easy) return std::unexpected(std::string("Could not reach the assistant service: the HTTP client could not start"));

  const std::string& target = *endpoint;
  // CURLOPT_POSTFIELDS keeps only the pointer, so this copy must outlive easy_perform, as must the
  // headers, the reply and the error buffer.
  const std::string payload(body);
  std::unique_ptr<curl_slist, decltype(curl.slist_free_all)> headers(
      curl.slist_append(nullptr, "Content-Type: application/json"), curl.slist_free_all);
  std::string reply;
  char error[CURL_ERROR_SIZE] = {0};
  CURL* c = easy.get();
  curl.easy_setopt(c, CURLOPT_URL, target.c_str());
  curl.easy_setopt(c, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
  // A redirect could lead to another host. It is not followed, and its 3xx status is returned to
  // the caller as the answer.
  curl.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(c, CURLOPT_POST, 1L);
  curl.easy_setopt(c, CURLOPT_POSTFIELDS, payload.data());
  // The explicit size keeps libcurl from measuring the body with strlen.
  curl.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  curl.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  // Connecting gets at most 15 seconds of the whole: a timeout of 60,000 ms allows 15,000, one of
  // 5,000 allows 5,000.
  curl.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<long long>(timeout.count(), 15'000)));
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
  // other threads run.
  curl.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Requests to these local hosts go direct even when the environment names a proxy.
  curl.easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl.easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  curl.easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl.easy_setopt(c, CURLOPT_USERAGENT, "Folivra-Assistant");
  const CURLcode rc = curl.easy_perform(c);
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    return std::unexpected(std::string(kAssistantTimedOut) + " after " + std::to_string(timeout.count()) + " ms");
  }
  if (rc != CURLE_OK) {
    // The buffer was zeroed at the start, so an empty one means libcurl gave no detail and the
    // general text for the code is used. A reply over the size limit also ends here, as a write
    // error.
    return std::unexpected("Could not reach the assistant service: " + std::string(error[0] ? error : curl.easy_strerror(rc)));
  }
  long status = 0;
  curl.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return AssistantHttpReply{status, std::move(reply)};
}

}  // namespace folivra
