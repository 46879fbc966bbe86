// rure4-sim: a simulated KOV Series 4 for running the tool without hardware.

#include "model/MemoryMap.h"
#include "sim/DeviceServer.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace
{

const char *const HELP = R"(Usage: rure4-sim [options]

Simulates a KOV Series 4 in program mode on a pseudo-terminal and presents it
as the USB serial port ttyUSB0 (vendor 10c4, product ea60) in a fake system
root. The first line printed is RURE4_SYSROOT=<path>: start the tool with that
variable in its environment. The fake root is removed on exit.

Device:
  --revision L             firmware revision letter (default f)
  --series C               series digit the device reports (default 4)
  --paced                  every byte takes its wire time at 115200 baud
  --return-to-program-mode leave the bootloader straight into program mode
                           (otherwise press p or send SIGUSR2 after an update)
  --port NAME              port name (default ttyUSB0)
  --product-text TEXT      USB product text
                           (default "CP2102N USB to UART Bridge Controller")

Faults (TEXT may hold \r, \n and \xHH):
  --silent-at N            requests for memory N get no reply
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

Keys (a letter and Enter on standard input) and signals:
  u, SIGUSR1               unplug, or plug in again
  p, SIGUSR2               put the device back into program mode
  s                        show the device's state
  q, SIGINT, SIGTERM       quit
)";

std::string Unescape(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char kind = text[++i];
        if (kind == 'r') {
            out.push_back('\r');
        } else if (kind == 'n') {
            out.push_back('\n');
        } else if (kind == 'x' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(
                static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(kind);
        }
    }
    return out;
}

struct Configuration {
    sim::Device device{defaultImage};
    sim::DeviceServer::Options options;
};

[[noreturn]] void Usage(const std::string &problem)
{
    std::cerr << "rure4-sim: " << problem << "\n\n" << HELP;
    std::exit(2);
}

Configuration Parse(int argc, char *argv[])
{
    Configuration configuration;
    sim::Device &device = configuration.device;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage(option + " needs a value");
            return argv[++i];
        };
        auto number = [&]() {
            const std::string text = value();
            char *end = nullptr;
            const long n = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || n < 0 || n > 65535)
                Usage(option + ": not a number: " + text);
            return static_cast<int>(n);
        };
        auto character = [&]() {
            const std::string text = value();
            if (text.size() != 1)
                Usage(option + " takes one character");
            return text[0];
        };
        if (option == "--help" || option == "-h") {
            std::cout << HELP;
            std::exit(0);
        } else if (option == "--revision") {
            device.revision = character();
        } else if (option == "--series") {
            device.series = character();
        } else if (option == "--paced") {
            configuration.options.paced = true;
        } else if (option == "--return-to-program-mode") {
            device.returnToProgramMode = true;
        } else if (option == "--port") {
            configuration.options.identity.portName = value();
        } else if (option == "--product-text") {
            configuration.options.identity.productText = value();
        } else if (option == "--silent-at") {
            device.faults.silentMemory = number();
        } else if (option == "--unplug-at-memory") {
            device.faults.unplugAtMemory = number();
        } else if (option == "--terminator") {
            const std::string text = value();
            char *end = nullptr;
            const long byte = std::strtol(text.c_str(), &end, 16);
            if (text.empty() || *end != '\0' || byte < 0 || byte > 255)
                Usage("--terminator: not a byte in hexadecimal: " + text);
            device.faults.terminator = static_cast<std::uint8_t>(byte);
        } else if (option == "--short-identify") {
            device.faults.shortIdentify = true;
        } else if (option == "--identify-prefix") {
            device.faults.identifyPrefix = Unescape(value());
        } else if (option == "--reset-reply") {
            device.faults.resetReply = Unescape(value());
        } else if (option == "--announce") {
            device.faults.announcement = Unescape(value());
        } else if (option == "--product-reply") {
            device.faults.productReply = Unescape(value());
        } else if (option == "--nak-row") {
            device.faults.nakRow = number();
        } else if (option == "--unplug-at-row") {
            device.faults.unplugAtRow = number();
        } else if (option == "--chatter") {
            device.faults.chatter = true;
        } else {
            Usage("unknown option " + option);
        }
    }
    return configuration;
}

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

void Say(const std::string &line)
{
    std::cout << line << std::endl;
}

void ShowState(sim::DeviceServer &server)
{
    server.WithDevice([&](sim::Device &device) {
        Say(std::string(server.Plugged() ? "plugged in" : "unplugged") + "; " +
            ModeName(device.CurrentMode()) + "; series " + device.series + ", revision " +
            device.revision + "; " + std::to_string(device.Frames().size()) + " frames received");
    });
}

void TogglePlug(sim::DeviceServer &server)
{
    if (server.Plugged()) {
        server.Unplug();
        Say("Unplugged.");
        return;
    }
    std::string error;
    if (server.Replug(&error))
        Say("Plugged in again.");
    else
        Say("Cannot plug in again: " + error);
}

void BackToProgramMode(sim::DeviceServer &server)
{
    server.WithDevice([](sim::Device &device) { device.EnterProgramMode(); });
    Say("Back in program mode.");
}

} // namespace

int main(int argc, char *argv[])
{
    Configuration configuration = Parse(argc, argv);

    // Signals arrive through a descriptor; the serving thread inherits the
    // mask and never sees them.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
        sigaddset(&signals, signal);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    sim::DeviceServer server(configuration.device, configuration.options);
    std::string error;
    if (signalFd < 0 || !server.Start(&error)) {
        std::cerr << "rure4-sim: cannot start: " << error << '\n';
        return 1;
    }
    std::cout << "RURE4_SYSROOT=" << server.RootPath() << std::endl;
    std::cout << "Serving a KOV Series 4 on " << configuration.options.identity.portName
              << (configuration.options.paced ? " (paced at 115200 baud)" : "")
              << ". Keys: u unplug/plug, p program mode, s state, q quit." << std::endl;

    bool inputOpen = true;
    bool wasPlugged = true;
    for (;;) {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {inputOpen ? 0 : -1, POLLIN, 0}};
        poll(fds, 2, 200);
        if (wasPlugged && !server.Plugged())
            Say("Unplugged.");
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(signalFd, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo == SIGUSR1)
                    TogglePlug(server);
                else if (info.ssi_signo == SIGUSR2)
                    BackToProgramMode(server);
                else
                    break;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char key = 0;
            if (read(0, &key, 1) != 1) {
                inputOpen = false; // no terminal: signals only
            } else if (key == 'u') {
                TogglePlug(server);
            } else if (key == 'p') {
                BackToProgramMode(server);
            } else if (key == 's') {
                ShowState(server);
            } else if (key == 'q') {
                break;
            }
        }
        wasPlugged = server.Plugged();
    }
    Say("Stopped.");
    return 0;
}
