/*
 * Runs the updater against a loopback HTTP server with keys and signatures made by the minisign
 * program, which has to be on the PATH. SetUp creates the keys, the signed package and the server;
 * each test then changes the manifest through offer() or by hand and asks a new updater to check,
 * download or install. The remaining tests cover key parsing and the addresses that may be
 * fetched, without a server.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/minisign.h"
#include "shell/updater.h"

namespace folivra::shell {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string base64(const std::string& s) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  // The loop leaves i at the first byte not yet encoded, with none, one or two to go.
  for (; i + 2 < s.size(); i += 3) {
    const unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8 | (unsigned char)s[i + 2];
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  // One byte left gives two characters and two signs of padding. For "M", which is 77, v is 77 <<
  // 16; its top six bits are 19, T, and the next six are 16, Q, which makes "TQ==".
  if (i + 1 == s.size()) {
    const unsigned v = (unsigned char)s[i] << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == s.size()) {
    const unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8;
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

// A key pair made with minisign, a signed package, and a loopback update server offering it.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("folivra-updater-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    package_ = std::string("FOLIVRA-PACKAGE\n") + std::string(100000, 'x');
    std::ofstream(dir_ / "pkg", std::ios::binary) << package_;
    // -W makes a key without a password, so minisign has nothing to prompt for.
    ASSERT_EQ(run("minisign -G -W -p k.pub -s k.sec"), 0);
    ASSERT_EQ(run("minisign -S -s k.sec -m pkg -x pkg.minisig -t 'folivra 0.6.0'"), 0);
    ASSERT_EQ(run("minisign -G -W -p other.pub -s other.sec"), 0);
    pubkey_b64_ = base64(read(dir_ / "k.pub"));
    signature_ = read(dir_ / "pkg.minisig");

    // The handlers read the members when a request comes in, so a later offer() changes what the
    // running server hands out.
    server_.Get("/updates/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest_.dump(), "application/json");
    });
    server_.Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package_, "application/octet-stream");
    });
    server_.Get("/tampered", [this](const httplib::Request&, httplib::Response& res) {
      std::string bad = package_;
      // Flips one bit past the 16-byte first line, turning an x into a y. The size stays the same,
      // so only the signature can tell.
      bad[20] ^= 1;
      res.set_content(bad, "application/octet-stream");
    });
    // Bound here and not in the thread, so that the port is known before offer() puts it into
    // URLs.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    offer("0.6.0", "/pkg", base64(signature_));
  }

  void TearDown() override {
    // listen_after_bind() returns only once the server is stopped; joining first would wait
    // forever.
    server_.stop();
    thread_.join();
    fs::remove_all(dir_);
  }

  int run(const std::string& command) {
    // Returns 0 only if both the change of folder and the command succeed. Standard input is
    // empty, so a prompt cannot block the run.
    return std::system(("cd '" + dir_.string() + "' && " + command + " </dev/null >/dev/null 2>&1").c_str());
  }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Replaces the whole manifest. The signature goes in as given, so callers encode it themselves.
  void offer(const std::string& version, const std::string& path, const std::string& signature) {
    manifest_ = {{"version", version},
                 {"notes", "Fixes."},
                 {"pub_date", "2025-01-01T00:00:00Z"},
                 {"platforms", {{"linux-x86_64", {{"url", base_url() + path}, {"signature", signature}}}}}};
  }

  // The running version is fixed at 0.5.3, the mark that offered versions are measured against.
  Updater updater(const std::string& key) const {
    return Updater(UpdaterConfig{{base_url() + "/updates/latest.json"}, key}, "0.5.3");
  }

  fs::path dir_;
  std::string package_, pubkey_b64_, signature_;
  nlohmann::json manifest_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(UpdaterTest, AcceptsAPackageWithAGoodSignature) {
  // The result has two layers: the outer one says whether the check worked, the inner one whether
  // there is something to offer.
  const auto checked = updater(pubkey_b64_).check();
  ASSERT_TRUE(checked) << checked.error();
  ASSERT_TRUE(checked->has_value());
  EXPECT_EQ((*checked)->version, "0.6.0");
  EXPECT_EQ((*checked)->current_version, "0.5.3");
  const auto bytes = updater(pubkey_b64_).download(**checked);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, package_);

  const fs::path target = dir_ / "installed" / "Folivra.AppImage";
  fs::create_directories(target.parent_path());
  // An older file is put in place first, so the install has to replace it. It is created without
  // the execute bit, which the installed file must have to be started.
  std::ofstream(target) << "old";
  ASSERT_TRUE(Updater::install(*bytes, target));
  EXPECT_EQ(read(target), package_);
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
}

TEST_F(UpdaterTest, RefusesATamperedPackage) {
  offer("0.6.0", "/tampered", base64(signature_));
  const auto checked = updater(pubkey_b64_).check();
  ASSERT_TRUE(checked && checked->has_value());
  const auto bytes = updater(pubkey_b64_).download(**checked);
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("signature is not valid"), std::string::npos) << bytes.error();
}

TEST_F(UpdaterTest, RefusesAnotherKeyAndBrokenSignatures) {
  const auto checked = updater(pubkey_b64_).check();
  ASSERT_TRUE(checked && checked->has_value());
  // Signed with one key, checked against another.
  EXPECT_FALSE(updater(base64(read(dir_ / "other.pub"))).download(**checked));
  // No key configured: nothing is fetched or installed.
  EXPECT_FALSE(updater("").download(**checked));

  // A changed trusted comment breaks the global signature.
  std::string forged = signature_;
  forged.replace(forged.find("folivra 0.6.0"), 13, "folivra 9.9.9");
  offer("0.6.0", "/pkg", forged);
  auto again = updater(pubkey_b64_).check();
  ASSERT_TRUE(again && again->has_value());
  EXPECT_FALSE(updater(pubkey_b64_).download(**again));
  offer("0.6.0", "/pkg", "not a signature");
  again = updater(pubkey_b64_).check();
  EXPECT_FALSE(updater(pubkey_b64_).download(**again));
}

TEST_F(UpdaterTest, OffersOnlyNewerVersions) {
  // The same version, an older one, and a pre-release, which ranks below the release it leads up
  // to.
  for (const char* version : {"0.5.3", "0.5.2", "0.5.3-rc.1"}) {
    offer(version, "/pkg", base64(signature_));
    const auto checked = updater(pubkey_b64_).check();
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_FALSE(checked->has_value()) << version;
  }
  // A manifest without an entry for this platform is a valid answer with nothing to offer, not an
  // error.
  manifest_ = {{"version", "0.6.0"}, {"platforms", {{"windows-x86_64", {{"url", "x"}, {"signature", "y"}}}}}};
  const auto other_platform = updater(pubkey_b64_).check();
  ASSERT_TRUE(other_platform);
  EXPECT_FALSE(other_platform->has_value());
  // This makes the manifest a JSON string instead of an object, so the check itself fails.
  manifest_ = "garbage";
  EXPECT_FALSE(updater(pubkey_b64_).check());
}

TEST(Minisign, ParsesTheKeyForms) {
  const std::string line = "RWTEjVKf80uHwDUrAe+tVrvEMMTFoiTH2vlM2pL2bIr/y724VJpVt4m6";
  const std::string file = "untrusted comment: minisign public key C0874BF39F528DC4\n" + line + "\n";
  // The same key as a bare line, as the two-line file minisign writes, and as base64 of that file,
  // which is the form the updater tests configure.
  for (const std::string& form : {line, file, base64(file)}) {
    auto key = parse_minisign_public_key(form);
    ASSERT_TRUE(key) << form;
    EXPECT_EQ(key->key_id[0], 0xC4);  // the id is stored little-endian
  }
  EXPECT_FALSE(parse_minisign_public_key("RWTE"));
  EXPECT_FALSE(parse_minisign_public_key(""));
}

TEST(Updater, FetchesOnlyOverHttpsOrLoopback) {
  for (const char* url : {"http://example.org/updates/latest.json", "ftp://127.0.0.1/x", "file:///etc/passwd",
                          "http://10.0.0.1/x", "not a url"}) {
    const auto r = fetch_url(url, 1024);
    ASSERT_FALSE(r) << url;
    EXPECT_TRUE(r.error().find("non-HTTPS") != std::string::npos || r.error().find("invalid URL") != std::string::npos)
        << r.error();
  }
}

}  // namespace
}  // namespace folivra::shell
