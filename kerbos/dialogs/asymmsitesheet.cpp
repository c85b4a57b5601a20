/*
 * Lets the user edit one crystal site on three pages that share a working copy held by the sheet.
 * On each page enter() fills the fields from that copy and leave() writes them back, so a type set
 * on the first page decides the bond kinds the second one lists. The site itself changes when
 * confirmed() or applied() assigns the whole copy to it. The display page's commit() can also
 * write bond and display settings to other sites of the same type. A number that cannot be read
 * leaves the stored value in place.
 */
#include "kerbos/dialogs/asymmsitesheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <complex>
#include <string>

#include "kerbos/core/symmetry.h"
#include "kerbos/dialogs/editwarning.h"
#include "kerbos/dialogs/periodictabledialog.h"
#include "kerbos/structure/asymmunit.h"

namespace kerbos::dialogs {

namespace {

// QLineEdit applies its maximum length to setText as well as to typing, so a longer stored or
// generated text is also cut to nine characters in the field.
constexpr int kMaxTypeLength = 9;
constexpr int kMaxLabelLength = 9;
// Ratio of display radius to bonding radius proposed when a listed bond kind is chosen: a bonding
// radius of 1.5 gives 0.9.
constexpr double kDisplayRadiusFactor = 0.6;
constexpr int kSwatchSize = 24;
constexpr int kUaniso = 2;  // the displacement type of anisotropic sites

constexpr const char* kInvalidLabel =
    "Invalid label. Please enter a new label, and\nensure that it is not already in use.";
constexpr const char* kInvalidSpecies =
    "You have chosen an unrecognised or invalid species. Please\nreselect and try again.";

// The bond types of the combo box, in their order, with the letter each stands for.
struct BondTypeEntry {
    const char* text;
    char letter;
};
// The array order is the display order. Custom has no radius of its own to look up and is listed
// for every element, so the combo box is never empty after enter().
constexpr BondTypeEntry kBondTypes[] = {
    {"Van der Waals", 'v'}, {"Covalent", 'c'}, {"Metallic", 'm'}, {"Ionic", 'i'}, {"Custom", 'x'}};

QString Number(double value) { return QString::asprintf("%g", value); }

// The field's number, or `fallback` when it does not read as one.
double Read(const QLineEdit* edit, double fallback) {
    bool ok = false;
    const double value = edit->text().trimmed().toDouble(&ok);
    // An empty field does not parse either, so clearing one keeps the fallback instead of storing
    // zero.
    return ok ? value : fallback;
}

std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace

// Red sits in the lowest byte: 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF. The top byte is
// ignored.
QColor ColourFromRef(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// Inverse of ColourFromRef: red 64, green 128, blue 255 gives 0xFF8040. Alpha is dropped and the
// top byte stays zero.
std::uint32_t RefFromColour(const QColor& colour) {
    return static_cast<std::uint32_t>(colour.red()) | (static_cast<std::uint32_t>(colour.green()) << 8) |
           (static_cast<std::uint32_t>(colour.blue()) << 16);
}

// ---------------------------------------------------------------------------------------------
// Pages

AsymmSitePage::AsymmSitePage(AsymmSiteSheet* sheet, const char* helpTopic)
    : PropertyPage(sheet, QString::fromLatin1(helpTopic)), m_SiteSheet(sheet) {}

// A reference to the sheet's single working copy, not to the edited site; what one page writes is
// what the next one reads.
CAsymmSite& AsymmSitePage::site() const { return m_SiteSheet->working(); }

// Change tracking hangs on textEdited, which fires for user input but not for setText, so enter()
// can fill the fields without marking the sheet changed. The page is the first parent; adding the
// field to a group box's layout moves it into that box.
QLineEdit* AsymmSitePage::makeEdit(const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 10);
    connect(edit, &QLineEdit::textEdited, this, [this] { markChanged(); });
    return edit;
}

AsymmSiteAtomPage::AsymmSiteAtomPage(AsymmSiteSheet* sheet) : AsymmSitePage(sheet, "htm/atomproperties.htm") {
    setObjectName(QStringLiteral("atomPage"));
    m_Type = makeEdit("typeEdit");
    m_Type->setMaxLength(kMaxTypeLength);
    auto* pickButton = new QPushButton(QStringLiteral("&Pick..."), this);
    pickButton->setObjectName(QStringLiteral("pickButton"));
    m_Label = makeEdit("labelEdit");
    m_Label->setMaxLength(kMaxLabelLength);
    static constexpr const char* kCoordNames[3] = {"xEdit", "yEdit", "zEdit"};
    for (std::size_t i = 0; i < 3; ++i) m_Coords[i] = makeEdit(kCoordNames[i]);
    m_Occupancy = makeEdit("occupancyEdit");

    auto* identity = new QGridLayout;
    identity->addWidget(new QLabel(QStringLiteral("Atom Type"), this), 0, 0);
    identity->addWidget(m_Type, 0, 1);
    identity->addWidget(pickButton, 0, 2);
    identity->addWidget(new QLabel(QStringLiteral("Site Label"), this), 1, 0);
    identity->addWidget(m_Label, 1, 1);
    auto* position = new QFormLayout;
    position->addRow(QStringLiteral("x"), m_Coords[0]);
    position->addRow(QStringLiteral("y"), m_Coords[1]);
    position->addRow(QStringLiteral("z"), m_Coords[2]);
    position->addRow(QStringLiteral("Occupancy"), m_Occupancy);

    auto* adp = new QGroupBox(QStringLiteral("Atomic Displacement Parameter"), this);
    m_Isotropic = new QRadioButton(QStringLiteral("Isotropic"), adp);
    m_Isotropic->setObjectName(QStringLiteral("isotropicRadio"));
    m_Anisotropic = new QRadioButton(QStringLiteral("Anisotropic"), adp);
    m_Anisotropic->setObjectName(QStringLiteral("anisotropicRadio"));
    m_Uiso = makeEdit("uisoEdit");
    // The order of m_Uaniso: U11, U22, U33, U12, U13, U23; laid out as the upper triangle.
    static constexpr const char* kUNames[6] = {"u11Edit", "u22Edit", "u33Edit", "u12Edit", "u13Edit", "u23Edit"};
    static constexpr const char* kULabels[6] = {"u11", "u22", "u33", "u12", "u13", "u23"};
    // Grid cell of each component, counted from the third layout row because the radio buttons and
    // uiso take the first two. Index 4 (u13) has row 0 and column 2, so it lands in layout row 2,
    // column 2.
    static constexpr int kURow[6] = {0, 1, 2, 0, 0, 1};
    static constexpr int kUColumn[6] = {0, 1, 2, 1, 2, 2};
    auto* adpLayout = new QGridLayout(adp);
    adpLayout->addWidget(m_Isotropic, 0, 0);
    adpLayout->addWidget(m_Anisotropic, 0, 2);
    adpLayout->addWidget(new QLabel(QStringLiteral("uiso"), adp), 1, 0);
    adpLayout->addWidget(m_Uiso, 1, 1);
    for (std::size_t i = 0; i < 6; ++i) {
        m_Uaniso[i] = makeEdit(kUNames[i]);
        auto* cell = new QHBoxLayout;
        cell->addWidget(new QLabel(QString::fromLatin1(kULabels[i]), adp));
        cell->addWidget(m_Uaniso[i], 1);
        adpLayout->addLayout(cell, 2 + kURow[i], kUColumn[i]);
    }
    // The two radio buttons share a parent and exclude each other, so this one signal reports a
    // switch in either direction. It also fires for setChecked, which is why enter() blocks it.
    connect(m_Isotropic, &QRadioButton::toggled, this, [this] {
        enableDisplacement();
        markChanged();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(identity);
    layout->addLayout(position);
    layout->addWidget(adp);
    layout->addStretch(1);

    // From the first non-empty label typed here, the label belongs to the user: enter() no longer
    // overwrites it and a change of type no longer regenerates it. Clearing the field afterwards
    // does not undo this.
    connect(m_Label, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.isEmpty()) m_UserLabel = true;
    });
    connect(m_Type, &QLineEdit::textEdited, this, [this] { typeEdited(); });
    connect(pickButton, &QPushButton::clicked, this, [this] { pick(); });
}

void AsymmSiteAtomPage::enter() {
    const CAsymmSite& s = site();
    // A label typed by the user may not be stored yet, so refilling the page must not replace it.
    if (!m_UserLabel) m_Label->setText(QString::fromStdString(s.GetLabel()));
    m_Type->setText(QString::fromStdString(s.GetType()));
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    s.GetCoords(x, y, z);
    m_Coords[0]->setText(Number(x));
    m_Coords[1]->setText(Number(y));
    m_Coords[2]->setText(Number(z));
    m_Uiso->setText(Number(s.GetUiso()));
    double u[6];
    s.GetUaniso(u);
    for (std::size_t i = 0; i < 6; ++i) m_Uaniso[i]->setText(Number(u[i]));
    m_Occupancy->setText(Number(s.GetOccupancy()));
    // Loading a site is not an edit, so toggled must stay silent until both buttons are set. Its
    // handler is then skipped as well, which is why enableDisplacement() is called explicitly at
    // the end.
    const bool blocked = m_Isotropic->blockSignals(true);
    m_Isotropic->setChecked(s.GetUtype() != kUaniso);
    // Needed besides the line above: a checked button of an exclusive pair cannot be unchecked
    // directly, so a switch to anisotropic happens here, when checking this button clears the
    // other.
    m_Anisotropic->setChecked(s.GetUtype() == kUaniso);
    m_Isotropic->blockSignals(blocked);
    enableDisplacement();
}

// The enabled fields are the ones leave() stores. The disabled ones keep showing their values, but
// text in them is not written.
void AsymmSiteAtomPage::enableDisplacement() {
    const bool isotropic = m_Isotropic->isChecked();
    m_Uiso->setEnabled(isotropic);
    for (QLineEdit* edit : m_Uaniso) edit->setEnabled(!isotropic);
}

// Stops at the first rejected entry with a warning and returns false. The label goes first, so
// when the type is rejected the new label is already in the working copy, while coordinates,
// occupancy and displacement are still as before.
bool AsymmSiteAtomPage::leave() {
    CAsymmSite& s = site();
    const std::string label = Utf8(m_Label->text());
    if (!siteSheet()->labelFree(label) || s.SetLabel(label.c_str()) != 1) {
        ShowEditWarning(this, kInvalidLabel);
        return false;
    }
    if (s.SetType(Utf8(m_Type->text()).c_str(), 1) != 1) {
        m_Type->setFocus();
        m_Type->selectAll();
        ShowEditWarning(this, kInvalidSpecies);
        return false;
    }
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // The stored coordinates serve as separate fallbacks: with x stored as 0.25 and "abc" typed, x
    // stays 0.25 while y and z still take their new values.
    s.GetCoords(x, y, z);
    s.SetCoords(Read(m_Coords[0], x), Read(m_Coords[1], y), Read(m_Coords[2], z));
    s.SetOccupancy(Read(m_Occupancy, s.GetOccupancy()));
    if (m_Isotropic->isChecked()) {
        // enter() shows any type other than 2 as isotropic, so a site that had some other value
        // leaves this page with type 1.
        s.SetUtype(1);
        s.SetUiso(Read(m_Uiso, s.GetUiso()));
    } else {
        s.SetUtype(kUaniso);
        double u[6];
        s.GetUaniso(u);
        for (std::size_t i = 0; i < 6; ++i) u[i] = Read(m_Uaniso[i], u[i]);
        s.SetUaniso(u);
    }
    return true;
}

// An empty result keeps the present label. setText does not fire textEdited, so a generated label
// is not mistaken for one typed by the user and can be replaced again.
void AsymmSiteAtomPage::replaceLabelFromType() {
    const std::string label = siteSheet()->generateLabel(Utf8(m_Type->text()));
    if (!label.empty()) m_Label->setText(QString::fromStdString(label));
}

// Works from the text in the field; the working copy keeps its old type until leave().
void AsymmSiteAtomPage::typeEdited() {
    if (!m_UserLabel) replaceLabelFromType();
}

// Stores the page first, so the table opens on the type as typed and the refill below does not
// lose other entries. If leave() rejects something, the table does not open.
void AsymmSiteAtomPage::pick() {
    if (!leave()) return;
    // The table edits a separate object; unless it ends with OK, the site keeps the type that
    // leave() stored.
    CAtomInfo info(site().GetAtomInfo());
    if (RunPeriodicTable(info, this) == kDialogOk) {
        site().SetType(info.GetType().c_str(), 0);
        markChanged();
    }
    // Runs after a cancel too. It puts the stored label back into the field unless the user typed
    // one, so the label for a new type has to be generated after it.
    enter();
    if (!m_UserLabel) replaceLabelFromType();
}

AsymmSiteBondPage::AsymmSiteBondPage(AsymmSiteSheet* sheet) : AsymmSitePage(sheet, "htm/displayproperties.htm") {
    setObjectName(QStringLiteral("displayPage"));
    auto* bonds = new QGroupBox(QStringLiteral("Bonds"), this);
    m_BondType = new QComboBox(bonds);
    m_BondType->setObjectName(QStringLiteral("bondTypeCombo"));
    m_BondRadius = makeEdit("bondRadiusEdit");
    m_BondAll = new QCheckBox(QStringLiteral("Apply to all atoms of this type"), bonds);
    m_BondAll->setObjectName(QStringLiteral("bondApplyAllCheck"));
    auto* bondForm = new QFormLayout(bonds);
    bondForm->addRow(QStringLiteral("Bond Type"), m_BondType);
    bondForm->addRow(QStringLiteral("Bonding Radius"), m_BondRadius);
    bondForm->addRow(m_BondAll);

    auto* display = new QGroupBox(QStringLiteral("Display"), this);
    m_DisplayRadius = makeEdit("displayRadiusEdit");
    m_Custom = new QCheckBox(QStringLiteral("Custom"), display);
    m_Custom->setObjectName(QStringLiteral("customColourCheck"));
    m_Swatch = new QFrame(display);
    m_Swatch->setObjectName(QStringLiteral("colourSwatch"));
    m_Swatch->setFrameShape(QFrame::Box);
    m_Swatch->setFixedSize(kSwatchSize * 2, kSwatchSize);
    // Without this the frame would not paint the palette's Window colour that setSwatch() changes.
    m_Swatch->setAutoFillBackground(true);
    auto* pickButton = new QPushButton(QStringLiteral("Pick..."), display);
    pickButton->setObjectName(QStringLiteral("colourPickButton"));
    m_DisplayAll = new QCheckBox(QStringLiteral("Apply to all atoms of this type"), display);
    m_DisplayAll->setObjectName(QStringLiteral("displayApplyAllCheck"));
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(m_Custom);
    colourRow->addWidget(m_Swatch);
    colourRow->addWidget(pickButton);
    colourRow->addStretch(1);
    auto* displayForm = new QFormLayout(display);
    displayForm->addRow(QStringLiteral("Display Radius"), m_DisplayRadius);
    displayForm->addRow(QStringLiteral("Colour"), colourRow);
    displayForm->addRow(m_DisplayAll);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bonds);
    layout->addWidget(display);
    layout->addStretch(1);

