#include "diagnostics/MemCheck.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "LibraryBlocks.h"
#include "support/ChildProcess.h"

namespace tamsel {
namespace {

TEST(CountToText, WritesDecimalDigits) {
    const struct {
        int32_t n;
        const char* text;
    } cases[] = {
        {3, "3"},
        {10, "10"},
        {1234567, "1234567"},
        {-12, "-12"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
        {0, ""},  // the check never asks for 0
    };
    for (const auto& c : cases) EXPECT_EQ(CountToText(c.n), c.text) << c.n;
}

TEST(LeakWarningText, NamesTheCountBeforeTheMessage) {
    EXPECT_EQ(LeakWarningText(3), "メモリーリークエラー: 3 回メモリーを解放し忘れています");
}

struct alignas(128) WideBlock {
    char bytes[128];
};

// One allocation in one of the replaced forms, and its matching release.
struct Form {
    const char* name;
    std::function<void*()> allocate;
    std::function<void(void*)> release;
    size_t alignment;
};

const Form kForms[] = {
    {"new", [] { return static_cast<void*>(new int(1)); },
     [](void* p) { delete static_cast<int*>(p); }, alignof(int)},
    {"new[]", [] { return static_cast<void*>(new int[5]); },
     [](void* p) { delete[] static_cast<int*>(p); }, alignof(int)},
    {"new nothrow", [] { return static_cast<void*>(new (std::nothrow) int(2)); },
     [](void* p) { ::operator delete(p, std::nothrow); }, alignof(int)},
    {"new[] nothrow", [] { return static_cast<void*>(new (std::nothrow) char[3]); },
     [](void* p) { ::operator delete[](p, std::nothrow); }, 1},
    {"sized delete", [] { return ::operator new(40); }, [](void* p) { ::operator delete(p, 40); },
     __STDCPP_DEFAULT_NEW_ALIGNMENT__},
    {"aligned new", [] { return static_cast<void*>(new WideBlock); },
     [](void* p) { delete static_cast<WideBlock*>(p); }, 128},
    {"aligned new[]", [] { return static_cast<void*>(new WideBlock[3]); },
     [](void* p) { delete[] static_cast<WideBlock*>(p); }, 128},
    {"aligned page", [] { return ::operator new (10, std::align_val_t{4096}); },
     [](void* p) { ::operator delete (p, 10, std::align_val_t{4096}); }, 4096},
    {"aligned nothrow", [] { return ::operator new[](24, std::align_val_t{64}, std::nothrow); },
     [](void* p) { ::operator delete[](p, std::align_val_t{64}, std::nothrow); }, 64},
    {"small alignment", [] { return ::operator new (24, std::align_val_t{8}); },
     [](void* p) { ::operator delete (p, std::align_val_t{8}); }, 8},
};

TEST(MemCheck, EveryFormCountsOneBlockUntilReleased) {
    for (const Form& form : kForms) {
        const int32_t before = BlockCount();
        void* block = form.allocate();
        const int32_t during = BlockCount();
        form.release(block);
        const int32_t after = BlockCount();
        EXPECT_EQ(during, before + 1) << form.name;
        EXPECT_EQ(after, before) << form.name;
    }
}

TEST(MemCheck, BlocksAreAlignedAsAskedAndUsable) {
    for (const Form& form : kForms) {
        void* block = form.allocate();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % form.alignment, 0u) << form.name;
        static_cast<char*>(block)[0] = 'x';  // the sanitizer build checks that it is ours
        form.release(block);
    }
}

TEST(MemCheck, ReleasingNothingChangesNothing) {
    const int32_t before = BlockCount();
    delete static_cast<int*>(nullptr);
    ::operator delete[](nullptr);
    ::operator delete (nullptr, std::align_val_t{64});
    EXPECT_EQ(BlockCount(), before);
}

// Larger than any allocator gives; volatile so that the compiler does not refuse it already.
volatile size_t hugeSize = SIZE_MAX - 4;

TEST(MemCheck, RefusedRequestCountsNothing) {
    const int32_t before = BlockCount();
    EXPECT_THROW(static_cast<void>(::operator new(hugeSize)), std::bad_alloc);
    EXPECT_EQ(::operator new(hugeSize, std::nothrow), nullptr);
    EXPECT_EQ(::operator new (hugeSize, std::align_val_t{256}, std::nothrow), nullptr);
    EXPECT_EQ(BlockCount(), before);
}

TEST(MemCheck, NewHandlerIsAskedBeforeGivingUp) {
    static int calls = 0;
    calls = 0;
    std::new_handler previous = std::set_new_handler([] {
        if (++calls == 2) throw std::bad_alloc();
    });
    EXPECT_THROW(static_cast<void>(::operator new(hugeSize)), std::bad_alloc);
    std::set_new_handler(previous);
    EXPECT_EQ(calls, 2);
}

TEST(MemCheck, LibraryBlocksAreNotCountedButOurReleasedThereAre) {
    const int32_t before = BlockCount();
    memcheck_library::KeepBlockForever();
    EXPECT_EQ(BlockCount(), before);
    int* theirs = memcheck_library::MakeBlock();
    EXPECT_EQ(BlockCount(), before);
    delete theirs;
    EXPECT_EQ(BlockCount(), before);
    int* ours = new int(5);
    EXPECT_EQ(BlockCount(), before + 1);
    memcheck_library::ReleaseBlock(ours);
    EXPECT_EQ(BlockCount(), before);
}

// Runs the probe program and returns how it ended. The leak sanitizer of the sanitizer build
// would report the probe's deliberate leaks too, so it is turned off there.
test::ChildResult RunProbe(const std::string& mode) {
    test::ChildOptions options;
    options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    return test::RunChild({MEMCHECK_PROBE, mode}, options);
}

TEST(MemCheckExit, ThreeLeakedBlocksGiveTheWarning) {
    const test::ChildResult run = RunProbe("leak3");
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    EXPECT_EQ(run.errors, "メモリーリークエラー: 3 回メモリーを解放し忘れています\n");
}

TEST(MemCheckExit, ProgramThatReleasesEverythingEndsSilently) {
    const test::ChildResult run = RunProbe("clean");
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    EXPECT_EQ(run.errors, "");
}

TEST(MemCheckExit, BlocksThatALibraryKeepsGiveNoWarning) {
    const test::ChildResult run = RunProbe("library");
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace tamsel
