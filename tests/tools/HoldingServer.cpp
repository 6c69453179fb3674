// holding-server [--list-folders] PROJECT...: a server that lets the
// provider log in, lists the projects (and with --list-folders gives each
// folder an empty first listing), and then answers nothing more while it
// keeps the connection open: what a hung server looks like to the client. Prints "listening on
// 127.0.0.1:PORT" first; serves one connection after another until killed.
#include "tests/unit/exchange/ScriptedServer.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const bool listFolders = argc > 1 && std::string(argv[1]) == "--list-folders";
    std::vector<std::string> projects(argv + 1 + (listFolders ? 1 : 0), argv + argc);
    ScriptedServer server;
    std::printf("listening on 127.0.0.1:%d\n", server.port);
    std::fflush(stdout);
    for (;;) {
        try {
            server.accept();
        } catch (const std::exception&) {
            continue;  // nobody came within the accept's time
        }
        std::int32_t transaction = -1;
        bool answered = false;  // the open transaction's request was answered: its end is too
        while (auto request = server.next()) {
            switch (request->getMessageType()) {
            case ClientRequestTransactionBegin::messageType:
                transaction = static_cast<ClientRequestTransactionBegin&>(*request).transactionNumber.get();
                break;
            case ClientRequestLogin::messageType: {
                ServerResponseLogin answer;
                answer.serverName = static_cast<ClientRequestLogin&>(*request).serverName;
                answer.loginResult = true;
                answer.secondLoginResult = true;
                server.send(answer);
                answered = transaction >= 0;
                break;
            }
            case ClientRequestRegisterClientListener::messageType: {
                if (!listFolders) break;
                auto& registration = static_cast<ClientRequestRegisterClientListener&>(*request);
                ServerResponseRegisterClientListener listing;
                listing.projectName = registration.projectName;
                listing.viewName = registration.viewName;
                listing.appendedPath = registration.appendedPath;
                server.send(listing);
                answered = transaction >= 0;
                break;
            }
            case ClientRequestTransactionEnd::messageType:
                if (answered) {
                    ServerResponseTransactionEnd end;
                    end.transactionNumber = transaction;
                    server.send(end);
                }
                transaction = -1;
                answered = false;
                break;
            case ClientRequestListProjects::messageType: {
                ServerResponseListProjects list;
                list.projectNames = projects;
                list.projectProperties = std::vector<std::map<std::string, std::string>>(projects.size());
                server.send(list);
                break;
            }
            default:
                break;  // held: never answered
            }
        }
    }
}
