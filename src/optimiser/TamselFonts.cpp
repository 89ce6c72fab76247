// The strongest run's font pass: font programs that survive are converted before writing, so
// that a descriptor written before its program already knows the program's new key. The run's
// thread copies each program through the pass's reader; the compression pool's threads convert
// them, several at once.
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>

#include "optimiser/CompressionPool.h"
#include "optimiser/FontStream.h"
#include "optimiser/Tamsel.h"
#include "optimiser/TamselRunState.h"

namespace tamsel {

namespace {

// What became of one program: its new form (none when it stays), and whether it stays because
// its conversion failed (a budget ran out, or anything threw) rather than by choice.
struct TFontOutcome {
    std::optional<TConvertedFont> converted;
    bool keptAfterFault = false;
};

// A program being converted: its number, and its outcome to come.
struct TPendingFont {
    int32_t n;
    std::future<TFontOutcome> result;
};

using TConvert = std::optional<TConvertedFont> (*)(const std::string&, int64_t, TFontFileBudget*);

// A lever never fails the file: whatever a conversion throws (a budget run out, bad_alloc,
// out_of_range …) keeps that one object as it was.
TFontOutcome ConvertKeepingOnFault(TConvert convert, const std::string& object, int64_t length,
                                   TFontFileBudget* fileBudget) {
    try {
        return {convert(object, length, fileBudget), false};
    } catch (const std::exception&) {
        return {std::nullopt, true};
    }
}

// Raised when the pass ends, however it ends: conversions that no thread has begun are skipped.
struct TAbandonedOnExit {
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
    TAbandonedOnExit() = default;
    TAbandonedOnExit(const TAbandonedOnExit&) = delete;
    TAbandonedOnExit& operator=(const TAbandonedOnExit&) = delete;
    ~TAbandonedOnExit() { flag->store(true); }
};

}  // namespace

void TTamsel::ConvertFonts(RunState& run, TCompressionPool& pool) {
    auto scratch = TFileStream::CreateInMemory("font");
    // Shared by the conversions on the pool's threads; owned jointly so that a conversion still
    // running after the pass has ended (on a cancel) keeps it alive.
    const auto fileBudget = std::make_shared<TFontFileBudget>(kFontFileBudget);
    const std::pair<const std::unordered_set<int32_t>*, TConvert> kinds[] = {
        {&plan_.Findings.type1FontFiles, ConvertType1FontStream},
        {&plan_.Findings.trueTypeFontFiles, ConvertTrueTypeFontStream},
        {&plan_.Findings.fontFile3s, ConvertCffFontStream}};
    const TAbandonedOnExit abandoned;
    std::deque<TPendingFont> pending;
    // Results are taken in the order given: a program that descriptors name as two kinds keeps
    // the form of the first kind in the table that converts it, whatever the threads' timing.
    auto takeOldest = [&] {
        TPendingFont done = std::move(pending.front());
        pending.pop_front();
        TFontOutcome outcome = WaitForResult(done.result, run.WaitCancel());
        if (outcome.keptAfterFault) ++run.result.FontsKeptUnchanged;
        if (outcome.converted) plan_.ConvertedFonts.emplace(done.n, std::move(*outcome.converted));
    };
    std::set<std::pair<size_t, int32_t>> given;  // kind, program
    for (size_t kind = 0; kind < std::size(kinds); ++kind) {
        const auto& [named, convert] = kinds[kind];
        for (const int32_t name : *named) {
            const int32_t n = plan_.MergeTarget(name);
            if (NewNumber(n) <= 0 || !plan_.StreamObjects.Get(n) ||
                !given.emplace(kind, n).second) {
                continue;
            }
            const TRenderedObject copied =
                CopyObjectAndMoveOn(n, static_cast<uint32_t>(NewNumber(n)), *scratch);
            auto task = [object = scratch->TakeMemory(), length = copied.DataLength,
                         convert = convert, flag = abandoned.flag, budget = fileBudget] {
                return flag->load() ? TFontOutcome{}
                                    : ConvertKeepingOnFault(convert, object, length, budget.get());
            };
            pending.push_back({n, pool.Queue.Submit(std::move(task))});
            // Memory holds the copies of a few programs per thread at most.
            while (pending.size() > 2 * pool.Queue.Threads()) takeOldest();
        }
    }
    while (!pending.empty()) takeOldest();
}

}  // namespace tamsel
