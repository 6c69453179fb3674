#include "platform/sockets.h"

namespace platform::sockets {

bool startup() { return true; }
void cleanup() {}

}  // namespace platform::sockets
