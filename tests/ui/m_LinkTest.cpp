#include "ui/m_Link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "ShellLinkBuilder.h"
#include "support/PdfBuilder.h"
#include "ui/m_LinkFormat.h"

namespace tamsel {
namespace {

using test::BuildShellLink;
using test::ShellLinkContent;
namespace fs = std::filesystem;

ShellLinkContent LocalLink(const std::string& base, const std::string& suffix) {
    ShellLinkContent content;
    content.localBasePath = base;
    content.commonPathSuffix = suffix;
    return content;
}

TEST(ResolveLink, OtherPathsComeBackUnchanged) {
    test::TempDir dir;
    test::WriteFile(dir.File("a.pdf"), "%PDF-1.4\n");
    for (const std::string& path :
         {std::string("C:\\docs\\a.pdf"), dir.File("a.pdf"), dir.File("missing.pdf"),
          dir.Path().string(), std::string("lnk"), std::string("")}) {
        EXPECT_EQ(ResolveLink(path), path);
    }
}

TEST(ResolveLink, ReadsTheTargetThatAShortcutStores) {
    const struct {
        const char* what;
        ShellLinkContent content;
        std::string target;
    } cases[] = {
        {"local base path and suffix", LocalLink("C:\\test\\", "a.txt"), "C:\\test\\a.txt"},
        {"whole path in the base", LocalLink("C:\\test\\a.pdf", ""), "C:\\test\\a.pdf"},
        {"Shift_JIS text", LocalLink("C:\\\x8e\x91\x97\xbf\\", "a.pdf"), "C:\\資料\\a.pdf"},
        {"not Shift_JIS: Windows-1252", LocalLink("C:\\caf\xe9", "a.pdf"), "C:\\café\\a.pdf"},
        {"Unicode variants first",
         [] {
             ShellLinkContent content = LocalLink("C:\\????\\", "????.pdf");
             content.localBasePathUnicode = "C:\\資料\\";
             content.commonPathSuffixUnicode = "報告書 ①.pdf";
             return content;
         }(),
         "C:\\資料\\報告書 ①.pdf"},
        {"network share",
         [] {
             ShellLinkContent content;
             content.netName = "\\\\server\\share";
             content.commonPathSuffix = "docs\\a.pdf";
             return content;
         }(),
         "\\\\server\\share\\docs\\a.pdf"},
        {"network share of a mapped drive, Unicode name",
         [] {
             ShellLinkContent content;
             content.netName = "\\\\SERVER\\????";
             content.netNameUnicode = "\\\\SERVER\\共有";
             content.deviceName = "Z:";
             content.commonPathSuffix = "a.pdf";
             return content;
         }(),
         "\\\\SERVER\\共有\\a.pdf"},
        {"without an ID list",
         [] {
             ShellLinkContent content = LocalLink("D:\\", "b.pdf");
             content.idListItems.clear();
             return content;
         }(),
         "D:\\b.pdf"},
        {"string data in ANSI",
         [] {
             ShellLinkContent content = LocalLink("C:\\", "c.pdf");
             content.unicode = false;
             content.name = "comment";
             content.relativePath = ".\\nowhere\\c.pdf";
             content.arguments = "-x";
             return content;
         }(),
         "C:\\c.pdf"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const std::string link = dir.File("target.lnk");
        test::WriteFile(link, BuildShellLink(c.content));
        EXPECT_EQ(ResolveLink(link), c.target) << c.what;
    }
}

TEST(ResolveLink, ExtensionInAnyLetterCase) {
    test::TempDir dir;
    for (const char* name : {"a.lnk", "b.LNK", "c.Lnk"}) {
        test::WriteFile(dir.File(name), BuildShellLink(LocalLink("C:\\x\\", "y.pdf")));
        EXPECT_EQ(ResolveLink(dir.File(name)), "C:\\x\\y.pdf") << name;
    }
}

TEST(ResolveLink, TargetBesideTheShortcutIsFoundByItsRelativePath) {
    test::TempDir dir;
    fs::create_directories(dir.Path() / "papers" / "shortcuts");
    test::WriteFile(dir.Path() / "papers" / "報告書.pdf", "%PDF-1.4\n");
    ShellLinkContent content = LocalLink("C:\\Users\\me\\papers\\", "report.pdf");
    content.relativePath = "..\\報告書.pdf";
    const fs::path link = dir.Path() / "papers" / "shortcuts" / "report.lnk";
    test::WriteFile(link, BuildShellLink(content));
    EXPECT_EQ(ResolveLink(link.string()), (dir.Path() / "papers" / "報告書.pdf").string());

    // A relative path that leads nowhere leaves the stored path.
    content.relativePath = "..\\gone.pdf";
    test::WriteFile(link, BuildShellLink(content));
    EXPECT_EQ(ResolveLink(link.string()), "C:\\Users\\me\\papers\\report.pdf");

    // Without link info the relative path is all there is.
    ShellLinkContent relativeOnly;
    relativeOnly.relativePath = "..\\gone.pdf";
    test::WriteFile(link, BuildShellLink(relativeOnly));
    EXPECT_EQ(ResolveLink(link.string()), (dir.Path() / "papers" / "gone.pdf").string());
}

TEST(ResolveLink, ShortcutWithoutAnyPathHasNoTarget) {
    test::TempDir dir;
    ShellLinkContent content = LocalLink("C:\\", "a.pdf");
    content.forceNoLinkInfo = true;
    test::WriteFile(dir.File("a.lnk"), BuildShellLink(content));
    EXPECT_EQ(ResolveLink(dir.File("a.lnk")), "");
    test::WriteFile(dir.File("b.lnk"), BuildShellLink(ShellLinkContent{}));
    EXPECT_EQ(ResolveLink(dir.File("b.lnk")), "");
}

TEST(ResolveLink, SymbolicLinksResolveToTheirTarget) {
    test::TempDir dir;
    test::WriteFile(dir.File("real.pdf"), "%PDF-1.4\n");
    fs::create_symlink("real.pdf", dir.Path() / "first.pdf");
    fs::create_symlink(dir.Path() / "first.pdf", dir.Path() / "second");
    fs::create_symlink("missing.pdf", dir.Path() / "broken.pdf");
    EXPECT_EQ(ResolveLink(dir.File("first.pdf")), dir.File("real.pdf"));
    EXPECT_EQ(ResolveLink(dir.File("second")), dir.File("real.pdf"));
    EXPECT_EQ(ResolveLink(dir.File("broken.pdf")), dir.File("missing.pdf"));

    // A symbolic link to a shortcut leads through the shortcut.
    test::WriteFile(dir.File("short.lnk"), BuildShellLink(LocalLink("C:\\", "z.pdf")));
    fs::create_symlink("short.lnk", dir.Path() / "via");
    EXPECT_EQ(ResolveLink(dir.File("via")), "C:\\z.pdf");

    // A loop ends without an answer that names a file.
    fs::create_symlink("loop2.pdf", dir.Path() / "loop1.pdf");
    fs::create_symlink("loop1.pdf", dir.Path() / "loop2.pdf");
    const std::string looped = ResolveLink(dir.File("loop1.pdf"));
    std::error_code error;
    EXPECT_FALSE(fs::is_regular_file(looped, error));
}

TEST(ResolveLink, UnreadableOrMalformedShortcutsGiveTheEmptyText) {
    test::TempDir dir;
    const std::string valid = BuildShellLink(LocalLink("C:\\test\\", "a.txt"));
    std::string wrongSize = valid;
    test::PutU32(wrongSize, 0, 0x4d);
    std::string wrongClass = valid;
    wrongClass[4] = '\x02';
    std::string longIdList = valid;
    test::PutU16(longIdList, 0x4c, 0xfff0);
    const size_t linkInfoAt = 0x4c + 2 + 22;
    std::string longLinkInfo = valid;
    test::PutU32(longLinkInfo, linkInfoAt, 0x7fffffff);
    std::string pathOutside = valid;
    test::PutU32(pathOutside, linkInfoAt + 16, 0x10000);
    std::string shortLinkInfo = valid;
    test::PutU32(shortLinkInfo, linkInfoAt, 8);
    std::string unterminated = valid.substr(0, valid.find("C:\\test\\") + 4);
    ShellLinkContent withName = LocalLink("C:\\", "a.pdf");
    withName.name = "a comment that is cut short";
    const std::string named = BuildShellLink(withName);
    const std::string cutString = named.substr(0, named.size() - 12);

    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"text file", "this is no shortcut\n"},
        {"header cut short", valid.substr(0, 40)},
        {"wrong header size", wrongSize},
        {"wrong class", wrongClass},
        {"ID list past the end", longIdList},
        {"link info past the end", longLinkInfo},
        {"path offset outside the link info", pathOutside},
        {"link info shorter than its header", shortLinkInfo},
        {"path without its end", unterminated},
        {"string data cut short", cutString},
    };
    for (const auto& c : cases) {
        test::WriteFile(dir.File("bad.lnk"), c.bytes);
        EXPECT_EQ(ResolveLink(dir.File("bad.lnk")), "") << c.what;
    }
    EXPECT_EQ(ResolveLink(dir.File("missing.lnk")), "");
    fs::create_directory(dir.Path() / "folder.lnk");
    EXPECT_EQ(ResolveLink(dir.File("folder.lnk")), "");
}

// Every prefix and many random corruptions of real shortcuts: an answer or the empty text,
// never a crash (the sanitizer build watches every read).
TEST(ReadShellLink, SurvivesDamagedFiles) {
    ShellLinkContent network;
    network.netName = "\\\\server\\share";
    network.netNameUnicode = "\\\\server\\share";
    network.deviceName = "Z:";
    network.commonPathSuffix = "a.pdf";
    network.relativePath = ".\\a.pdf";
    ShellLinkContent local = LocalLink("C:\\", "b.pdf");
    local.localBasePathUnicode = "C:\\";
    local.commonPathSuffixUnicode = "b.pdf";
    local.name = "name";
    std::mt19937 random(20240601);
    for (const ShellLinkContent& content : {network, local}) {
        const std::string valid = BuildShellLink(content);
        ASSERT_TRUE(ReadShellLink(valid).has_value());
        for (size_t size = 0; size < valid.size(); ++size) {
            static_cast<void>(ReadShellLink(std::string_view(valid).substr(0, size)));
        }
        for (int round = 0; round < 3000; ++round) {
            std::string damaged = valid;
            for (int hits = 0; hits < 3; ++hits) {
                damaged[random() % damaged.size()] = static_cast<char>(random() & 0xff);
            }
            static_cast<void>(ReadShellLink(damaged));
        }
    }
}

TEST(MapToMountedShare, FindsTheMountThatServesTheShare) {
    const std::string table =
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "//server/share /mnt/share cifs rw,vers=3.0 0 0\n"
        "//server/share/deep /mnt/deep smb3 rw 0 0\n"
        "//nas/My\\040Files /media/my\\040files cifs rw 0 0\n"
        "server:/export /mnt/nfs nfs rw 0 0\n";
    const struct {
        const char* unc;
        std::optional<std::string> local;
    } cases[] = {
        {"\\\\server\\share\\docs\\a.pdf", "/mnt/share/docs/a.pdf"},
        {"\\\\SERVER\\Share\\a.pdf", "/mnt/share/a.pdf"},
        {"\\\\server\\share\\deep\\b.pdf", "/mnt/deep/b.pdf"},
        {"\\\\nas\\my files\\c.pdf", "/media/my files/c.pdf"},
        {"\\\\server\\share", "/mnt/share"},
        {"\\\\server\\shared\\a.pdf", std::nullopt},
        {"\\\\other\\share\\a.pdf", std::nullopt},
        {"C:\\docs\\a.pdf", std::nullopt},
        {"\\\\server\\export\\a.pdf", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MapToMountedShare(c.unc, table), c.local) << c.unc;
}

TEST(Utf16ToUtf8, ConvertsPairsAndReplacesLoneSurrogates) {
    const std::string pair("\x3d\xd8\x00\xde", 4);  // U+1F600
    EXPECT_EQ(Utf16ToUtf8(pair), "\xf0\x9f\x98\x80");
    EXPECT_EQ(Utf16ToUtf8(std::string("\x00\xd8\x41\x00", 4)),
              "\xef\xbf\xbd"
              "A");
    EXPECT_EQ(Utf16ToUtf8(std::string("\x42\x30\x41", 3)), "\xe3\x81\x82");  // odd byte dropped
}

}  // namespace
}  // namespace tamsel
