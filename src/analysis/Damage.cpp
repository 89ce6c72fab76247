#include "analysis/Damage.h"

namespace tamsel {

TMessage BrokenEntryMessage(int32_t objectNumber) {
    return TMessage{TMessageId::BrokenEntry, {std::to_string(objectNumber)}, 0};
}

}  // namespace tamsel
