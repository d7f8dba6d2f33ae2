#include <mutex>

#include "common/atomic_file.h"
#include "common/json_file.h"
#include "common/paths.h"

namespace common {

namespace {

std::mutex write_lock;

}  // namespace

void save_json(std::string_view path, const nlohmann::ordered_json& data) {
  std::lock_guard guard(write_lock);
  refuse_non_finite(data);
  // Text JSON cannot hold (invalid UTF-8) fails here, before any file exists.
  const std::string text = data.dump(2, ' ', false);
  write_file_atomic(utf8_path(path), text);
}

}  // namespace common
