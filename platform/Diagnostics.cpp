/*
 * Caches whether the environment asks for detail lines.
 */
#include "platform/Diagnostics.h"

#include <cstdlib>
#include <cstring>

bool DetailsAsked()
{
    static const bool asked = [] {
        const char* value = std::getenv("KINOLO_DETAILS");
        // Null when unset, which strcmp cannot take.
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return asked;
}
