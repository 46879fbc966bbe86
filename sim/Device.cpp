/*
 * Simulates the serial device one byte at a time. Receive hands each byte to the parser of the
 * current mode; both parsers gather a frame in pending, act on it once it is complete and empty
 * pending for the next one. The enter frame moves program mode to the bootloader, and 'X' leaves
 * it. Faults are consulted when a complete frame is answered, so they do not alter how bytes are
 * gathered.
 */
#include "sim/Device.h"

#include "link/FactoryReset.h"

namespace sim
{

namespace
{

// The length is given because the text contains zero bytes: from the literal alone the string
// would end after the CR, at 9 bytes instead of 14.
const std::string ENTER_FRAME("BOOTLOAD\r\0\0\0\0\0", 14);
constexpr char CR = '\r';

bool IsDigit(std::uint8_t byte)
{
    return byte >= '0' && byte <= '9';
}

// Checks nothing itself: FitsProgramFrame has admitted only digits at these places. In
// "*012255\r", first 1 gives 12 and first 4 gives 255.
int Number(const std::string &frame, int first)
{
    return (frame[first] - '0') * 100 + (frame[first + 1] - '0') * 10 + (frame[first + 2] - '0');
}

std::size_t ProgramFrameLength(char first)
{
    switch (first) {
    case '?':
        return 4;
    case '*':
        return 8;
    default:
        return ENTER_FRAME.size();
    }
}

// Whether byte may stand at the next position of the program-mode frame
// begun in pending.
bool FitsProgramFrame(const std::string &pending, std::uint8_t byte)
{
    const std::size_t position = pending.size();
    switch (pending[0]) {
    case '?':
        return IsDigit(byte);
    case '*':
        return position == 7 ? byte == CR : IsDigit(byte);
    default:
        return byte == static_cast<std::uint8_t>(ENTER_FRAME[position]);
    }
}

std::size_t BootloaderFrameLength(char command)
{
    switch (command) {
    case 'F':
    case 'E':
        return 5;
    case 'R':
        return 4 + ROW_DATA_SIZE + 1;
    default:
        return 2;
    }
}

bool SumsToZero(const std::string &frame)
{
    unsigned sum = 0;
    for (char byte : frame)
        sum += static_cast<std::uint8_t>(byte);
    return sum % 256 == 0;
}

} // namespace

// The subtraction wraps and the cast keeps the low byte: a sum of 300 gives 212, and 300 + 212 =
// 512.
std::uint8_t Checksum(const std::string &bytesBefore)
{
    unsigned sum = 0;
    for (char byte : bytesBefore)
        sum += static_cast<std::uint8_t>(byte);
    return static_cast<std::uint8_t>(0u - sum);
}

Device::Device(const Memories &factoryDefaults, char revision)
    : memories(factoryDefaults), revision(revision), factoryDefaults(factoryDefaults)
{
}

Reaction Device::Receive(std::uint8_t byte)
{
    switch (mode) {
    case Mode::Program:
        return ReceiveInProgramMode(byte);
    case Mode::Bootloader:
        return ReceiveInBootloader(byte);
    case Mode::Running:
        break;
    }
    return {};
}

void Device::EnterProgramMode()
{
    mode = Mode::Program;
    pending.clear();
}

void Device::LeaveProgramMode()
{
    mode = Mode::Running;
    pending.clear();
}

Reaction Device::ReceiveInProgramMode(std::uint8_t byte)
{
    if (pending.empty()) {
        switch (byte) {
        case 'R': {
            frames.emplace_back("R");
            std::string reply = Terminated(faults.identifyPrefix + series + revision);
            if (faults.shortIdentify)
                reply.pop_back();
            return {reply};
        }
        case '?':
        case '*':
        case 'B':
            pending.push_back(static_cast<char>(byte));
            return {};
        default:
            return {}; // noise between frames
        }
    }
    // A byte that breaks the frame may begin the next one, so it is tried again with pending
    // empty: in "?0*" the '*' starts a write. The recursion goes one level deep.
    if (!FitsProgramFrame(pending, byte)) {
        pending.clear();
        return ReceiveInProgramMode(byte);
    }
    pending.push_back(static_cast<char>(byte));
    if (pending.size() < ProgramFrameLength(pending[0]))
        return {};
    Reaction reaction = CompleteProgramFrame();
    pending.clear();
    return reaction;
}

Reaction Device::CompleteProgramFrame()
{
    frames.push_back(pending);
    switch (pending[0]) {
    case '?': {
        const int memory = Number(pending, 1);
        if (memory >= DEVICE_MEMORY_COUNT)
            return {};
        return AnswerMemoryRequest(memory, Terminated(std::string(1, memories[memory])));
    }
    case '*': {
        const int memory = Number(pending, 1);
        const int value = Number(pending, 4);
        // Tested before the range check, so the reset's fields need not name a real memory, and
        // answered without AnswerMemoryRequest, so the silent and unplug faults do not touch it.
        if (memory == FACTORY_RESET_MEMORY_FIELD && value == FACTORY_RESET_VALUE_FIELD) {
            memories = factoryDefaults;
            return {faults.resetReply ? *faults.resetReply : Terminated("OK")};
        }
        if (memory >= DEVICE_MEMORY_COUNT || value > 255)
            return {};
        Reaction reaction = AnswerMemoryRequest(memory, Terminated("OK"));
        // The memory changes only when the OK goes out; an empty reply here means a silence fault.
        // The cast wraps the altered value: 255 + 1 is stored as 0.
        if (!reaction.unplug && !reaction.reply.empty())
            memories[memory] =
                static_cast<std::uint8_t>(memory == faults.changeOnWrite ? value + 1 : value);
        return reaction;
    }
    default:
        EnterBootloader();
        return {faults.announcement};
    }
}

// Unplugging wins over silence when both name the same memory. An unset fault is -1, which matches
// no request.
Reaction Device::AnswerMemoryRequest(int memory, std::string reply)
{
    if (memory == faults.unplugAtMemory)
        return {{}, true};
    if (memory == faults.silentMemory)
        return {};
    if (memory == faults.silentOnceMemory) {
        faults.silentOnceMemory = -1;
        return {};
    }
    return {std::move(reply)};
}

std::string Device::Terminated(std::string reply) const
{
    reply.push_back(faults.terminator ? static_cast<char>(*faults.terminator) : CR);
    return reply;
}

// Row faults count afresh in each session. updateRevision may keep an old value, as it is read
// only while updateReady is set.
void Device::EnterBootloader()
{
    mode = Mode::Bootloader;
    rows.clear();
    rowFrames = 0;
    updateReady = false;
    updateComplete = false;
}

void Device::LeaveBootloader()
{
    if (updateReady) {
        revision = updateRevision;
        updateComplete = true;
    }
    mode = returnToProgramMode ? Mode::Program : Mode::Running;
}

bool Device::AllRowsReceived() const
{
    for (int row = 0; row < imageRows; ++row)
        if (!rows.contains(row * ROW_DATA_SIZE))
            return false;
    return true;
}

Reaction Device::ReceiveInBootloader(std::uint8_t byte)
{
    if (pending.empty()) {
        if (byte == '?' || byte == '!')
            pending.push_back(static_cast<char>(byte));
        return {};
    }
    if (pending.size() == 1) {
        // Only the second byte is checked against the commands; later ones may have any value,
        // since row data can contain '!' or '?'.
        const bool known = pending[0] == '?' ? byte == 'p'
                                             : byte == 'B' || byte == 'F' || byte == 'R' ||
                                                   byte == 'E' || byte == 'X';
        if (!known) {
            pending.clear();
            return ReceiveInBootloader(byte);
        }
    }
    pending.push_back(static_cast<char>(byte));
    if (pending.size() < BootloaderFrameLength(pending[0] == '?' ? 'p' : pending[1]))
        return {};
    Reaction reaction = CompleteBootloaderFrame();
    pending.clear();
    return reaction;
}

Reaction Device::CompleteBootloaderFrame()
{
    frames.push_back(pending);
    const std::string ack(1, static_cast<char>(ACK));
    const std::string nak(1, static_cast<char>(NAK));
    if (pending[0] == '?')
        return {ack + faults.productReply};
    switch (pending[1]) {
    case 'B':
        return {ack};
    case 'F':
        return {SumsToZero(pending) ? ack : nak};
    case 'R': {
        // Counts refused frames too: with nakRow 3 the third frame is refused, and the same row
        // sent again, as the fourth, can be taken.
        ++rowFrames;
        if (rowFrames == faults.unplugAtRow)
            return {{}, true};
        if (rowFrames == faults.nakRow || !SumsToZero(pending))
            return {nak};
        // High byte first: 0x01 0x40 is 320. The casts keep bytes from 0x80 up from turning
        // negative where char is signed.
        const int address =
            static_cast<std::uint8_t>(pending[2]) * 256 + static_cast<std::uint8_t>(pending[3]);
        rows[address] = pending.substr(4, ROW_DATA_SIZE);
        // A row after E calls for another E before 'X' can install the update.
        updateReady = false;
        return {ack};
    }
    case 'E':
        if (!SumsToZero(pending))
            return {nak};
        // E is acknowledged even when rows are missing; the revision then stays as it was on
        // leaving.
        updateReady = AllRowsReceived();
        updateRevision = pending[3];
        return {ack};
    default: // 'X'
        LeaveBootloader();
        return {};
    }
}

} // namespace sim
