/*
 * Asks a configured endpoint whether a newer version exists, fetches the package and swaps it in
 * for the installed file. Control goes from check() to download() to install(): the offer that
 * check() returns carries the URL and signature that download() uses, and the bytes that
 * download() returns are what install() expects. Both network steps go through fetch_url(), which
 * vets the address, then collects the body in a Sink under a size limit. Failures travel back as
 * text in std::expected, while "no update" is an empty optional and not an error.
 */
#include "shell/updater.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "lib/curl_lib.h"
#include "shell/minisign.h"

namespace folivra::shell {

namespace {

constexpr long kConnectTimeoutSeconds = 15;
// Covers the whole transfer, connecting included. A package of the full 1 GiB therefore has to
// arrive at about 1.8 MB/s or faster to finish.
constexpr long kTotalTimeoutSeconds = 600;

// Shared between fetch_url() and on_data(): the callback can only tell curl to abort, so too_large
// keeps the reason for the error message.
struct Sink {
  std::string data;
  std::size_t limit = 0;
  bool too_large = false;
};

// Called by curl once per chunk. The limit itself is allowed: with limit 100 and 90 bytes held, a
// chunk of 10 is kept, while one of 11 is dropped whole and ends the transfer.
std::size_t on_data(char* ptr, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->data.size() + n > sink->limit) {
    sink->too_large = true;
    return 0;  // aborts the transfer
  }
  sink->data.append(ptr, n);
  return n;
}

// https, or http to the loopback interface (a local mirror or a test server).
std::expected<void, std::string> check_url(const CurlLib& curl, std::string_view url) {
  std::unique_ptr<CURLU, decltype(curl.url_cleanup)> parsed(curl.url(), curl.url_cleanup);
  if (!parsed || curl.url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return std::unexpected("invalid URL: " + std::string(url));
  }
  char* scheme = nullptr;
  char* host = nullptr;
  // A part that cannot be read leaves its pointer null. It then becomes an empty string, which
  // matches neither accepted scheme nor a loopback host, so the address is refused.
  curl.url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
  curl.url_get(parsed.get(), CURLUPART_HOST, &host, 0);
  const std::string s = scheme ? scheme : "";
  const std::string h = host ? host : "";
  curl.free(scheme);
  curl.free(host);
  if (s == "https") return {};
  // curl gives an IPv6 host with its brackets, hence "[::1]" and not "::1".
  if (s == "http" && (h == "127.0.0.1" || h == "localhost" || h == "[::1]")) return {};
  return std::unexpected("refusing a non-HTTPS address: " + std::string(url));
}

}  // namespace

std::expected<std::string, std::string> fetch_url(std::string_view url, std::size_t max_bytes) {
  const auto lib = curl_lib();
  if (!lib) return std::unexpected(lib.error());
  const CurlLib& curl = **lib;
  if (auto ok = check_url(curl, url); !ok) return std::unexpected(ok.error());
  std::unique_ptr<CURL, decltype(curl.easy_cleanup)> easy(curl.easy_init(), curl.easy_cleanup);
  if (!easy) return std::unexpected("the HTTP client could not start");
  Sink sink;
  sink.limit = max_bytes;
  char error[CURL_ERROR_SIZE] = {};
  const std::string target(url);
  CURL* c = easy.get();
  curl.easy_setopt(c, CURLOPT_URL, target.c_str());
  curl.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // check_url() sees only the first address. This option holds redirects to https, so even a
  // loopback http server can only redirect to an https address.
  curl.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl.easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl.easy_setopt(c, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
  curl.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Without this an HTTP status of 400 or more would count as success, and the server's error page
  // would be returned as the body.
  curl.easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // Stops early when the server announces a size over the limit. on_data() enforces the same limit
  // on the bytes that arrive, which also covers a response with no announced size.
  curl.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  curl.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl.easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl.easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl.easy_setopt(c, CURLOPT_USERAGENT, "Folivra-Updater");
  const CURLcode rc = curl.easy_perform(c);
  // Tested before the general failure, because an abort from on_data() also makes rc an error and
  // would otherwise be reported as a plain write error.
  if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected("response larger than " + std::to_string(max_bytes) + " bytes: " + target);
  }
  if (rc != CURLE_OK) {
    return std::unexpected("could not fetch " + target + ": " + (error[0] ? error : curl.easy_strerror(rc)));
  }
  return std::move(sink.data);
}

Updater::Updater(UpdaterConfig config, std::string current_version)
    : config_(std::move(config)), current_version_(std::move(current_version)) {}

std::expected<std::optional<UpdateOffer>, std::string> Updater::check() const {
  if (config_.endpoints.empty()) return std::unexpected("no update endpoint configured");
  const auto text = fetch_url(config_.endpoints.front(), kMaxManifestBytes);
  if (!text) return std::unexpected(text.error());
  const auto manifest = nlohmann::json::parse(*text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return std::unexpected("the update manifest is not JSON");

  UpdateOffer offer;
  // at() throws when a required field is absent, and get() or value() when a field has the wrong
  // type. All of these end in the one catch below.
  try {
    offer.version = manifest.at("version").get<std::string>();
    offer.date = manifest.value("pub_date", "");
    offer.body = manifest.value("notes", "");
    const auto& platforms = manifest.at("platforms");
    if (!platforms.contains(kPlatform)) return std::nullopt;  // nothing for this platform
    const auto& entry = platforms.at(kPlatform);
    offer.url = entry.at("url").get<std::string>();
    offer.signature = entry.at("signature").get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("malformed update manifest: ") + e.what());
  }
  offer.current_version = current_version_;

  SemanticVersion offered, current;
  if (!parse_version(offer.version, offered)) return std::unexpected("malformed version in the update manifest");
  if (!parse_version(current_version_, current)) return std::unexpected("malformed current version");
  // An equal version is no offer either: with 0.6.0 installed, a manifest naming 0.6.0 or 0.5.9
  // gives none.
  if (compare_versions(offered, current) <= 0) return std::nullopt;
  return offer;
}

std::expected<std::string, std::string> Updater::download(const UpdateOffer& offer) const {
  // The key is checked before the download, so a misconfigured build fetches nothing.
  const auto key = parse_minisign_public_key(config_.pubkey);
  if (!key) return std::unexpected("update signing key unusable: " + key.error());
  auto package = fetch_url(offer.url, kMaxPackageBytes);
  if (!package) return std::unexpected(package.error());
  // The signature covers the package bytes only, so they must reach install() unchanged.
  if (auto verified = verify_minisign(*package, offer.signature, *key); !verified) {
    return std::unexpected("the update's signature is not valid: " + verified.error());
  }
  return package;
}

std::expected<void, std::string> Updater::install(std::string_view package, const std::filesystem::path& target) {
  // ".tmp" is appended to the whole name, so "app" becomes "app.tmp" in the same folder. That
  // keeps the later rename within one file system, where it replaces the target in a single step.
  std::filesystem::path tmp = target;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(package.data(), static_cast<std::streamsize>(package.size()));
    out.flush();
    // Stream errors stick, so this one test covers opening, writing and flushing. The target has
    // not been touched yet.
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(tmp, ignored);
      return std::unexpected("could not write the update next to " + target.string());
    }
  }
  ::chmod(tmp.c_str(), 0755);
  std::error_code ec;
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return std::unexpected("could not put the update in place: " + target.string());
  }
  return {};
}

}  // namespace folivra::shell
