#pragma once

// The factory-reset request has the form of a memory write whose memory
// field names no memory and whose value field holds no byte value. These
// are the two numbers the device firmware resets itself on.
constexpr int FACTORY_RESET_MEMORY_FIELD = 200;
constexpr int FACTORY_RESET_VALUE_FIELD = 300;

static_assert(FACTORY_RESET_MEMORY_FIELD > 159 && FACTORY_RESET_MEMORY_FIELD <= 999);
static_assert(FACTORY_RESET_VALUE_FIELD > 255 && FACTORY_RESET_VALUE_FIELD <= 999);

// The device takes longer over a reset than over other requests: every read
// of a reset action, its identification included, is allowed this long
// (milliseconds).
constexpr int FACTORY_RESET_READ_TIMEOUT = 600;
