/*
 * Keeps a view's own copy of a structure model, repeated over ranges of unit cells, and reports
 * changes as bits. ConnectToModel runs a full Update; later calls redo the parts named in their
 * mask. A rebuild walks the candidate cell translations and keeps the copies that lie, in
 * fractional coordinates, within the ranges. The setters for title, colours and cell drawing raise
 * their bit only when the value really changes. Settings are read from the profile on construction
 * and written back by SaveSettings.
 */
#include "kerbos/model/modelview.h"

#include <cmath>
#include <cstdint>

#include "kerbos/model/cformat.h"
#include "kerbos/model/vrmlscene.h"
#include "kerbos/structure/profile.h"
#include "platform/file/atomicfile.h"

namespace {

constexpr const char* kDefaultBondRadius = "0.2";
constexpr const char* kDefaultReplication = "0 1 0 1 0 1";

// The integer translations along one axis whose cells can hold a point of [min, max].
struct TranslationRange {
    int first;
    int end;  // one past the last
};

// Gives generous candidates that InWidenedVolume then filters. The range 0..1 gives first = -1 and
// end = 2, so -1, 0 and 1 are tried; 0.5..1.5 gives trunc(-0.5) = 0 and trunc(2.5) = 2, so 0 and
// 1.
TranslationRange Translations(const CReplication& replication, int axis) {
    return {static_cast<int>(std::trunc(replication.Min(axis) - 1.0)),
            static_cast<int>(std::trunc(replication.Max(axis) + 1.0))};
}

bool InWidenedVolume(const CReplication& replication, const vector3D& f) {
    const double values[3] = {f.x, f.y, f.z};
    for (int axis = 0; axis < 3; ++axis) {
        // The tolerance keeps points on a boundary in spite of rounding. The negated form also
        // rejects NaN.
        if (!(values[axis] >= replication.Min(axis) - CModelView::kReplicationTolerance &&
              values[axis] <= replication.Max(axis) + CModelView::kReplicationTolerance))
            return false;
    }
    return true;
}

// Calls visit(T, t) for every translation of the volume, T orthogonal and t = metric x T.
template <typename Visit>
void ForEachTranslation(const CStructureModel& model, const CReplication& replication, const matrix& metric,
                        Visit visit) {
    const TranslationRange ra = Translations(replication, 0);
    const TranslationRange rb = Translations(replication, 1);
    const TranslationRange rc = Translations(replication, 2);
    for (int i = ra.first; i < ra.end; ++i)
        for (int j = rb.first; j < rb.end; ++j)
            for (int k = rc.first; k < rc.end; ++k) {
                // The model turns the cell counts into an orthogonal shift; the metric takes that
                // back to fractions for the volume test.
                const vector3D T = model.GetReplicationVector(vector3D(i, j, k));
                visit(T, metric * T);
            }
}

}  // namespace

CModelView::CModelView() { LoadSettings(); }

// Raises no event and rebuilds nothing. A radius that does not parse leaves the member as it was,
// and the ranges are taken over only when all six numbers are read, so no half-read set is
// applied. The default bond colour 16777215 is 0xFFFFFF, white.
void CModelView::LoadSettings() {
    using namespace kerbos;
    m_DrawCell = profile::GetInt(kSettingsSection, "UnitCell", 1) != 0 ? 1 : 0;
    m_Background = colour(static_cast<std::uint32_t>(profile::GetInt(kSettingsSection, "BackgroundColour", 0)));
    m_BondColour = colour(static_cast<std::uint32_t>(profile::GetInt(kSettingsSection, "BondColour", 16777215)));
    double radius = 0.0;
    if (model::CScanNumbers(profile::GetString(kSettingsSection, "BondRadius", kDefaultBondRadius), &radius, 1) == 1)
        m_BondRadius = radius;
    double ranges[6];
    if (model::CScanNumbers(profile::GetString(kSettingsSection, "Replication", kDefaultReplication), ranges, 6) == 6)
        m_Replication.SetReplication(ranges);
}

int CModelView::SaveSettings() const {
    using namespace kerbos;
    double r[6];
    m_Replication.GetReplication(r);
    // The &= does not short-circuit, so later values are still written after one has failed. The
    // %g below keeps six significant digits: 0.123456789 is stored as 0.123457.
    int ok = profile::WriteInt(kSettingsSection, "UnitCell", m_DrawCell);
    ok &= profile::WriteInt(kSettingsSection, "BackgroundColour", static_cast<int>(m_Background.Value()));
    ok &= profile::WriteInt(kSettingsSection, "BondColour", static_cast<int>(m_BondColour.Value()));
    ok &= profile::WriteString(kSettingsSection, "BondRadius", model::CFormat("%g", m_BondRadius));
    ok &= profile::WriteString(kSettingsSection, "Replication",
                               model::CFormat("%g %g %g %g %g %g", r[0], r[1], r[2], r[3], r[4], r[5]));
    return ok;
}

// Returns 0 and keeps the present model when one is connected. Only the address is kept, so the
// model must stay alive until DisconnectFromModel.
int CModelView::ConnectToModel(const CStructureModel& model) {
    if (m_Model) return 0;
    m_Model = &model;
    Update(kModelUpdateAll);
    return 1;
}

// The copied title, atoms and bonds stay and no event is raised; later Updates do nothing.
int CModelView::DisconnectFromModel() {
    if (!m_Model) return 0;
    m_Model = nullptr;
    return 1;
}

