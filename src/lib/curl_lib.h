#pragma once

// libcurl, opened on the first request rather than at start-up: it and what it pulls in
// (Kerberos, LDAP, SSH, HTTP/2, ...) are a large part of what the executable would load
// otherwise, for the few commands that make a request. Types and signatures are libcurl's own.

#include <curl/curl.h>

#include <expected>
#include <string>

namespace folivra {

// Named without the library's prefix: curl_easy_setopt and curl_easy_getinfo are also macros.
struct CurlLib {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;  // variadic, called like the function it is
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_url) url;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_free) free;
};

// The library, loaded and initialised once for the process on first use (from any thread), or
// why not: "the HTTP client could not start (...)".
std::expected<const CurlLib*, std::string> curl_lib();

}  // namespace folivra