    // activated and clicked fire for user actions only, so enter() can rebuild the list and set
    // the boxes without overwriting radii or marking the sheet changed.
    connect(m_BondType, &QComboBox::activated, this, [this](int index) {
        bondTypeChosen(index);
        markChanged();
    });
    connect(m_Custom, &QCheckBox::clicked, this, [this](bool checked) {
        customToggled(checked);
        markChanged();
    });
    connect(pickButton, &QPushButton::clicked, this, [this] { pickColour(); });
    for (QCheckBox* box : {m_BondAll, m_DisplayAll}) connect(box, &QCheckBox::clicked, this, [this] { markChanged(); });
}

// m_Colour is what writeDisplay() stores and what the colour dialog starts from; the palette
// merely shows it. Setting both here keeps them in step.
void AsymmSiteBondPage::setSwatch(QColor colour) {
    m_Colour = colour;
    QPalette palette = m_Swatch->palette();
    palette.setColor(QPalette::Window, colour);
    m_Swatch->setPalette(palette);
}

void AsymmSiteBondPage::enter() {
    const CAsymmSite& s = site();
    setSwatch(ColourFromRef(s.GetDisplayColour()));
    m_DisplayRadius->setText(Number(s.GetDisplayRadius()));
    // The site's bond type as a letter of the list: the element's default stands for its own kind.
    char own = s.GetBondType();
    if (own == 'd' || own == 'a') own = s.GetAtomInfo().GetBondType();
    // Rebuilt on each entry because the atom type, and with it the set of available radii, may
    // have changed on the first page.
    m_BondType->clear();
    int selected = -1;
    for (const BondTypeEntry& entry : kBondTypes) {
        // Kinds for which the element has no positive radius are left out; the negated comparison
        // also drops a NaN.
        if (entry.letter != 'x' && !(s.GetAtomInfo().GetBondRadius(entry.letter) > 0.0)) continue;
        // The letter travels with the item because omitted kinds shift the positions. An element
        // with only covalent and metallic radii gets Covalent, Metallic, Custom at 0, 1, 2, and
        // index 2 still yields 'x'.
        m_BondType->addItem(QString::fromLatin1(entry.text), QVariant::fromValue(static_cast<int>(entry.letter)));
        if (entry.letter == own) selected = m_BondType->count() - 1;
    }
    // Falls back to the first entry when the site's own kind is not listed for this element.
    m_BondType->setCurrentIndex(selected >= 0 ? selected : 0);
    m_BondRadius->setText(Number(s.GetBondRadius()));
    m_BondRadius->setEnabled(chosenBondType() == 'x');
    m_Custom->setChecked((s.GetCustomBits() & SiteCustomColour) != 0);
}

// Before the first enter() the list is empty, the item data is invalid and the result is the zero
// character.
char AsymmSiteBondPage::chosenBondType() const { return static_cast<char>(m_BondType->currentData().toInt()); }

void AsymmSiteBondPage::bondTypeChosen(int index) {
    const char letter = static_cast<char>(m_BondType->itemData(index).toInt());
    if (letter != 'x') {
        const double radius = site().GetAtomInfo().GetBondRadius(letter);
        m_BondRadius->setText(Number(radius));
        m_DisplayRadius->setText(Number(kDisplayRadiusFactor * radius));
    }
    m_BondRadius->setEnabled(letter == 'x');
}

void AsymmSiteBondPage::pickColour() {
    const QColor colour = QColorDialog::getColor(m_Colour, this);
    // An invalid colour means the dialog was cancelled; swatch and box stay as they are.
    if (!colour.isValid()) return;
    setSwatch(colour);
    // writeDisplay() stores the swatch colour only while this box is ticked. setChecked does not
    // fire clicked, so markChanged() has to be called separately.
    m_Custom->setChecked(true);
    markChanged();
}

// Unticking shows the element's colour again; ticking adopts the colour now in the swatch as the
// custom one.
void AsymmSiteBondPage::customToggled(bool checked) {
    if (!checked) setSwatch(ColourFromRef(static_cast<std::uint32_t>(site().GetAtomInfo().GetDisplayColour())));
}

// The target is the working copy in leave() or another site in commit(). The fallback comes from
// the target, so an unreadable radius leaves each site its own custom value. For a listed kind the
// letter is stored and the radius field is not read.
void AsymmSiteBondPage::writeBond(CAsymmSite& target) const {
    const char letter = chosenBondType();
    if (letter == 'x')
        target.SetBondRadius(Read(m_BondRadius, target.GetCustomBondRadius()));
    else
        target.SetBondType(letter);
}

// With the box unticked the swatch colour is not stored; the target's custom colour is cleared
// instead. The display radius is written in both cases.
void AsymmSiteBondPage::writeDisplay(CAsymmSite& target) const {
    if (m_Custom->isChecked())
        target.SetDisplayColour(RefFromColour(m_Colour));
    else
        target.ClearCustomColour();
    target.SetDisplayRadius(Read(m_DisplayRadius, target.GetDisplayRadius()));
}

bool AsymmSiteBondPage::leave() {
    writeBond(site());
    writeDisplay(site());
    return true;
}

// Does nothing when ok is false or the site has no unit.
void AsymmSiteBondPage::commit(bool ok) {
    CAsymmUnit* unit = siteSheet()->unit();
    if (!ok || unit == nullptr) return;
    // The other sites of the type take the settings whose box is ticked; the edited site gets
    // the working copy when the sheet closes.
    const std::string type = site().GetType();
    // The type comes from the working copy: after a change from Fe to O, the other O sites are
    // reached, not the remaining Fe ones. The edited site is recognised by address, so it must be
    // the unit's own element to be skipped.
    for (int i = 0; i < unit->GetNSites(); ++i) {
        CAsymmSite& other = unit->GetSite(i);
        if (&other == &siteSheet()->edited() || other.GetType() != type) continue;
        if (m_BondAll->isChecked()) writeBond(other);
        if (m_DisplayAll->isChecked()) writeDisplay(other);
    }
}

AsymmSiteDiffPage::AsymmSiteDiffPage(AsymmSiteSheet* sheet) : AsymmSitePage(sheet, "htm/diffractionproperties.htm") {
    setObjectName(QStringLiteral("diffractionPage"));
    static constexpr const char* kNames[9] = {"a1Edit", "b1Edit", "a2Edit", "b2Edit", "a3Edit",
                                              "b3Edit", "a4Edit", "b4Edit", "cEdit"};
    static constexpr const char* kLabels[9] = {"a1", "b1", "a2", "b2", "a3", "b3", "a4", "b4", "c"};
    auto* xray = new QGroupBox(QStringLiteral("X-Ray Scattering Factor"), this);
    auto* xrayLayout = new QGridLayout(xray);
    for (std::size_t i = 0; i < 9; ++i) {
        m_Coeffs[i] = makeEdit(kNames[i]);
        // a and b of one term side by side; c alone on the last row.
        const int row = static_cast<int>(i / 2);
        // Doubled because each label has a column of its own. Index 5 (b3) gets row 2 with its
        // label in column 2 and field in column 3; index 8 (c) gets row 4, column 0.
        const int column = static_cast<int>(i % 2) * 2;
        xrayLayout->addWidget(new QLabel(QString::fromLatin1(kLabels[i]), xray), row, column);
        xrayLayout->addWidget(m_Coeffs[i], row, column + 1);
    }
    auto* neutron = new QGroupBox(QStringLiteral("Neutron Scattering Length"), this);
    m_NeutronRe = makeEdit("neutronReEdit");
    m_NeutronIm = makeEdit("neutronImEdit");
    auto* neutronLayout = new QFormLayout(neutron);
    neutronLayout->addRow(QStringLiteral("Re(b)"), m_NeutronRe);
    neutronLayout->addRow(QStringLiteral("Im(b)"), m_NeutronIm);
    auto* resetButton = new QPushButton(QStringLiteral("&Reset To Default Values"), this);
    resetButton->setObjectName(QStringLiteral("resetButton"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(xray);
    layout->addWidget(neutron);
    layout->addWidget(resetButton, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // Refilling the fields does not fire textEdited, so the change has to be reported here.
    connect(resetButton, &QPushButton::clicked, this, [this] {
        reset();
        markChanged();
    });
}

void AsymmSiteDiffPage::enter() {
    double coeffs[9];
    site().GetXRaySFactor(coeffs);
    for (std::size_t i = 0; i < 9; ++i) m_Coeffs[i]->setText(Number(coeffs[i]));
    const std::complex<double> b = site().GetNeutronSFactor();
    m_NeutronRe->setText(Number(b.real()));
    m_NeutronIm->setText(Number(b.imag()));
}

bool AsymmSiteDiffPage::leave() {
    double coeffs[9];
    site().GetXRaySFactor(coeffs);
    // Each coefficient falls back to its own current value, so one unreadable field does not
    // disturb the other eight.
    for (std::size_t i = 0; i < 9; ++i) coeffs[i] = Read(m_Coeffs[i], coeffs[i]);
    const std::complex<double> b = site().GetNeutronSFactor();
    // The values shown become the site's own, whether typed or the element's.
    site().SetXRaySFactor(coeffs);
    site().SetNeutronSFactor({Read(m_NeutronRe, b.real()), Read(m_NeutronIm, b.imag())});
    return true;
}

// Clears the working copy at once, without waiting for leave(). The refill then discards text
// typed on this page.
void AsymmSiteDiffPage::reset() {
    site().ClearCustomScattering();
    enter();
}

// ---------------------------------------------------------------------------------------------
// Sheet

AsymmSiteSheet::AsymmSiteSheet(CAsymmSite& edited, CAsymmUnit* unit, QWidget* parent)
    : PropertySheet(QStringLiteral("Asymmetric Unit Site"), parent), m_Edited(edited), m_Unit(unit), m_Working(edited) {
    setObjectName(QStringLiteral("AsymmetricUnitSite"));
    // m_Working is already a copy of the edited site at this point, and the pages reach it through
    // the sheet pointer. The sheet holds a reference to the edited site, which must outlive it.
    m_AtomPage = new AsymmSiteAtomPage(this);
    m_BondPage = new AsymmSiteBondPage(this);
    m_DiffPage = new AsymmSiteDiffPage(this);
    addPage(m_AtomPage, QStringLiteral("Atom Properties"));
    addPage(m_BondPage, QStringLiteral("Display Properties"));
    addPage(m_DiffPage, QStringLiteral("Diffraction Properties"));
}

// A label found in the unit is still free if its holder is the edited site: the site that is Fe1
// may stay Fe1, but another may not become Fe1. Without a unit any non-empty label passes.
bool AsymmSiteSheet::labelFree(const std::string& label) const {
    if (label.empty()) return false;
    if (m_Unit == nullptr) return true;
    const int i = m_Unit->FindSite(label.c_str());
    return i < 0 || &m_Unit->GetSite(i) == &m_Edited;
}

// Without a unit a temporary empty one makes the label, so no existing sites influence it.
std::string AsymmSiteSheet::generateLabel(const std::string& type) const {
    if (m_Unit != nullptr) return m_Unit->GenerateLabel(type.c_str());
    return CAsymmUnit().GenerateLabel(type.c_str());
}

// Assigns the whole site, including values no page shows. commit() skips the edited site and
// relies on this assignment for it.
void AsymmSiteSheet::confirmed() { m_Edited = m_Working; }

void AsymmSiteSheet::applied() { m_Edited = m_Working; }

// Blocks until the sheet closes; unit may be null. The result tells how the sheet was closed, not
// whether the site changed, since applied() may have written to it before a cancel.
long RunAsymmSiteSheet(CAsymmSite& edited, CAsymmUnit* unit, QWidget* parent) {
    AsymmSiteSheet sheet(edited, unit, parent);
    return sheet.exec() == QDialog::Accepted ? kDialogOk : kDialogCancel;
}

}  // namespace kerbos::dialogs
