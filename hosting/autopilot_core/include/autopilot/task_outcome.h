#pragma once
// A task's outcome rule: what a finished run of it means for its account.
// The rule reads the run's facts and its chore's report and changes the
// account only through the book, which the hosting controller keeps; so a
// row holds its whole rule and the controller knows no task by name.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/session.h"

namespace autopilot {

struct TaskFacts;

// What a finished run tells its task's rule.
struct OutcomeFacts {
  const TaskFacts& row;
  bool done = false;       // it ended done
  bool cancelled = false;  // the user or a guard stopped it
  bool hosting = false;    // hosting is still switched on
  const ChoreReport& report;
  const SessionOptions& options;
  const SessionResult& result;
  double now = 0;
};

// The account's two boards of sidebar items.
enum class Board { town, wild };

// What a rule may change on its account; every call takes the account's lock.
class OutcomeBook {
 public:
  virtual ~OutcomeBook() = default;
  virtual void log(std::string_view line) = 0;
  // The task's retry time; `drop_retry` leaves it none.
  virtual void retry_at(double at) = 0;
  virtual void drop_retry() = 0;
  virtual double retry_time() = 0;
  // A report of nothing found just after one of the hours: books a short
  // recheck and logs `prefix` with its count; false once none is left.
  virtual bool recheck(std::string_view prefix, const std::vector<int>& hours) = 0;
  virtual void clear_recheck() = 0;
  // Marks the task done for the run's day or slot, as its row's rule counts;
  // a slot that could not be read marks nothing.
  virtual void mark_done() = 0;
  // The first of the hours after now, past the refresh grace.
  virtual double next_refresh(const std::vector<int>& hours) = 0;
  // The board's items whose text holds one of the words show `status`;
  // `name_only`: only their names count.
  virtual void mark_board(Board board, const std::vector<std::string_view>& words, std::string_view status,
                          bool name_only = false) = 0;
  virtual void drop_pending(std::string_view key) = 0;
  // Gives the mining retry back unless every gathering point ran out.
  virtual void release_mining() = 0;
  // Ends a stamina wait unless a companion run is due; true when it did.
  virtual bool release_stamina() = 0;
  virtual void note_explore_claimed() = 0;
  virtual void gift_time(double at) = 0;
  // Pauses the account until the user comes back to it.
  virtual void block_account() = 0;
  // Keeps the slot of the bear launch that ran as done.
  virtual void keep_bear_slot() = 0;
  // The rally and mining engines' own bookkeeping.
  virtual void finish_beast() = 0;
  virtual void finish_mining() = 0;
  // What a run learned for the account's later runs: the beasts it cleared,
  // the technology it donated to, the merchant's statistics of the day.
  virtual void keep_beast_cleared(const nlohmann::json& cleared) = 0;
  virtual void keep_donate_tech(const nlohmann::ordered_json& tech) = 0;
  virtual void keep_shopbuy(const nlohmann::json& stats) = 0;
};

using TaskOutcome = void (*)(const OutcomeFacts&, OutcomeBook&);

// Seconds between two checks of the alliance chests and incentives, and of
// the auto-join rally while it still has claims left.
inline constexpr double ALLIANCE_SCAN_CYCLE = 43200;
inline constexpr double AUTOJOIN_CYCLE = 28800;

// The common rule of a task whose chore may leave work, find nothing or finish.
struct Settle {
  bool pending = false;
  double retry_after = 0;
  std::string_view pending_msg = {};
  bool empty = false;
  std::vector<int> hours = {0};
  std::string_view recheck_msg = {};
  std::string_view done_msg = {};
  // Steps once done, before its message.
  TaskOutcome then = nullptr;
};

// Work left retries after a while; nothing found just after a refresh is
// checked again soon; anything else is done.
inline void settle(const OutcomeFacts& f, OutcomeBook& b, const Settle& s) {
  if (s.pending) {
    b.clear_recheck();
    b.retry_at(f.now + s.retry_after);
    b.log(s.pending_msg);
    return;
  }
  if (s.empty && b.recheck(s.recheck_msg, s.hours)) return;
  b.clear_recheck();
  b.mark_done();
  if (s.then) s.then(f, b);
  b.log(s.done_msg);
}

// A once-a-day check: nothing found just after midnight is checked again
// soon; otherwise the next check is `next` or the next midnight.
inline void next_day_unless_empty(OutcomeBook& b, bool empty, std::string_view label,
                                  std::optional<double> next = std::nullopt) {
  if (empty && b.recheck(std::string(label) + "：刚过0点暂未检测到可领奖励，5分钟后再复查（第 ", {0})) return;
  b.clear_recheck();
  b.retry_at(next && *next ? *next : b.next_refresh({0}));
}

}  // namespace autopilot
