#pragma once

#include <functional>

class TDesktop;
class TForm;

// What a form needs of the program it belongs to (the application object is one).
class TFormHost {
public:
    // Runs an event handler of the form under the program's error report.
    virtual void Dispatch(const std::function<void()>& handler) = 0;
    // Told that the form has closed. True when that ends the program (the main form closed;
    // the running handler still goes on), false when only the form goes off the screen.
    virtual bool FormClosed(const TForm& form) = 0;
    // The desktop that shows the form's dialogs.
    virtual TDesktop& Desktop() = 0;
    // True while the program's own end tears the forms down: what the process takes along with
    // it (a device's thread) is not waited for.
    virtual bool Ending() const = 0;

protected:
    ~TFormHost() = default;
};
