#pragma once
// What the parts of the simulated game share: the game's state behind one
// lock, and a builder that puts a part's pages and moves on the device.
// Pages draw from the state on every capture; taps and keys change it. The
// device calls painters, move conditions and hooks on its own thread with its
// lock held; they take the state's lock inside it and never call the device.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"
#include "testing/game/sim_game.h"
#include "testing/sim_device.h"
#include "testing/synthetic.h"

namespace shoptest {
class ShopGame;
}

namespace simgame {

using common::FracPoint;
using common::FracRegion;
using testkit::Color;

inline constexpr int LABEL_PX = 20;
inline constexpr int KEY_BACK = 4;
inline const Color WHITE(255, 255, 255);
inline const Color GREY(150, 150, 150);
inline const Color PAGE(44, 36, 30);
inline const Color POPUP(70, 58, 48);

// A label drawn now: its text, centre, height and colour.
struct Text {
  std::string text;
  FracPoint at;
  int px = LABEL_PX;
  Color color = WHITE;
};
using Texts = std::vector<Text>;

// Everything the game keeps. Plain values: only ever touched under `mutex`.
struct GameState {
  std::mutex mutex;
  GameOptions options;
  int shade = 0;
  // Who the profile shows, when another part keeps the account's characters.
  std::function<void(GameOptions&)> profile_source;
  // The wandering merchant's shop.
  std::shared_ptr<shoptest::ShopGame> shop;

  // The game's clock: the local day and the refresh slots seen last.
  std::string day;
  std::string slot_journey, slot_intel, slot_feast;
  int days = 0;

  // Faults on demand.
  bool popup_pending = false;
  bool offline = false;
  bool login_pending = false;
  double slow_until = 0;  // monotonic seconds: pages draw as loading before
  std::string entered_at_name;
  double entered_at = 0;

  // Parts.
  std::map<std::string, int> counters;   // what was claimed, by name
  std::map<std::string, double> values;  // part state: counts, times
  std::map<std::string, std::string> texts;

  double& n(const std::string& k) { return values[k]; }
  double get(const std::string& k) const {
    auto it = values.find(k);
    return it == values.end() ? 0 : it->second;
  }
  void count(const std::string& k, int by = 1) { counters[k] += by; }
};

using State = std::shared_ptr<GameState>;

// Puts pages and moves on the device for the parts of the game.
class Builder {
 public:
  Builder(testkit::SimulatedDevice& device, State state) : device_(device), state_(std::move(state)) {}

  testkit::SimulatedDevice& device() { return device_; }
  const State& state() const { return state_; }

  // A page: its fixed labels, then what `draw` adds from the state.
  using Draw = std::function<void(GameState&, common::Frame&)>;
  void page(const std::string& name, Texts fixed, Draw draw = {}, Color background = PAGE);
  // A tap in `region` on `from` opens `to`, while `when` holds; `then`
  // changes the state as the tap takes.
  using When = std::function<bool(GameState&)>;
  using Then = std::function<void(GameState&)>;
  void tap(const std::string& from, FracRegion region, const std::string& to, When when = {}, Then then = {});
  // The back key on `from` opens `to`, while `when` holds; `then` as the key takes.
  void back(const std::string& from, const std::string& to, When when = {}, Then then = {});
  void swipe(const std::string& from, const std::string& to, std::optional<bool> upward, When when = {});
  // Taps and keys no move takes, handed to the state.
  using Tapped = std::function<void(GameState&, FracPoint)>;
  void taps(const std::string& screen, Tapped tapped);
  // Called with the state on entering `screen`.
  void entered(const std::string& screen, std::function<void(GameState&)> hook);

  // One entry of a sidebar tab ("town" or "daily"): its title, its status
  // now, and where its button goes (while `when` holds; `then` as it takes).
  struct Entry {
    std::string tab = {};
    std::string title = {};
    std::function<std::string(GameState&)> status = {};
    std::string opens = {};
    When when = {};
    Then then = {};
    // A heading row above the entry (town tab groups).
    std::string heading = {};
    // While this fails the tab does not list the entry and those below it
    // move up (none: always listed).
    When shown = {};
  };
  void entry(Entry e) { entries_.push_back(std::move(e)); }
  const std::vector<Entry>& entries() const { return entries_; }
  // The screens that show the town or the map with the HUD: every HUD move
  // is put on each of them.
  std::vector<std::string> main_screens = {"home", "map"};

 private:
  testkit::SimulatedDevice& device_;
  State state_;
  std::vector<Entry> entries_;
};

// A region of a button centred on `at`, `w` by `h` (ratios).
inline FracRegion around(FracPoint at, double w = 0.14, double h = 0.04) {
  return {at.x - w / 2, at.y - h / 2, at.x + w / 2, at.y + h / 2};
}
void draw(common::Frame& f, const Texts& texts);
void draw(common::Frame& f, const Text& t);
// A reward layer over the page: its title and the tap-anywhere hint.
Texts reward_layer(const std::string& what);
// Brings the state to the time now: a new day or slot resets the parts.
void sync_clock(GameState& g);

// What a new day and a new refresh slot ("journey", "intel", "feast") give
// back; `first`: the day the game starts.
void new_day(GameState& g, bool first);
void new_slot(GameState& g, const std::string& kind);

// What the HUD of the town or the map shows now, over its art.
void paint_hud(GameState& g, common::Frame& f, bool town);
// The rows of the sidebar's wild tab now.
Texts wild_rows(GameState& g);
// Sends a march of `kind` ("gather", "rally") for `seconds` on a free queue;
// false when every queue is out.
bool send_march(GameState& g, const std::string& kind, double seconds);

// The warehouse supply: claimable now, and claimed (from its sidebar entry
// or, as the same claim, from the chest over the warehouse).
bool supply_ready(GameState& g);
void claim_supply(GameState& g);

// "HH:MM:SS" from now to `until` (Unix seconds).
std::string cooldown_text(double until);
// The next time the local clock shows one of `hours` (Unix seconds).
double next_hour(std::initializer_list<int> hours);

// The parts of the game: each adds its pages and moves.
void install_home(Builder& b);
void install_sidebar(Builder& b);
void install_status_pages(Builder& b);
void install_profile(Builder& b);
void install_faults(Builder& b);
void install_parts(Builder& b);

}  // namespace simgame
