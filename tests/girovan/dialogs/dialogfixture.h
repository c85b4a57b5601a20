// The dialogs as the main window meets them, driven by a test host: kerbos registered into a
// temporary registry and reached through the component runtime, the program state in the host,
// the Summary built into a text box and errors recorded instead of shown.
#ifndef TESTS_GIROVAN_DIALOGS_DIALOGFIXTURE_H
#define TESTS_GIROVAN_DIALOGS_DIALOGFIXTURE_H

#include "gui/app.h"
#include "gui/modal.h"

#include "girovan/description/projectcommands.h"
#include "girovan/description/report.h"
#include "girovan/description/sync.h"
#include "girovan/dialogs/dialoghost.h"
#include "girovan/dialogs/dialogs.h"
#include "girovan/project_fixture.h"
#include "platform/com/bstr.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dialogtest {

using namespace girovan;

// The fields' texts below are written for the C locale's separators; Qt reads the locale from
// the environment when the application starts.
inline const bool kCNumericLocale = setenv("LC_ALL", "C", 1) == 0;

class FakeHost : public DialogHost {
public:
    ProgramState& State() override { return state; }
    IVexaCrystal& Crystal() override {
        if (component == nullptr)
            throw ComponentError("Cannot create the crystal component VexaCrystal: not registered");
        return **component;
    }
    // As the main window does: the cell from the component, then the report, the report's loop
    // index left on the last unit-cell atom.
    void ShowSummary() override {
        ++summaries;
        TCryst& c = state.Cryst;
        CheckComponentCall(Crystal().GetCellParameters(&c.CellA, &c.CellB, &c.CellC, &c.CellAlpha, &c.CellBeta,
                                                       &c.CellGamma),
                           "GetCellParameters");
        c.CurCellAtom = c.NUnitCell;
        if (!summary) summary = std::make_unique<QTextEdit>();
        summary->clear();
        for (const ReportLine& line : BuildSummary(state)) summary->append(QString::fromStdString(line.text));
    }
    void EnableScanCommand() override { ++scanEnabled; }
    void ShowHelpContext(int context) override { helpContexts.push_back(context); }
    QWidget* MainWindow() override { return mainWindow.get(); }
    QTextEdit* SummaryText() override { return summary.get(); }
    QTextEdit* ResultsText() override { return results.get(); }
    void ShowError(const std::exception& error) override { errors.push_back(error.what()); }

    QString LastError() const { return errors.empty() ? QString() : QString::fromStdString(errors.back()); }

    ProgramState state;
    CrystalComponent* component = nullptr;
    std::unique_ptr<QWidget> mainWindow = std::make_unique<QWidget>();
    std::unique_ptr<QTextEdit> summary;
    std::unique_ptr<QTextEdit> results;
    int summaries = 0;
    int scanEnabled = 0;
    std::vector<int> helpContexts;
    std::vector<std::string> errors;
};

using projecttest::AtomInput;
using projecttest::kStoredComponents;

// A new project on a registered component, and the dialogs over it.
class DialogsTest : public projecttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        if (HasFatalFailure()) return;
        host.component = m_component.get();
        NewProject(Crystal(), host.state);
        dialogs = std::make_unique<Dialogs>(host);
    }
    void TearDown() override {
        guitest::ClearModals();
        dialogs.reset();
        host.component = nullptr;
        ComponentTest::TearDown();
    }

    TCryst& Cryst() { return host.state.Cryst; }

    // Replaces the asymmetric unit and runs it through the component.
    void SetAtoms(const std::u16string& group, const std::vector<AtomInput>& atoms) {
        projecttest::FillAsymmetricUnit(host.state, group, atoms);
        PushPull(host.state);
    }

    int ComponentAtoms() {
        LONG n = -1;
        EXPECT_EQ(Crystal().GetNAsymmUnit(&n), S_OK);
        return static_cast<int>(n);
    }
    double ComponentOccupancy(int index) {
        platform::com::Bstr label;
        platform::com::Bstr type;
        LONG z = 0;
        double x = 0, y = 0, zc = 0, occupancy = -1;
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(Crystal().GetAsymmUnitAtom(index, label.Receive(), &z, type.Receive(), &x, &y, &zc, &occupancy, &ok),
                  S_OK);
        EXPECT_NE(ok, VARIANT_FALSE);
        return occupancy;
    }

    FakeHost host;
    std::unique_ptr<Dialogs> dialogs;
};

// Presses a button from the event loop, so that a modal it opens runs in a loop the modal queue
// can reach (a step must not block inside itself).
inline void ClickLater(QAbstractButton* button) {
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

inline void SetTexts(const std::vector<QLineEdit*>& fields, const std::vector<const char*>& texts) {
    for (std::size_t i = 0; i < fields.size() && i < texts.size(); ++i) fields[i]->setText(QString::fromUtf8(texts[i]));
}

}  // namespace dialogtest

#endif
