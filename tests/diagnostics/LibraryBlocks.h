// Blocks that a library allocates and releases on its own (built as a shared library).
#pragma once

namespace memcheck_library {

// Allocates a block that the library keeps until the process ends.
void KeepBlockForever();
// Allocates a block for the caller to release.
int* MakeBlock();
// Releases a block that the caller allocated.
void ReleaseBlock(int* block);

}  // namespace memcheck_library
