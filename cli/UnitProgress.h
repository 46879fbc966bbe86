#pragma once

// How far a unit's action has got, as it goes: the actions tell each step
// (and the memories or rows done) about the unit's port, from whatever
// thread they run on; each receiver in force, if any, shows it.

#include <QString>

enum class UnitStep {
    Open,                  // opening the port
    Identify,              // asking the unit what it is
    Read,                  // reading the memories
    Write,                 // writing the memories
    Verify,                // reading them back
    Reset,                 // the factory reset
    Update,                // sending the firmware's rows
    WaitingForProgramMode, // for the unit to answer in program mode
};

struct UnitProgress {
    UnitStep step = UnitStep::Open;
    int done = 0;  // memories (Read, Write, Verify) or rows (Update) done
    int total = 0; // of how many; 0 when the step has no count
};

class UnitProgressReceiver
{
public:
    virtual ~UnitProgressReceiver() = default;
    // Called on the thread of the action that tells it.
    virtual void Progress(const QString &port, const UnitProgress &progress) = 0;
};

// Tells each receiver in force, if any, how far the unit on port has got.
void TellProgress(const QString &port, UnitStep step, int done = 0, int total = 0);

// Whether a receiver is in force: the unit's progress is shown by it, and
// an action shows no progress of its own.
bool ProgressReceived();

// While one exists, the progress told goes to the receiver (and to the
// others in force, a few at most).
class ReceivingProgress
{
public:
    explicit ReceivingProgress(UnitProgressReceiver *receiver);
    ~ReceivingProgress();
    ReceivingProgress(const ReceivingProgress &) = delete;
    ReceivingProgress &operator=(const ReceivingProgress &) = delete;

private:
    UnitProgressReceiver *receiver;
};
