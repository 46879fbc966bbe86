/*
 * Decides whether one image was made from another by counting the fixed-size blocks they share.
 * The reference is cut at every byte offset and sorted once, so that each aligned block of the
 * candidate can be found by binary search. Content moved by a few bytes still matches, because
 * only the candidate's side is aligned.
 */
#include "link/StandInRule.h"

#include <algorithm>
#include <array>
#include <vector>

namespace
{

using Block = std::array<std::uint8_t, STAND_IN_BLOCK_SIZE>;

// The blocks that begin at every byte offset of the stand-in, sorted.
std::vector<Block> EveryBlockOf(std::span<const std::uint8_t> standIn)
{
    std::vector<Block> blocks;
    // Without this test the unsigned subtraction below would wrap around for a short input. A
    // reference of 20 bytes gives 5 blocks, at offsets 0 to 4.
    if (standIn.size() < STAND_IN_BLOCK_SIZE)
        return blocks;
    blocks.reserve(standIn.size() - STAND_IN_BLOCK_SIZE + 1);
    for (std::size_t offset = 0; offset + STAND_IN_BLOCK_SIZE <= standIn.size(); ++offset) {
        Block block;
        std::copy_n(standIn.begin() + std::ptrdiff_t(offset), STAND_IN_BLOCK_SIZE, block.begin());
        blocks.push_back(block);
    }
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

} // namespace

bool StandInBlockTells(std::span<const std::uint8_t> block)
{
    std::array<bool, 256> seen{};
    int values = 0;
    for (const std::uint8_t byte : block) {
        if (!seen[byte])
            ++values;
        seen[byte] = true;
    }
    return values >= 4;
}

bool MadeFromStandIn(std::span<const std::uint8_t> candidate, std::span<const std::uint8_t> standIn)
{
    const std::vector<Block> standInBlocks = EveryBlockOf(standIn);
    std::size_t telling = 0;
    std::size_t found = 0;
    // Leftover bytes that do not fill a last block are not compared.
    for (std::size_t offset = 0; offset + STAND_IN_BLOCK_SIZE <= candidate.size();
         offset += STAND_IN_BLOCK_SIZE) {
        const auto bytes = candidate.subspan(offset, STAND_IN_BLOCK_SIZE);
        if (!StandInBlockTells(bytes))
            continue;
        ++telling;
        Block block;
        std::copy(bytes.begin(), bytes.end(), block.begin());
        if (std::binary_search(standInBlocks.begin(), standInBlocks.end(), block))
            ++found;
    }
    // With 120 telling blocks, 15 must be found, as 15 * 8 = 120. The first test keeps a candidate
    // without telling blocks from passing as 0 >= 0.
    return telling > 0 && found * 8 >= telling;
}
