#include "os_bridge/sim_desktop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

#include "os_bridge/detail/utf16.h"

namespace os_bridge {

using wt::BOOL;
using wt::DWORD;
using wt::HANDLE;
using wt::HWND;
using wt::RECT;

namespace {

RECT to_rect(const common::Rect& r) { return {r.left, r.top, r.left + r.width, r.top + r.height}; }
common::Rect from_rect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }
void shift(RECT& r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}

// Where Windows parks a minimised top-level window.
constexpr int ICONIC_POS = -32000;

}  // namespace

struct SimDesktop::State {
  struct Win {
    HWND parent = 0;
    std::string title;
    RECT outer;
    RECT client;  // screen coordinates
    bool visible = true;
    bool iconic = false;
    DWORD pid = 0;
    DWORD thread = 0;
    std::vector<HWND> children;
  };
  struct Proc {
    std::string exe;
    bool openable = true;
  };

  mutable std::mutex mu;
  std::map<HWND, Win> wins;
  std::vector<HWND> z;  // top-level, front first
  HWND next_hwnd = 0x10010;
  DWORD next_thread = 5000;
  std::map<DWORD, Proc> procs;
  std::map<HANDLE, DWORD> handles;
  HANDLE next_handle = 0x400;
  HWND fg = 0;
  HWND pending_fg = 0;
  int pending_reads = 0;
  int fg_delay = 0;
  ForegroundPolicy policy = ForegroundPolicy::allow;
  bool refuse_attach = false;
  std::vector<std::pair<DWORD, DWORD>> attached;
  std::vector<common::Rect> monitors{{0, 0, 1920, 1080}};
  RECT work{0, 0, 1920, 1040};
  bool refuse_work = false;
  bool refuse_moves = false;
  int enum_fail_after = -1;
  bool enum_raises = false;
  wt::POINT cursor{};
  std::optional<RECT> clip;
  bool refuse_clip = false;
  bool refuse_cursor_read = false;
  std::vector<wt::INPUT> inputs;
  bool refuse_input = false;
  std::function<bool(const wt::INPUT&)> refuse_record;
  std::function<void(const wt::INPUT&, wt::POINT)> input_observer;
  std::optional<std::int32_t> dpi_awareness_answer = 0;
  bool refuse_dpi_aware = false;
  DWORD own_pid = SimDesktop::OWN_PID;
  bool left_down = false;
  // The last CALLS_KEPT calls, and how often each was made since the last
  // clear: a night of hosting makes millions.
  std::deque<std::string> calls;
  std::map<std::string, int, std::less<>> call_counts;
  void note(std::string_view call) {
    calls.emplace_back(call);
    if (calls.size() > SimDesktop::CALLS_KEPT) calls.pop_front();
    ++call_counts[std::string(call)];
  }
  DWORD execution_state = 0;
  std::vector<SimDesktop::Box> boxes;
  SimDesktop::BoxRefusal box_refusal = SimDesktop::BoxRefusal::none;
  std::vector<DWORD> execution_state_log;
  bool refuse_execution_state = false;
  std::map<std::thread::id, DWORD> os_threads;
  DWORD next_os_thread = 9000;
  std::vector<SimDesktop::ShellRequest> shell_requests;
  std::optional<SimDesktop::ShellRefusal> shell_refusal;
  // Each OS thread's last error code.
  std::map<std::thread::id, DWORD> last_errors;
  std::map<DWORD, std::string> system_messages = {
      {2, "系统找不到指定的文件。"},
      {3, "系统找不到指定的路径。"},
      {5, "拒绝访问。"},
      {8, "存储空间不足，无法处理此命令。"},
      {32, "另一个程序正在使用此文件，进程无法访问。"},
      {1155, "没有应用程序与此操作的指定文件有关联。"},
      {1156, "将命令发送到应用程序时出现错误。"},
      {1157, "找不到运行此应用程序所需的一个库文件。"},
      {1223, "操作已被用户取消。"},
  };
  void set_last_error(DWORD code) { last_errors[std::this_thread::get_id()] = code; }

