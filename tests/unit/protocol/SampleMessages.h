// One filled message of every type, with both forms of each conditional
// field: the round trips, the truncation tests and the fuzz seeds use them.
// Every field holds a value of its own, none the default, so that a field
// lost on the way shows.
#pragma once

#include "protocol/MessageFactories.h"

#include <memory>
#include <vector>

std::vector<std::unique_ptr<ClientRequestMessage>> sampleRequests();
std::vector<std::unique_ptr<ServerResponseMessage>> sampleResponses();
