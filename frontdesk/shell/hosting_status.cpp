#include "shell/hosting_status.h"

#include "look/palette.h"
#include "shell/main_window.h"

namespace frontdesk::shell {

using look::P;

HostingStatus::Shown HostingStatus::shown_for(const Facts& facts, std::size_t troubles) {
  // Not the log's 异常 badge, which counts every warning and error of the
  // log: this run's hosting errors, said as such.
  const std::string count = troubles ? " · 本次 " + std::to_string(troubles) + " 条错误" : std::string();
  if (facts.on && facts.paused) return {"托管已暂停" + count, P().TXT_WARN, false};
  if (facts.on) {
    const std::string windows = facts.windows > 1 ? " · " + std::to_string(facts.windows) + " 个窗口" : "";
    return {"▶ 托管中" + windows + count, troubles ? P().TXT_WARN : P().TXT_OK, true};
  }
  if (troubles) return {"托管已停止" + count + "，详情见日志", P().TXT_WARN, false};
  return {"就绪", P().TXT_OK, false};
}

HostingStatus::HostingStatus(MainWindow& main) : QObject(&main), main_(main) {
  setObjectName("hosting_status");
  scheduler_ = main.given_scheduler();
  if (!scheduler_) {
    own_scheduler_ = std::make_unique<ui_kit::QtScheduler>(this);
    scheduler_ = own_scheduler_.get();
  }
}

HostingStatus::~HostingStatus() {
  if (job_ && scheduler_) scheduler_->cancel(job_);
}

HostingStatus& HostingStatus::of(MainWindow& main) {
  if (auto* found = main.findChild<HostingStatus*>("hosting_status", Qt::FindDirectChildrenOnly)) return *found;
  return *new HostingStatus(main);
}

void HostingStatus::watch(std::function<Facts()> facts) {
  facts_ = std::move(facts);
  if (!job_) poll();
}

void HostingStatus::poll() {
  job_ = scheduler_->after(POLL_MS, [this] { poll(); });
  if (!facts_) return;
  const Facts f = facts_();
  if (f.on && !was_on_) baseline_ = f.troubles;
  // Nothing was said while hosting was off: the other tools own the bar then.
  if (!f.on && !was_on_) return;
  was_on_ = f.on;
  const Shown s = shown_for(f, f.troubles >= baseline_ ? f.troubles - baseline_ : 0);
  if (shown_ == s) return;
  shown_ = s;
  main_.set_status(s.text, s.color, s.running);
  if (!f.on) shown_.reset();
}

}  // namespace frontdesk::shell
