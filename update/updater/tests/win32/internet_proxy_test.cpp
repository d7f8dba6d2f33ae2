// The user's Internet settings as Windows keeps them, read through WinHTTP
// and used by a real request.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../support/update_fixture.h"
#include "testing/scoped_env.h"
#include "updater/http.h"
#include "updater/system_proxy.h"

namespace {

constexpr wchar_t CONNECTIONS[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t VALUE[] = L"DefaultConnectionSettings";

void put_u32(std::vector<BYTE>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void put_text(std::vector<BYTE>& b, const std::string& s) {
  put_u32(b, static_cast<std::uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// The "LAN settings" of the Internet options, written as the dialog writes
// them; the value there before is put back.
class LanSettings {
 public:
  LanSettings() {
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, CONNECTIONS, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key_, VALUE, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      saved_.emplace(size);
      RegQueryValueExW(key_, VALUE, nullptr, &type, saved_->data(), &size);
    }
  }
  ~LanSettings() {
    if (saved_)
      RegSetValueExW(key_, VALUE, 0, REG_BINARY, saved_->data(), static_cast<DWORD>(saved_->size()));
    else
      RegDeleteValueW(key_, VALUE);
    RegCloseKey(key_);
  }
  void set(bool use_proxy, const std::string& servers, const std::string& bypass) {
    std::vector<BYTE> b;
    put_u32(b, 0x46);
    put_u32(b, ++counter_);
    put_u32(b, use_proxy ? 0x3 : 0x1);
    put_text(b, servers);
    put_text(b, bypass);
    put_text(b, "");
    b.resize(b.size() + 32, 0);
    ASSERT_EQ(RegSetValueExW(key_, VALUE, 0, REG_BINARY, b.data(), static_cast<DWORD>(b.size())), ERROR_SUCCESS);
  }

 private:
  HKEY key_ = nullptr;
  std::optional<std::vector<BYTE>> saved_;
  std::uint32_t counter_ = 0;
};

struct SystemProxy : ::testing::Test {
  testkit::ScopedEnv e1{"http_proxy", std::nullopt}, e2{"HTTP_PROXY", std::nullopt};
  testkit::ScopedEnv e3{"https_proxy", std::nullopt}, e4{"HTTPS_PROXY", std::nullopt};
  testkit::ScopedEnv e5{"all_proxy", std::nullopt}, e6{"ALL_PROXY", std::nullopt};
  LanSettings lan;
  updtest::Server server, proxy;
  void SetUp() override {
    server.srv().Get("/where",
                     [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
    // A proxy gets the whole address as its request target.
    proxy.srv().Get(R"(.*)",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("proxy", "text/plain"); });
  }
  std::string where() { return updater::fetch_url(server.url() + "/where", 5, {}, 1 << 10); }
  std::string proxy_at() const { return "127.0.0.1:" + std::to_string(proxy.port()); }
};

TEST_F(SystemProxy, TheUsersLanProxyCarriesTheRequest) {
  lan.set(true, "http=" + proxy_at() + ";https=" + proxy_at(), "<local>");
  auto read = updater::read_internet_proxy();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->servers, "http=" + proxy_at() + ";https=" + proxy_at());
  EXPECT_EQ(read->bypass, "<local>");
  EXPECT_EQ(where(), "proxy");
}

TEST_F(SystemProxy, AnExceptionASwitchedOffProxyAndADeadOneGoDirect) {
  lan.set(true, proxy_at(), "127.0.0.*");
  EXPECT_EQ(where(), "direct");
  lan.set(false, proxy_at(), "");
  EXPECT_FALSE(updater::read_internet_proxy().has_value());
  EXPECT_EQ(where(), "direct");
  // A port nothing listens on (the stopped proxy's): the direct route answers.
  const std::string dead = proxy_at();
  proxy.stop();
  lan.set(true, dead, "");
  EXPECT_EQ(where(), "direct");
}

}  // namespace
