// An installation directory with server definitions, for the login dialog.
#pragma once

#include "provider/config/ServerDefinitions.h"
#include "provider/dialogs/LoginDialog.h"
#include "tests/unit/config/LoggedFolder.h"

// SHA-1 of "abc".
inline const PasswordDigest abcDigest = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                         0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};

// Each server "x" is at x.example.org, port 9889.
struct Installation : LoggedFolder {
    explicit Installation(std::initializer_list<const char*> servers) {
        folder.makeDirectory("zarnProjectProperties");
        for (const char* server : servers)
            folder.write(std::string("zarnProjectProperties/zarn.servername.") + server + ".properties",
                         std::string("ZARN_SERVER_IP_ADDRESS=") + server + ".example.org\r\nZARN_IDE_PORT=9889\r\n");
    }
    ServerDefinitions definitions() { return ServerDefinitions(folder.windows(), log); }
};
