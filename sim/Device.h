#pragma once

// The KOV Series 4 as the tool sees it over its serial line: a byte-level
// state machine with no I/O. Bytes go in one at a time; each may produce
// bytes to send back. Program mode answers memory reads and writes, the
// identify request and the factory reset; the enter frame switches to the
// bootloader, which takes a firmware image row by row.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim
{

constexpr int DEVICE_MEMORY_COUNT = 160;
using Memories = std::array<std::uint8_t, DEVICE_MEMORY_COUNT>;

constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;
constexpr int ROW_DATA_SIZE = 64;
constexpr int FIRMWARE_ROWS = 240; // 15360 bytes

// Misbehaviours the device can be told to show. The defaults are a sound
// device.
struct Faults {
    // Requests (read or write) naming this memory get no reply.
    int silentMemory = -1;
    // The first request naming this memory gets no reply; later ones are
    // answered, as after a passing disturbance on the line.
    int silentOnceMemory = -1;
    // A request naming this memory unplugs the device instead of being answered.
    int unplugAtMemory = -1;
    // Stands in place of the CR that ends every program-mode reply.
    std::optional<std::uint8_t> terminator;
    // The identify reply lacks its final byte.
    bool shortIdentify = false;
    // The first four bytes of the identify reply.
    std::string identifyPrefix = "KOVs";
    // What the factory reset is answered with instead of "OK" and the
    // terminator; the memories are reset all the same.
    std::optional<std::string> resetReply;
    // What the bootloader sends when it has been entered.
    std::string announcement = "BL";
    // What follows the ACK of the product query.
    std::string productReply = "KOV\r";
    // The nth row frame of a bootloader session (counting from 1) is answered
    // with NAK, or unplugs the device; 0 for none.
    int nakRow = 0;
    int unplugAtRow = 0;
    // The device sends bytes without a pause, as fast as the line takes them,
    // besides its replies (served by DeviceServer).
    bool chatter = false;
    // A write to this memory is answered OK, but the memory takes the value
    // sent plus one (modulo 256).
    int changeOnWrite = -1;
};

// What one received byte makes the device do.
struct Reaction {
    std::string reply;
    bool unplug = false;
};

class Device
{
public:
    enum class Mode {
        Program,    // answers the command set
        Bootloader, // takes a firmware image
        Running,    // out of program mode: answers nothing
    };

    explicit Device(const Memories &factoryDefaults, char revision = 'f');

    Reaction Receive(std::uint8_t byte);

    Mode CurrentMode() const { return mode; }
    // The user puts the device back into program mode.
    void EnterProgramMode();
    // The device runs, out of program mode: it answers nothing.
    void LeaveProgramMode();
    // Leave the bootloader straight into program mode, as if the user had put
    // the device back at once.
    bool returnToProgramMode = false;
    // Rows making a complete image.
    int imageRows = FIRMWARE_ROWS;

    Memories memories;
    char series = '4';
    char revision;
    Faults faults;

    // Every complete frame received, in order, in any mode.
    const std::vector<std::string> &Frames() const { return frames; }
    void ClearFrames() { frames.clear(); }
    // Row data acknowledged in the current or last bootloader session, by
    // address.
    const std::map<int, std::string> &Rows() const { return rows; }
    // The last bootloader session received every row and then E.
    bool UpdateComplete() const { return updateComplete; }

private:
    Reaction ReceiveInProgramMode(std::uint8_t byte);
    Reaction ReceiveInBootloader(std::uint8_t byte);
    Reaction CompleteProgramFrame();
    Reaction CompleteBootloaderFrame();
    Reaction AnswerMemoryRequest(int memory, std::string reply);
    std::string Terminated(std::string reply) const;
    bool AllRowsReceived() const;
    void EnterBootloader();
    void LeaveBootloader();

    const Memories factoryDefaults;
    Mode mode = Mode::Program;
    std::string pending; // the frame being received
    std::vector<std::string> frames;

    std::map<int, std::string> rows;
    int rowFrames = 0;
    bool updateReady = false; // every row and then E arrived
    char updateRevision = 0;
    bool updateComplete = false;
};

// The byte that makes the sum of all bytes of a frame 0 modulo 256.
std::uint8_t Checksum(const std::string &bytesBefore);

} // namespace sim