  // The cursor never leaves a clip rectangle in force.
  void place_cursor(int x, int y) {
    if (clip) {
      x = std::clamp(x, clip->left, std::max(clip->left, clip->right - 1));
      y = std::clamp(y, clip->top, std::max(clip->top, clip->bottom - 1));
    }
    cursor = {x, y};
  }
  Win* find(HWND h) {
    auto it = wins.find(h);
    return it == wins.end() ? nullptr : &it->second;
  }
  HWND root(HWND h) {
    while (Win* w = find(h)) {
      if (w->parent == 0) return h;
      h = w->parent;
    }
    return 0;
  }
  bool shown(HWND h) {
    for (Win* w = find(h); w; w = find(w->parent)) {
      if (!w->visible) return false;
      if (w->parent == 0) return true;
    }
    return false;
  }
  void descendants(HWND h, std::vector<HWND>& out) {
    if (Win* w = find(h)) {
      for (HWND c : w->children) {
        out.push_back(c);
        descendants(c, out);
      }
    }
  }
  void move_tree(HWND h, int dx, int dy) {
    Win* w = find(h);
    if (!w) return;
    shift(w->outer, dx, dy);
    shift(w->client, dx, dy);
    for (HWND c : w->children) move_tree(c, dx, dy);
  }
  void raise(HWND h) {
    HWND top = root(h);
    auto it = std::find(z.begin(), z.end(), top);
    if (it != z.end()) {
      z.erase(it);
      z.insert(z.begin(), top);
    }
  }
  DWORD thread_of(HWND h) {
    Win* w = find(h);
    return w ? w->thread : 0;
  }
  DWORD current_thread() {
    auto id = std::this_thread::get_id();
    auto it = os_threads.find(id);
    if (it != os_threads.end()) return it->second;
    return os_threads[id] = next_os_thread++;
  }
  bool attached_to(DWORD a, DWORD b) {
    return std::find(attached.begin(), attached.end(), std::make_pair(a, b)) != attached.end();
  }
  void erase_tree(HWND h) {
    Win* w = find(h);
    if (!w) return;
    for (HWND c : std::vector<HWND>(w->children)) erase_tree(c);
    wins.erase(h);
    z.erase(std::remove(z.begin(), z.end(), h), z.end());
    if (fg == h) fg = 0;
    if (pending_fg == h) pending_fg = 0;
  }
};

class SimUser32 : public User32 {
 public:
  explicit SimUser32(SimDesktop::State& s) : s_(s) {}

