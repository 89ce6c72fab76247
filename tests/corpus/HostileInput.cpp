/*
 * Implements the shared helpers of the hostile-input tests. It builds the small two-section sample
 * file and runs the analyser and optimiser in this process, turning the project's own exceptions
 * into a refusal message. It runs work on a thread with a chosen stack size, lists folders and
 * fingerprints files. It calls qpdf through a child process, looking qpdf up only once per
 * process.
 */
#include "HostileInput.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "analysis/PDFAnalyst.h"
#include "optimiser/Tamsel.h"
#include "platform/Exceptions.h"
#include "support/ChildProcess.h"
#include "support/PdfBuilder.h"
#include "support/Told.h"

namespace tamsel::test {

std::string SmallValidFile(const std::string& before) {
    PdfBuilder b;
    // The prefix goes in before any object is added, so the offsets the builder records afterwards
    // count it.
    b.MutableData().insert(0, before);
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] % the page\n"
                "/Contents 4 0 R >>")
        .Object(4, "<< /Length 5 0 R >>\nstream\n0 0 m 150 150 l S\nendstream")
        .Object(5, "17")
        .Object(6,
                "<< /Type /Metadata /Subtype /XML /Length 11 >>\nstream\n<x>meta</x>\n"
                "endstream")
        .Object(7, "<< /Title (A (nested) title) >>")
        .Object(8, "<< /Unused true >>")
        .XRef("/Root 1 0 R /Info 7 0 R");
    // The second section adds object 9, frees 7 and points /Info at 9, so the file ends with an
    // update whose trailer supersedes the first.
    b.Object(9, "<< /Title (Second (section)) >>").Free(7).XRef("/Root 1 0 R /Info 9 0 R");
    return b.Data();
}

RunOutcome OptimiseInProcess(const std::string& input, const std::string& output, bool strongest,
                             bool repair) {
    TPDFAnalyst analyst;
    try {
        analyst.LoadFromFile(input, {"", repair});
        TCleanResult result;
        TTamsel tamsel;
        tamsel.MaxCompression = strongest;
        tamsel.Execute(&analyst, output, nullptr, {}, nullptr, result);
        // A cancelled run counts as not succeeded, with the message "cancelled"; success carries
        // an empty message.
        return {!result.Cancelled, result.Cancelled ? "cancelled" : ""};
    } catch (const Exception& error) {
        return {false, Told(error)};
    }
}

void RunOnSmallStack(const std::function<void()>& work, size_t stackBytes) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) throw std::runtime_error("pthread_attr_init failed");
    std::exception_ptr error;
    // Every exception is caught inside the thread, since one leaving the start routine cannot
    // reach the caller; it is rethrown after the join.
    auto body = [&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    };
    using Body = decltype(body);
    pthread_t thread;
    // The || short-circuits, so pthread_create is skipped when the stack size is refused; a
    // nonzero result means no thread exists and none is joined.
    const int failed = pthread_attr_setstacksize(&attributes, stackBytes) ||
                       pthread_create(
                           &thread, &attributes,
                           [](void* argument) -> void* {
                               (*static_cast<Body*>(argument))();
                               return nullptr;
                           },
                           &body);
    pthread_attr_destroy(&attributes);
    if (failed) throw std::runtime_error("cannot start a thread with a small stack");
    pthread_join(thread, nullptr);
    if (error) std::rethrow_exception(error);
}

std::vector<std::string> Listing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The sort makes comparisons with a fixed expected list independent of directory iteration
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

FileFingerprint Fingerprint(const std::filesystem::path& file) {
    return {ReadFile(file), std::filesystem::last_write_time(file)};
}

bool HaveQpdf() {
    // The static local runs qpdf --version once per process; later calls reuse the answer.
    static const bool found = RunChild({"qpdf", "--version"}).Exited(0);
    return found;
}

int QpdfCheck(const std::string& file) {
    return RunChild({"qpdf", "--check", file}).exitCode;
}

}  // namespace tamsel::test
