// The chain of calls on Windows: the return addresses from the system, each
// named by its module and the offset in it (addr2line reads the build's
// debug information from there).
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "common/paths.h"
#include "runtime/call_chain.h"

namespace frontdesk {

std::vector<CallFrame> call_chain_here(int skip) {
  void* pcs[62];
  // Frame 0 is this function itself.
  const USHORT n = ::RtlCaptureStackBackTrace(static_cast<DWORD>(1 + std::max(skip, 0)), 62, pcs, nullptr);
  std::vector<CallFrame> frames;
  for (USHORT i = 0; i < n; ++i) {
    CallFrame frame;
    const auto pc = reinterpret_cast<std::uintptr_t>(pcs[i]) - 1;
    HMODULE module = nullptr;
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(pc), &module)) {
      wchar_t name[MAX_PATH];
      const DWORD len = ::GetModuleFileNameW(module, name, MAX_PATH);
      if (len > 0 && len < MAX_PATH) frame.module = common::path_utf8(std::filesystem::path(name).filename());
      frame.offset = pc - reinterpret_cast<std::uintptr_t>(module);
    }
    frames.push_back(std::move(frame));
  }
  std::reverse(frames.begin(), frames.end());
  return frames;
}

}  // namespace frontdesk
