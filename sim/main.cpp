// rure4-sim: a simulated KOV Series 4 for running the tool without hardware.

#include "model/MemoryMap.h"
#include "sim/DeviceOptions.h"
#include "sim/DeviceServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace
{

// A raw string, so \r, \n and \xHH reach the reader as they are to be typed. It goes to standard
// output for --help and to standard error after a usage problem.
const char *const HELP = R"(Usage: rure4-sim [options]

Simulates a KOV Series 4 in program mode on a pseudo-terminal and presents it
as the USB serial port ttyUSB0 (vendor 10c4, product ea60) in a fake system
root. The first line printed is RURE4_SYSROOT=<path>: start the tool with that
variable in its environment. The fake root is removed on exit.

Devices:
  --devices N              N devices in the one root, on ttyUSB0 to ttyUSB<N-1>,
                           each with its own memories (USB serial numbers
                           SIM0001, SIM0002, ..., USB paths 1-1, 1-2, ...,
                           and udev's /dev/serial/by-id and by-path links)
  --unit K                 the device and fault options after it apply to the
                           Kth device only (counting from 1); those before the
                           first --unit apply to every device

Device:
  --revision L             firmware revision letter (default f); before any
                           --unit, a list such as e,f,f gives each device its
                           own (the last letter stands for the rest); \xHH
                           stands for another byte (e.g. \x1b, a garbled reply)
  --series C               series digit the device reports (default 4; \xHH as
                           for --revision)
  --paced                  every byte takes its wire time at 115200 baud
  --reply-delay MS         every reply leaves MS milliseconds after its request
                           came in, as behind a slow USB bridge
  --return-to-program-mode leave the bootloader straight into program mode
                           (otherwise press p or send SIGUSR2 after an update)
  --port NAME              port name (default ttyUSB0)
  --product-text TEXT      USB product text
                           (default "CP2102N USB to UART Bridge Controller")
  --manufacturer TEXT      USB manufacturer text (default "RURe4 simulator",
                           the mark that lets a build with the stand-in
                           firmware image update the device; "Silicon Labs"
                           as a real bridge, or "" for none)

Faults (TEXT may hold \r, \n and \xHH):
  --silent-at N            requests for memory N get no reply
  --silent-once-at N       the first request for memory N gets no reply; the
                           later ones are answered
  --unplug-at-memory N     a request for memory N unplugs the device
  --terminator HEX         replies end in byte HEX instead of CR (e.g. 0a)
  --short-identify         the identify reply lacks its final CR
  --identify-prefix TEXT   the identify reply begins with TEXT instead of KOVs
  --reset-reply TEXT       the factory reset is answered with TEXT (e.g. OK\n)
  --announce TEXT          the bootloader announces TEXT instead of BL
                           (e.g. B, or xyzBL)
  --product-reply TEXT     the bootloader's product reply instead of KOV\r
  --nak-row N              the Nth row frame of an update gets NAK
  --unplug-at-row N        the Nth row frame of an update unplugs the device
  --chatter                besides its replies, the device sends bytes without
                           a pause (as fast as the line takes them, or at line
                           rate with --paced)
  --change-on-write N      a write to memory N is answered OK but stores the
                           value sent plus one
  --out-of-program-mode    the device starts out of program mode and answers
                           nothing until p

Keys (a letter and Enter on standard input) and signals, for every device:
  u, SIGUSR1               unplug, or plug in again
  p, SIGUSR2               put the device back into program mode
  s                        show the device's state
  q, SIGINT, SIGTERM       quit
)";

// What the command line asks for. Parse fills it in; main then takes the options shared by all
// servers from it and calls Unit once for each device to be served.
struct Configuration {
    sim::Device device{defaultImage};
    sim::DeviceServer::Options options;
    int devices = 1;
    std::vector<char> revisions;            // --revision's list, one a device
    std::map<int, sim::Device> unitDevices; // by --unit number
    std::set<int> unitsWithRevision;        // units given their own --revision
    bool outOfProgramMode = false;          // for every device
    std::set<int> unitsOutOfProgramMode;

    // The device presented as the unit'th (counting from 1).
    sim::Device Unit(int unit) const
    {
        // A unit without an entry of its own gets a copy of the common device. Working on a copy
        // leaves the configuration as parsed.
        const auto own = unitDevices.find(unit);
        sim::Device device = own != unitDevices.end() ? own->second : this->device;
        // Units count from 1, and those past the end of the list take its last letter. With "e,f",
        // unit 1 reads index 0 and unit 3 reads min(3, 2) - 1 = 1, which is f. A unit's own
        // --revision wins over the list.
        if (!revisions.empty() && !unitsWithRevision.count(unit))
            device.revision = revisions[std::min<std::size_t>(unit, revisions.size()) - 1];
        if (outOfProgramMode || unitsOutOfProgramMode.count(unit))
            device.LeaveProgramMode();
        return device;
    }
};

// Being noreturn, it can be called in the middle of a value-returning lambda with no return after
// it. Status 2 tells a bad command line from a failed start, which gives 1.
[[noreturn]] void Usage(const std::string &problem)
{
    std::cerr << "rure4-sim: " << problem << "\n\n" << HELP;
    std::exit(2);
}

// Reads the arguments from left to right, and their order matters: the first --unit K copies the
// common device as it stands at that moment. Once a unit is chosen there is no way back to the
// common device, since --unit refuses 0. A configuration that is returned has passed the checks;
// each problem ends the process through Usage.
Configuration Parse(int argc, char *argv[])
{
    Configuration configuration;
    int unit = 0; // 0: every device
    for (int i = 1; i < argc; ++i) {
        // Looked up afresh for each argument because --unit changes the target. at() finds an
        // entry, as --unit adds one whenever it sets the number.
        sim::Device &device = unit == 0 ? configuration.device : configuration.unitDevices.at(unit);
        const std::string option = argv[i];
        // These settings live in the one Options object that all servers are built from, so they
        // cannot differ between units.
        if (unit != 0 &&
            (option == "--devices" || option == "--paced" || option == "--reply-delay" ||
             option == "--port" || option == "--product-text" || option == "--manufacturer"))
            Usage(option + " applies to every device: give it before --unit");
        // Moves i on to the value, so the loop does not read it as an option. The next argument is
        // taken whatever it looks like, even if it begins with a dash.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage(option + " needs a value");
            return argv[++i];
        };
        auto number = [&]() {
            const std::string text = value();
            char *end = nullptr;
            const long n = std::strtol(text.c_str(), &end, 10);
            // The whole text must be a number: "12x" leaves end at the x and is refused. A number
            // too large for long comes back as the largest long and so fails the upper limit.
            if (text.empty() || *end != '\0' || n < 0 || n > 65535)
                Usage(option + ": not a number: " + text);
            return static_cast<int>(n);
        };
        if (option == "--help" || option == "-h") {
            std::cout << HELP;
            std::exit(0);
        } else if (option == "--devices") {
            configuration.devices = number();
            if (configuration.devices < 1 || configuration.devices > 64)
                Usage("--devices takes 1 to 64");
        } else if (option == "--unit") {
            unit = number();
            if (unit < 1)
                Usage("--unit counts from 1");
            // try_emplace leaves an existing entry alone, so naming a unit a second time goes on
            // with the faults already set for it.
            configuration.unitDevices.try_emplace(unit, configuration.device);
        } else if (option == "--revision" && unit == 0) {
            std::stringstream list(value());
            configuration.revisions.clear();
            for (std::string letter; std::getline(list, letter, ',');) {
                // The text is split before it is unescaped, so a comma written as an escape does
                // not separate letters. An empty item, as in "e,,f", has size 0 and is refused.
                letter = sim::Unescape(letter);
                if (letter.size() != 1)
                    Usage("--revision takes a letter, or letters separated by commas");
                configuration.revisions.push_back(letter[0]);
            }
            // An empty value never enters the loop above, so it is caught here.
            if (configuration.revisions.empty())
                Usage("--revision takes a letter, or letters separated by commas");
            device.revision = configuration.revisions.front();
        } else if (option == "--paced") {
            configuration.options.paced = true;
        } else if (option == "--reply-delay") {
            configuration.options.replyDelay = std::chrono::milliseconds(number());
        } else if (option == "--port") {
            configuration.options.identity.portName = value();
        } else if (option == "--product-text") {
            configuration.options.identity.productText = value();
        } else if (option == "--manufacturer") {
            configuration.options.identity.manufacturer = value();
        } else if (const sim::DeviceOption kind = sim::DeviceOptionKind(option);
                   kind != sim::DeviceOption::Unknown) {
            // The value is fetched only for an option that has one; otherwise the next option
            // would be swallowed.
            const std::string given =
                kind == sim::DeviceOption::WithValue ? value() : std::string();
            const std::string problem = sim::ApplyDeviceOption(device, option, given);
            if (!problem.empty())
                Usage(problem);
            // Reached only for a named unit, since the common --revision is handled above. The
            // mark keeps Unit from replacing this letter with one from the list.
            if (option == "--revision")
                configuration.unitsWithRevision.insert(unit);
        } else if (option == "--out-of-program-mode") {
            // Only noted here; Unit applies it to the copy it hands out, after the other settings.
            if (unit == 0)
                configuration.outOfProgramMode = true;
            else
                configuration.unitsOutOfProgramMode.insert(unit);
        } else {
            Usage("unknown option " + option);
        }
    }
    // With several devices main numbers the ports itself and would overwrite a chosen name.
    if (configuration.devices > 1 && configuration.options.identity.portName != "ttyUSB0")
        Usage("--port names the port of a single device");
    // The map is sorted, so its last key is the highest unit named. For example, --unit 3 without
    // --devices fails, as 3 is more than 1.
    if (!configuration.unitDevices.empty() &&
        configuration.unitDevices.rbegin()->first > configuration.devices)
        Usage("--unit names a device beyond --devices");
    return configuration;
}

