/*
 * Declares Good, which Good.cpp defines to return 1 and Bad calls.
 */
#pragma once

int Good();
