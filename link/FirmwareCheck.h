#pragma once

// The identification that starts every device action, with the offer to
// update a device whose firmware is older than the carried image.

#include "link/FirmwareUpdate.h"
#include "link/LinkError.h"
#include "link/Protocol.h"

#include <functional>

class TComPort;

// True when the carried firmware is newer than the revision.
bool FirmwareOutdated(char revision);

// A firmware as shown everywhere: the series and the revision, "4e".
QString FirmwareText(const DeviceIdentity &identity);
// The firmware the program carries, "4f".
QString CarriedFirmwareText();

// What the caller decides and does; each may be left empty.
struct FirmwareCheck {
    // Whether the image may go to this device at all (FirmwareMayGoTo). When
    // it may not, an outdated device is not offered the update: refused is
    // told instead, and the identification ends as for an up-to-date device.
    bool imageMayGo = true;
    std::function<void(const DeviceIdentity &identity)> refused;
    // Asked when the identified device's firmware is outdated: true to
    // update it now.
    std::function<bool(const DeviceIdentity &identity)> offerUpdate;
    // Updates the device (the port is open); returns a BootloaderError.
    std::function<BootloaderError()> updateFirmware;
    // Told that an update completed. The device is identified again when it
    // returns, so this is where the user puts it back into program mode.
    std::function<void()> updateCompleted;
    // False: a completed update ends the check without identifying the
    // device again; the caller waits for it on its own.
    bool identifyAfterUpdate = true;
};

struct FirmwareCheckResult {
    // The LinkError of the last identification; LinkError::UpdatedNotBack when
    // it failed after a completed update.
    LinkError error = LinkError::None;
    // Some identification succeeded; identity is the last device identified
    // (also when an identification after an update failed).
    bool identified = false;
    DeviceIdentity identity;
    // An update was started on the last identification and did not
    // complete; it has reported its own failure.
    bool updateFailed = false;
    // The device is outdated, but the image may not go to it.
    bool updateRefused = false;
    // An update completed (the device was not necessarily identified since).
    bool updateCompleted = false;
};

// Identifies the device on the open port (flush, memory 0, identify). When
// its firmware is outdated and the offer is taken, updates it; after a
// completed update, identifies it again, and so on. Ends at the first
// identification error, after a failed update, or at an identification
// without a completed update.
FirmwareCheckResult IdentifyAndCheckFirmware(TComPort &port, const FirmwareCheck &check);
