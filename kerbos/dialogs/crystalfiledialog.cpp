/*
 * Asks for a file path with Qt's file dialog, in an open or a save form. AskForCrystalFile passes
 * the pipe-separated filter string through NameFilters and returns the first selected path.
 */
#include "kerbos/dialogs/crystalfiledialog.h"

#include <QFileDialog>

namespace kerbos::dialogs {

QStringList NameFilters(const std::string& pipeFilter) {
    const QStringList parts = QString::fromStdString(pipeFilter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs of description and patterns. "CIF File (*.CIF)|*.CIF||" splits into
    // four parts, and the closing bars leave an empty second pair that is skipped below.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed();
        if (description.isEmpty() && patterns.isEmpty()) continue;
        // Qt reads the patterns from the parentheses: the description's own are replaced.
        const qsizetype open = description.indexOf(QLatin1Char('('));
        // A description that begins with the parenthesis is kept whole, since cutting there would
        // leave no text.
        if (open > 0) description = description.left(open).trimmed();
        QStringList globs;
        for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString glob = pattern.trimmed();
            if (glob == QLatin1String("*.*") || glob == QLatin1String("*")) {
                globs << QStringLiteral("*");
                continue;
            }
            // "*.Cif" yields "*.Cif *.CIF *.cif", while "*.CIF" yields just two patterns because
            // repeats are dropped.
            for (const QString& variant : {glob, glob.toUpper(), glob.toLower()}) {
                if (!globs.contains(variant)) globs << variant;
            }
        }
        filters << QStringLiteral("%1 (%2)").arg(description, globs.join(QLatin1Char(' ')));
    }
    return filters;
}

std::string AskForCrystalFile(const std::string& title, const std::string& pipeFilter, const std::string& folder,
                              FileDialogKind kind, QWidget* parent) {
    QFileDialog dialog(parent, QString::fromStdString(title), QString::fromStdString(folder));
    dialog.setObjectName(kind == FileDialogKind::Open ? QStringLiteral("ImportCrystalDialog")
                                                      : QStringLiteral("ExportCrystalDialog"));
    dialog.setNameFilters(NameFilters(pipeFilter));
    if (kind == FileDialogKind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The option is a negative one, so false keeps the question before an existing file is
        // replaced.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    }
    if (dialog.exec() != QDialog::Accepted) return std::string();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

}  // namespace kerbos::dialogs
