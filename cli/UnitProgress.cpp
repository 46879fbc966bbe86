#include "cli/UnitProgress.h"

#include <QtGlobal>

#include <array>
#include <atomic>

namespace
{

// Set and cleared by the engine's thread while no action runs; each in
// force has a place of its own, whatever order they end in.
std::array<std::atomic<UnitProgressReceiver *>, 4> receiversInForce{};

} // namespace

void TellProgress(const QString &port, UnitStep step, int done, int total)
{
    for (const auto &place : receiversInForce)
        if (UnitProgressReceiver *receiver = place.load())
            receiver->Progress(port, UnitProgress{step, done, total});
}

bool ProgressReceived()
{
    for (const auto &place : receiversInForce)
        if (place.load())
            return true;
    return false;
}

ReceivingProgress::ReceivingProgress(UnitProgressReceiver *receiver) : receiver(receiver)
{
    for (auto &place : receiversInForce) {
        UnitProgressReceiver *none = nullptr;
        if (place.compare_exchange_strong(none, receiver))
            return;
    }
    qFatal("ReceivingProgress: more receivers than places for them");
}

ReceivingProgress::~ReceivingProgress()
{
    for (auto &place : receiversInForce) {
        UnitProgressReceiver *mine = receiver;
        if (place.compare_exchange_strong(mine, nullptr))
            return;
    }
}
