#include "platform/Exception.h"

AnsiString ExceptionReportText(const AnsiString& message)
{
    // Compared as unsigned bytes: the last byte of a UTF-8 sequence sorts after '.' as well.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}
