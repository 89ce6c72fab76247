#include "analysis/Damage.h"

namespace tamsel {

std::string BrokenEntryMessage(int32_t objectNumber) {
    return "相互参照テーブルが示すオブジェクト " + std::to_string(objectNumber) +
           " の位置が不正です。";
}

}  // namespace tamsel
