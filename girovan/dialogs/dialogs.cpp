/*
 * Creates the data-entry dialogs as children of the host's main window and passes menu commands,
 * default values and the figures of an opened project on to them. Commands go through the
 * QPointers in Impl, so a command for a dialog that the main window has already destroyed does
 * nothing. One ScanSettings is held here, given to the scan dialog and the atom list at
 * construction and handed out by reference through Scan().
 */
#include "girovan/dialogs/dialogs.h"

#include "girovan/dialogs/atomdlg.h"
#include "girovan/dialogs/celldlg.h"
#include "girovan/dialogs/controller.h"
#include "girovan/dialogs/enteratdlg.h"
#include "girovan/dialogs/fieldconv.h"
#include "girovan/dialogs/flselect.h"
#include "girovan/dialogs/handlers.h"
#include "girovan/dialogs/scandlg.h"
#include "girovan/dialogs/uvw.h"

#include <QPointer>

namespace girovan {

struct Dialogs::Impl {
    explicit Impl(DialogHost& h) : host(h) {}

    DialogHost& host;
    ScanSettings scan;
    // The main window may destroy its children before the Dialogs object goes; QPointer sees it.
    QPointer<TControlsDlg> controls;
    QPointer<TOKHelpRightDlg> cell;
    QPointer<TEditAtomsDlg> editAtoms;
    QPointer<TScanDlg> scanDlg;
    QPointer<TAtomListDlg> atomList;
    QPointer<TDirection> direction;
    QPointer<TFileSelect> fileSelect;
};

Dialogs::Dialogs(DialogHost& host) : m_impl(std::make_unique<Impl>(host)) {
    QWidget* parent = host.MainWindow();
    Impl& d = *m_impl;
    // The order follows the constructor arguments: cell needs controls, and atomList needs
    // editAtoms and scanDlg. The editor and the list need each other, so the editor gets its list
    // afterwards through SetAtomList.
    d.controls = new TControlsDlg(host, parent);
    d.cell = new TOKHelpRightDlg(host, *d.controls, parent);
    d.editAtoms = new TEditAtomsDlg(host, parent);
    d.scanDlg = new TScanDlg(host, d.scan, parent);
    d.atomList = new TAtomListDlg(host, *d.editAtoms, *d.scanDlg, d.scan, parent);
    d.editAtoms->SetAtomList(d.atomList);
    d.direction = new TDirection(host, parent);
    d.fileSelect = new TFileSelect(host, parent);
}

Dialogs::~Dialogs() {
    // Reverse order of creation. A dialog that the main window destroyed first reads as null here,
    // and deleting null does nothing; one still alive leaves its parent's child list, so it is not
    // deleted twice. Impl is released only after this body, so scan still exists while the dialogs
    // go.
    Impl& d = *m_impl;
    delete d.fileSelect.data();
    delete d.direction.data();
    delete d.atomList.data();
    delete d.scanDlg.data();
    delete d.editAtoms.data();
    delete d.cell.data();
    delete d.controls.data();
}

void Dialogs::Cell1Click() {
    if (m_impl->cell) m_impl->cell->Open();
}

void Dialogs::AtomListClick() {
    if (m_impl->atomList) m_impl->atomList->Open();
}

void Dialogs::Direction1Click() {
    if (m_impl->direction) m_impl->direction->Open();
}

void Dialogs::Control1Click() {
    if (m_impl->controls) m_impl->controls->Open();
}

void Dialogs::Summary1Click() {
    if (m_impl->fileSelect) m_impl->fileSelect->Open();
}

void Dialogs::ResetControlsAndCell() {
    Impl& d = *m_impl;
    if (d.controls) d.controls->ResetDefaults();
    if (d.cell) d.cell->WriteDefaultCell();
    // Runs even when both dialogs are gone, so the program state gets its defaults without the
    // widgets.
    TCryst& cryst = d.host.State().Cryst;
    cryst.CellA = cryst.CellB = cryst.CellC = 4.0;
    cryst.CellAlpha = cryst.CellBeta = cryst.CellGamma = 90.0;
    cryst.MeanIndex = 1.5;
    cryst.Lambda = 5080.0;
}

void Dialogs::WriteEwaldFields(double ewaldR, double ewaldRS) {
    if (m_impl->controls) m_impl->controls->WriteEwald(ewaldR, ewaldRS);
}

void Dialogs::WriteOpenedProject(const ProgramState& state) {
    Impl& d = *m_impl;
    if (d.cell) d.cell->WriteCellFixed(state.Cryst, 5);
    if (d.controls) {
        d.controls->WriteLambda(GeneralText(state.Cryst.Lambda));
        d.controls->WriteMeanIndex(FixedText(state.Cryst.MeanIndex, 15, 6));
    }
}

const ScanSettings& Dialogs::Scan() const { return m_impl->scan; }
ScanSettings& Dialogs::Scan() { return m_impl->scan; }

// Each of these getters returns null once its dialog has been destroyed.
TOKHelpRightDlg* Dialogs::CellDlg() const { return m_impl->cell; }
TAtomListDlg* Dialogs::AtomListDlg() const { return m_impl->atomList; }
TEditAtomsDlg* Dialogs::EditAtomsDlg() const { return m_impl->editAtoms; }
TDirection* Dialogs::DirectionDlg() const { return m_impl->direction; }
TControlsDlg* Dialogs::ControlsDlg() const { return m_impl->controls; }
TFileSelect* Dialogs::FileSelectDlg() const { return m_impl->fileSelect; }
TScanDlg* Dialogs::ScanDlg() const { return m_impl->scanDlg; }

}  // namespace girovan
