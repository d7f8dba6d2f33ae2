// What another process sends the running copy over its local socket: in any
// chunks, only the exact request raises the window, nothing past the limit is
// kept, and a refusal is final.

#include <string>

#include "fuzz_check.h"
#include "runtime/single_instance.h"

using frontdesk::RequestRead;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [cuts, rest] = fuzz::selector(data, size);
  std::string got;
  std::string sent;
  RequestRead last = RequestRead::more;
  std::size_t at = 0;
  // The selector byte's bits choose the chunk sizes.
  for (unsigned step = 0; at < rest.size() && last == RequestRead::more; ++step) {
    const std::size_t n = std::min<std::size_t>(rest.size() - at, 1 + ((cuts >> (step % 8)) & 7) * (step + 1));
    const std::string_view chunk = rest.substr(at, n);
    at += n;
    sent.append(chunk);
    last = frontdesk::read_request(got, chunk);
    FUZZ_CHECK(got.size() <= frontdesk::MAX_REQUEST_BYTES);
  }
  if (last == RequestRead::raise) FUZZ_CHECK(sent == frontdesk::RAISE_REQUEST && got == sent);
  if (last == RequestRead::more) FUZZ_CHECK(frontdesk::RAISE_REQUEST.starts_with(sent));
  if (sent == frontdesk::RAISE_REQUEST) FUZZ_CHECK(last == RequestRead::raise);
  return 0;
}
