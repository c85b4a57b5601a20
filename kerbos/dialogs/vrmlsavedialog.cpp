#include "kerbos/dialogs/vrmlsavedialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace kerbos::dialogs {

const char* const kVrmlFilter = "VRML Format (*.WRL)";

namespace {

constexpr char kSuffix[] = "wrl";

}  // namespace

QString WithVrmlSuffix(const QString& path) {
    if (path.isEmpty()) return path;
    if (!QFileInfo(path).suffix().isEmpty()) return path;
    // "scene." has an empty suffix too: the dot is kept and the extension follows it.
    return path.endsWith(QLatin1Char('.')) ? path + QLatin1String(kSuffix)
                                           : path + QLatin1Char('.') + QLatin1String(kSuffix);
}

QString ChooseVrmlSavePath(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Save to VRML"));
    dialog.setObjectName(QStringLiteral("VrmlSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromLatin1(kVrmlFilter));
    // Qt's own dialog adds the suffix itself; a native one may not, hence WithVrmlSuffix below.
    dialog.setDefaultSuffix(QLatin1String(kSuffix));
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return QString();
    return WithVrmlSuffix(files.front());
}

}  // namespace kerbos::dialogs
