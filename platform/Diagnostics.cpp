#include "platform/Diagnostics.h"

#include <cstdlib>
#include <cstring>

bool DetailsAskedFor(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

bool DetailsAsked()
{
    static const bool asked = DetailsAskedFor(std::getenv("KINOLO_DETAILS"));
    return asked;
}
