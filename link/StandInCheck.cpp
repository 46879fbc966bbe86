// rure4-standin-check STAND-IN IMAGE
//
// Says whether IMAGE is the project's stand-in firmware image or made from
// it, by the program's own rule (StandInRule.h): "stand-in" or "other" on
// standard output, exit status 0. Exit status 2 when a file cannot be read.
// The build runs it on the image it embeds, before anything else is built.

#include "link/StandInRule.h"

#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

namespace
{

// Far more than any image the bootloader takes.
constexpr std::streamsize MAX_IMAGE_SIZE = 1 << 20;

std::optional<std::vector<std::uint8_t>> ReadImage(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(MAX_IMAGE_SIZE + 1);
    file.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()));
    if (file.bad() || file.gcount() > MAX_IMAGE_SIZE)
        return std::nullopt;
    bytes.resize(std::size_t(file.gcount()));
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: rure4-standin-check STAND-IN IMAGE\n";
        return 2;
    }
    std::optional<std::vector<std::uint8_t>> files[2];
    for (int i = 0; i < 2; ++i) {
        files[i] = ReadImage(argv[i + 1]);
        if (!files[i]) {
            std::cerr << "rure4-standin-check: cannot read " << argv[i + 1]
                      << " (or it holds more than " << MAX_IMAGE_SIZE << " bytes)\n";
            return 2;
        }
    }
    const std::vector<std::uint8_t> &standIn = *files[0];
    const std::vector<std::uint8_t> &image = *files[1];
    std::cout << (MadeFromStandIn(image, standIn) ? "stand-in" : "other") << '\n';
    return 0;
}
