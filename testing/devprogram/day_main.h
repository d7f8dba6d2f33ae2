#pragma once
// The development program's simulated hosting day (vexo_dev --day).

#include <filesystem>

namespace devsim {

class SimWorld;

// Runs the program over a day of the world's simulated game, every window
// hosted, its settings and state in `folder`; Qt's own options in argc/argv.
int run_day(SimWorld& world, const std::filesystem::path& folder, int argc, char** argv);

}  // namespace devsim
