// Start-up and shut-down of the socket library (Windows Sockets 2).
#pragma once

namespace platform::sockets {

bool startup();
void cleanup();

}  // namespace platform::sockets
