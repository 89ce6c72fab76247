// The phases of a run. The run names its phase as a value; each front end shows it as the text
// that PhaseText gives, so that the window's title and the command line's bar read alike.
#pragma once

namespace tamsel {

enum class TRunPhase { Examining, Optimising };

// "PDFファイルを調査中・・・。" or "PDFファイルを最適化中・・・。".
const char* PhaseText(TRunPhase phase);

// Where a run shows its current phase: the progress window's title, the command line's bar.
class PhaseWindow {
  public:
    virtual ~PhaseWindow() = default;
    virtual void SetPhase(TRunPhase phase) = 0;
};

}  // namespace tamsel
