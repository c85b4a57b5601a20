// The "Drawing Properties" dialog of a model view: its title, background, whether the unit cell
// is drawn, how many unit cells are drawn along a, b and c (the replication ranges), and the
// radius and colour of the bonds.
//
// Conventions:
//  - The dialog edits a copy of the view; OK hands the copy with the fields to the caller, who
//    takes it over the way the view's owner does. The view itself is never changed here.
//  - Colours 0x00BBGGRR, as the view keeps them; lengths in Angstrom.
//  - A range may run either way round (the view stores it swapped); each end lies within
//    +-kMaximumCells, so that a slip of the keyboard cannot ask for millions of cells.
//  - "Set Defaults" writes the five "StructureDrawing" settings from the fields as they stand.
//
// Widgets carry object names for tests and for the help text: "titleEdit", "backgroundButton",
// "drawCellCheck", "minAEdit", "maxAEdit", "minBEdit", "maxBEdit", "minCEdit", "maxCEdit",
// "bondRadiusEdit", "bondColourButton", "okButton", "cancelButton", "defaultsButton",
// "helpButton".
#ifndef KERBOS_DIALOGS_DRAWINGDIALOG_H
#define KERBOS_DIALOGS_DRAWINGDIALOG_H

#include <QDialog>

#include <functional>

#include "kerbos/model/modelview.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kerbos::dialogs {

class DrawingDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr double kMaximumCells = 100.0;

    explicit DrawingDialog(const CModelView& view, QWidget* parent = nullptr);

    // Takes the fields into the copy; a field that is not a usable number gives a message
    // naming it and leaves the copy as it was. True when every field was taken.
    bool takeFields();
    // The copy with the fields as last taken (on OK, "Set Defaults" or takeFields).
    const CModelView& edited() const { return m_Working; }

    // "Set Defaults": takes the fields, then writes them as the stored defaults.
    bool setDefaults();

    // The colour swatches: open the colour chooser and keep what it gives.
    void chooseBackground();
    void chooseBondColour();

    void accept() override;

private:
    void showSwatch(QPushButton* swatch, colour value);
    bool chooseColour(QPushButton* swatch, colour& value);
    void warn(const QString& text);
    void showHelp();

    CModelView m_Working;
    // The swatches' colours; taken into the copy with the other fields.
    colour m_Background;
    colour m_BondColour;

    QLineEdit* m_Title = nullptr;
    QPushButton* m_BackgroundSwatch = nullptr;
    QCheckBox* m_DrawCell = nullptr;
    QLineEdit* m_Ranges[6] = {};
    QLineEdit* m_BondRadius = nullptr;
    QPushButton* m_BondSwatch = nullptr;
};

// Runs the dialog modally on `view`; after OK, apply gets the edited copy. Returns 1 for OK and
// 0 for Cancel (nothing applied).
long RunDrawingDialog(const CModelView& view, const std::function<void(const CModelView&)>& apply, QWidget* parent);

}  // namespace kerbos::dialogs

#endif
