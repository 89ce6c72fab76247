// Ends in the way its argument names, so that the tests can read the exit check's output:
//   leak3     leaves three of its own blocks allocated
//   clean     releases everything it allocated, in every form
//   library   lets a library keep blocks to the end and trades blocks with it
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "LibraryBlocks.h"

namespace {

// Every block passes through here, so that the compiler cannot leave out an allocation.
void* volatile sink = nullptr;

template <typename T>
T* Seen(T* block) {
    sink = block;
    return block;
}

struct alignas(64) WideBlock {
    char bytes[64];
};

void AllocateInEveryForm() {
    delete Seen(new int(1));
    delete[] Seen(new int[4]);
    delete Seen(new (std::nothrow) int(2));
    delete[] Seen(new (std::nothrow) int[3]);
    delete Seen(new WideBlock);
    delete[] Seen(new WideBlock[2]);
    ::operator delete (Seen(::operator new (8, std::align_val_t{32})), std::align_val_t{32});
    std::vector<std::string> texts(10, std::string(100, 'x'));
    auto shared = std::make_shared<std::string>(200, 'y');
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "leak3") {
        for (int i = 0; i < 3; ++i) Seen(new int(i));
    } else if (mode == "clean") {
        AllocateInEveryForm();
    } else if (mode == "library") {
        memcheck_library::KeepBlockForever();
        memcheck_library::KeepBlockForever();
        memcheck_library::ReleaseBlock(Seen(new int(3)));
        delete memcheck_library::MakeBlock();
    } else {
        return 2;
    }
    return 0;
}
