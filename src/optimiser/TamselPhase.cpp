/*
 * Maps each run phase to its message, with merging sharing the optimising message, and gives that
 * message's Japanese text.
 */
#include "optimiser/TamselPhase.h"

#include "platform/MessageTexts.h"

namespace tamsel {

TMessageId PhaseMessage(TRunPhase phase) {
    switch (phase) {
        case TRunPhase::Examining:
            return TMessageId::PhaseExamining;
        case TRunPhase::Merging:
        case TRunPhase::Optimising:
            break;
    }
    // Reached by Merging, Optimising and any value outside the enumeration.
    return TMessageId::PhaseOptimising;
}

const char* PhaseText(TRunPhase phase) {
    return MessageText(PhaseMessage(phase)).Japanese;
}

}  // namespace tamsel
