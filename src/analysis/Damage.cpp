#include "analysis/Damage.h"

namespace tamsel {

TMessage BrokenEntryMessage(int32_t objectNumber) {
    return ObjectMessage(TMessageId::BrokenEntry, objectNumber);
}

}  // namespace tamsel
