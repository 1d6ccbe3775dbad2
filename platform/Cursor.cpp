/*
 * Passes pointer requests to the screen object, answering 0 without one.
 */
#include "platform/Cursor.h"

#include "platform/Screen.h"

int ShowCursor(bool show)
{
    if (Screen == nullptr)
        return 0;
    return Screen->ChangeCursorCount(show ? 1 : -1);
}
