#pragma once

#include "link/LinkError.h"

#include <functional>

class TComPort;

// Every device action goes through one port cycle: open the port (a failure
// is error 1), run the action's exchanges while it is open (they give the
// LinkError), and close it again. No connection is held between cycles.
// Returns the error; telling the user is the caller's.
LinkError CyclePort(TComPort &port, const std::function<LinkError()> &exchanges);
