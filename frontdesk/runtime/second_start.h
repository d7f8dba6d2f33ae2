#pragma once
// One more start of the program after a start the system made no window for.
// Under Wine the desktop a start inherits can be closing as it arrives (the
// last program on it has just ended): every window made on it, the boxes too,
// goes with it, and a start a moment later works. One copy, never a loop: the
// copy knows it is the second start and, refused too, shows its box.

#include <string>
#include <vector>

class QProcess;

namespace frontdesk {

// True in the copy a refused start began; the mark leaves this process's
// environment, so what the copy starts is not marked. Read once, at the start.
bool take_second_start_mark();

// Starts argv (the program and its arguments, UTF-8) detached, marked as the
// second start, on the active desktop by name rather than the one this start
// inherited. False when it could not be started.
bool start_second_copy(const std::vector<std::string>& argv);

namespace detail {
// What the system's start of the copy needs: on Windows the desktop by its
// name and none of this start's handles; nothing elsewhere.
void prepare_copy(QProcess& process);
}  // namespace detail

}  // namespace frontdesk
