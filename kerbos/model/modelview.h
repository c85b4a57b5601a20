// The model view: what a picture of a structure model needs. The model's atoms and bonds are
// repeated over a replication volume of whole cells; drawing options (title, background and
// bond colours, bond radius, whether to draw the cell) are kept with their stored defaults in
// the settings section "StructureDrawing"; ExportVRML writes the scene as a VRML 2.0 file.
//
// Conventions:
//  - Update masks and reports: bit 1 title, 2 cell, 4 atoms, 8 bonds (the model's
//    Model...Changed bits), reports as the View...Changed bits below.
//  - Colours 0x00BBGGRR. Lengths in Angstrom. Indices 0-based.
//  - The view reads its model only inside ConnectToModel and Update: the host passes on the
//    model's reports (the component class does it from the model's events).
//  - Setters of the options report their bit only when the value changes.
#ifndef KERBOS_MODEL_MODELVIEW_H
#define KERBOS_MODEL_MODELVIEW_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kerbos/kerbos_export.h"
#include "kerbos/model/changegate.h"
#include "kerbos/model/modeltypes.h"
#include "kerbos/model/replication.h"
#include "kerbos/model/structuremodel.h"

inline constexpr std::uint32_t ViewTitleChanged = 1;
inline constexpr std::uint32_t ViewCellChanged = 2;
inline constexpr std::uint32_t ViewAtomChanged = 4;
inline constexpr std::uint32_t ViewBondChanged = 8;
inline constexpr std::uint32_t ViewBackgrndChanged = 16;
inline constexpr std::uint32_t ViewBondColourChanged = 32;
inline constexpr std::uint32_t ViewSelectedBondColourChanged = 64;
inline constexpr std::uint32_t ViewSelectedAtomColourChanged = 128;
inline constexpr std::uint32_t ViewDrawCellChanged = 256;
inline constexpr std::uint32_t ViewReplicationChanged = 512;

class KERBOS_API CModelView {
public:
    static constexpr const char* kSettingsSection = "StructureDrawing";
    // How far outside the replication volume a replicated atom or bond point may lie.
    static constexpr double kReplicationTolerance = 1e-6;

    using ChangeHandler = CChangeGate::Handler;

    // Defaults, then the stored settings.
    CModelView();

    // Reads the five settings (a missing or unreadable one leaves its field as it is);
    // SaveSettings writes them: 1 on success, 0 on failure.
    void LoadSettings();
    int SaveSettings() const;

    // 0 when already connected; otherwise keeps the model and updates with everything.
    int ConnectToModel(const CStructureModel& model);
    // 0 when not connected.
    int DisconnectFromModel();
    const CStructureModel* GetModel() const { return m_Model; }

    // Brings the view up to date for the mask and raises the reported bits (their union).
    std::uint32_t Update(std::uint32_t mask);

    void SetChangeHandler(ChangeHandler handler) { m_Events.SetHandler(std::move(handler)); }
    void SuspendEvents(bool suspend) { m_Events.Suspend(suspend); }
    bool EventsSuspended() const { return m_Events.Suspended(); }

    const std::string& GetTitle() const { return m_Title; }
    void SetTitle(const std::string& title);
    colour GetBackgroundColour() const { return m_Background; }
    void SetBackgroundColour(colour value);
    colour GetBondColour() const { return m_BondColour; }
    void SetBondColour(colour value);
    colour GetSelectedBondColour() const { return m_SelectedBondColour; }
    void SetSelectedBondColour(colour value);
    colour GetSelectedAtomColour() const { return m_SelectedAtomColour; }
    void SetSelectedAtomColour(colour value);
    int GetDrawCell() const { return m_DrawCell; }
    // Any non-zero value is 1.
    void SetDrawCell(int draw);
    double GetBondRadius() const { return m_BondRadius; }
    // Stored and saved; the scene's bonds keep the prototype's own radius.
    void SetBondRadius(double radius) { m_BondRadius = radius; }

    // Sets the volume and, when connected, replicates atoms and bonds anew (as for mask 12).
    void SetReplication(double minA, double maxA, double minB, double maxB, double minC, double maxC);
    const CReplication& GetReplication() const { return m_Replication; }
    // Orthogonal to fractional coordinates, from the model's cell at the last cell update.
    const matrix& GetMetric() const { return m_Metric; }

    const std::vector<modelAtom>& GetAtoms() const { return m_Atoms; }
    const std::vector<modelBond>& GetBonds() const { return m_Bonds; }

    // The scene text ExportVRML writes.
    std::string VRMLText(bool interactive) const;
    // Writes the scene to path through a temporary file renamed into place. False with a
    // message naming the path and the cause when nothing was written; an empty path is
    // "no path given" (choosing a file is the host's: the dialogs module asks for one).
    bool ExportVRML(const std::string& path, bool interactive, std::string& error) const;

    // The copies of the model's atoms (bonds) that lie in the replication volume, widened by
    // kReplicationTolerance, translation by translation: i on a slowest, k on c fastest, each
    // over trunc(min - 1) <= i < trunc(max + 1); the model's order within a translation.
    static std::vector<modelAtom> ReplicateAtoms(const CStructureModel& model, const CReplication& replication,
                                                 const matrix& metric);
    static std::vector<modelBond> ReplicateBonds(const CStructureModel& model, const CReplication& replication,
                                                 const matrix& metric);

private:
    const CStructureModel* m_Model = nullptr;
    std::vector<modelAtom> m_Atoms;
    std::vector<modelBond> m_Bonds;
    CReplication m_Replication;
    std::string m_Title;
    colour m_Background{0u};
    colour m_BondColour{8355711u};
    colour m_SelectedBondColour{16777215u};
    colour m_SelectedAtomColour{16777215u};
    int m_DrawCell = 1;
    double m_BondRadius = 0.2;
    matrix m_Metric;
    CChangeGate m_Events;
};

#endif
