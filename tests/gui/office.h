// Reading a saved rich-text file the way another program does: LibreOffice's headless converter
// turns it into UTF-8 text. Tests skip the check where LibreOffice is not installed.
#ifndef TESTS_GUI_OFFICE_H
#define TESTS_GUI_OFFICE_H

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace guitest {

inline QString OfficeProgram() {
    QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return office;
}

// The lines of the file's text, or nothing with `error` set. `workDir` receives the converted
// file and a LibreOffice profile of its own, so that parallel runs and a desktop session do not
// collide.
inline QStringList ConvertRtfToText(const QString& rtfPath, const QString& workDir, QString* error) {
    const QString office = OfficeProgram();
    if (office.isEmpty()) {
        *error = QStringLiteral("LibreOffice is not installed");
        return {};
    }
    QProcess process;
    process.setProgram(office);
    process.setArguments(
        {QStringLiteral("--headless"), QStringLiteral("--norestore"),
         QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(workDir + "/profile").toString(),
         QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), workDir,
         rtfPath});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        *error = QStringLiteral("conversion timed out");
        return {};
    }
    const QString textPath = workDir + QLatin1Char('/') + QFileInfo(rtfPath).completeBaseName() +
                             QStringLiteral(".txt");
    QFile file(textPath);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    if (bytes.isEmpty()) {
        *error = QStringLiteral("no output: ") + QString::fromLocal8Bit(process.readAll());
        return {};
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text.split(QLatin1Char('\n'));
}

}  // namespace guitest

#endif
