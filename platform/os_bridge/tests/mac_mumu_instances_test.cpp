#include <gtest/gtest.h>

#include "common/clock.h"
#include "os_bridge/detail/mac_state.h"
#include "fixtures.h"
#include "os_bridge/mac_mumu_instances.h"
#include "os_bridge/sim_window_server.h"
#include "testing/fake_clock.h"

using namespace os_bridge;

namespace {
std::vector<int> indices(const std::vector<MacMuMuInstInfo>& v) {
  std::vector<int> out;
  for (const auto& r : v) out.push_back(r.index);
  return out;
}
}  // namespace

TEST(ParseMacMuMuInfo, DocumentShapes) {
  struct Case {
    const char* text;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"", {}},
      {"not json", {}},
      {"null", {}},
      {"42", {}},
      {"[]", {}},
      {"{}", {}},
      {R"({"return": {"results": [{"index": 0}, 5, "x"]}})", {0}},
      {R"({"return": {"results": []}})", {}},
      {R"({"return": [{"index": 1}, {"index": 2}, null]})", {1, 2}},
      {R"({"return": {"index": 3, "results": "text"}})", {3}},
      {R"({"index": 4, "name": "Top"})", {4}},
      {R"({"b": {"index": 1}, "a": {"index": 0}, "c": 7, "d": {"name": "no index"}})", {1, 0}},
      {R"([{"index": 6}, 1, {"index": 7}])", {6, 7}},
      {R"([{"index": "abc"}, {"index": null}, {"index": " 12 "}, {"index": 2.9}, {"index": true}, {}])", {12, 2, 1, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(indices(parse_mac_mumu_info(c.text)), c.expected) << c.text;
}

TEST(ParseMacMuMuInfo, ADocumentNestedDeeperThanTheLimitIsUnreadable) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  auto with_name = [](const std::string& name) { return R"([{"index": 1, "name": )" + name + "}]"; };
  struct Case {
    std::string text;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {std::string(100000, '['), {}},  {nested(100000), {}},
      {with_name(nested(100000)), {}}, {with_name(nested(199)), {}},  // the entry's two levels take it past the limit
      {with_name(nested(198)), {1}},
  };
  for (const auto& c : cases) EXPECT_EQ(indices(parse_mac_mumu_info(c.text)), c.expected) << c.text.size();
  EXPECT_EQ(parse_mac_mumu_info(with_name(nested(3))).at(0).name, "[[[]]]");
}

TEST(ParseMacMuMuInfo, DefaultsOfABareEntry) {
  auto r = parse_mac_mumu_info(R"({"return": {"results": [{"index": 0}]}})").at(0);
  EXPECT_EQ(r.name, "MuMu模拟器 #0");
  EXPECT_EQ(r.state, "");
  EXPECT_EQ(r.bundle_path, "");
  EXPECT_FALSE(r.running);
  EXPECT_EQ(r.adb_host_ip, "127.0.0.1");
  EXPECT_EQ(r.adb_port, 0);
  EXPECT_EQ(r.pid, 0);
  EXPECT_FALSE(r.headless);
  EXPECT_TRUE(r.vm_config.is_object());
  EXPECT_TRUE(r.vm_config.empty());
}

TEST(ParseMacMuMuInfo, FieldsAndTheirPrecedence) {
  testkit::TempDir dir;
  osb_test::write_text(dir / "vm.mad" / "setting" / "vm.json",
                       R"({"vmName": "配置名", "customAdbPort": 16416, "adbPort": 16384})");
  std::string bundle = (dir / "vm.mad").generic_string();
  auto parse = [&](const std::string& members) {
    return parse_mac_mumu_info(R"([{"index": 3, "bundle_path": ")" + bundle + "\"" + members + "}]").at(0);
  };
  auto r = parse("");
  EXPECT_EQ(r.name, "配置名");
  EXPECT_EQ(r.adb_port, 16416);  // the configuration's custom port before its own
  EXPECT_EQ(r.vm_config["adbPort"], 16384);
  EXPECT_EQ(parse(R"(, "name": "Own")").name, "Own");
  EXPECT_EQ(parse(R"(, "name": "")").name, "配置名");

  auto plain = [](const std::string& members) { return parse_mac_mumu_info("[{\"index\": 1" + members + "}]").at(0); };
  EXPECT_EQ(plain(R"(, "state": "RUNNING")").state, "running");
  EXPECT_TRUE(plain(R"(, "state": "RUNNING")").running);
  auto stopped = plain(R"(, "state": "stopped", "pid": 4242)");
  EXPECT_TRUE(stopped.running);
  EXPECT_EQ(stopped.pid, 4242);
  auto late = plain(R"(, "pid": 0, "emulator_pid": 812)");
  EXPECT_EQ(late.pid, 812);
  EXPECT_FALSE(late.running);
  EXPECT_TRUE(plain(R"(, "is_android_started": true)").running);
  EXPECT_EQ(plain(R"(, "adb_port": "letters", "adbPort": 20001)").adb_port, 0);
  EXPECT_EQ(plain(R"(, "adb_port": 0, "adbPort": 20001)").adb_port, 20001);
  EXPECT_EQ(plain(R"(, "adb_port": "16384")").adb_port, 16384);
  EXPECT_EQ(plain(R"(, "pid": "x")").pid, 0);
  EXPECT_TRUE(plain(R"(, "headless": "false")").headless);
  EXPECT_FALSE(plain(R"(, "headless": "")").headless);
  EXPECT_EQ(plain(R"(, "adb_host_ip": "")").adb_host_ip, "127.0.0.1");
  EXPECT_EQ(plain(R"(, "adb_host_ip": "10.0.0.2")").adb_host_ip, "10.0.0.2");
  EXPECT_EQ(plain(R"(, "name": 7)").name, "7");
  EXPECT_EQ(plain(R"(, "name": true, "state": ["Running"])").name, "True");
  EXPECT_EQ(plain(R"(, "name": true, "state": ["Running"])").state, "['running']");
  EXPECT_EQ(parse_mac_mumu_info(R"([{"index": 1}, {"index": 1}])").size(), 2u);
}

