#include "shell/feature_root.h"

namespace frontdesk::shell {

rota_engine::FeatureRoot feature_root(const WorkState& work) {
  rota_engine::FeatureRoot root;
  root.beast_active = work.beast_active;
  for (const auto& r : work.titan_runners) {
    if (!r) continue;
    root.titan_runners_active.push_back([r] { return r->active(); });
    root.beast_threads_alive.push_back([r] { return r->thread_alive(); });
  }
  root.mining_active = work.mining_active;
  if (auto group = work.mining_worker)
    root.mining_worker_active = [group] { return std::optional<bool>(group->active()); };
  if (const auto& h = work.hosting_window) root.closing_sessions = h->closing_sessions();
  if (auto h = work.hosting_window; h && h->exists())
    root.hosting_window = rota_engine::FeatureRoot::HostingWindow{
        [h] { return h->host_enabled(); }, [h] { return h->has_session(); }, [h] { return h->live_engines(); }};
  return root;
}

}  // namespace frontdesk::shell
