#pragma once

// Registers the pictures and the version block with Qt's resource system.
// The program's code lives in a static library, whose resource objects the
// linker would otherwise leave out; calling this more than once is harmless.
void InitializeDialogResources();
