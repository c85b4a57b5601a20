/*
 * Runs Qt's file dialog for both opening and saving through one shared function, which the two
 * public entry points call with a flag. The filter list is turned into Qt's display strings in the
 * same order, so a string's position leads back to its filter. When saving, that link keeps the
 * default suffix in step with the filter selected.
 */
#include "platform/ui/filedialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace platform::ui {
namespace {

// Keeps one entry per filter, in order, because Run uses an index into this list to index the
// filters. {"Girovan files", "*.gyr"} becomes "Girovan files (*.gyr)".
QStringList NameFilters(const std::vector<FileFilter>& filters) {
    QStringList result;
    for (const FileFilter& filter : filters) {
        if (filter.name.contains(QLatin1Char('(')) || filter.pattern.isEmpty()) {
            result << filter.name;
        } else {
            result << QStringLiteral("%1 (%2)").arg(filter.name, filter.pattern);
        }
    }
    return result;
}

std::optional<QString> Run(QWidget* parent, const QString& title, const std::vector<FileFilter>& filters, bool save) {
    QFileDialog dialog(parent, title);
    dialog.setObjectName(save ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList names = NameFilters(filters);
    if (!names.isEmpty()) dialog.setNameFilters(names);
    if (save && !filters.empty()) {
        // The suffix follows the filter the user picks, so that "All files" saves a name as typed.
        dialog.setDefaultSuffix(DefaultSuffixOf(filters.front()));
        // The lambda refers to the local dialog and the caller's filters, which both outlive
        // exec() below. An unknown name gives -1 and leaves the suffix as it was.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, &filters, names](const QString& name) {
                             const qsizetype index = names.indexOf(name);
                             if (index >= 0)
                                 dialog.setDefaultSuffix(DefaultSuffixOf(filters[static_cast<std::size_t>(index)]));
                         });
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front();
}

}  // namespace

// The pattern must be "*." followed by letters, digits or underscores only: "*.tar.gz" gives an
// empty suffix because of its second dot.
QString DefaultSuffixOf(const FileFilter& filter) {
    QString pattern = filter.pattern.trimmed();
    if (!pattern.startsWith(QLatin1String("*."))) return {};
    pattern = pattern.mid(2);
    // "*.*", "*.cif *.txt" and the like name no one extension.
    for (const QChar c : pattern)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_')) return {};
    return pattern;
}

std::optional<QString> RunOpenDialog(QWidget* parent, const QString& title, const std::vector<FileFilter>& filters) {
    return Run(parent, title, filters, false);
}

std::optional<QString> RunSaveDialog(QWidget* parent, const QString& title, const std::vector<FileFilter>& filters) {
    return Run(parent, title, filters, true);
}

}  // namespace platform::ui
