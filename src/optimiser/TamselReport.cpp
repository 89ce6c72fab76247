/*
 * Builds the report shown after a run as a list of messages. A cancelled run gives two lines: an
 * empty one and the cancelled notice. A completed run gives a header, the input and output name
 * parts, and the unused-object count. Lines that depend on the result's flags and counts follow,
 * then a fixed footer. CleanReportLines renders each message in Japanese, and its analyser
 * overload takes the input name and section count from the analyser.
 */
#include "optimiser/TamselReport.h"

#include <cstdio>

#include "platform/Conversions.h"
#include "platform/MessageTexts.h"

namespace tamsel {

namespace {
// Only '/' separates parts: "dir/sub/a.pdf" gives "a.pdf", and a name without a slash is returned
// whole.
std::string NamePart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A Text message carries its text as its only argument.
TMessage Plain(std::string text) {
    return TMessage{TMessageId::Text, {std::move(text)}, 0};
}

// The count is written as plain digits, without thousands separators.
TMessage Counted(TMessageId id, int64_t count) {
    return TMessage{id, {std::to_string(count)}, 0};
}

// Only the byte figure is grouped: 3 streams and 1234567 bytes give the arguments "3" and
// "1,234,567".
TMessage CountedBytes(TMessageId id, int64_t count, int64_t bytes) {
    return TMessage{id, {std::to_string(count), FormatThousands(bytes)}, 0};
}
}  // namespace

std::vector<TMessage> CleanReport(const TCleanResult& result, const std::string& inputName,
                                  const std::string& outputName, size_t xrefSectionCount) {
    using Id = TMessageId;
    if (result.Cancelled) return {Plain(""), TMessage{Id::ReportCancelled, {}, 0}};
    std::vector<TMessage> lines = {
        Plain(""),          TMessage{Id::ReportCompleted, {}, 0},
        Plain(kReportRule), Plain(NamePart(inputName) + " ---> " + NamePart(outputName)),
        Plain(""),          Counted(Id::ReportUnusedObjects, result.UnusedObjects),
    };
    if (result.Repaired) lines.push_back(WithReason(Id::ReportRepaired, result.RepairReason));
    // One section gives no line; three sections give a line counting 2.
    if (xrefSectionCount > 1) {
        lines.push_back(
            Counted(Id::ReportXRefSections, static_cast<int64_t>(xrefSectionCount) - 1));
    }
    if (result.MetadataRemoved) lines.push_back(TMessage{Id::ReportMetadataRemoved, {}, 0});
    if (result.MetadataKeptForPdfA) lines.push_back(TMessage{Id::ReportMetadataKept, {}, 0});
    if (result.Encrypted) lines.push_back(TMessage{Id::ReportEncrypted, {}, 0});
    if (result.Linearized) lines.push_back(TMessage{Id::ReportLinearized, {}, 0});
    if (result.StreamsCut > 0) lines.push_back(Counted(Id::ReportStreamsCut, result.StreamsCut));
    // At maximum compression the recompressed, image and merged lines always appear, even with
    // zero counts; the font and kept-unchanged lines appear only when their counts are positive.
    if (result.MaxCompression) {
        lines.push_back(CountedBytes(Id::ReportRecompressed, result.StreamsRecompressed,
                                     result.BytesSavedByCompression));
        lines.push_back(
            CountedBytes(Id::ReportImages, result.ImagesRecompressed, result.BytesSavedByImages));
        if (result.FontsConverted > 0) {
            lines.push_back(
                CountedBytes(Id::ReportFonts, result.FontsConverted, result.BytesSavedByFonts));
        }
        lines.push_back(
            CountedBytes(Id::ReportMerged, result.DuplicatesMerged, result.BytesSavedByMerging));
        if (const int64_t kept = KeptUnchanged(result); kept > 0) {
            lines.push_back(Counted(Id::ReportKeptUnchanged, kept));
        }
    }
    if (result.ImageMode != TImageMode::Lossless) {
        // Any lossy mode other than Print and Ebook gets the Screen line.
        const Id line = result.ImageMode == TImageMode::Print   ? Id::ReportImagesPrint
                        : result.ImageMode == TImageMode::Ebook ? Id::ReportImagesEbook
                                                                : Id::ReportImagesScreen;
        // The lowest SSIM is shown with three decimals, for example 0.98765 as "0.988".
        char ssim[16];
        std::snprintf(ssim, sizeof ssim, "%.3f", result.LowestImageSsim);
        lines.push_back(TMessage{
            line,
            {std::to_string(result.ImagesResampled), std::to_string(result.ImagesReencoded),
             FormatThousands(result.BytesSavedByLossyImages), ssim},
            0});
        // Images that were left as they were are reported only when there are any.
        if (result.ImagesLeft > 0)
            lines.push_back(Counted(Id::ReportImagesLeft, result.ImagesLeft));
    }
    if (result.SignaturesVoided) lines.push_back(TMessage{Id::ReportSignaturesVoid, {}, 0});
    // Footer: an empty line, the objects heading, another empty line, the size decrease with
    // grouped digits, and the rule.
    lines.insert(lines.end(),
                 {Plain(""), TMessage{Id::ReportObjects, {}, 0}, Plain(""),
                  TMessage{Id::ReportSizeDecrease, {FormatThousands(result.SizeDecrease)}, 0},
                  Plain(kReportRule)});
    return lines;
}

std::vector<std::string> CleanReportLines(const TCleanResult& result, const std::string& inputName,
                                          const std::string& outputName, size_t xrefSectionCount) {
    std::vector<std::string> lines;
    for (const TMessage& line : CleanReport(result, inputName, outputName, xrefSectionCount)) {
        // The messages are rendered in their report order, one string each.
        lines.push_back(RenderJapanese(line));
    }
    return lines;
}

std::vector<std::string> CleanReportLines(const TCleanResult& result, const TPDFAnalyst& analyst,
                                          const std::string& outputName) {
    return CleanReportLines(result, analyst.FileName, outputName, analyst.XRefList.size());
}

}  // namespace tamsel