// A number past the record's int (which no MuMu prints) cannot be held: an
// index so large drops its entry, a port or process id so large reads as 0;
// the int's own range is kept whole.
TEST(ParseMacMuMuInfo, NumbersPastTheIntRange) {
  auto one = [](const std::string& members) { return parse_mac_mumu_info("[{" + members + "}]"); };
  EXPECT_TRUE(one(R"("index": 2147483648)").empty());
  EXPECT_TRUE(one(R"("index": "99999999999999999999")").empty());
  ASSERT_EQ(one(R"("index": 2147483647)").size(), 1u);
  EXPECT_EQ(one(R"("index": 2147483647)").at(0).index, 2147483647);
  EXPECT_EQ(one(R"("index": -2147483648)").at(0).index, -2147483647 - 1);
  EXPECT_EQ(one(R"("index": 1, "pid": 99999999999)").at(0).pid, 0);
  EXPECT_EQ(one(R"("index": 1, "pid": 2147483647)").at(0).pid, 2147483647);
  EXPECT_EQ(one(R"("index": 1, "adb_port": "99999999999")").at(0).adb_port, 0);
  EXPECT_EQ(one(R"("index": 1, "adb_port": "65535")").at(0).adb_port, 65535);
}

TEST(MuMuNormalizedSize, KeepsTheAspectWithHalfEvenRounding) {
  struct Case {
    const char* config;
    std::pair<int, int> expected;
  };
  const Case cases[] = {
      {R"({"framebufferWidth": 1080, "framebufferHeight": 1920, "deviceOrientation": 0})", {540, 960}},
      {R"({"framebufferWidth": 1920, "framebufferHeight": 1080, "deviceOrientation": 0})", {960, 540}},
      {R"({"framebufferWidth": 1920, "framebufferHeight": 1080, "deviceOrientation": 1})", {540, 960}},
      {R"({"framebufferWidth": 1366, "framebufferHeight": 768})", {960, 540}},
      {R"({"framebufferWidth": 1000, "framebufferHeight": 1000})", {960, 960}},
      {R"({"framebufferWidth": 1080, "framebufferHeight": 2400})", {540, 1200}},
      {R"({"framebufferWidth": 8, "framebufferHeight": 9})", {540, 608}},
      {R"({"framebufferWidth": 8, "framebufferHeight": 11})", {540, 742}},
      {R"({"framebufferWidth": 1920, "framebufferHeight": 1})", {960, 1}},
      {R"({"framebufferWidth": "1920", "framebufferHeight": 1080, "deviceOrientation": "landscape"})", {540, 960}},
      {R"({"framebufferWidth": 0, "framebufferHeight": 1080})", {540, 960}},
      {R"({"framebufferWidth": -5, "framebufferHeight": 1080})", {540, 960}},
      {"{}", {540, 960}},
  };
  for (const auto& c : cases) {
    MacMuMuInstInfo inst;
    inst.vm_config = nlohmann::ordered_json::parse(c.config);
    EXPECT_EQ(_mumu_inst_normalized_size(inst), c.expected) << c.config;
  }
}

class MuMuList : public ::testing::Test {
 protected:
  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
  osb_test::FakeMuMu mumu;
  osb_test::FakePs ps;
  void SetUp() override { mac->set_ps_program(ps.path()); }
};

