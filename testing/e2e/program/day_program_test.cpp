#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "hosting/hosting_tables.h"
#include "program_rig.h"

namespace programtest {
namespace {

nlohmann::ordered_json all_on(devsim::SimWorld& world) {
  nlohmann::ordered_json windows = nlohmann::ordered_json::array();
  for (const auto& w : world.windows()) windows.push_back(w.title);
  nlohmann::ordered_json switches = nlohmann::ordered_json::object();
  for (const auto& row : frontdesk::hosting::SWITCHES) switches[std::string(row.key)] = true;
  return {{"hosting_windows", windows},
          {"hosting_presets", nlohmann::ordered_json::array({{{"id", "a"}, {"name", "全部"}, {"switches", switches}}})},
          {"hosting_active_preset", "a"}};
}

TEST(DayExplore, Turn) {
  ProgramRig rig(1, nlohmann::ordered_json::object(), 1, true);
  rig.settings_text(all_on(rig.world()).dump(2));
  rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    r.pump(400);
    ProgramRig::click(h->btn_master());
    std::size_t shown = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1500);
    for (int i = 0; i < std::atoi(std::getenv("DAY_STEPS") ? std::getenv("DAY_STEPS") : "720") && std::chrono::steady_clock::now() < limit; ++i) {
      r.pump_until([] { return false; }, 10'000, 60);
      if (!r.hosting()) {
        std::fprintf(stderr, "hosting window gone at %d\n", i);
        break;
      }
      const auto lines = r.hosting_lines();
      for (; shown < lines.size(); ++shown) std::fprintf(stderr, "%s\n", lines[shown].c_str());
    }
    {
      const auto& dev = *r.world().windows()[0].device;
      const auto hist = dev.history();
      const auto cmds = dev.commands();
      std::string t;
      for (const auto& s : hist) t += s + " ";
      std::fprintf(stderr, "HISTORY %s\n", t.c_str());
      std::string c;
      for (const auto& s : cmds)
        if (s.rfind("input", 0) == 0) c += s + " | ";
      std::fprintf(stderr, "COMMANDS %s\n", c.c_str());
    }
    if (r.hosting()) {
      ProgramRig::click(h->btn_stop());
      r.pump_until([&] { return r.engines().empty(); }, 600'000);
    }
  });
}

}  // namespace
}  // namespace programtest
