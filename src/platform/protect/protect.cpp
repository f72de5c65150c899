/*
 * Tells protected texts from plain ones by their leading mark alone.
 */
#include "platform/protect/protect.h"

namespace platform {

bool IsProtected(std::string_view stored) {
    return stored.starts_with(kProtectedPrefix);
}

}  // namespace platform
