#pragma once
// What the SVG export tests share: an outside reader's verdict on a written document.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace SVGExportTestSupport {

// xmllint's verdict on the document (empty when well-formed), never fetching its DTD.
inline QString xmllintErrors(const QByteArray& document)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("export.svg"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"), path});
    EXPECT_TRUE(lint.waitForFinished(30000));
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}

} // namespace SVGExportTestSupport