TEST_F(MuMuList, ServedFromTheCacheWithinItsAge) {
  mumu.set_info(R"([{"index": 0, "name": "A", "pid": 10}])");
  EXPECT_EQ(list_mac_mumu_instances().size(), 1u);
  EXPECT_EQ(mumu.calls(), 1);
  EXPECT_EQ(mumu.last_call(), "info all");
  clock->advance(0.9);
  EXPECT_EQ(list_mac_mumu_instances(1.0).size(), 1u);
  EXPECT_EQ(mumu.calls(), 1);
  EXPECT_EQ(list_mac_mumu_instances(0.0).size(), 1u);  // always fresh, still stored
  EXPECT_EQ(mumu.calls(), 2);
  mumu.set_info("[]");
  clock->advance(0.5);
  EXPECT_EQ(list_mac_mumu_instances(1.0).size(), 1u);
  clock->advance(0.6);
  EXPECT_TRUE(list_mac_mumu_instances(1.0).empty());
  EXPECT_EQ(mumu.calls(), 3);
  EXPECT_EQ(detail::mumu_cache_state().at, clock->monotonic());
}

// The cache starts stored at 0.0 with no records: a call within its age of
// that start is served from it like any other store.
TEST(MuMuListStart, TheFirstStateIsServedWithinItsAge) {
  auto early = std::make_shared<testkit::FakeClock>(1'767'268'800.0, 0.5);
  auto before = common::set_clock(early);
  {
    ScopedSimMac mac;
    osb_test::FakeMuMu mumu;
    mumu.set_info(R"([{"index": 0, "name": "A", "pid": 10}])");
    EXPECT_TRUE(list_mac_mumu_instances(1.0).empty());
    EXPECT_EQ(mumu.calls(), 0);
    early->advance(0.5);
    EXPECT_EQ(list_mac_mumu_instances(1.0).size(), 1u);
    EXPECT_EQ(mumu.calls(), 1);
  }
  common::set_clock(before);
}

TEST_F(MuMuList, MissingProcessIdsOfRunningInstancesComeFromTheProcessScan) {
  std::string b0 = mumu.bundle("vm0", "{}"), b1 = mumu.bundle("vm1", "{}"), b2 = mumu.bundle("vm2", "{}");
  mumu.set_info(R"([{"index": 0, "state": "running", "bundle_path": ")" + b0 + R"("}, {"index": 1, "bundle_path": ")" +
                b1 + R"("}, {"index": 2, "pid": 77, "bundle_path": ")" + b2 + "\"}]");
  ps.set_axo(" 501 MuMuEmulator --bundle " + b0 + "\n 502 MuMuEmulator --bundle " + b1 + "\n");
  auto list = list_mac_mumu_instances();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].pid, 501);
  EXPECT_EQ(list[1].pid, 0);  // stopped: never filled
  EXPECT_EQ(list[2].pid, 77);
  EXPECT_EQ(ps.calls(), 1);
}

TEST_F(MuMuList, NoScanWhenEveryRunningInstanceHasItsProcess) {
  mumu.set_info(R"([{"index": 0, "pid": 5}, {"index": 1}])");
  list_mac_mumu_instances();
  EXPECT_EQ(ps.calls(), 0);
}

TEST_F(MuMuList, BadToolOutputIsAnEmptyListAndCached) {
  mumu.set_info("{broken json");
  EXPECT_TRUE(list_mac_mumu_instances().empty());
  EXPECT_TRUE(list_mac_mumu_instances().empty());
  EXPECT_EQ(mumu.calls(), 1);
}

TEST_F(MuMuList, AHangingToolIsStoppedAtThreeSeconds) {
  mumu.set_info(R"([{"index": 0}])");
  mumu.set_sleep(10);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(list_mac_mumu_instances().empty());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3800));
}

TEST(MuMuListNoApp, EmptyAndCachedWithoutLookingAgain) {
  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
  testkit::TempDir home;
  osb_test::ScopedHome env(home.path());
  EXPECT_TRUE(list_mac_mumu_instances().empty());
  EXPECT_EQ(detail::mumu_cache_state().at, clock->monotonic());
  // The application appears, but the cached answer stands within its age.
  osb_test::write_text(home / "Applications/MuMuPlayer.app/Contents/MacOS/mumutool", "");
  EXPECT_TRUE(list_mac_mumu_instances().empty());
}

TEST(MuMuListOffMac, EmptyAndTheCacheUntouched) {
  ScopedSimMac mac;
  ScopedSimPlatform windows(SimPlatform::windows);
  EXPECT_TRUE(list_mac_mumu_instances().empty());
  EXPECT_EQ(detail::mumu_cache_state().at, 0.0);
}