  HWND GetForegroundWindow() override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("GetForegroundWindow");
    if (s_.pending_fg && --s_.pending_reads <= 0) {
      s_.fg = s_.pending_fg;
      s_.pending_fg = 0;
    }
    return s_.find(s_.fg) ? s_.fg : 0;
  }
  DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("GetWindowThreadProcessId");
    auto* w = s_.find(hwnd);
    if (pid) *pid = w ? w->pid : 0;
    return w ? w->thread : 0;
  }
  BOOL AttachThreadInput(DWORD attach, DWORD attach_to, BOOL do_attach) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("AttachThreadInput");
    if (s_.refuse_attach || attach == 0 || attach_to == 0 || attach == attach_to) return 0;
    auto pair = std::make_pair(attach, attach_to);
    if (do_attach) {
      s_.attached.push_back(pair);
      return 1;
    }
    auto it = std::find(s_.attached.begin(), s_.attached.end(), pair);
    if (it == s_.attached.end()) return 0;
    s_.attached.erase(it);
    return 1;
  }
  BOOL SetForegroundWindow(HWND hwnd) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("SetForegroundWindow");
    if (!s_.find(hwnd)) return 0;
    DWORD me = s_.current_thread();
    DWORD fg_thread = s_.thread_of(s_.fg);
    bool granted = false;
    switch (s_.policy) {
      case ForegroundPolicy::allow:
        granted = true;
        break;
      case ForegroundPolicy::require_attach:
        granted = fg_thread == 0 || fg_thread == me || s_.attached_to(fg_thread, me);
        break;
      case ForegroundPolicy::refuse:
        granted = false;
        break;
    }
    if (!granted) return 0;
    s_.raise(hwnd);
    HWND top = s_.root(hwnd);
    if (s_.fg_delay > 0) {
      s_.pending_fg = top;
      s_.pending_reads = s_.fg_delay;
    } else {
      s_.fg = top;
    }
    return 1;
  }
  BOOL IsWindow(HWND hwnd) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("IsWindow");
    return s_.find(hwnd) ? 1 : 0;
  }
  BOOL IsIconic(HWND hwnd) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("IsIconic");
    auto* w = s_.find(hwnd);
    return w && w->iconic ? 1 : 0;
  }
  BOOL ShowWindow(HWND hwnd, int cmd) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("ShowWindow");
    auto* w = s_.find(hwnd);
    if (!w) return 0;
    BOOL was_visible = w->visible ? 1 : 0;
    switch (cmd) {
      case wt::sw_hide:
        w->visible = false;
        break;
      case wt::sw_minimize:
        w->iconic = true;
        break;
      case wt::sw_show:
        w->visible = true;
        break;
      case wt::sw_restore:
        w->visible = true;
        w->iconic = false;
        break;
      default:
        break;
    }
    return was_visible;
  }
  BOOL BringWindowToTop(HWND hwnd) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("BringWindowToTop");
    if (!s_.find(hwnd)) return 0;
    s_.raise(hwnd);
    return 1;
  }
  BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, wt::UINT flags) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("SetWindowPos");
    auto* w = s_.find(hwnd);
    if (!w || s_.refuse_moves) return 0;
    if (!(flags & wt::swp_nosize)) {
      int dw = cx - (w->outer.right - w->outer.left);
      int dh = cy - (w->outer.bottom - w->outer.top);
      w->outer.right += dw;
      w->outer.bottom += dh;
      w->client.right += dw;
      w->client.bottom += dh;
    }
    s_.move_tree(hwnd, x - w->outer.left, y - w->outer.top);
    if (!(flags & wt::swp_nozorder)) s_.raise(hwnd);
    return 1;
  }
  BOOL GetWindowRect(HWND hwnd, RECT* rect) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("GetWindowRect");
    auto* w = s_.find(hwnd);
    if (!w || !rect) return 0;
    if (w->iconic && w->parent == 0)
      *rect = {ICONIC_POS, ICONIC_POS, ICONIC_POS + 160, ICONIC_POS + 28};
    else
      *rect = w->outer;
    return 1;
  }
  BOOL GetClientRect(HWND hwnd, RECT* rect) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("GetClientRect");
    auto* w = s_.find(hwnd);
    if (!w || !rect) return 0;
    if (w->iconic)
      *rect = {0, 0, 0, 0};
    else
      *rect = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return 1;
  }
  BOOL ClientToScreen(HWND hwnd, wt::POINT* point) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("ClientToScreen");
    auto* w = s_.find(hwnd);
    if (!w || !point) return 0;
    int ox = w->iconic ? ICONIC_POS : w->client.left;
    int oy = w->iconic ? ICONIC_POS : w->client.top;
    point->x += ox;
    point->y += oy;
    return 1;
  }
  BOOL EnumChildWindows(HWND parent, wt::WNDENUMPROC proc, wt::LPARAM lparam) override {
    std::vector<HWND> kids;
    int fail_after;
    {
      std::lock_guard<std::mutex> lock(s_.mu);
      note("EnumChildWindows");
      if (!s_.find(parent)) return 0;
      s_.descendants(parent, kids);
      fail_after = s_.enum_fail_after;
      if (s_.enum_raises) throw std::runtime_error("EnumChildWindows failed");
    }
    // The callback runs unlocked: it calls back into the desktop.
    int n = 0;
    for (HWND c : kids) {
      if (fail_after >= 0 && n >= fail_after) return 0;
      ++n;
      if (!proc(c, lparam)) break;
    }
    return 1;
  }
  BOOL IsWindowVisible(HWND hwnd) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("IsWindowVisible");
    return s_.shown(hwnd) ? 1 : 0;
  }
  HWND GetAncestor(HWND hwnd, wt::UINT flags) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("GetAncestor");
    auto* w = s_.find(hwnd);
    if (!w) return 0;
    if (flags == wt::ga_root) return s_.root(hwnd);
    return w->parent;
  }
  int GetWindowTextLengthW(HWND hwnd) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("GetWindowTextLengthW");
    auto* w = s_.find(hwnd);
    return w ? static_cast<int>(detail::utf8_to_utf16(w->title).size()) : 0;
  }
  int GetWindowTextW(HWND hwnd, wt::LPWSTR buffer, int max_count) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("GetWindowTextW");
    if (!buffer || max_count <= 0) return 0;
    buffer[0] = 0;
    auto* w = s_.find(hwnd);
    if (!w) return 0;
    auto text = detail::utf8_to_utf16(w->title);
    int n = std::min(static_cast<int>(text.size()), max_count - 1);
    std::copy(text.begin(), text.begin() + n, buffer);
    buffer[n] = 0;
    return n;
  }
  BOOL SystemParametersInfoW(wt::UINT action, wt::UINT, void* pvparam, wt::UINT) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("SystemParametersInfoW");
    if (action != wt::spi_getworkarea || s_.refuse_work || !pvparam) return 0;
    *static_cast<RECT*>(pvparam) = s_.work;
    return 1;
  }
  int GetSystemMetrics(int index) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("GetSystemMetrics");
    if (s_.monitors.empty()) return 0;
    const auto& primary = s_.monitors.front();
    int x0 = primary.left, y0 = primary.top, x1 = primary.right(), y1 = primary.bottom();
    for (const auto& m : s_.monitors) {
      x0 = std::min(x0, m.left);
      y0 = std::min(y0, m.top);
      x1 = std::max(x1, m.right());
      y1 = std::max(y1, m.bottom());
    }
    switch (index) {
      case wt::sm_cxscreen:
        return primary.width;
      case wt::sm_cyscreen:
        return primary.height;
      case wt::sm_xvirtualscreen:
        return x0;
      case wt::sm_yvirtualscreen:
        return y0;
      case wt::sm_cxvirtualscreen:
        return x1 - x0;
      case wt::sm_cyvirtualscreen:
        return y1 - y0;
      default:
        return 0;
    }
  }
  BOOL GetCursorPos(wt::POINT* point) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("GetCursorPos");
    if (!point || s_.refuse_cursor_read) return 0;
    *point = s_.cursor;
    return 1;
  }
  HWND WindowFromPoint(wt::POINT p) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("WindowFromPoint");
    auto inside = [&](const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
    // The front-most visible top-level window, then its deepest visible child there.
    for (HWND top : s_.z) {
      const auto* w = s_.find(top);
      if (!w || !w->visible || w->iconic || !inside(w->outer)) continue;
      HWND hit = top;
      for (bool deeper = true; deeper;) {
        deeper = false;
        for (HWND c : s_.find(hit)->children) {
          const auto* cw = s_.find(c);
          if (cw && cw->visible && inside(cw->outer)) {
            hit = c;
            deeper = true;
            break;
          }
        }
      }
      return hit;
    }
    return 0;
  }
  BOOL SetCursorPos(int x, int y) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("SetCursorPos");
    s_.place_cursor(x, y);
    return 1;
  }
  BOOL ClipCursor(const RECT* rect) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note(rect ? "ClipCursor" : "ClipCursor(null)");
    if (s_.refuse_clip) return 0;
    if (!rect) {
      s_.clip.reset();
      return 1;
    }
    s_.clip = *rect;
    s_.place_cursor(s_.cursor.x, s_.cursor.y);
    return 1;
  }
  BOOL EnumWindows(wt::WNDENUMPROC proc, wt::LPARAM lparam) override {
    std::vector<HWND> tops;
    {
      std::lock_guard<std::mutex> lock(s_.mu);
      note("EnumWindows");
      tops = s_.z;
    }
    // The callback runs unlocked: it calls back into the desktop.
    for (HWND h : tops) {
      if (!proc(h, lparam)) break;
    }
    return 1;
  }
  BOOL SetProcessDPIAware() override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("SetProcessDPIAware");
    return s_.refuse_dpi_aware ? 0 : 1;
  }
  std::optional<std::int32_t> SetProcessDpiAwareness(int) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("SetProcessDpiAwareness");
    return s_.dpi_awareness_answer;
  }
  int MessageBoxW(HWND owner, wt::LPCWSTR text, wt::LPCWSTR caption, wt::UINT type) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("MessageBoxW");
    auto utf8 = [](wt::LPCWSTR s) {
      return s ? detail::utf16_to_utf8(s, std::char_traits<char16_t>::length(s)) : std::string();
    };
    const bool service = (type & wt::mb_service_notification) != 0;
    const bool refused =
        s_.box_refusal == SimDesktop::BoxRefusal::every || (s_.box_refusal == SimDesktop::BoxRefusal::own && !service);
    s_.boxes.push_back({owner, utf8(caption), utf8(text), type, !refused});
    // The user's OK, at once.
    return refused ? 0 : wt::idok;
  }
  wt::UINT SendInput(wt::UINT count, wt::INPUT* inputs, int size) override {
    // The observer hears each inserted record after the lock is let go.
    std::vector<std::pair<wt::INPUT, wt::POINT>> heard;
    std::function<void(const wt::INPUT&, wt::POINT)> observer;
    const wt::UINT n = insert_inputs(count, inputs, size, heard, observer);
    if (observer)
      for (const auto& [rec, at] : heard) observer(rec, at);
    return n;
  }

 private:
  wt::UINT insert_inputs(wt::UINT count, wt::INPUT* inputs, int size,
                         std::vector<std::pair<wt::INPUT, wt::POINT>>& heard,
                         std::function<void(const wt::INPUT&, wt::POINT)>& observer) {
    std::lock_guard<std::mutex> lock(s_.mu);
    note("SendInput");
    observer = s_.input_observer;
    if (s_.refuse_input || !inputs || size != static_cast<int>(sizeof(wt::INPUT))) return 0;
    for (wt::UINT i = 0; i < count; ++i) {
      wt::INPUT rec = inputs[i];
      if (s_.refuse_record && s_.refuse_record(rec)) return i;
      s_.inputs.push_back(rec);
      if (rec.type == wt::input_mouse) apply_mouse(rec.ii.mi);
      heard.emplace_back(rec, s_.cursor);
    }
    return count;
  }

  // Under the lock: the cursor and the left button after one mouse record.
  void apply_mouse(const wt::MOUSEINPUT& mi) {
    if (mi.dwFlags & wt::mouseeventf_move) {
      if (mi.dwFlags & wt::mouseeventf_absolute) {
        // 0..65535 spans the first to the last pixel of the virtual desktop or the primary monitor.
        common::Rect span = s_.monitors.empty() ? common::Rect{} : s_.monitors.front();
        if (mi.dwFlags & wt::mouseeventf_virtualdesk) {
          for (const auto& m : s_.monitors) {
            int x1 = std::max(span.right(), m.right()), y1 = std::max(span.bottom(), m.bottom());
            span.left = std::min(span.left, m.left);
            span.top = std::min(span.top, m.top);
            span.width = x1 - span.left;
            span.height = y1 - span.top;
          }
        }
        double sx = std::max(0, span.width - 1) / 65535.0, sy = std::max(0, span.height - 1) / 65535.0;
        s_.place_cursor(span.left + static_cast<int>(std::lround(mi.dx * sx)),
                        span.top + static_cast<int>(std::lround(mi.dy * sy)));
      } else {
        s_.place_cursor(s_.cursor.x + mi.dx, s_.cursor.y + mi.dy);
      }
    }
    if (mi.dwFlags & wt::mouseeventf_leftdown) s_.left_down = true;
    if (mi.dwFlags & wt::mouseeventf_leftup) s_.left_down = false;
  }

  void note(const char* call) { s_.note(call); }
  SimDesktop::State& s_;
};

