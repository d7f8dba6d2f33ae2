#pragma once
// One logged-in account's beast rallies on one window: back to the world map,
// search a beast at the main level and then the fallback levels, launch a
// rally per free march queue, and answer how many went out and why it ended.
// It acts only through the channel and the callables it is given, on its
// caller's thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/chore_runners.h"
#include "common/frame.h"
#include "common/ocr_line.h"

namespace humanize {
class HumanChannel;
}

namespace titan_runner {

using Json = nlohmann::json;

// The figures a runner publishes for display, shared with whoever shows them.
class RallyStats {
 public:
  explicit RallyStats(Json initial = Json::object()) : data_(std::move(initial)) {}
  void set(const std::string& key, Json value);
  // The value, or null when absent.
  Json get(const std::string& key) const;
  // Adds to an integer entry, counting from 0.
  void add(const std::string& key, int n);
  Json snapshot() const;

 private:
  mutable std::mutex mutex_;
  Json data_;
};

struct RallyOptions {
  std::shared_ptr<humanize::HumanChannel> channel;
  Json params = Json::object();
  std::function<void(const std::string&)> log;
  std::function<bool()> alive;
  std::function<bool(double)> sleep;
  std::function<void(const std::string&)> state;
  std::shared_ptr<RallyStats> stats;
  std::function<void(std::pair<int, int>)> on_queue;
  std::optional<int> known_capacity;
  std::function<bool(bool force)> on_shield;
  std::function<bool(const common::Frame&)> urgent_shield;
  int reserve_slots = 0;
};

// What one launch came to.
enum class Launch { Sent, Retry, NoBeast, Failed };
// A search answer: the popup's lines, no beast at any level, or nothing (broken off).
struct SearchResult {
  enum class Kind { Popup, NoBeast, Broken } kind = Kind::Broken;
  common::OcrLines lines;
};

class RallyRunner : public autopilot::RallyRunner {
 public:
  static constexpr int MAX_FAILS = 3;
  // Same-target collisions in a row that end a fill.
  static constexpr int MAX_RETRIES = 5;

  explicit RallyRunner(RallyOptions o);

  autopilot::RallyFill fill(std::optional<int> limit) override;

  // ---- core --------------------------------------------------------------
  void _report_queue(int used, std::optional<int> total);
  std::optional<common::OcrLines> ocr();
  std::optional<common::OcrLines> wait_screen(const std::vector<std::string_view>& wants, double timeout,
                                              bool quiet = false);
  // ---- back to the world map ---------------------------------------------
  void recover(const std::string& scr, const std::optional<common::OcrLines>& lines);
  void escape_same_target();
  std::optional<common::OcrLines> ensure_map();
  // ---- search and launch -------------------------------------------------
  std::vector<int> levels();
  bool _set_level(int want);
  std::optional<common::OcrLines> _open_search();
  SearchResult search();
  Launch launch_one();

  std::shared_ptr<humanize::HumanChannel> ch;
  Json p;
  std::function<void(const std::string&)> log;
  std::function<bool()> alive;
  std::function<bool(double)> sleep;
  std::function<void(const std::string&)> state;
  std::shared_ptr<RallyStats> stats;
  std::function<void(std::pair<int, int>)> on_queue;
  std::optional<int> known_capacity;
  std::function<bool(bool force)> on_shield;
  std::function<bool(const common::Frame&)> urgent_shield;
  int reserve_slots = 0;
  double step = 0.8;
  bool _stamina_hit = false;
  bool _queue_full_hit = false;
  bool _shield_hit = false;

 private:
  bool tap(common::FracPoint p, double settle);
  bool reserve_blocks() const;
};

}  // namespace titan_runner
