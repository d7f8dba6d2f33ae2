// What the hosting page reads from outside as text: a resource amount as the
// OCR read it. An amount gives "—", a plain number text or an amount in 亿/万
// (past a double's range "inf亿"), never "nan". (The bear hunt's stored
// schedule has its own target.)

#include <string>

#include "fuzz_check.h"
#include "hosting/account_view.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string out = frontdesk::hosting::_format_resource_amount(text);
  // A text that is no amount comes back as it was read; a number past a
  // double's range reads as its infinity, and no number as "nan".
  FUZZ_CHECK(out.find("nan") == std::string::npos || text.find("nan") != std::string::npos);
  FUZZ_CHECK(out.find("inf") == std::string::npos || text.find("inf") != std::string::npos || out == "inf亿");
  FUZZ_CHECK(out.size() <= text.size() + 32);
  return 0;
}