class SimKernel32 : public Kernel32 {
 public:
  explicit SimKernel32(SimDesktop::State& s) : s_(s) {}

  HANDLE OpenProcess(DWORD, BOOL, DWORD pid) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    s_.note("OpenProcess");
    auto it = s_.procs.find(pid);
    if (it == s_.procs.end() || !it->second.openable) return 0;
    HANDLE h = s_.next_handle += 4;
    s_.handles[h] = pid;
    return h;
  }
  BOOL QueryFullProcessImageNameW(HANDLE process, DWORD, wt::LPWSTR buffer, DWORD* size) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    s_.note("QueryFullProcessImageNameW");
    auto h = s_.handles.find(process);
    if (h == s_.handles.end() || !buffer || !size) return 0;
    auto p = s_.procs.find(h->second);
    if (p == s_.procs.end()) return 0;
    auto text = detail::utf8_to_utf16(p->second.exe);
    if (text.size() + 1 > *size) return 0;  // ERROR_INSUFFICIENT_BUFFER
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    *size = static_cast<DWORD>(text.size());
    return 1;
  }
  BOOL CloseHandle(HANDLE handle) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    s_.note("CloseHandle");
    return s_.handles.erase(handle) ? 1 : 0;
  }
  DWORD GetCurrentProcessId() override {
    std::lock_guard<std::mutex> lock(s_.mu);
    s_.note("GetCurrentProcessId");
    return s_.own_pid;
  }
  DWORD GetCurrentThreadId() override {
    std::lock_guard<std::mutex> lock(s_.mu);
    s_.note("GetCurrentThreadId");
    return s_.current_thread();
  }
  DWORD SetThreadExecutionState(DWORD flags) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    s_.note("SetThreadExecutionState");
    if (s_.refuse_execution_state) return 0;
    DWORD previous = s_.execution_state;
    s_.execution_state_log.push_back(flags);
    // wt::es_continuous replaces the standing request; without it the request is one-off.
    if (flags & wt::es_continuous) s_.execution_state = flags;
    return previous ? previous : wt::es_continuous;
  }
  DWORD GetLastError() override {
    std::lock_guard<std::mutex> lock(s_.mu);
    s_.note("GetLastError");
    auto it = s_.last_errors.find(std::this_thread::get_id());
    return it == s_.last_errors.end() ? 0 : it->second;
  }
  void SetLastError(DWORD code) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    s_.note("SetLastError");
    s_.set_last_error(code);
  }
  DWORD FormatMessageW(DWORD flags, const void*, DWORD message_id, DWORD, wt::LPWSTR buffer, DWORD size,
                       void*) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    s_.note("FormatMessageW");
    auto it = s_.system_messages.find(message_id);
    if (!(flags & wt::format_message_from_system) || it == s_.system_messages.end()) {
      s_.set_last_error(317);  // ERROR_MR_MID_NOT_FOUND
      return 0;
    }
    // The system ends its messages with a line break.
    const std::u16string text = detail::utf8_to_utf16(it->second + "\r\n");
    if (!buffer || text.size() + 1 > size) {
      s_.set_last_error(122);  // ERROR_INSUFFICIENT_BUFFER
      return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
  }

 private:
  SimDesktop::State& s_;
};

