/*
 * Reads a crystal's atoms, bonds and cell from a source object, adds the propagation direction and
 * optional ellipsoids, and hands the result to a canvas. Construction, rebuilding, new ellipsoids
 * and both library dialogs end in ShowScene, which replaces the whole picture instead of patching
 * it. The legend is made last, since it reads the scene back from the canvas and the scale from
 * m_factor. The Ellipsoids box keeps the user's choice between redraws until a scene arrives
 * without a full set of ellipsoids.
 */
#include "girovan/shell/structureview.h"

#include "girovan/shell/graphexport.h"
#include "girovan/shell/structurecanvas.h"
#include "platform/file/atomicfile.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/guard.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace girovan {

namespace {

constexpr int kInitialWidth = 560;
constexpr int kInitialHeight = 480;
const char kNoEllipsoidsTip[] =
    "Go must be run with Ellipsoids output (Calculate > Control) before the ellipsoids can be drawn";
const char kEllipsoidsTip[] = "Draw each atom's effective polarisability ellipsoid from the last Go";

// Four significant digits, so 1.23456 reads "1.235" and 2 stays "2".
QString Number(double value) { return QString::number(value, 'g', 4); }

}  // namespace

// The source is created in the initialiser list, so a ComponentError leaves before the window has
// joined the area. The state is kept by reference and read again at each redraw, so it must
// outlive the window.
TStructureView::TStructureView(QMdiArea& area, IUnknown& crystal, const ProgramState& state)
    : QMdiSubWindow(nullptr), m_state(state), m_source(std::make_unique<StructureSource>(crystal)) {
    setObjectName(QStringLiteral("StructureViewWindow"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout;
    const auto button = [body, row](const char* name, const QString& text) {
        auto* b = new QPushButton(text, body);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    ReplicationButton = button("ReplicationButton", QStringLiteral("Replication..."));
    ReplicationButton->setToolTip(QStringLiteral("The cells drawn and the drawing colours (Drawing Properties)"));
    BondsButton = button("BondsButton", QStringLiteral("Bonds..."));
    BondsButton->setToolTip(QStringLiteral("The bond tolerance (Bonding Properties)"));
    EllipsoidsBox = new QCheckBox(QStringLiteral("Ellipsoids"), body);
    EllipsoidsBox->setObjectName(QStringLiteral("EllipsoidsBox"));
    row->addWidget(EllipsoidsBox);
    ExportPngButton = button("ExportPngButton", QStringLiteral("Export PNG..."));
    row->addStretch(1);
    column->addLayout(row);
    m_canvas = new StructureCanvas(body);
    column->addWidget(m_canvas, 1);
    setWidget(body);

    // The click methods throw, and Qt does not support exceptions leaving a slot, so each call
    // goes through RunGuarded.
    connect(ReplicationButton, &QPushButton::clicked, this,
            [this] { platform::ui::RunGuarded(this, [this] { ReplicationClick(); }); });
    connect(BondsButton, &QPushButton::clicked, this,
            [this] { platform::ui::RunGuarded(this, [this] { BondsClick(); }); });
    connect(ExportPngButton, &QPushButton::clicked, this,
            [this] { platform::ui::RunGuarded(this, [this] { ExportPngClick(); }); });
    // The same commands on the picture's context menu.
    m_canvas->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QPushButton* command : {ReplicationButton, BondsButton, ExportPngButton}) {
        auto* action = new QAction(command->text(), m_canvas);
        action->setObjectName(command->objectName() + QStringLiteral("Action"));
        connect(action, &QAction::triggered, command, &QPushButton::click);
        m_canvas->addAction(action);
    }
    connect(EllipsoidsBox, &QCheckBox::toggled, this, [this](bool on) {
        m_canvas->SetEllipsoidsShown(on);
        UpdateLegend();
    });

    area.addSubWindow(this);
    resize(kInitialWidth, kInitialHeight);
    ShowScene();
    show();
}

TStructureView::~TStructureView() = default;

// The ellipsoids given earlier are kept and matched again with the atoms just read.
void TStructureView::Rebuild() {
    m_source->Refresh();
    ShowScene();
}

void TStructureView::SetEllipsoids(std::optional<GoEllipsoids> ellipsoids) {
    m_ellipsoids = std::move(ellipsoids);
    ShowScene();
}

void TStructureView::ShowScene() {
    const QString title = QString::fromStdString(m_state.Cryst.Title.str()).trimmed();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Structure View") : QStringLiteral("Structure View - ") + title);

    StructureScene scene = m_source->ReadScene();
    const SceneMatrix edges = m_source->Edges();
    const TCryst& c = m_state.Cryst;
    // [U V W] counts steps along the cell edges, so the edge matrix turns it into Cartesian axes:
    // with perpendicular edges of 4, [1 1 0] gives (4, 4, 0), length 5.657, and the unit vector
    // (0.707, 0.707, 0).
    const SceneVector lattice{static_cast<double>(c.DirU), static_cast<double>(c.DirV), static_cast<double>(c.DirW)};
    const SceneVector d = Apply(edges, lattice);
    const double length = std::hypot(d[0], d[1], d[2]);
    // [0 0 0] has no length to divide by, so no direction is set here.
    if (length > 0) scene.direction = SceneVector{d[0] / length, d[1] / length, d[2] / length};
    scene.directionLabel = "[" + std::to_string(c.DirU) + " " + std::to_string(c.DirV) + " " + std::to_string(c.DirW) +
                           "]";

    m_factor = 0.0;
    bool complete = false;
    if (m_ellipsoids) {
        m_factor = EllipsoidScaleFactor(*m_ellipsoids);
        const int attached = AttachEllipsoids(scene, edges, *m_ellipsoids, m_factor);
        // All or nothing: if 10 of 12 atoms got an ellipsoid, the 10 are removed again and the
        // factor returns to 0. A scene without atoms counts as incomplete too.
        complete = !scene.atoms.empty() && attached == static_cast<int>(scene.atoms.size());
        if (!complete) {
            for (SceneAtom& atom : scene.atoms) atom.ellipsoid.reset();
            m_factor = 0.0;
        }
    }
    // Clearing a ticked box fires the toggled handler at once, while the canvas still holds the
    // old scene; the calls after SetScene put the legend right. The box is never ticked here, so
    // after an incomplete scene the user has to tick it again.
    if (!complete) EllipsoidsBox->setChecked(false);
    EllipsoidsBox->setEnabled(complete);
    EllipsoidsBox->setToolTip(QString::fromLatin1(complete ? kEllipsoidsTip : kNoEllipsoidsTip));
    m_canvas->SetScene(std::move(scene));
    // Set explicitly, because a box whose state did not change emits no signal.
    m_canvas->SetEllipsoidsShown(EllipsoidsBox->isChecked());
    UpdateLegend();
}

void TStructureView::UpdateLegend() {
    QStringList lines;
    const std::array<double, 6> r = m_source->Replication();
    lines << QStringLiteral("Cells: a %1 to %2, b %3 to %4, c %5 to %6")
                 .arg(Number(r[0]), Number(r[1]), Number(r[2]), Number(r[3]), Number(r[4]), Number(r[5]));
    const StructureScene& scene = m_canvas->Scene();
    lines << QStringLiteral("%1 atoms, %2 bonds (tolerance %3)")
                 .arg(scene.atoms.size())
                 .arg(scene.bonds.size())
                 .arg(Number(m_source->BondTolerance()));
    if (scene.direction)
        lines << QStringLiteral("Arrow: direction of propagation %1").arg(QString::fromStdString(scene.directionLabel));
    // With a factor of 0.5, a principal value of 2 cubic Angstrom is drawn with a semi-axis of 1
    // Angstrom.
    if (m_canvas->EllipsoidsShown())
        lines << QStringLiteral("Ellipsoids: semi-axis %1 \u00C5 per \u00C5\u00B3 of principal value")
                     .arg(Number(m_factor));
    m_canvas->SetLegend(lines);
}

void TStructureView::ReplicationClick() {
    // The dialog's result is not consulted: the scene is read again after Cancel as well.
    m_source->ShowDrawingDialog();
    ShowScene();
}

void TStructureView::BondsClick() {
    m_source->ShowBondingDialog();
    ShowScene();
}

std::string TStructureView::WritePng(const QString& path) {
    return platform::file::WriteFileAtomically(path.toStdString(), WidgetPng(*m_canvas).toStdString());
}

void TStructureView::ExportPngClick() {
    const std::optional<QString> chosen =
        platform::ui::RunSaveDialog(this, QStringLiteral("Export Structure View as PNG"),
                                    {{QStringLiteral("PNG images"), QStringLiteral("*.png")}});
    // Cancelling the dialog is not an error; a failed write is, and its text leaves as an
    // exception for the button's guard.
    if (!chosen) return;
    const std::string error = WritePng(WithDefaultSuffix(*chosen, QStringLiteral("png")));
    if (!error.empty()) throw std::runtime_error(error);
}

}  // namespace girovan