// The cell step must precede the atom and bond steps, which use m_Metric. A mask with the cell bit
// alone refreshes the metric but leaves the old copies of atoms and bonds, so the caller must add
// their bits to rebuild them. The returned bits are those of this call, even if their report is
// held back.
std::uint32_t CModelView::Update(std::uint32_t mask) {
    if (!m_Model) return 0;
    std::uint32_t reported = 0;
    if (mask & ModelTitleChanged) {
        m_Title = m_Model->GetTitle();
        reported |= ViewTitleChanged;
    }
    if (mask & ModelCellChanged) {
        m_Metric = m_Model->GetFractionalisationMatrix();
        reported |= ViewCellChanged;
    }
    if (mask & ModelAtomChanged) {
        m_Atoms = ReplicateAtoms(*m_Model, m_Replication, m_Metric);
        reported |= ViewAtomChanged;
    }
    if (mask & ModelBondChanged) {
        m_Bonds = ReplicateBonds(*m_Model, m_Replication, m_Metric);
        reported |= ViewBondChanged;
    }
    m_Events.Raise(reported);
    return reported;
}

// A later Update with ModelTitleChanged replaces this title with the model's.
void CModelView::SetTitle(const std::string& title) {
    if (title == m_Title) return;
    m_Title = title;
    m_Events.Raise(ViewTitleChanged);
}

void CModelView::SetBackgroundColour(colour value) {
    if (value == m_Background) return;
    m_Background = value;
    m_Events.Raise(ViewBackgrndChanged);
}

void CModelView::SetBondColour(colour value) {
    if (value == m_BondColour) return;
    m_BondColour = value;
    m_Events.Raise(ViewBondColourChanged);
}

void CModelView::SetSelectedBondColour(colour value) {
    if (value == m_SelectedBondColour) return;
    m_SelectedBondColour = value;
    m_Events.Raise(ViewSelectedBondColourChanged);
}

void CModelView::SetSelectedAtomColour(colour value) {
    if (value == m_SelectedAtomColour) return;
    m_SelectedAtomColour = value;
    m_Events.Raise(ViewSelectedAtomColourChanged);
}

void CModelView::SetDrawCell(int draw) {
    // Reduced to 0 or 1 before comparing, so going from 1 to -1 is no change.
    const int flag = draw != 0 ? 1 : 0;
    if (flag == m_DrawCell) return;
    m_DrawCell = flag;
    m_Events.Raise(ViewDrawCellChanged);
}

void CModelView::SetReplication(double minA, double maxA, double minB, double maxB, double minC, double maxC) {
    m_Replication.SetReplication(minA, maxA, minB, maxB, minC, maxC);
    // Rebuilds even when the ranges are the same as before. Without a model they are just kept for
    // the next connection.
    if (m_Model) Update(ModelAtomChanged | ModelBondChanged);
}

std::string CModelView::VRMLText(bool interactive) const { return kerbos::model::BuildVrmlScene(*this, interactive); }

bool CModelView::ExportVRML(const std::string& path, bool interactive, std::string& error) const {
    if (path.empty()) {
        error = "no path given";
        return false;
    }
    error = platform::file::WriteFileAtomically(path, VRMLText(interactive));
    return error.empty();
}

std::vector<modelAtom> CModelView::ReplicateAtoms(const CStructureModel& model, const CReplication& replication,
                                                  const matrix& metric) {
    std::vector<modelAtom> result;
    const std::vector<modelAtom>& atoms = model.GetAtoms();
    std::vector<vector3D> fractional;
    fractional.reserve(atoms.size());
    // Each position is converted once; since the metric is linear, adding t gives the fraction of
    // the shifted atom without another matrix product.
    for (const modelAtom& atom : atoms) fractional.push_back(metric * atom.position);
    ForEachTranslation(model, replication, metric, [&](const vector3D& T, const vector3D& t) {
        for (std::size_t n = 0; n < atoms.size(); ++n) {
            // Both ends of a range count as inside. With 0..1 on each axis, an atom at fraction
            // (0, 0, 0) passes for shifts 0 and 1 along each axis and appears eight times, once at
            // each corner.
            if (!InWidenedVolume(replication, fractional[n] + t)) continue;
            result.push_back(atoms[n]);
            result.back().Translate(T);
        }
    });
    return result;
}

std::vector<modelBond> CModelView::ReplicateBonds(const CStructureModel& model, const CReplication& replication,
                                                  const matrix& metric) {
    std::vector<modelBond> result;
    const std::vector<modelBond>& bonds = model.GetBonds();
    std::vector<vector3D> starts;
    std::vector<vector3D> ends;
    for (const modelBond& bond : bonds) {
        starts.push_back(metric * bond.startPoint);
        ends.push_back(metric * bond.endPoint);
    }
    ForEachTranslation(model, replication, metric, [&](const vector3D& T, const vector3D& t) {
        for (std::size_t n = 0; n < bonds.size(); ++n) {
            // Both ends must lie inside, so a bond that crosses the boundary is dropped, not cut.
            // With the range 0..1, a bond from 0.8 to 1.2 fails at shift 0 and, as -0.2 to 0.2, at
            // shift -1, unless the tolerance reaches 0.2.
            if (!InWidenedVolume(replication, starts[n] + t) || !InWidenedVolume(replication, ends[n] + t)) continue;
            result.push_back(bonds[n]);
            result.back().Translate(T);
        }
    });
    return result;
}
