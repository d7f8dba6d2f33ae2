#include "runtime/call_chain.h"

#include <fmt/format.h>

namespace frontdesk {

std::string format_call_chain(const std::vector<CallFrame>& frames) {
  if (frames.empty()) return {};
  std::string out = "Traceback (most recent call last):\n";
  for (const CallFrame& f : frames) {
    const std::string function = f.function.empty() ? "?" : f.function;
    if (!f.file.empty())
      out += fmt::format("  File \"{}\", line {}, in {}\n", f.file, f.line, function);
    else
      out += fmt::format("  {}+0x{:x}, in {}\n", f.module.empty() ? "?" : f.module, f.offset, function);
  }
  return out;
}

}  // namespace frontdesk
