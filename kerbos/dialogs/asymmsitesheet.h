// The site property sheet "Asymmetric Unit Site": Atom Properties (label, type, position,
// occupancy, displacement), Display Properties (bond type and radius, display radius and colour,
// each optionally for every site of the type) and Diffraction Properties (the X-ray form-factor
// coefficients and the neutron scattering length the site uses). The sheet edits a working copy
// of one site; OK copies it back into the edited site, Apply does so at once.
//
// Object names:
//  Atom Properties ("atomPage"): "typeEdit", "pickButton", "labelEdit", "xEdit", "yEdit",
//    "zEdit", "occupancyEdit", "isotropicRadio", "anisotropicRadio", "uisoEdit", "u11Edit",
//    "u22Edit", "u33Edit", "u12Edit", "u13Edit", "u23Edit".
//  Display Properties ("displayPage"): "bondTypeCombo" (each entry's letter in Qt::UserRole),
//    "bondRadiusEdit", "bondApplyAllCheck", "displayRadiusEdit", "customColourCheck",
//    "colourSwatch", "colourPickButton", "displayApplyAllCheck".
//  Diffraction Properties ("diffractionPage"): "a1Edit", "b1Edit", "a2Edit", "b2Edit", "a3Edit",
//    "b3Edit", "a4Edit", "b4Edit", "cEdit", "neutronReEdit", "neutronImEdit", "resetButton".
#ifndef KERBOS_DIALOGS_ASYMMSITESHEET_H
#define KERBOS_DIALOGS_ASYMMSITESHEET_H

#include <QColor>

#include <array>
#include <cstdint>

#include "kerbos/dialogs/propertysheet.h"
#include "kerbos/structure/asymmsite.h"

class CAsymmUnit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QFrame;

namespace kerbos::dialogs {

class AsymmSiteSheet;

class AsymmSitePage : public PropertyPage {
    Q_OBJECT

public:
    AsymmSitePage(AsymmSiteSheet* sheet, const char* helpTopic);

protected:
    CAsymmSite& site() const;
    AsymmSiteSheet* siteSheet() const { return m_SiteSheet; }
    // A line edit named `name` whose user edits mark the sheet as changed.
    QLineEdit* makeEdit(const char* name);

private:
    AsymmSiteSheet* m_SiteSheet;
};

class AsymmSiteAtomPage : public AsymmSitePage {
    Q_OBJECT

public:
    explicit AsymmSiteAtomPage(AsymmSiteSheet* sheet);
    void enter() override;
    bool leave() override;

private:
    void typeEdited();
    void pick();
    void enableDisplacement();
    void replaceLabelFromType();

    QLineEdit* m_Type = nullptr;
    QLineEdit* m_Label = nullptr;
    std::array<QLineEdit*, 3> m_Coords{};
    QLineEdit* m_Occupancy = nullptr;
    QRadioButton* m_Isotropic = nullptr;
    QRadioButton* m_Anisotropic = nullptr;
    QLineEdit* m_Uiso = nullptr;
    // In the order U11, U22, U33, U12, U13, U23.
    std::array<QLineEdit*, 6> m_Uaniso{};
    bool m_UserLabel = false;
};

class AsymmSiteBondPage : public AsymmSitePage {
    Q_OBJECT

public:
    explicit AsymmSiteBondPage(AsymmSiteSheet* sheet);
    void enter() override;
    bool leave() override;
    void commit(bool ok) override;

private:
    void bondTypeChosen(int index);
    void pickColour();
    void customToggled(bool checked);
    void setSwatch(QColor colour);
    char chosenBondType() const;
    // The three settings of the page made on one site.
    void writeBond(CAsymmSite& target) const;
    void writeDisplay(CAsymmSite& target) const;

    QComboBox* m_BondType = nullptr;
    QLineEdit* m_BondRadius = nullptr;
    QCheckBox* m_BondAll = nullptr;
    QLineEdit* m_DisplayRadius = nullptr;
    QCheckBox* m_Custom = nullptr;
    QFrame* m_Swatch = nullptr;
    QCheckBox* m_DisplayAll = nullptr;
    QColor m_Colour;
};

class AsymmSiteDiffPage : public AsymmSitePage {
    Q_OBJECT

public:
    explicit AsymmSiteDiffPage(AsymmSiteSheet* sheet);
    void enter() override;
    bool leave() override;

private:
    void reset();

    std::array<QLineEdit*, 9> m_Coeffs{};
    QLineEdit* m_NeutronRe = nullptr;
    QLineEdit* m_NeutronIm = nullptr;
};

class AsymmSiteSheet : public PropertySheet {
    Q_OBJECT

public:
    // `unit` is the asymmetric unit the site belongs to or is to join (labels must stay unique
    // in it; "Apply to all atoms of this type" reaches its sites); `edited` may be a site of it
    // or a new site.
    AsymmSiteSheet(CAsymmSite& edited, CAsymmUnit* unit, QWidget* parent = nullptr);

    CAsymmSite& working() { return m_Working; }
    CAsymmSite& edited() const { return m_Edited; }
    CAsymmUnit* unit() const { return m_Unit; }
    AsymmSiteAtomPage* atomPage() const { return m_AtomPage; }
    AsymmSiteBondPage* bondPage() const { return m_BondPage; }
    AsymmSiteDiffPage* diffPage() const { return m_DiffPage; }

    // True when `label` may be the site's label: not empty and carried by no other site.
    bool labelFree(const std::string& label) const;
    // The label made from a type as for new atoms.
    std::string generateLabel(const std::string& type) const;

protected:
    void confirmed() override;
    void applied() override;

private:
    CAsymmSite& m_Edited;
    CAsymmUnit* m_Unit;
    CAsymmSite m_Working;
    AsymmSiteAtomPage* m_AtomPage = nullptr;
    AsymmSiteBondPage* m_BondPage = nullptr;
    AsymmSiteDiffPage* m_DiffPage = nullptr;
};

// Runs the sheet modally; after OK the working site is in `edited`. Returns kDialogOk or
// kDialogCancel.
long RunAsymmSiteSheet(CAsymmSite& edited, CAsymmUnit* unit, QWidget* parent);

// 0x00BBGGRR and back.
QColor ColourFromRef(std::uint32_t colour);
std::uint32_t RefFromColour(const QColor& colour);

}  // namespace kerbos::dialogs

#endif
