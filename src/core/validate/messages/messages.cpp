/*
 * Returns each message as an owned copy, with no translation.
 */
#include "core/validate/messages/messages.h"

namespace validate::messages {

std::string Translate(std::string_view message) {
    return std::string(message);
}

}  // namespace validate::messages