class SimShell32 : public Shell32 {
 public:
  explicit SimShell32(SimDesktop::State& s) : s_(s) {}

  wt::HINSTANCE ShellExecuteW(HWND, wt::LPCWSTR operation, wt::LPCWSTR file, wt::LPCWSTR parameters,
                              wt::LPCWSTR directory, int show) override {
    std::lock_guard<std::mutex> lock(s_.mu);
    s_.note("ShellExecuteW");
    auto utf8 = [](wt::LPCWSTR t) {
      return t ? detail::utf16_to_utf8(t, std::char_traits<char16_t>::length(t)) : std::string();
    };
    const bool taken = !s_.shell_refusal;
    s_.shell_requests.push_back({utf8(operation), utf8(file), utf8(parameters), utf8(directory), show, taken});
    if (taken) return 42;
    if (s_.shell_refusal->last_error) s_.set_last_error(s_.shell_refusal->last_error);
    return s_.shell_refusal->answer;
  }

 private:
  SimDesktop::State& s_;
};

SimDesktop::SimDesktop()
    : state_(std::make_unique<State>()),
      user32_(std::make_unique<SimUser32>(*state_)),
      kernel32_(std::make_unique<SimKernel32>(*state_)),
      shell32_(std::make_unique<SimShell32>(*state_)),
      binding_{user32_.get(), kernel32_.get(), shell32_.get()} {}

