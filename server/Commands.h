// The commands of zarn-server, one entry each; main dispatches on them.
#pragma once

#include "server/Arguments.h"

#include <span>

namespace server {

std::span<const Command> commands();

}  // namespace server
