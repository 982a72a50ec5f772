#pragma once

namespace karvel::platform {

// Ending the program at once: every window goes, no window is asked to
// close, nothing else runs.
class ProgramControl {
public:
    virtual ~ProgramControl() = default;
    virtual void end() = 0;
};

class QtProgramControl : public ProgramControl {
public:
    void end() override;
};

} // namespace karvel::platform
