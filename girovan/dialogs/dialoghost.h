// What the data-entry dialogs need of the main window. The dialogs are created once at start-up
// and reach the program state, the crystal component, the Summary window and the help book only
// through this interface, so that they can be driven by a test host as well as by the main window.
#ifndef GIROVAN_DIALOGS_DIALOGHOST_H
#define GIROVAN_DIALOGS_DIALOGHOST_H

#include "girovan/description/state.h"
#include "kerbos/ivexacrystal.h"

#include <exception>

class QTextEdit;
class QWidget;

namespace girovan {

class DialogHost {
public:
    // The program state (TheState() in the program).
    virtual ProgramState& State() = 0;
    // The crystal component. Throws ComponentError with the reason when the component could not
    // be created at start-up, so that the command stops with that message.
    virtual IVexaCrystal& Crystal() = 0;
    // Destroys the Summary window, if any, and builds it again from the description.
    virtual void ShowSummary() = 0;
    // Enables the Scan command (menu item Scan1 and tool button ToolButton21).
    virtual void EnableScanCommand() = 0;
    // Opens the program's help book at a help context number.
    virtual void ShowHelpContext(int context) = 0;
    // The main window: parent of dialogs and message boxes.
    virtual QWidget* MainWindow() = 0;
    // The text areas of the Summary and Results windows; nullptr while the window is absent.
    virtual QTextEdit* SummaryText() = 0;
    virtual QTextEdit* ResultsText() = 0;
    // The application's default error handler: a message box with the error's text.
    virtual void ShowError(const std::exception& error) = 0;

protected:
    ~DialogHost() = default;
};

}  // namespace girovan

#endif
