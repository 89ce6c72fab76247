#include "optimiser/TamselReport.h"

#include "platform/Conversions.h"

namespace tamsel {

namespace {
std::string NamePart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

std::vector<std::string> CleanReportLines(const TCleanResult& result, const std::string& inputName,
                                          const std::string& outputName, size_t xrefSectionCount) {
    if (result.Cancelled) return {"", "% キャンセルされました。m(_ _)m"};
    std::vector<std::string> lines = {
        "",
        "% 最適化が完了しました。",
        kReportRule,
        NamePart(inputName) + " ---> " + NamePart(outputName),
        "",
        " ・" + std::to_string(result.UnusedObjects) + "個の未使用オブジェクトを削除しました。",
    };
    if (result.Repaired) {
        lines.push_back(" ・壊れていたファイルを修復しました (" + result.RepairReason + ")。");
    }
    if (xrefSectionCount > 1) {
        const int64_t removed = static_cast<int64_t>(xrefSectionCount) - 1;
        lines.push_back(" ・" + std::to_string(removed) + "個の相互参照テーブル を削除しました。");
    }
    if (result.MetadataRemoved) lines.push_back(" ・文書メタデータを削除しました。");
    if (result.MetadataKeptForPdfA) {
        lines.push_back(" ・PDF/A 文書のため、文書メタデータを残しました。");
    }
    if (result.Encrypted) lines.push_back(" ・暗号化は入力ファイルのまま保持しました。");
    if (result.StreamsCut > 0) {
        lines.push_back(" ・" + std::to_string(result.StreamsCut) +
                        "個のストリームの /Length が endstream を越えていたため、endstream "
                        "までをデータとしました。");
    }
    if (result.MaxCompression) {
        lines.push_back(" ・" + std::to_string(result.StreamsRecompressed) +
                        "個のストリームを再圧縮しました (" +
                        FormatThousands(result.BytesSavedByCompression) + " バイト減少)。");
        lines.push_back(" ・うち" + std::to_string(result.ImagesRecompressed) +
                        "個の画像を再圧縮しました (" + FormatThousands(result.BytesSavedByImages) +
                        " バイト減少)。");
        if (result.FontsConverted > 0) {
            lines.push_back(" ・" + std::to_string(result.FontsConverted) +
                            "個のフォントを縮小しました (" +
                            FormatThousands(result.BytesSavedByFonts) + " バイト減少)。");
        }
        lines.push_back(" ・" + std::to_string(result.DuplicatesMerged) +
                        "個の重複オブジェクトを統合しました (" +
                        FormatThousands(result.BytesSavedByMerging) + " バイト減少)。");
    }
    lines.insert(lines.end(), {"", " オブジェクトを最適化しました。", "",
                               "ファイルのサイズが " + FormatThousands(result.SizeDecrease) +
                                   " バイト減少しました。",
                               kReportRule});
    return lines;
}

std::vector<std::string> CleanReportLines(const TCleanResult& result, const TPDFAnalyst& analyst,
                                          const std::string& outputName) {
    return CleanReportLines(result, analyst.FileName, outputName, analyst.XRefList.size());
}

}  // namespace tamsel