SimDesktop::~SimDesktop() = default;

DWORD SimDesktop::execution_state() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->execution_state;
}

std::vector<DWORD> SimDesktop::execution_state_calls() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->execution_state_log;
}

std::vector<SimDesktop::ShellRequest> SimDesktop::shell_requests() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->shell_requests;
}

void SimDesktop::set_shell_refusal(std::optional<ShellRefusal> refusal) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->shell_refusal = refusal;
}

void SimDesktop::set_system_message(DWORD code, std::optional<std::string> text) {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (text)
    state_->system_messages[code] = std::move(*text);
  else
    state_->system_messages.erase(code);
}

std::vector<SimDesktop::Box> SimDesktop::message_boxes() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->boxes;
}

void SimDesktop::set_refuse_execution_state(bool refuse) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->refuse_execution_state = refuse;
}

void SimDesktop::add_process(DWORD pid, std::string exe_path) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->procs[pid].exe = std::move(exe_path);
}

void SimDesktop::set_process_openable(DWORD pid, bool openable) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->procs[pid].openable = openable;
}

int SimDesktop::open_process_handles() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return static_cast<int>(state_->handles.size());
}

HWND SimDesktop::add_window(std::string title, common::Rect outer, std::optional<common::Rect> client, DWORD pid,
                            DWORD thread) {
  std::lock_guard<std::mutex> lock(state_->mu);
  State::Win w;
  w.title = std::move(title);
  w.outer = to_rect(outer);
  w.client = to_rect(client.value_or(
      common::Rect{outer.left + 8, outer.top + 31, std::max(0, outer.width - 16), std::max(0, outer.height - 39)}));
  w.pid = pid;
  w.thread = thread ? thread : state_->next_thread++;
  HWND h = state_->next_hwnd += 0x10;
  state_->wins[h] = std::move(w);
  state_->z.insert(state_->z.begin(), h);
  return h;
}

