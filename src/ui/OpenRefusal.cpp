/*
 * Sniffs the PDF header and turns open failures into the window's Japanese reasons, mapping the
 * platform's errno to one of three texts and leaving every other error to JapaneseText.
 */
#include "ui/OpenRefusal.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/MessageTexts.h"

namespace tamsel {

bool StartsAsPdf(const std::string& path) {
    constexpr std::string_view kHeader = "%PDF-";
    std::ifstream file(path, std::ios::binary);
    std::array<char, kHeader.size()> head{};
    file.read(head.data(), head.size());
    // A missing file, or one shorter than five bytes, reads fewer bytes than the header and never
    // matches.
    return std::string_view(head.data(), static_cast<size_t>(file.gcount())) == kHeader;
}

std::string OpenRefusalReason(const std::exception& error) {
    // The platform's open errors are in English for the command line's log; the window speaks
    // Japanese only.
    if (const auto* open = dynamic_cast<const EFOpenError*>(&error)) {
        switch (open->ErrorNumber()) {
            case ENOENT:
                return kMsgMissingFile;
            case EACCES:
            case EPERM:
                return "このファイルを読む権限がありません。";
            default:
                return "このファイルを開けません。";
        }
    }
    return JapaneseText(error);
}

}  // namespace tamsel
