#include "LibraryBlocks.h"

#include <vector>

namespace memcheck_library {

namespace {
// Reachable to the end and never released, like a library's caches.
std::vector<int*>* kept = nullptr;
}  // namespace

void KeepBlockForever() {
    if (kept == nullptr) kept = new std::vector<int*>;
    kept->push_back(new int(7));
}

int* MakeBlock() {
    return new int(1);
}

void ReleaseBlock(int* block) {
    delete block;
}

}  // namespace memcheck_library
