#include <gtest/gtest.h>

#include "support/update_fixture.h"
#include "testing/scoped_env.h"
#include "updater/system_proxy.h"

namespace {

using updater::InternetProxy;
using updater::ProxyRoute;

TEST(InternetProxy, TheServerForEachScheme) {
  struct Case {
    const char* servers;
    const char* http;
    const char* https;
  } cases[] = {
      {"proxy:8080", "proxy:8080", "proxy:8080"},
      {"http=a:1;https=b:2", "a:1", "b:2"},
      {"HTTP=a:1 https=b:2", "a:1", "b:2"},
      // Only an http entry: an https address goes without the proxy, as
      // Windows does.
      {"http=a:1", "a:1", ""},
      {"ftp=c:3;d:4", "d:4", "d:4"},
      {"https=b:2;d:4", "d:4", "b:2"},
      {"http://a:1", "http://a:1", "http://a:1"},
      {" ; ;", "", ""},
      {"https=", "", ""},
  };
  for (const auto& c : cases) {
    InternetProxy p{c.servers, ""};
    EXPECT_EQ(updater::proxy_for_scheme(p, "http"), c.http) << c.servers;
    EXPECT_EQ(updater::proxy_for_scheme(p, "https"), c.https) << c.servers;
  }
}

TEST(InternetProxy, TheExceptionsList) {
  struct Case {
    std::string bypass;
    std::string host;
    bool bypassed;
  } cases[] = {
      {"<local>", "updates", true},
      {"<local>", "updates.example.com", false},
      {"<local>", "127.0.0.1", false},
      {"<local>", "[::1]", false},
      {"*.corp.example", "files.corp.example", true},
      {"*.corp.example", "corp.example", false},
      {"10.*", "10.1.2.3", true},
      {"10.*", "110.1.2.3", false},
      {"Updates.Example.COM", "updates.example.com", true},
      {"http://updates.example.com", "updates.example.com", true},
      {"a.example;<local> *.b.example", "x.b.example", true},
      {"*a*a*a*a*a*b", std::string(200, 'a'), false},
      {"*", std::string(255, 'a'), true},
      // Longer than any host name: never an exception.
      {"*", std::string(256, 'a'), false},
      {"", "updates", false},
  };
  for (const auto& c : cases) {
    InternetProxy p{"proxy:8080", c.bypass};
    EXPECT_EQ(updater::bypasses_proxy(p, c.host), c.bypassed) << c.bypass << " / " << c.host;
  }
}

TEST(InternetProxy, RoutesOfARequest) {
  const ProxyRoute direct{ProxyRoute::Kind::direct, ""};
  const ProxyRoute env{ProxyRoute::Kind::environment, ""};
  const InternetProxy both{"http=a:1;https=b:2", "<local>;*.lan"};
  using Routes = std::vector<ProxyRoute>;
  // The environment wins over the settings, which it replaces.
  EXPECT_EQ(updater::proxy_routes("https://example.com/x", true, both), (Routes{env, direct}));
  EXPECT_EQ(updater::proxy_routes("https://example.com/x", true, std::nullopt), (Routes{env, direct}));
  // No setting at all: one attempt only.
  EXPECT_EQ(updater::proxy_routes("https://example.com/x", false, std::nullopt), Routes{direct});
  EXPECT_EQ(updater::proxy_routes("https://example.com:8443/x", false, both),
            (Routes{{ProxyRoute::Kind::named, "b:2"}, direct}));
  EXPECT_EQ(updater::proxy_routes("http://example.com/x", false, both),
            (Routes{{ProxyRoute::Kind::named, "a:1"}, direct}));
  // Settings naming a proxy for http only: an https request still makes the
  // settings' attempt (direct, as Windows goes for that scheme), then the
  // direct one. Settings that name no proxy at all make the direct one only.
  const ProxyRoute settings_direct{ProxyRoute::Kind::named, ""};
  EXPECT_EQ(updater::proxy_routes("https://example.com/x", false, InternetProxy{"http=a:1", ""}),
            (Routes{settings_direct, direct}));
  EXPECT_EQ(updater::proxy_routes("http://example.com/x", false, InternetProxy{"https=b:2", ""}),
            (Routes{settings_direct, direct}));
  EXPECT_EQ(updater::proxy_routes("https://example.com/x", false, InternetProxy{" ; ;", ""}), Routes{direct});
  EXPECT_EQ(updater::proxy_routes("https://example.com/x", false, InternetProxy{"https=", "<local>"}), Routes{direct});
  // An exception goes direct already on the proxy's route; the port does not count.
  EXPECT_EQ(updater::proxy_routes("https://files.lan:8443/x", false, both),
            (Routes{{ProxyRoute::Kind::named, ""}, direct}));
  EXPECT_EQ(updater::proxy_routes("http://user@updates/x", false, both),
            (Routes{{ProxyRoute::Kind::named, ""}, direct}));
}

// Any proxy variable set counts, whatever scheme it is for: the environment
// is then the system's setting. One that is empty, or the list of exceptions
// alone, does not.
TEST(ProxyEnvironment, AnySchemesVariableWithAValueCounts) {
  struct Case {
    const char* name;
    const char* value;
    bool set;
  } cases[] = {
      {nullptr, nullptr, false},    {"ftp_proxy", "http://p:1", true},  {"FTP_PROXY", "http://p:1", true},
      {"socks_proxy", "p:1", true}, {"http_proxy", "http://p:1", true}, {"ALL_PROXY", "p:1", true},
      {"ftp_proxy", "", false},     {"no_proxy", "*", false},           {"NO_PROXY", "*", false},
      {"_proxy", "p:1", false},
  };
  for (const Case& c : cases) {
    updtest::NoProxyVariables none;
    std::optional<testkit::ScopedEnv> one;
    if (c.name) one.emplace(c.name, std::string(c.value));
    EXPECT_EQ(updater::proxy_environment_set(), c.set) << (c.name ? c.name : "nothing");
  }
}

}  // namespace
