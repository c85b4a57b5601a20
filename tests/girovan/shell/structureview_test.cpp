// Crystal > Structure View on real widgets: the picture drawn from the crystal library's
// structure model and model view (created by class identifier through the component runtime),
// the library's dialogs for the replication range and the bond tolerance, turning, zooming,
// the atom label under the pointer, the ellipsoids of Go and the PNG export.
#include "gui/app.h"
#include "gui/modal.h"

#include <gtest/gtest.h>

#include "girovan/project_fixture.h"
#include "platform/registry_fixture.h"
#include "test_paths.h"

#include "girovan/description/state.h"
#include "girovan/description/sync.h"
#include "girovan/optics/ellipsoids.h"
#include "girovan/shell/mainform.h"
#include "girovan/shell/settings.h"
#include "girovan/shell/structurecanvas.h"
#include "girovan/shell/structureview.h"
#include "kerbos/imodelatoms.h"
#include "platform/com/comptr.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace girovan;
namespace fs = std::filesystem;

const fs::path kExamples = fs::path(KERBOS_TEST_DATA_DIR) / ".." / ".." / "examples";

void ExpectFileDialog(const QString& path) {
    guitest::ExpectModal([path](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

// The library's Drawing Properties dialog: the replication range typed in, then OK.
void ExpectDrawingProperties(const std::vector<std::pair<const char*, const char*>>& fields) {
    guitest::ExpectModal([fields](QWidget* widget) {
        ASSERT_EQ(widget->objectName(), QStringLiteral("DrawingProperties"));
        for (const auto& [name, text] : fields) {
            auto* edit = widget->findChild<QLineEdit*>(QString::fromLatin1(name));
            ASSERT_NE(edit, nullptr) << name;
            edit->setText(QString::fromLatin1(text));
        }
        widget->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
}

class StructureViewTest : public projecttest::KerbosRegistry {
protected:
    void SetUp() override {
        guitest::ClearModals();
        KerbosRegistry::SetUp();
        if (HasFatalFailure()) return;
        MainSettings()->clear();
        m_state = std::make_unique<ProgramState>();
        m_form = std::make_unique<TMainForm>(*m_state);
        m_form->CreateAboutBox();
        m_form->CreateDialogs();
        m_form->resize(1100, 760);
        m_form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
        m_form->OpenPath(QString::fromStdString((kExamples / "alpha-quartz.gyr").string()));
        ASSERT_EQ(m_state->Cryst.NUnitCell, 9);
    }
    void TearDown() override {
        EXPECT_EQ(guitest::PendingModals(), 0);
        guitest::ClearModals();
        m_form.reset();
        m_state.reset();
        KerbosRegistry::TearDown();
    }

    TStructureView& OpenView() {
        m_form->StructureView1->trigger();
        TStructureView* view = m_form->StructureView();
        if (view == nullptr) throw std::runtime_error("no structure view");
        view->resize(640, 560);
        Paint(*view);
        return *view;
    }
    // Paints the canvas now, as the window system would before the user looks.
    static const CanvasPaint& Paint(TStructureView& view) {
        view.Canvas()->repaint();
        return view.Canvas()->LastPaint();
    }
    static void ExpectCountsOfTheModel(TStructureView& view) {
        const CanvasPaint& paint = Paint(view);
        EXPECT_EQ(paint.atoms, view.Source().AtomCount());
        EXPECT_EQ(paint.bonds, view.Source().BondCount());
    }
    static QPoint Where(TStructureView& view, int atom) {
        const ScreenPoint p = Project(view.Canvas()->Camera(), view.Canvas()->Scene().atoms.at(atom).position);
        return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
    }
    // The atom nearest to the viewer: nothing can cover its centre.
    static int FrontAtom(TStructureView& view) {
        const SceneCamera camera = view.Canvas()->Camera();
        const auto& atoms = view.Canvas()->Scene().atoms;
        int front = 0;
        for (std::size_t i = 1; i < atoms.size(); ++i)
            if (Project(camera, atoms[i].position).depth > Project(camera, atoms[front].position).depth)
                front = static_cast<int>(i);
        return front;
    }
    QString TempFile(const char* name) const { return QString::fromStdString(m_dir + "/" + name); }

    std::unique_ptr<ProgramState> m_state;
    std::unique_ptr<TMainForm> m_form;
};

TEST_F(StructureViewTest, DrawsTheAtomsAndBondsOfTheModelAndFollowsTheLibrarysDialogs) {
    EXPECT_EQ(m_form->StructureView1->objectName(), QStringLiteral("StructureView1"));
    EXPECT_EQ(m_form->StructureView1->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    ASSERT_TRUE(m_form->StructureView1->isEnabled());
    // The shortcut opens it as the menu item does.
    QTest::keyClick(m_form.get(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(m_form->StructureView(), nullptr);
    TStructureView& view = OpenView();
    EXPECT_EQ(m_form->ClientArea()->subWindowList().count(&view), 1);  // raised, not opened twice
    EXPECT_EQ(view.windowTitle(),
              QStringLiteral("Structure View - ") + QString::fromStdString(m_state->Cryst.Title.str()).trimmed());
    EXPECT_EQ(m_form->HelpContextOf(view.Canvas()), 40);

    // One cell, 0..1 on each axis: the 9 atoms of quartz and their images on the cell faces.
    const CanvasPaint& first = Paint(view);
    EXPECT_GE(first.atoms, 9);
    EXPECT_GT(first.bonds, 0);
    EXPECT_EQ(first.cellEdges, 12);
    EXPECT_TRUE(first.arrow);
    ExpectCountsOfTheModel(view);
    // The model itself holds the unit cell; the view adds the images on the faces.
    platform::com::ComPtr<IModelAtoms> modelAtoms;
    ASSERT_EQ(view.Source().Model().QueryInterface(IID_IModelAtoms, modelAtoms.PutVoid()), S_OK);
    LONG unitCell = 0;
    ASSERT_EQ(modelAtoms->GetNAtoms(&unitCell), S_OK);
    EXPECT_EQ(unitCell, 9);
    const int oneCell = view.Source().AtomCount();
    const int oneCellBonds = view.Source().BondCount();
    EXPECT_TRUE(guitest::SaveScreenshot(view, QStringLiteral("structure-view")));

    // Two cells along a through the library's Drawing Properties.
    ExpectDrawingProperties({{"maxAEdit", "2"}});
    view.ReplicationButton->click();
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_EQ(view.Source().Replication()[1], 2.0);
    EXPECT_GT(view.Source().AtomCount(), oneCell);
    EXPECT_GT(view.Source().BondCount(), oneCellBonds);
    ExpectCountsOfTheModel(view);
    EXPECT_TRUE(view.Canvas()->Legend().front().contains(QStringLiteral("a 0 to 2")));

    // The context menu has the same commands: Replication... back to one cell.
    const QList<QAction*> menu = view.Canvas()->actions();
    ASSERT_EQ(menu.size(), 3);
    EXPECT_EQ(menu[0]->text(), QStringLiteral("Replication..."));
    ExpectDrawingProperties({{"maxAEdit", "1"}});
    menu[0]->trigger();
    EXPECT_EQ(view.Source().AtomCount(), oneCell);
    ExpectCountsOfTheModel(view);
    ExpectDrawingProperties({{"maxAEdit", "2"}});
    menu[0]->trigger();

    // The widest bond tolerance through Bonding Properties: more bonds, still the model's.
    const int twoCellBonds = view.Source().BondCount();
    guitest::ExpectModal([](QWidget* widget) {
        ASSERT_EQ(widget->objectName(), QStringLiteral("BondingProperties"));
        auto* slider = widget->findChild<QSlider*>(QStringLiteral("toleranceSlider"));
        ASSERT_NE(slider, nullptr);
        slider->setValue(slider->maximum());
        widget->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
    view.BondsButton->click();
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_NEAR(view.Source().BondTolerance(), 1.57, 1e-9);
    EXPECT_GT(view.Source().BondCount(), twoCellBonds);
    ExpectCountsOfTheModel(view);

    // A change of the crystal rebuilds the view, keeping range and tolerance.
    m_state->Cryst.DirU = 1;
    m_state->Cryst.DirW = 0;
    m_form->ShowSummary();
    EXPECT_EQ(view.Canvas()->Scene().directionLabel, "[1 0 0]");
    EXPECT_EQ(view.Source().Replication()[1], 2.0);
    EXPECT_NEAR(view.Source().BondTolerance(), 1.57, 1e-9);
    ExpectCountsOfTheModel(view);
    // A change of the structure: the same atoms in P 1 leave the two of the asymmetric unit
    // (and their images on the cell faces).
    m_state->Cryst.SpaceGroup = u"P 1";
    PushToCrystal(m_form->Crystal(), *m_state);
    PullFromCrystal(m_form->Crystal(), *m_state);
    ASSERT_EQ(m_state->Cryst.NUnitCell, 2);
    m_form->ShowSummary();
    EXPECT_LT(view.Source().AtomCount(), oneCell);
    ExpectCountsOfTheModel(view);
    // The arrow along a: its direction is the model's edge a.
    const SceneMatrix edges = view.Source().Edges();
    const double a = std::hypot(edges[0][0], edges[1][0], edges[2][0]);
    ASSERT_TRUE(view.Canvas()->Scene().direction);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR((*view.Canvas()->Scene().direction)[k], edges[k][0] / a, 1e-12);
}

TEST_F(StructureViewTest, TheLabelUnderThePointerIsTheFrontAtomsAndTurningKeepsTheCounts) {
    TStructureView& view = OpenView();
    StructureCanvas& canvas = *view.Canvas();
    const int front = FrontAtom(view);
    const QString label = QString::fromStdString(canvas.Scene().atoms.at(front).label);
    ASSERT_FALSE(label.isEmpty());
    QTest::mouseMove(&canvas, Where(view, front));
    EXPECT_EQ(canvas.toolTip(), label);
    QTest::mouseMove(&canvas, QPoint(2, canvas.height() - 2));  // the margin: no atom
    EXPECT_EQ(canvas.toolTip(), QString());

    // A drag with the left button turns the picture; the atoms and bonds stay the model's.
    const int before = Paint(view).atoms;
    const QPoint start = Where(view, front);
    const QPoint from(canvas.width() / 2, canvas.height() / 2);
    const QPoint to = from + QPoint(80, 30);
    QMouseEvent press(QEvent::MouseButtonPress, from, canvas.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, canvas.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, canvas.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&canvas, &press);
    QApplication::sendEvent(&canvas, &move);
    QApplication::sendEvent(&canvas, &release);
    EXPECT_NE(Where(view, front), start);
    EXPECT_EQ(Paint(view).atoms, before);
    ExpectCountsOfTheModel(view);
    // The atom in front now has its own label under the pointer.
    const int nowFront = FrontAtom(view);
    QTest::mouseMove(&canvas, Where(view, nowFront));
    EXPECT_EQ(canvas.toolTip(), QString::fromStdString(canvas.Scene().atoms.at(nowFront).label));

    // The wheel zooms in about the same centre.
    const double scale = canvas.Camera().scale;
    QWheelEvent wheel(QPointF(from), canvas.mapToGlobal(QPointF(from)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas, &wheel);
    EXPECT_NEAR(canvas.Camera().scale, scale * 1.15 * 1.15, 1e-9 * scale);
    ExpectCountsOfTheModel(view);
}

TEST_F(StructureViewTest, EllipsoidsOfGoOnEveryAtomWithAxesOfThePrincipalValues) {
    TStructureView& view = OpenView();
    // Before Go: nothing to draw, and the box says why.
    EXPECT_FALSE(view.EllipsoidsBox->isEnabled());
    EXPECT_TRUE(view.EllipsoidsBox->toolTip().contains(QStringLiteral("Go must be run with Ellipsoids output")));
    EXPECT_TRUE(Paint(view).ellipses.empty());

    ASSERT_TRUE(m_state->EllipsoidsOut);
    m_form->Go1->trigger();
    ASSERT_EQ(m_form->StructureView(), &view);
    ASSERT_TRUE(view.EllipsoidsBox->isEnabled());
    EXPECT_TRUE(Paint(view).ellipses.empty());  // until the box is ticked
    view.EllipsoidsBox->setChecked(true);
    const CanvasPaint& paint = Paint(view);
    EXPECT_EQ(static_cast<int>(paint.ellipses.size()), view.Source().AtomCount());
    EXPECT_EQ(paint.atoms, view.Source().AtomCount());
    const double factor = view.EllipsoidFactor();
    ASSERT_GT(factor, 0);
    EXPECT_TRUE(view.Canvas()->Legend().back().contains(QString::number(factor, 'g', 4)));

    // The principal values Go keeps in the state, atom by atom of the unit cell.
    const TCryst& c = m_state->Cryst;
    std::vector<Matrix3> cryst(static_cast<std::size_t>(c.NUnitCell));
    for (int k = 1; k <= c.NUnitCell; ++k)
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) cryst[k - 1][i - 1][j - 1] = m_state->AtomAlphaCryst[i][j][k];
    std::vector<std::array<double, 3>> values;
    for (int k = 1; k <= c.NUnitCell; ++k) {
        std::array<float, 3> v{};
        Matrix3 axes{};
        EllipsoidPrincipalAxes(k, cryst, {c.CellAlpha, c.CellBeta, c.CellGamma}, v, axes);
        values.push_back({std::abs(v[0]) * factor, std::abs(v[1]) * factor, std::abs(v[2]) * factor});
    }
    // Every drawn ellipsoid has the semi-axes of one unit-cell atom's values times the factor:
    // its trace and determinant (which no turn changes) say so. Its outline lies between the
    // shortest and the longest semi-axis.
    const double scale = view.Canvas()->Camera().scale;
    std::size_t drawn = 0;
    for (const SceneAtom& atom : view.Canvas()->Scene().atoms) {
        ASSERT_TRUE(atom.ellipsoid) << atom.label;
        const SceneMatrix& m = *atom.ellipsoid;
        const double trace = m[0][0] + m[1][1] + m[2][2];
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        bool matched = false;
        for (const auto& s : values) {
            const double t = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
            const double d = s[0] * s[0] * s[1] * s[1] * s[2] * s[2];
            if (std::abs(trace - t) <= 1e-6 * t && std::abs(det - d) <= 1e-5 * d) {
                matched = true;
                ASSERT_EQ(paint.ellipses.at(drawn).atom, static_cast<int>(drawn));
                const ScreenEllipse& e = paint.ellipses.at(drawn).outline;
                const double lo = std::min({s[0], s[1], s[2]}) * scale, hi = std::max({s[0], s[1], s[2]}) * scale;
                EXPECT_LE(e.semiMajor, hi * (1 + 1e-9));
                EXPECT_GE(e.semiMinor, lo * (1 - 1e-9));
                break;
            }
        }
        EXPECT_TRUE(matched) << atom.label;
        ++drawn;
    }
    // Go tiled the windows: the picture at the size of the first screenshot.
    view.resize(640, 560);
    Paint(view);
    EXPECT_TRUE(guitest::SaveScreenshot(view, QStringLiteral("structure-view-ellipsoids")));

    // The Summary rebuilt on the same crystal keeps them; a change of the crystal does not.
    m_form->ShowSummary();
    EXPECT_TRUE(view.EllipsoidsBox->isEnabled());
    EXPECT_TRUE(view.EllipsoidsBox->isChecked());
    m_state->Cryst.DirV = 1;
    m_form->ShowSummary();
    EXPECT_FALSE(view.EllipsoidsBox->isEnabled());
    EXPECT_FALSE(view.EllipsoidsBox->isChecked());
    EXPECT_TRUE(Paint(view).ellipses.empty());
    EXPECT_FALSE(m_form->LastEllipsoids());
    m_state->Cryst.DirV = 0;
    m_form->Go1->trigger();
    EXPECT_TRUE(view.EllipsoidsBox->isEnabled());

    // A new project has no Go behind it: the view goes with the other windows of the crystal,
    // and a new one has no ellipsoids.
    ASSERT_FALSE(m_form->HasUnsavedChanges());  // Close asks nothing
    m_form->FileCloseItem->trigger();
    EXPECT_EQ(m_form->StructureView(), nullptr);
    m_form->FileNewItem->trigger();
    TStructureView& fresh = OpenView();
    EXPECT_FALSE(fresh.EllipsoidsBox->isEnabled());
    EXPECT_TRUE(Paint(fresh).ellipses.empty());
    EXPECT_EQ(Paint(fresh).atoms, fresh.Source().AtomCount());
}

TEST_F(StructureViewTest, ExportWritesTheViewAsAPngAndImportClosesTheView) {
    TStructureView& view = OpenView();
    const QString chosen = TempFile("quartz-view");
    ExpectFileDialog(chosen);
    view.ExportPngButton->click();
    EXPECT_EQ(guitest::PendingModals(), 0);
    const QImage image(chosen + QStringLiteral(".png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), view.Canvas()->size() * view.Canvas()->devicePixelRatio());
    // Not a blank picture: the balls have colours of their own.
    EXPECT_GT(image.pixelColor(Where(view, FrontAtom(view))).saturation(), 0);

    ExpectFileDialog(QString::fromStdString((kExamples / "alpha-quartz.cif").string()));
    m_form->Import1->trigger();
    EXPECT_EQ(m_form->StructureView(), nullptr);
}

}  // namespace
