#include "cli/DamageAdvice.h"

namespace tamsel::cli {

std::string DamageMessage(const EDamagedFile& damage) {
    return std::string(damage.what()) +
           " (the file is damaged; --repair rebuilds its table of objects)";
}

}  // namespace tamsel::cli