// The switch has no default, so compilers can warn when a mode is added without a name. The last
// return covers a value outside the enumeration.
const char *ModeName(sim::Device::Mode mode)
{
    switch (mode) {
    case sim::Device::Mode::Program:
        return "program mode";
    case sim::Device::Mode::Bootloader:
        return "bootloader";
    case sim::Device::Mode::Running:
        return "running, not in program mode";
    }
    return "";
}

// std::endl flushes, so a line shows at once even when the output is a pipe or a file.
void Say(const std::string &line)
{
    std::cout << line << std::endl;
}

// The line is put together while WithDevice holds the device's lock, so mode, revision and frame
// count belong to the same moment. The plugged flag is a separate atomic that this lock does not
// cover.
void ShowState(sim::DeviceServer &server)
{
    server.WithDevice([&](sim::Device &device) {
        Say(server.PortName() + ": " + (server.Plugged() ? "plugged in" : "unplugged") + "; " +
            ModeName(device.CurrentMode()) + "; series " + device.series + ", revision " +
            device.revision + "; " + std::to_string(device.Frames().size()) + " frames received");
    });
}

// Acts on this server's own state, so one key press can unplug one device and plug another in
// again. Replug may fail, and the reason is then shown while the program goes on.
void TogglePlug(sim::DeviceServer &server)
{
    if (server.Plugged()) {
        server.Unplug();
        return;
    }
    std::string error;
    if (server.Replug(&error))
        Say(server.PortName() + ": plugged in again.");
    else
        Say(server.PortName() + ": cannot plug in again: " + error);
}

