// The one connection to the server and the request exchange on it.
#include "provider/connection/ClientSocket.h"
#include "provider/entry/ProviderApp.h"

void ProviderApp::setServer(std::string name, std::string address, int port) {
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

std::shared_ptr<ClientSocket> ProviderApp::getClientSocket() {
    platform::Lock guard(connectionLock);
    if (shuttingDown) return connection;
    if (connection && connection->isConnected()) return connection;
    closeConnection();  // one that broke: its threads end once they see it closed
    auto opened = std::make_shared<ClientSocket>(serverAddress, serverPort, heartbeatInterval);
    opened->connect();
    if (!opened->isConnected()) return nullptr;
    opened->startThreads();
    resumeSession(*opened);
    connection = opened;
    return connection;
}

void ProviderApp::queueMessage(std::unique_ptr<ClientRequestMessage> request) {
    if (auto open = getClientSocket()) open->queueMessage(std::move(request));
}

void ProviderApp::sendMessageAndWaitForResponse(std::unique_ptr<ClientRequestMessage> request) {
    try {
        if (auto open = getClientSocket()) {
            platform::Event completion;
            auto begin = std::make_unique<ClientRequestTransactionBegin>(transactionNumber++, serverName);
            begin->waitedFor = true;
            begin->completionEvent = &completion;
            std::int32_t number = begin->transactionNumber.get();
            // Whatever becomes of the three, the completion event is set
            // exactly once: by the end's answer, or when the connection
            // closes or refuses the begin. Queued together, they leave in one write.
            std::vector<std::unique_ptr<ClientRequestMessage>> transaction;
            transaction.push_back(std::move(begin));
            transaction.push_back(std::move(request));
            transaction.push_back(std::make_unique<ClientRequestTransactionEnd>(number, serverName));
            open->queueMessages(std::move(transaction));
            completion.wait();
        }
    } catch (...) {
    }
    logMessage("Leave sendMessageAndWaitForResponse");
}
