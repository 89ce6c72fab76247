// What the command line says of a damaged file: the reason, and the option that may open it.
#pragma once

#include <string>

#include "analysis/Damage.h"

namespace tamsel::cli {

std::string DamageMessage(const EDamagedFile& damage);

}  // namespace tamsel::cli
