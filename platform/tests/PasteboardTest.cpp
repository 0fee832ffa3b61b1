// The general pasteboard by type names over the system clipboard: one MIME type per type name,
// declared types replacing what was there, and several types held at once.
#include "AppKit/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

TEST(Pasteboard, TypesMapToOneMimeTypeAndDeclaringReplacesTheContents)
{
    const struct {
        const char* type;
        const char* mime;
    } table[] = {
        {"NSStringPboardType", "text/plain;charset=utf-8"},
        {"NSPDFPboardType", "application/pdf"},
        {"KytoMorvane Style Format", "application/x-kytomorvane-style"},
        {"KytoMorvane Magnet Format", "application/x-kytomorvane-magnet"},
        {"Some Other Format", "application/x-some-other-format"},
    };
    for (const auto& row : table)
        EXPECT_EQ(Pasteboard::mimeTypeForType(QString::fromLatin1(row.type)), QString::fromLatin1(row.mime)) << row.type;

    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    Pasteboard pasteboard = Pasteboard::generalPasteboard();
    pasteboard.declareTypes({QStringLiteral("KytoMorvane Style Format"), Pasteboard::StringType});
    EXPECT_TRUE(pasteboard.types().isEmpty()) << "declaring empties the clipboard";
    pasteboard.setData("{ a = b; }", QStringLiteral("KytoMorvane Style Format"));
    pasteboard.setString(QStringLiteral("caf\u00e9"), Pasteboard::StringType);
    EXPECT_EQ(pasteboard.types(), (QStringList{QStringLiteral("KytoMorvane Style Format"), Pasteboard::StringType}));
    EXPECT_EQ(pasteboard.availableTypeFromArray({QStringLiteral("KytoMorvane Magnet Format"), Pasteboard::StringType}),
              Pasteboard::StringType);
    EXPECT_TRUE(pasteboard.availableTypeFromArray({QStringLiteral("KytoMorvane Magnet Format")}).isEmpty());
    EXPECT_EQ(pasteboard.dataForType(QStringLiteral("KytoMorvane Style Format")), QByteArray("{ a = b; }"));
    EXPECT_EQ(pasteboard.stringForType(Pasteboard::StringType), QStringLiteral("caf\u00e9"));
    QGuiApplication::clipboard()->clear();
}
