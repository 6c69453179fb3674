// Name resolution, the same calls in Windows Sockets 2 and BSD sockets.
#include "platform/sockets.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

namespace platform::sockets {

std::string Endpoint::text() const {
    // NI_NUMERICHOST below asks for the address in digits, so no name lookup is made.
    char numeric[NI_MAXHOST] = "";
    ::getnameinfo(reinterpret_cast<const sockaddr*>(address.data()), static_cast<socklen_t>(address.size()), numeric,
                  sizeof numeric, nullptr, 0, NI_NUMERICHOST);
    return numeric;
}

int resolve(const std::string& host, std::uint16_t port, std::vector<Endpoint>& endpoints) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    int result = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    // A failed lookup leaves no list to free and the caller's endpoints untouched.
    if (result != 0) return result;
    // Each address is copied out because freeaddrinfo releases the list. Entries are appended
    // behind what the vector already holds.
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(entry->ai_addr);
        endpoints.push_back({entry->ai_family, {bytes, bytes + entry->ai_addrlen}});
    }
    ::freeaddrinfo(found);
    return 0;
}

}  // namespace platform::sockets
