#include <mutex>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "rota_engine/hosting_logs.h"

namespace rota_engine {

namespace {

std::mutex write_lock;

}  // namespace

void save_json(std::string_view path, const nlohmann::ordered_json& data) {
  std::lock_guard guard(write_lock);
  // Text JSON cannot hold (invalid UTF-8) fails here, before any file exists.
  const std::string text = data.dump(2, ' ', false);
  common::write_file_atomic(common::utf8_path(path), text);
}

}  // namespace rota_engine
