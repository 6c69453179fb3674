// The one connection to the server and the request exchange on it.
#include "provider/TextException.h"
#include "provider/connection/ClientSocket.h"
#include "provider/entry/ProviderApp.h"

void ProviderApp::setServer(std::string name, std::string address, int port) {
    platform::Lock guard(sessionLock);
    serverName = std::move(name);
    serverAddress = std::move(address);
    serverPort = port;
}

void ProviderApp::closeConnection() {
    platform::Lock guard(connectionLock);
    if (!connection) return;
    connection->stop();
    connection.reset();
}

std::shared_ptr<ClientSocket> ProviderApp::currentConnection() {
    platform::Lock guard(connectionLock);
    return connection;
}

std::shared_ptr<ClientSocket> ProviderApp::getClientSocket() {
    platform::Lock guard(connectionLock);
    if (shuttingDown) return connection;
    if (connection && connection->isConnected()) return connection;
    closeConnection();  // one that broke: its threads end once they see it closed
    std::shared_ptr<ClientSocket> opened;
    {
        platform::Lock session(sessionLock);
        opened = std::make_shared<ClientSocket>(serverName, serverAddress, serverPort, heartbeatInterval);
    }
    opened->connect();
    if (!opened->isConnected()) return nullptr;
    opened->startThreads();
    resumeSession(*opened);
    connection = opened;
    return connection;
}

PendingRequests::Outcome ProviderApp::sendMessageAndWaitForResponse(std::unique_ptr<ClientRequestMessage> request,
                                                                    std::string* serverReason) {
    if (serverReason) serverReason->clear();
    auto outcome = PendingRequests::Outcome::lost;
    try {
        if (auto open = getClientSocket()) {
            platform::Event completion;
            const std::string& server = open->getServerName();
            auto begin = std::make_unique<ClientRequestTransactionBegin>(transactionNumber++, server);
            begin->waitedFor = true;
            begin->completionEvent = &completion;
            std::int32_t number = begin->transactionNumber.get();
            // Whatever becomes of the three, the completion event is set
            // exactly once: by the end's answer, or when the connection
            // closes or refuses the begin. Queued together, they leave in one write.
            std::vector<std::unique_ptr<ClientRequestMessage>> transaction;
            transaction.push_back(std::move(begin));
            transaction.push_back(std::move(request));
            transaction.push_back(std::make_unique<ClientRequestTransactionEnd>(number, server));
            open->queueMessages(std::move(transaction));
            completion.wait();
            outcome = open->takeOutcome(number, serverReason);
        }
    } catch (const TextException&) {
        // A request the connection refused: the caller's own failure.
        logMessage("Leave sendMessageAndWaitForResponse");
        throw;
    } catch (...) {
    }
    logMessage("Leave sendMessageAndWaitForResponse");
    return outcome;
}
