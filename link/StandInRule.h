#pragma once

// How the project's stand-in firmware image is told from any other: by its
// content, so that a copy of it that was edited, cut, padded or moved by a few
// bytes is known as well as the file itself. Plain C++ without Qt: the
// program uses it (FirmwareImage.h), and the build runs it on the image it
// embeds (StandInCheck.cpp).

#include <cstddef>
#include <cstdint>
#include <span>

// The image is compared in blocks of this many bytes, taken at every multiple
// of it in the candidate and looked for at any byte offset in the stand-in.
inline constexpr std::size_t STAND_IN_BLOCK_SIZE = 16;

// Whether a block may tell one image from another. One of few byte values
// (erased flash 0xFF, zero fill, a repeated pattern) may stand in any image.
bool StandInBlockTells(std::span<const std::uint8_t> block);

// True when at least an eighth of the candidate's telling blocks occur in the
// stand-in. The stand-in's content is digests of a counter after a line of
// text: a block of it turns up in an image not made from it with no
// measurable chance, while each byte edited in a copy of it hides at most
// one of its 960 blocks.
bool MadeFromStandIn(std::span<const std::uint8_t> candidate,
                     std::span<const std::uint8_t> standIn);
