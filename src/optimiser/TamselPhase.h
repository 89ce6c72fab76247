// The phases of a run. The run names its phase as a value; each front end shows it as the text
// of PhaseMessage, so that the window's title and the command line's bar read alike.
#pragma once

#include "platform/Message.h"

namespace tamsel {

// In the order of a run. Merging (the strongest run only) comes between examining and writing;
// its rounds each report progress from 0 again, so that a front end that shows one bar over the
// whole run needs to tell them from the writing that follows.
enum class TRunPhase { Examining, Merging, Optimising };

// The examining message, or the optimising one for merging and writing.
TMessageId PhaseMessage(TRunPhase phase);

// The phase's message in Japanese, as the window's title shows it.
const char* PhaseText(TRunPhase phase);

// Where a run shows its current phase: the progress window's title, the command line's bar.
class PhaseWindow {
  public:
    virtual ~PhaseWindow() = default;
    virtual void SetPhase(TRunPhase phase) = 0;
};

}  // namespace tamsel
