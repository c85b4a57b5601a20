// The hourglass while a long command runs on the user-interface thread.
#ifndef PLATFORM_UI_WAITCURSOR_H
#define PLATFORM_UI_WAITCURSOR_H

#include "platform/platform_ui_export.h"

namespace platform::ui {

// Shows the wait cursor while alive; does nothing without a GUI application.
class PLATFORM_UI_API WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_active = false;
};

}  // namespace platform::ui

#endif
