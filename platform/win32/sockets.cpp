#include "platform/sockets.h"

#include <winsock2.h>

namespace platform::sockets {

bool startup() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 0), &data) == 0;
}

void cleanup() { WSACleanup(); }

}  // namespace platform::sockets
