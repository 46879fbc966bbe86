#pragma once

// The device's command set in program mode: request frames and the checks
// on their replies. Plain functions on bytes; the exchanges that send them
// are in Exchanges.h.

#include "link/LinkError.h"

#include <QByteArray>

#include <cstdint>

// The only series the program works with, and the series of the firmware it
// carries.
constexpr char SUPPORTED_SERIES = '4';

constexpr int MEMORY_READ_REPLY_LENGTH = 2; // value byte, CR
constexpr int OK_REPLY_LENGTH = 3;          // "OK\r"
constexpr int IDENTIFY_REPLY_LENGTH = 7;    // "KOVs", series, revision, CR

// "?" and the memory number as three digits.
QByteArray MemoryReadRequest(int memory);
// "*", the memory number and the value as three digits each, CR.
QByteArray MemoryWriteRequest(int memory, std::uint8_t value);
// "R", without a line end.
QByteArray IdentifyRequest();
// A memory write carrying the two reserved numbers of FactoryReset.h.
QByteArray FactoryResetRequest();

// Each check takes the bytes a read returned (fewer than the reply's length
// when the read timed out) and gives a LinkError code.
LinkError CheckMemoryReadReply(const QByteArray &reply, std::uint8_t *value);
// The reply to a memory write and to the factory reset.
LinkError CheckOkReply(const QByteArray &reply);

struct DeviceIdentity {
    char series = 0;
    char revision = 0;
};
// Whether a byte is a revision letter as the devices state it: 'a' to 'z'.
bool IsRevisionLetter(char byte);
// The form ("KOVs", any series byte, a revision letter, CR) is checked before
// the series: a reply whose revision is no letter is garbled, and nothing is
// concluded from it about the device's firmware.
LinkError CheckIdentifyReply(const QByteArray &reply, DeviceIdentity *identity);
