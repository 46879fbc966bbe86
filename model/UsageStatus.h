#pragma once

// What both programs, the window (rure4) and rure4-cli, exit with when their
// command line is wrong: 2, as GNU programs do.
constexpr int USAGE_EXIT_STATUS = 2;
