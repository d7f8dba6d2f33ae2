#pragma once
// The chain of calls that led to a point of the program, for the error log's
// reports. A C++ exception carries no chain of its own: the one recorded is
// that of the code that caught and reported it. Chosen per platform in CMake.

#include <cstdint>
#include <string>
#include <vector>

namespace frontdesk {

struct CallFrame {
  std::string function;  // demangled; empty when unknown
  std::string file;      // source file; empty without debug information
  int line = 0;
  std::string module;         // the executable or library that holds the code
  std::uintptr_t offset = 0;  // of the code in that module, for addr2line
};

// The calls that led to the caller of this function, outermost first; the
// `skip` innermost of them are left out. Empty when the stack cannot be read.
std::vector<CallFrame> call_chain_here(int skip = 0);

// "Traceback (most recent call last):" and one line per frame, outermost
// first: '  File "<file>", line <n>, in <function>', or without a source
// file '  <module>+0x<offset>, in <function>'. Empty for no frames.
std::string format_call_chain(const std::vector<CallFrame>& frames);

}  // namespace frontdesk
