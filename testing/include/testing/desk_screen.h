#pragma once
// The screen of the simulated desktop on Qt's offscreen platform: the
// 1920 x 1080 one the program's tests and the development program stand on
// (the platform's own is 800 x 600, where the automation window is too
// narrow for its run buttons).

#include <filesystem>
#include <string>

namespace testkit {

// "offscreen:configfile=…", the screen described in a file written into
// `folder`. Qt splits the platform's arguments at colons: a folder whose
// path has one (a Windows drive) gives "offscreen" and the platform's screen.
std::string offscreen_desk_platform(const std::filesystem::path& folder);

}  // namespace testkit
