#include "program_control.h"

#include <QCoreApplication>

namespace karvel::platform {

void QtProgramControl::end()
{
    // exit() leaves the event loop without sending a close event to any
    // window; the windows go when the program returns from its loop.
    QCoreApplication::exit(0);
}

} // namespace karvel::platform
