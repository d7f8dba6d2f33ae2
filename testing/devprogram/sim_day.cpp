#include "sim_day.h"

#include <QApplication>

#include <chrono>
#include <thread>

#include "hosting/hosting_controller.h"
#include "hosting/hosting_tables.h"

namespace devsim {

nlohmann::ordered_json day_settings(SimWorld& world, const std::set<std::string>& on) {
  nlohmann::ordered_json windows = nlohmann::ordered_json::array();
  for (const auto& w : world.windows()) windows.push_back(w.title);
  nlohmann::ordered_json switches = nlohmann::ordered_json::object();
  for (const auto& row : frontdesk::hosting::SWITCHES)
    switches[std::string(row.key)] = on.empty() || on.count(std::string(row.key)) > 0;
  return {
      {"hosting_windows", windows},
      {"hosting_presets", nlohmann::ordered_json::array({{{"id", "day"}, {"name", "全天"}, {"switches", switches}}})},
      {"hosting_active_preset", "day"}};
}

bool sessions_running(frontdesk::hosting::HostingController& page) {
  if (page.host_session()) return true;
  for (const auto& e : page._live_engines())
    if (e->host_session()) return true;
  return false;
}

void DayPump::step(bool busy) {
  const auto began = std::chrono::steady_clock::now();
  const auto took = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); };
  if (busy) {
    clock_.advance(0.02);
    scheduler_.advance(20);
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++figures_.busy_steps;
    figures_.busy_real_s += took();
    return;
  }
  clock_.advance(IDLE_JUMP_S - 0.4);
  for (int ms = 0; ms < 400; ms += 100) {
    clock_.advance(0.1);
    scheduler_.advance(100);
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  ++figures_.idle_steps;
  figures_.idle_real_s += took();
}

}  // namespace devsim
