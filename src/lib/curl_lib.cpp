/*
 * Opens libcurl at run time and fills a table of its function pointers, which callers share
 * through one pointer. The first call loads the library and runs its global initialisation; later
 * calls, from whichever thread, get the stored result.
 */
#include "lib/curl_lib.h"

#include <mutex>

#include "zarvo/utils/immortal.h"
#include "zarvo/utils/shared_library.h"

namespace folivra {

namespace {

std::expected<CurlLib, std::string> load() {
  CurlLib t{};
  decltype(&curl_global_init) global_init = nullptr;
  zarvo::SymbolLoader l;
#define FOLIVRA_TAKE(fn) l.take(t.fn, "curl_" #fn)
  l.open("libcurl.so.4");
  l.take(global_init, "curl_global_init");
  FOLIVRA_TAKE(easy_init);
  FOLIVRA_TAKE(easy_cleanup);
  FOLIVRA_TAKE(easy_setopt);
  FOLIVRA_TAKE(easy_perform);
  FOLIVRA_TAKE(easy_getinfo);
  FOLIVRA_TAKE(easy_strerror);
  FOLIVRA_TAKE(slist_append);
  FOLIVRA_TAKE(slist_free_all);
  FOLIVRA_TAKE(url);
  FOLIVRA_TAKE(url_cleanup);
  FOLIVRA_TAKE(url_set);
  FOLIVRA_TAKE(url_get);
  FOLIVRA_TAKE(free);
#undef FOLIVRA_TAKE
  // One check after the open and all the lookups, so the table is used only when complete.
  if (!l.ok()) return std::unexpected("the HTTP client could not start (" + l.error() + ")");
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::unexpected(std::string("the HTTP client could not start"));
  return t;
}

}  // namespace

std::expected<const CurlLib*, std::string> curl_lib() {
  // Never destroyed: a request still running on a worker as the process ends goes on using it.
  static zarvo::Immortal<std::expected<CurlLib, std::string>> lib;
  static std::once_flag once;
  // A failed load is stored as well: it is not tried again, and later callers get the same
  // message.
  std::call_once(once, [] { lib.value = load(); });
  if (!lib.value) return std::unexpected(lib.value.error());
  return &*lib.value;
}

}  // namespace folivra