HWND SimDesktop::add_child(HWND parent, common::Rect rect, bool visible, std::string title) {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto* p = state_->find(parent);
  if (!p) return 0;
  State::Win w;
  w.parent = parent;
  w.title = std::move(title);
  w.outer = w.client = to_rect(rect);
  w.visible = visible;
  w.pid = p->pid;
  w.thread = p->thread;
  HWND h = state_->next_hwnd += 0x10;
  p->children.push_back(h);
  state_->wins[h] = std::move(w);
  return h;
}

void SimDesktop::destroy_window(HWND hwnd) {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto* w = state_->find(hwnd);
  if (!w) return;
  if (auto* p = state_->find(w->parent))
    p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
  state_->erase_tree(hwnd);
}

void SimDesktop::set_visible(HWND hwnd, bool visible) {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (auto* w = state_->find(hwnd)) w->visible = visible;
}

void SimDesktop::set_iconic(HWND hwnd, bool iconic) {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (auto* w = state_->find(hwnd)) w->iconic = iconic;
}

void SimDesktop::set_title(HWND hwnd, std::string title) {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (auto* w = state_->find(hwnd)) w->title = std::move(title);
}

void SimDesktop::set_window_thread(HWND hwnd, DWORD thread) {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (auto* w = state_->find(hwnd)) w->thread = thread;
}

bool SimDesktop::iconic(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto* w = state_->find(hwnd);
  return w && w->iconic;
}

std::optional<common::Rect> SimDesktop::outer_rect(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto* w = state_->find(hwnd);
  if (!w) return std::nullopt;
  return from_rect(w->outer);
}

std::vector<HWND> SimDesktop::z_order() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->z;
}

void SimDesktop::set_foreground(HWND hwnd) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->fg = hwnd;
  state_->pending_fg = 0;
  if (hwnd) state_->raise(hwnd);
}

HWND SimDesktop::foreground() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->fg;
}

