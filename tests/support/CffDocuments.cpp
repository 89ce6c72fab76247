#include "support/CffDocuments.h"

#include "support/ChildProcess.h"

namespace tamsel::test {

namespace {

// cairo keeps a subset's whole subroutine INDEXes; its CID-keyed fonts keep the FDArray's
// dictionaries that the glyphs use.
const char kCairoScript[] = R"(import cairo, sys
s = cairo.PDFSurface(sys.argv[1], 300, 200)
c = cairo.Context(s)
c.select_font_face(sys.argv[2])
c.set_font_size(18)
c.move_to(10, 40); c.show_text("Hello fi ffl AVA 0123 \u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8")
c.move_to(10, 80); c.show_text("\u6f22\u5b57\u3068\u304b\u306a \ud55c\uad6d\uc5b4 \u4e2d\u6587 \u03a9mega")
s.finish()
)";

const char kPostScript[] = R"(/NimbusRoman-Regular findfont 24 scalefont setfont
72 700 moveto (Hello world, fi ffl AVAWAY 0123) show
/NimbusSans-Bold findfont 18 scalefont setfont 72 650 moveto (Quick brown fox jumps) show
showpage
)";

const char kLuaLaTeX[] = R"(\documentclass{article}\usepackage{fontspec}
\setmainfont{Latin Modern Roman}
\begin{document}Hello world, Caf\'e na\"ive, fi ffl --- 12345\end{document}
)";

// Debian's own interpreter: the one with python3-cairo.
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

const char* CffProducerProgram(TCffProducer producer) {
    switch (producer) {
        case TCffProducer::CairoNotoSerifCjk:
        case TCffProducer::CairoNimbusRoman:
            return kPython;
        case TCffProducer::Ghostscript:
            return "ps2pdf";
        case TCffProducer::LuaLaTeX:
            return "lualatex";
    }
    return "";
}

std::string MakeCffDocument(TCffProducer producer, const TempDir& dir, std::string& failure) {
    ChildOptions inDir;
    inDir.workingDirectory = dir.Path().string();
    ChildResult made;
    switch (producer) {
        case TCffProducer::CairoNotoSerifCjk:
        case TCffProducer::CairoNimbusRoman:
            WriteFile(dir.File("make.py"), kCairoScript);
            made = RunChild(
                {kPython, "make.py", "in.pdf",
                 producer == TCffProducer::CairoNimbusRoman ? "Nimbus Roman" : "Noto Serif CJK JP"},
                inDir);
            break;
        case TCffProducer::Ghostscript:
            WriteFile(dir.File("in.ps"), kPostScript);
            made = RunChild({"ps2pdf", "in.ps", "in.pdf"}, inDir);
            break;
        case TCffProducer::LuaLaTeX:
            WriteFile(dir.File("in.tex"), kLuaLaTeX);
            made = RunChild({"lualatex", "-interaction=batchmode", "in.tex"}, inDir);
            break;
    }
    if (!made.Exited(0)) {
        failure = made.Describe();
        return {};
    }
    return dir.File("in.pdf");
}

}  // namespace tamsel::test
