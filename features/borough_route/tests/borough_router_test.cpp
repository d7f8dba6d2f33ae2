#include "borough_route/borough_router.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

struct CwdGuard {
  explicit CwdGuard(const std::filesystem::path& p) : old(std::filesystem::current_path()) {
    std::filesystem::current_path(p);
  }
  ~CwdGuard() { std::filesystem::current_path(old); }
  std::filesystem::path old;
};

TEST(BoroughRouter, MissingOrBrokenRoutesFileMeansNoRoute) {
  testkit::TempDir dir;
  CwdGuard cwd(dir.path());
  borough_route::BoroughRouter none({});
  EXPECT_TRUE(none.routes().empty());
  auto r = none.go("军医所");
  EXPECT_FALSE(r.first);
  EXPECT_EQ(r.second, "建筑导航：没有「军医所」的路线，请先标定");

  dir.write("assets/town_buildings.json", "{ not json");
  borough_route::BoroughRouter broken({});
  EXPECT_EQ(broken.go("炼晶实验室").second, "建筑导航：没有「炼晶实验室」的路线，请先标定");
}

TEST(BoroughRouter, ReadsTheBuildingsMapOfTheRoutesFile) {
  testkit::TempDir dir;
  CwdGuard cwd(dir.path());
  dir.write("assets/town_buildings.json", R"({"buildings": {"军医所": {"anchor": "x"}}})");
  borough_route::BoroughRouter router({});
  EXPECT_TRUE(router.routes().contains("军医所"));
  EXPECT_EQ(router.go("兵营").second, "建筑导航：没有「兵营」的路线，请先标定");
}

}  // namespace

TEST(ParseRoutes, OnlyTheBuildingsMapOfAReadableFile) {
  struct Case {
    std::string text;
    size_t buildings;
  };
  const Case cases[] = {
      {R"({"buildings": {"兵营": [1, 2], "医院": {}}})", 2},
      {R"({"buildings": []})", 0},
      {R"([1, 2])", 0},
      {"{\"buildings\": {\"a\": 1}", 0},
      {"{\"buildings\": {\"a\": " + std::string(100000, '[') + "}}", 0},  // too deep to walk: unreadable
      {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(borough_route::parse_routes(c.text).size(), c.buildings) << c.text.substr(0, 40);
}