void SimDesktop::set_foreground_policy(ForegroundPolicy policy) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->policy = policy;
}

void SimDesktop::set_foreground_delay(int reads) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->fg_delay = reads;
}

void SimDesktop::set_refuse_attach(bool refuse) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->refuse_attach = refuse;
}

std::vector<std::pair<DWORD, DWORD>> SimDesktop::attachments() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->attached;
}

DWORD SimDesktop::calling_thread_id() {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->current_thread();
}

void SimDesktop::set_cursor_pos(int x, int y) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->cursor = {x, y};
}

std::vector<wt::INPUT> SimDesktop::sent_inputs() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->inputs;
}

SimDesktop::InputCounts SimDesktop::input_counts() const {
  InputCounts c;
  for (const wt::INPUT& in : sent_inputs()) {
    if (in.type != wt::input_mouse) {
      ++c.keys;
      continue;
    }
    c.downs += (in.ii.mi.dwFlags & wt::mouseeventf_leftdown) != 0;
    c.ups += (in.ii.mi.dwFlags & wt::mouseeventf_leftup) != 0;
  }
  return c;
}

void SimDesktop::set_refuse_input(bool refuse) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->refuse_input = refuse;
}

void SimDesktop::set_input_observer(std::function<void(const wt::INPUT&, wt::POINT)> observer) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->input_observer = std::move(observer);
}

void SimDesktop::set_refuse_record(std::function<bool(const wt::INPUT&)> refuse) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->refuse_record = std::move(refuse);
}

wt::POINT SimDesktop::cursor_pos() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->cursor;
}

std::optional<wt::RECT> SimDesktop::cursor_clip() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->clip;
}

void SimDesktop::set_refuse_clip(bool refuse) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->refuse_clip = refuse;
}

void SimDesktop::set_refuse_cursor_read(bool refuse) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->refuse_cursor_read = refuse;
}

void SimDesktop::set_box_refusal(BoxRefusal refusal) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->box_refusal = refusal;
}

void SimDesktop::set_dpi_awareness_answer(std::optional<std::int32_t> hresult) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->dpi_awareness_answer = hresult;
}

void SimDesktop::set_refuse_dpi_aware(bool refuse) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->refuse_dpi_aware = refuse;
}

bool SimDesktop::left_button_down() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->left_down;
}

void SimDesktop::set_monitors(std::vector<common::Rect> monitors) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->monitors = std::move(monitors);
}

void SimDesktop::set_work_area(WorkArea area) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->work = {area.left, area.top, area.right, area.bottom};
}

void SimDesktop::set_refuse_work_area(bool refuse) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->refuse_work = refuse;
}

void SimDesktop::set_refuse_moves(bool refuse) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->refuse_moves = refuse;
}

void SimDesktop::set_enum_fail_after(int callbacks) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enum_fail_after = callbacks;
}

void SimDesktop::set_enum_raises(bool raises) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->enum_raises = raises;
}

std::vector<std::string> SimDesktop::calls() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return {state_->calls.begin(), state_->calls.end()};
}

int SimDesktop::count(std::string_view call) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto it = state_->call_counts.find(call);
  return it == state_->call_counts.end() ? 0 : it->second;
}

void SimDesktop::clear_calls() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->calls.clear();
  state_->call_counts.clear();
}

ScopedSimDesktop::ScopedSimDesktop()
    : desktop_(std::make_unique<SimDesktop>()),
      previous_(detail::install_w32_binding(&desktop_->binding())),
      previous_platform_(detail::set_platform_branches(SimPlatform::windows)) {}

ScopedSimDesktop::~ScopedSimDesktop() {
  detail::set_platform_branches(previous_platform_);
  detail::install_w32_binding(previous_);
}

ScopedNoWin32::ScopedNoWin32()
    : previous_(detail::install_w32_binding(nullptr)),
      previous_platform_(detail::set_platform_branches(SimPlatform::windows)) {}

ScopedNoWin32::~ScopedNoWin32() {
  detail::set_platform_branches(previous_platform_);
  detail::install_w32_binding(previous_);
}

}  // namespace os_bridge
