// Prints the core's messages as gettext entries: with --japanese the Japanese catalogue's entries
// (the English text as the key, the window's Japanese text as the translation), without it the
// template's (empty translations). The build makes the core's part of the catalogues with it, so
// that the window and the command line share one list of texts.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/MessageTexts.h"

namespace {

std::string Quoted(const char* text) {
    std::string quoted = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') quoted += '\\';
        quoted += *c;
    }
    return quoted + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    using tamsel::TMessageId;
    const bool japanese = argc > 1 && std::strcmp(argv[1], "--japanese") == 0;
    std::printf("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n");
    for (int id = 1; id < static_cast<int>(TMessageId::Count_); ++id) {
        const tamsel::TMessageText& text = tamsel::MessageText(static_cast<TMessageId>(id));
        std::printf("\nmsgid %s\nmsgstr %s\n", Quoted(text.English).c_str(),
                    japanese ? Quoted(text.Japanese).c_str() : "\"\"");
    }
    return 0;
}
