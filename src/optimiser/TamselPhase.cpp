#include "optimiser/TamselPhase.h"

namespace tamsel {

const char* PhaseText(TRunPhase phase) {
    switch (phase) {
        case TRunPhase::Examining:
            return "PDFファイルを調査中・・・。";
        case TRunPhase::Merging:
        case TRunPhase::Optimising:
            break;
    }
    return "PDFファイルを最適化中・・・。";
}

}  // namespace tamsel
