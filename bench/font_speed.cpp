// How long the strongest run's font levers take per font program: every program that a font
// descriptor names as /FontFile (Type 1) or /FontFile2 (TrueType) in the files listed is copied
// once, then converted on one thread as a run converts it, and the average time per program of
// each kind is printed: the thread's CPU time, which other work on a shared machine does not
// swell, and the wall time beside it. With --digests FILE it also writes one line per program
// (file, object, kind, a digest of the converted object or "kept"), so that two builds can be shown
// to convert every program to the same bytes.
//
//   font_speed LIST [--rounds N] [--digests FILE]
//
// LIST names one PDF file a line.
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "optimiser/FontStream.h"
#include "optimiser/ObjectRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Copies objects under their own numbers, every reference kept.
class TSameNumbers final : public tamsel::TRenderPlan {
  public:
    explicit TSameNumbers(const tamsel::TPDFAnalyst& analyst) : analyst_(analyst) {}
    int32_t NewNumber(int32_t n) const override { return analyst_.IsValidID(n) ? n : -1; }
    bool IsBrokenEntry(int32_t /*n*/) const override { return false; }
    bool WritesLengthDirectly(int32_t /*target*/, int32_t /*length*/) const override {
        return false;
    }
    bool KeepsMetadata() const override { return true; }
    std::optional<int64_t> CutLength(int32_t /*n*/) const override { return std::nullopt; }
    bool CompactsHexStrings() const override { return true; }
    bool ConvertsFont(int32_t /*n*/) const override { return false; }

  private:
    const tamsel::TPDFAnalyst& analyst_;
};

enum class TKind { Type1, TrueType };

struct TProgram {
    std::string file;
    int32_t number = 0;
    TKind kind = TKind::Type1;
    std::string object;
    int64_t dataLength = 0;
};

// The object as the copier writes it, or nothing when it cannot be read.
std::optional<std::pair<std::string, tamsel::TRenderedObject>> Copy(tamsel::TObjectReader& reader,
                                                                    const TSameNumbers& plan,
                                                                    int32_t n) {
    try {
        auto sink = tamsel::TFileStream::CreateInMemory("bench");
        const tamsel::TRenderedObject copied =
            tamsel::RenderObject(reader, plan, n, static_cast<uint32_t>(n), *sink);
        return std::make_pair(sink->TakeMemory(), copied);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Every font program of one file, in the order of its descriptors.
void CollectPrograms(const std::string& file, std::vector<TProgram>& programs) {
    tamsel::TPDFAnalyst analyst;
    try {
        analyst.LoadFromFile(file);
    } catch (const std::exception& e) {
        std::cerr << file << ": " << e.what() << "\n";
        return;
    }
    tamsel::TObjectReader reader(analyst);
    const TSameNumbers plan(analyst);
    static const std::regex kFontFile(R"(/FontFile(2?)\s+(\d+)\s+\d+\s+R)");
    std::vector<std::pair<int32_t, TKind>> named;
    for (int32_t n = 1; n < analyst.ObjectCount; ++n) {
        const auto copied = Copy(reader, plan, n);
        if (!copied) continue;
        // Descriptors have no stream data; only a dictionary before any data is searched.
        const std::string& text = copied->first;
        const auto dictionaryEnd =
            copied->second.IsStream ? static_cast<size_t>(copied->second.DataStart) : text.size();
        const std::string dictionary = text.substr(0, dictionaryEnd);
        for (std::sregex_iterator it(dictionary.begin(), dictionary.end(), kFontFile), end;
             it != end; ++it) {
            named.emplace_back(std::stoi((*it)[2].str()),
                               (*it)[1].length() ? TKind::TrueType : TKind::Type1);
        }
    }
    for (const auto& [n, kind] : named) {
        const auto copied = Copy(reader, plan, n);
        if (!copied || !copied->second.IsStream) continue;
        programs.push_back({file, n, kind, copied->first, copied->second.DataLength});
    }
}

uint64_t Digest(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::optional<tamsel::TConvertedFont> Convert(const TProgram& program) {
    return program.kind == TKind::Type1
               ? tamsel::ConvertType1FontStream(program.object, program.dataLength)
               : tamsel::ConvertTrueTypeFontStream(program.object, program.dataLength);
}

int Measure(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: font_speed LIST [--rounds N] [--digests FILE]\n";
        return 2;
    }
    int rounds = 3;
    std::string digests;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds") {
            rounds = std::max(1, std::stoi(argv[i + 1]));
        } else if (option == "--digests") {
            digests = argv[i + 1];
        } else {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }
    std::ifstream list(argv[1]);
    std::vector<TProgram> programs;
    for (std::string file; std::getline(list, file);) {
        if (!file.empty()) CollectPrograms(file, programs);
    }

    // The best round of each kind: the machine is shared, and other work only adds time.
    double cpu[2] = {1e300, 1e300};
    double wall[2] = {1e300, 1e300};
    size_t counts[2] = {0, 0};
    size_t converted[2] = {0, 0};
    for (int round = 0; round < rounds; ++round) {
        double cpuRound[2] = {0, 0};
        double wallRound[2] = {0, 0};
        for (const TProgram& program : programs) {
            const auto k = static_cast<size_t>(program.kind);
            const double cpuStart = ThreadSeconds();
            const auto start = Clock::now();
            const auto result = Convert(program);
            wallRound[k] += std::chrono::duration<double>(Clock::now() - start).count();
            cpuRound[k] += ThreadSeconds() - cpuStart;
            if (round == 0) {
                ++counts[k];
                if (result) ++converted[k];
            }
        }
        for (size_t k = 0; k < 2; ++k) {
            cpu[k] = std::min(cpu[k], cpuRound[k]);
            wall[k] = std::min(wall[k], wallRound[k]);
        }
    }
    auto perProgram = [](double seconds, size_t count) {
        return count ? seconds * 1e3 / static_cast<double>(count) : 0.0;
    };
    const char* const names[2] = {"Type 1", "TrueType"};
    for (size_t k = 0; k < 2; ++k) {
        std::printf("%-8s %5zu programs, %5zu converted: %6.3f ms CPU, %6.3f ms wall per program\n",
                    names[k], counts[k], converted[k], perProgram(cpu[k], counts[k]),
                    perProgram(wall[k], counts[k]));
    }
    const size_t all = counts[0] + counts[1];
    std::printf("all      %5zu programs: %6.3f ms CPU, %6.3f ms wall per program\n", all,
                perProgram(cpu[0] + cpu[1], all), perProgram(wall[0] + wall[1], all));

    if (!digests.empty()) {
        std::ofstream out(digests);
        for (const TProgram& program : programs) {
            const auto result = Convert(program);
            char digest[17] = "kept";
            if (result) {
                std::snprintf(digest, sizeof digest, "%016llx",
                              static_cast<unsigned long long>(Digest(result->Object)));
            }
            out << program.file << " " << program.number << " "
                << names[static_cast<size_t>(program.kind)][0] << " " << digest << "\n";
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Measure(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