// The change is made under the device's lock because the serving thread works beside this one.
// Nothing here asks whether the device is plugged in.
void BackToProgramMode(sim::DeviceServer &server)
{
    server.WithDevice([](sim::Device &device) { device.EnterProgramMode(); });
    Say(server.PortName() + ": back in program mode.");
}

} // namespace

// Starts one server for each device, then waits for keys and signals until told to quit. Returns 0
// after a normal stop and 1 if a server could not start.
int main(int argc, char *argv[])
{
    Configuration configuration = Parse(argc, argv);

    // Signals arrive through a descriptor; the serving thread inherits the
    // mask and never sees them.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
        sigaddset(&signals, signal);
    // Unblocked, these signals would take their default action and end the process before the
    // destructors could remove the fake root. A signalfd also needs them blocked to receive them.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    // The first device makes the root; the others are presented in it too.
    std::vector<std::unique_ptr<sim::DeviceServer>> servers;
    std::string error;
    bool started = signalFd >= 0;
    for (int unit = 1; started && unit <= configuration.devices; ++unit) {
        sim::DeviceServer::Options options = configuration.options;
        // A device answers on time however busy the machine is.
        options.prompt = true;
        // Devices in one root need different ports and USB paths, or their entries would collide.
        // Unit 1 becomes ttyUSB0, 1-1 and SIM0001; unit 10 becomes ttyUSB9, 1-10 and SIM0010. Two
        // paddings are enough because Parse allows at most 64 devices.
        if (configuration.devices > 1) {
            options.identity.portName = "ttyUSB" + std::to_string(unit - 1);
            options.identity.usbPath = "1-" + std::to_string(unit);
            options.identity.serial =
                "SIM" + std::string(unit < 10 ? "000" : "00") + std::to_string(unit);
        }
        // The first server has started by now, since the loop ends at the first failure, so its
        // root path is known.
        if (!servers.empty())
            options.sharedRoot = servers.front()->RootPath();
        // Stored before it is started, so a server whose start fails is also taken down by the
        // clean-up below.
        servers.push_back(std::make_unique<sim::DeviceServer>(configuration.Unit(unit), options));
        started = servers.back()->Start(&error);
    }
    if (!started) {
        std::cerr << "rure4-sim: cannot start: " << error << '\n';
        // Removed from the back by hand because a vector does not promise the order in which it
        // destroys its elements, and the first server owns the root that the others use.
        while (!servers.empty())
            servers.pop_back();
        return 1;
    }
    std::string ports;
    for (const auto &server : servers)
        ports += (ports.empty() ? "" : ", ") + server->PortName();
    // Printed only after every server has started, and flushed, so that a script reading this line
    // can start the tool straight away.
    std::cout << "RURE4_SYSROOT=" << servers.front()->RootPath() << std::endl;
    std::cout << "Serving "
              << (servers.size() == 1 ? "a KOV Series 4"
                                      : std::to_string(servers.size()) + " KOV Series 4")
              << " on " << ports << (configuration.options.paced ? " (paced at 115200 baud)" : "")
              << ". Keys: u unplug/plug, p program mode, s state, q quit." << std::endl;

    auto each = [&](auto &&act) {
        for (const auto &server : servers)
            act(*server);
    };
    bool inputOpen = true;
    std::vector<bool> wasPlugged(servers.size(), true);
    for (;;) {
        // poll skips a negative descriptor. After the end of input, descriptor 0 would otherwise
        // be ready on every round and the loop would spin.
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {inputOpen ? 0 : -1, POLLIN, 0}};
        // A device can unplug itself on its serving thread without making either descriptor ready,
        // so the wait ends after 200 ms to look at the plugged flags.
        poll(fds, 2, 200);
        for (std::size_t i = 0; i < servers.size(); ++i)
            if (wasPlugged[i] && !servers[i]->Plugged())
                Say(servers[i]->PortName() + ": unplugged.");
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            // Takes one signal a round; if more are pending, the descriptor stays ready for the
            // next poll.
            if (read(signalFd, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo == SIGUSR1)
                    each(TogglePlug);
                else if (info.ssi_signo == SIGUSR2)
                    each(BackToProgramMode);
                else
                    break;
            }
        }
        // A pipe whose writer has gone may report only POLLHUP. Reading then returns 0, which
        // closes the input below.
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char key = 0;
            // Reads a single byte straight from the descriptor, as a stdio buffer could hold keys
            // that poll cannot see. The newline after a key arrives on a later round and matches
            // no branch.
            if (read(0, &key, 1) != 1) {
                inputOpen = false; // no terminal: signals only
            } else if (key == 'u') {
                each(TogglePlug);
            } else if (key == 'p') {
                each(BackToProgramMode);
            } else if (key == 's') {
                each(ShowState);
            } else if (key == 'q') {
                break;
            }
        }
        // Noted after keys and signals are handled, so an unplug ordered by one of them is not
        // announced on the next round. What that round prints is an unplug that came after this
        // point, such as one from --unplug-at-row.
        for (std::size_t i = 0; i < servers.size(); ++i)
            wasPlugged[i] = servers[i]->Plugged();
    }
    // The first device's root goes last, with every other device taken out.
    while (!servers.empty())
        servers.pop_back();
    // Comes after the servers are destroyed, so serving has ended by the time this line appears.
    Say("Stopped.");
    return 0;
}
