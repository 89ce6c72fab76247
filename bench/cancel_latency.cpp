// How a run divides its time among its phases, and how long a cancel takes to land: from the
// moment the cancel flag is raised to the moment the run has returned, its temporary file gone.
// The window raises the same flag on Esc and the stop button, from its own thread, while the
// run goes on in another.
//
//   cancel_latency FILE [--max] [--points N]
//
// One whole run first, for the phases' shares of its time; then N runs (default 9), each
// cancelled at another point in time, spread evenly over the whole run's duration. Prints one
// JSON object per line.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analysis/PDFAnalyst.h"
#include "optimiser/CompressionPool.h"
#include "optimiser/Tamsel.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// The times at which the run entered each phase.
struct PhaseClock : tamsel::PhaseWindow {
    std::vector<std::pair<tamsel::TRunPhase, Clock::time_point>> entered;
    void SetPhase(tamsel::TRunPhase phase) override { entered.emplace_back(phase, Clock::now()); }
};

struct Run {
    tamsel::TCleanResult result;
    std::atomic<bool> started{false};  // `start` is set
    Clock::time_point start;
    Clock::time_point end;
    PhaseClock phases;
};

// One run of `input` into `output`; the flag may be raised from another thread meanwhile.
// The strongest run takes its compression threads from `pool`, which outlives the run as the
// window's does.
void Optimise(const std::string& input, const std::string& output, bool max,
              std::atomic<bool>& cancel, Run& run,
              const std::shared_ptr<tamsel::TCompressionPool>& pool) {
    tamsel::TPDFAnalyst analyst;
    analyst.LoadFromFile(input);
    tamsel::TTamsel optimiser;
    optimiser.MaxCompression = max;
    optimiser.CompressionPool = pool;
    run.start = Clock::now();
    run.started = true;
    // The window's callback does no more than queue the position for its own thread.
    optimiser.Execute(
        &analyst, output, &cancel, [](int32_t, int32_t, int32_t, bool) {}, &run.phases, run.result);
    run.end = Clock::now();
}

const char* PhaseName(tamsel::TRunPhase phase) {
    switch (phase) {
        case tamsel::TRunPhase::Examining:
            return "examining";
        case tamsel::TRunPhase::Merging:
            return "merging";
        case tamsel::TRunPhase::Optimising:
            break;
    }
    return "writing";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cancel_latency FILE [--max] [--points N]\n");
        return 2;
    }
    const std::string input = argv[1];
    bool max = false;
    int points = 9;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--max") max = true;
        if (argument == "--points" && i + 1 < argc) points = std::atoi(argv[++i]);
    }
    const std::string output = (std::filesystem::temp_directory_path() /
                                ("cancel-latency-" + std::to_string(::getpid()) + ".pdf"))
                                   .string();
    try {
        const auto pool = std::make_shared<tamsel::TCompressionPool>();
        std::atomic<bool> never{false};
        Run whole;
        Optimise(input, output, max, never, whole, pool);
        std::filesystem::remove(output);
        const double total = Seconds(whole.end - whole.start);
        std::printf("{\"file\": \"%s\", \"max\": %s, \"seconds\": %.3f, \"shares\": {",
                    input.c_str(), max ? "true" : "false", total);
        for (size_t i = 0; i < whole.phases.entered.size(); ++i) {
            const auto& [phase, at] = whole.phases.entered[i];
            const Clock::time_point until = i + 1 < whole.phases.entered.size()
                                                ? whole.phases.entered[i + 1].second
                                                : whole.end;
            std::printf("%s\"%s\": %.1f", i ? ", " : "", PhaseName(phase),
                        100 * Seconds(until - at) / total);
        }
        std::printf("}}\n");

        for (int point = 1; point <= points; ++point) {
            const auto delay = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(total * point / (points + 1)));
            std::atomic<bool> cancel{false};
            Run run;
            Clock::time_point raised;
            std::exception_ptr error;
            std::thread worker([&] {
                try {
                    Optimise(input, output, max, cancel, run, pool);
                } catch (...) {
                    error = std::current_exception();
                }
            });
            // Measured from the run's own start: loading the file is not part of the run.
            while (!run.started) std::this_thread::yield();
            std::this_thread::sleep_until(run.start + delay);
            raised = Clock::now();
            cancel = true;
            worker.join();
            if (error) std::rethrow_exception(error);
            const bool left = std::filesystem::exists(output);
            std::filesystem::remove(output);
            std::printf(
                "{\"cancelled_at\": %.3f, \"cancelled\": %s, \"latency_ms\": %.1f, "
                "\"output_left\": %s}\n",
                Seconds(raised - run.start), run.result.Cancelled ? "true" : "false",
                1000 * Seconds(run.end - raised), left ? "true" : "false");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cancel_latency: %s\n", error.what());
        return 1;
    }
    return 0;
}
