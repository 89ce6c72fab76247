#include "cli/Translate.h"

#include <libintl.h>

#include <locale.h>

#include <clocale>
#include <cstring>
#include <filesystem>

#include "platform/Exceptions.h"
#include "platform/MessageTexts.h"

namespace tamsel::cli {

namespace {

constexpr const char* kDomain = "tamsel";

// Beside the program in a build tree; else the installed folder as seen from the program's
// own folder (bin/ → share/locale/), whatever prefix it was installed under; else the one of
// the prefix it was built for.
std::string CatalogueFolder() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path folder = program.parent_path();
        for (const fs::path& candidate :
             {folder / "locale", folder / TAMSEL_LOCALEDIR_FROM_BINDIR}) {
            if (fs::is_directory(candidate, error)) return candidate.lexically_normal().string();
        }
    }
    return TAMSEL_LOCALEDIR;
}

}  // namespace

std::string Cause(int number) {
    // The process keeps the C locale but for the messages' category; the causes come in the
    // user's language and, whatever the user's character set, in UTF-8 like every other text.
    static const locale_t user = [] {
        locale_t chosen = ::newlocale(LC_MESSAGES_MASK, "", nullptr);
        if (chosen == nullptr) return chosen;
        locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", chosen);
        return utf8 != nullptr ? utf8 : chosen;
    }();
    return user != nullptr ? ::strerror_l(number, user) : std::strerror(number);
}

void SetUpTranslation() {
    std::setlocale(LC_MESSAGES, "");
    bindtextdomain(kDomain, CatalogueFolder().c_str());
    // The catalogues are UTF-8 and so is every text the program writes, whatever LC_CTYPE says.
    bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* Tr(const char* english) {
    return dgettext(kDomain, english);
}

std::string Tr(const char* english, const std::vector<std::string>& values) {
    return FillMessage(Tr(english), TMessage{TMessageId::Text, values, 0}, "");
}

std::string Render(const TMessage& message) {
    const std::string cause = message.ErrorNumber == 0 ? "" : Cause(message.ErrorNumber);
    if (message.Id == TMessageId::Text) return FillMessage("{1}", message, cause);
    const std::string format = Tr(MessageText(message.Id).English);
    const std::string reason = HasReason(format) ? Render(ReasonOf(message)) : "";
    return FillMessage(format, message, cause, reason);
}

std::string Describe(const std::exception& error) {
    const auto* told = dynamic_cast<const Exception*>(&error);
    return told != nullptr ? Render(told->Message()) : error.what();
}

}  // namespace tamsel::cli
