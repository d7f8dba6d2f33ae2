#pragma once
// What the beast page shows, as plain values: the status strip, each account
// row, each window's badge, the start request and the record the page saves.
// Colours are palette names ("TXT_OK"); the page resolves them. Workers are
// read through snapshots taken under their locks.

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "titan_board/board_settings.h"
#include "titan_runner/titan_worker.h"

namespace titan_board {

struct WindowRecord {
  long long hwnd = 0;
  std::string title;
  int width = 0;
  int height = 0;
  bool operator==(const WindowRecord&) const = default;
};

using AccountId = std::pair<long long, std::string>;  // (window handle, account key)

// One worker as the page reads it: its fixed fields and a snapshot.
struct WorkerView {
  long long hwnd = 0;
  std::string title;
  std::vector<Json> accounts;
  titan_runner::WorkerSnapshot snap;
};
WorkerView view_of(const titan_runner::TitanRunner& worker);

// The account a worker serves, by display name.
std::string _short_worker_account(const WorkerView& worker);

struct Cell {
  std::string value, sub, color;
  bool operator==(const Cell&) const = default;
};

struct StatusView {
  std::array<Cell, 4> items;  // state, account, progress, next
  bool active_bar = false;
  std::vector<std::string> highlight;
};

struct StatusInput {
  std::vector<std::pair<WindowRecord, std::vector<Json>>> groups;  // chosen windows and accounts
  std::set<AccountId> disabled;
  std::vector<WorkerView> workers;
  bool running = false;
  std::optional<double> started_at;
  double now = 0;
  Json base;  // the settings card's values, or the saved ones when invalid
};
StatusView _status_view(const StatusInput& in);

// (text, state, kind) of a row's stop button.
struct StopFace {
  std::string text = "停止", state = "normal", kind = "stop";
  bool operator==(const StopFace&) const = default;
};

struct RowView {
  std::array<std::pair<std::string, std::string>, 3> values;
  std::array<std::pair<std::string, std::string>, 3> colors;
  bool active = false;
  StopFace stop;
};

struct RowInput {
  long long hwnd = 0;
  Json account;
  std::size_t accounts_in_window = 1;
  const WorkerView* worker = nullptr;
  bool running = false;
  bool pre_disabled = false;
  Json base;
  Json profile;  // the account's override, null for none
  double now = 0;
};
RowView row_view(const RowInput& in);

// (badge word, palette colour) of a window's bar.
std::pair<std::string, std::string> _worker_visual(const WorkerView& worker, bool running);

// The table's layout: (hwnd, title, [(key, name)]) per window.
using TableStructure =
    std::vector<std::tuple<long long, std::string, std::vector<std::pair<std::string, std::string>>>>;
TableStructure table_structure(const std::vector<std::pair<WindowRecord, std::vector<Json>>>& groups);

// The start request; throws FieldError with the message the user sees.
Json collect_request(const Json& base, const Json& profiles,
                     const std::vector<std::pair<WindowRecord, std::vector<Json>>>& groups,
                     const std::set<AccountId>& disabled, int max_windows);
// The record the page stores: the shared values, `profiles` and `windows`.
Json settings_record(const Json& base, const Json& profiles, const std::vector<std::string>& titles);

}  // namespace titan_board
