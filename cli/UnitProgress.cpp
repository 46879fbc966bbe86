#include "cli/UnitProgress.h"

#include <atomic>

namespace
{

// Set and cleared by the engine's thread while no action runs.
std::atomic<UnitProgressReceiver *> receiverInForce{nullptr};

} // namespace

void TellProgress(const QString &port, UnitStep step, int done, int total)
{
    if (UnitProgressReceiver *receiver = receiverInForce.load())
        receiver->Progress(port, UnitProgress{step, done, total});
}

bool ProgressReceived()
{
    return receiverInForce.load() != nullptr;
}

ReceivingProgress::ReceivingProgress(UnitProgressReceiver *receiver)
    : previous(receiverInForce.exchange(receiver))
{
}

ReceivingProgress::~ReceivingProgress()
{
    receiverInForce.store(previous);
}
