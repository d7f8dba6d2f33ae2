#include "common/process.h"

namespace common {

std::mutex& process_start_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace common
