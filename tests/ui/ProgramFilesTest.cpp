/*
 * Tests the helpers that locate the settings and help files and that take a path apart or propose
 * an output name. Each helper is checked directly from paths and flags, so no window is needed.
 */
#include "ui/ProgramFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/PdfBuilder.h"
#include "ui/FileNames.h"

namespace tamsel {
namespace {

TEST(SettingsFileName, BesideTheProgramWhenItsFolderIsWritable) {
    // When the program's folder is writable, the settings take the program's full path plus
    // ".ini".
    EXPECT_EQ(SettingsFileName(QStringLiteral("/opt/tamsel/tamsel"), true,
                               QStringLiteral("/home/u/.config")),
              QStringLiteral("/opt/tamsel/tamsel.ini"));
    // Otherwise they go under the given configuration folder, in a "tamsel" subfolder.
    EXPECT_EQ(SettingsFileName(QStringLiteral("/usr/bin/tamsel"), false,
                               QStringLiteral("/home/u/.config")),
              QStringLiteral("/home/u/.config/tamsel/tamsel.ini"));
}

TEST(HelpFileName, BesideTheProgramOrInTheInstalledDocuments) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.Path() / "bin");
    const QString bin = QString::fromStdString((dir.Path() / "bin").string());
    // Neither readme exists yet, so the answer is empty.
    EXPECT_TRUE(HelpFileName(bin).isEmpty());
    fs::create_directories(dir.Path() / "share/doc/tamsel");
    test::WriteFile(dir.Path() / "share/doc/tamsel/readme.txt", "help");
    // The installed documents are found relative to the parent of the given folder.
    EXPECT_EQ(HelpFileName(bin),
              QString::fromStdString((dir.Path() / "share/doc/tamsel/readme.txt").string()));
    // Once both copies exist, the one beside the program wins.
    test::WriteFile(dir.Path() / "bin/readme.txt", "help");
    EXPECT_EQ(HelpFileName(bin), QString::fromStdString((dir.Path() / "bin/readme.txt").string()));
}

TEST(FileNames, ExtensionAndNameAsTheWindowTakesThemApart) {
    // Only the last component's last dot counts, and the case is kept, so "b.c" in a folder adds
    // nothing.
    EXPECT_EQ(ExtractFileExt("/a/b.c/file.PDF"), ".PDF");
    EXPECT_EQ(ExtractFileExt("/a/b.c/file"), "");
    // A name that is nothing but a dot and letters is all extension.
    EXPECT_EQ(ExtractFileExt("/a/.lnk"), ".lnk");
    EXPECT_EQ(ExtractFileExt("archive.tar.gz"), ".gz");
    EXPECT_EQ(ExtractFileName("/a/b/報告書.pdf"), "報告書.pdf");
    EXPECT_EQ(ExtractFileName("plain"), "plain");
    // The comparison ignores case but not length.
    EXPECT_TRUE(SameText(".Lnk", ".lnk"));
    EXPECT_FALSE(SameText(".lnk", ".lnkx"));
}

TEST(FileNames, TheProposedOutputIsBesideTheInputUnderAnotherName) {
    // The suffix goes before the extension, whose case is kept.
    EXPECT_EQ(ProposedOutputName("/a/b.c/報告書.PDF"), "/a/b.c/報告書-optimised.PDF");
    EXPECT_EQ(ProposedOutputName("/a/b.c/file"), "/a/b.c/file-optimised");
    // An earlier suffix is not recognised, so a second one is added.
    EXPECT_EQ(ProposedOutputName("/a/x-optimised.pdf"), "/a/x-optimised-optimised.pdf");
}

}  // namespace
}  // namespace tamsel
