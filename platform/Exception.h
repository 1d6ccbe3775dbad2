#pragma once

#include <exception>

#include "platform/Types.h"

// The family of errors that the layer raises; the application object reports them.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    AnsiString Message;
};

// The text of the standard exception report: the message, with a full stop appended when the
// message is not empty and its last character sorts after '.'.
AnsiString ExceptionReportText(const AnsiString& message);
