#pragma once
// The platform's screen capture as the desktop capture service the image
// monitor and the cursor channel capture through.

namespace frontdesk::tools {

// Installs it where the platform captures its screen and no service is
// installed yet; a service in force (the simulated desktop's, in tests and
// the development program) stays. True when installed.
bool install_platform_capture();

}  // namespace frontdesk::tools
