#pragma once
// The bell a later start rings when the running copy took its connection but
// was too busy to read the request: on Windows, Qt's local server makes its
// pipes with no buffer, so the request of a start that gives up waiting is
// cancelled with its closed end and never read. A named event keeps its
// signal after the ringer has ended. On Linux and macOS the socket keeps a
// closed client's bytes, so there is no bell and the request does the work.

#include <functional>
#include <memory>
#include <string>

class QObject;

namespace frontdesk {

class RaiseBell {
 public:
  virtual ~RaiseBell() = default;
};

// The running copy's side: `on_ring` runs in the event loop of `context`'s
// thread once for each ring, as soon as that thread gets to it. Null where
// the platform needs no bell or it cannot be made.
std::unique_ptr<RaiseBell> hang_raise_bell(const std::string& key, QObject* context, std::function<void()> on_ring);

// The later start's side: rings the bell of the copy that listens on `key`.
// False when there is none to ring.
bool ring_raise_bell(const std::string& key);

}  // namespace frontdesk
