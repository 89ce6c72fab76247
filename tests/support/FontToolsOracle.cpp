#include "support/FontToolsOracle.h"

#include "support/ChildProcess.h"

namespace tamsel::test {

std::string TrueTypeTablesByFontTools(const TempDir& dir, const std::string& font) {
    WriteFile(dir.File("font.ttf"), font);
    const ChildResult listed =
        RunChild({"/usr/bin/python3", "-c",
                  "import sys, hashlib\nfrom fontTools.ttLib import TTFont\n"
                  "f = TTFont(sys.argv[1], checkChecksums=2)\n"
                  "for t in sorted(f.reader.keys()):\n"
                  "    d = f.reader[t] if t != 'head' else f.reader[t][:8] + f.reader[t][12:]\n"
                  "    print(t, hashlib.sha1(d).hexdigest())\n",
                  dir.File("font.ttf")});
    return listed.Exited(0) ? listed.output : "fontTools failed: " + listed.Describe();
}

}  // namespace tamsel::test
