// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace karvel::platform {

// Ending the program at once: every window goes, no window is asked to
// close, nothing else runs.
class ProgramControl {
public:
    virtual ~ProgramControl() = default;
    virtual void end() = 0;
    // One of the program's windows has closed: when no window of the
    // program is left open, the program ends.
    virtual void windowClosed() = 0;
};

class QtProgramControl : public ProgramControl {
public:
    void end() override;
    // The platform does not count tool windows when it looks for the last
    // window closed, so the program looks for itself.
    void windowClosed() override;
};

} // namespace karvel::platform
