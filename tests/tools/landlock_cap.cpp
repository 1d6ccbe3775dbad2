// Linked into the test build's kinolo_capped only: the Landlock version it uses is capped at
// KINOLO_TEST_LANDLOCK_VERSION (0: none), to stand in for an older kernel on this one.
#include <cstdlib>

extern "C" int KinoloLandlockVersionCap()
{
    const char* cap = std::getenv("KINOLO_TEST_LANDLOCK_VERSION");
    return cap != nullptr && *cap != '\0' ? std::atoi(cap) : -1;
}
