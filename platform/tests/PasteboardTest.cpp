// The general pasteboard by type names over the system clipboard: one MIME type per type name,
// declared types replacing what was there, and several types held at once.
#include "AppKit/FontPasteboard.h"
#include "AppKit/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

TEST(Pasteboard, TypesMapToOneMimeTypeAndDeclaringReplacesTheContents)
{
    // Names become lower case with hyphens under application/x-. The two KytoMorvane names lose
    // their last word, while "Some Other Format" keeps it as "-format".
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

    // Text is put there first, so that the empty type list after declareTypes shows that the old
    // contents went.
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    Pasteboard pasteboard = Pasteboard::generalPasteboard();
    pasteboard.declareTypes({QStringLiteral("KytoMorvane Style Format"), Pasteboard::StringType});
    // A type that is declared but has no data yet is not listed; both appear only once they are
    // filled below.
    EXPECT_TRUE(pasteboard.types().isEmpty()) << "declaring empties the clipboard";
    pasteboard.setData("{ a = b; }", QStringLiteral("KytoMorvane Style Format"));
    pasteboard.setString(QStringLiteral("caf\u00e9"), Pasteboard::StringType);
    EXPECT_EQ(pasteboard.types(), (QStringList{QStringLiteral("KytoMorvane Style Format"), Pasteboard::StringType}));
    // The magnet type is asked for first but is absent, so the search goes on to the next name.
    // With no match at all the answer is an empty string.
    EXPECT_EQ(pasteboard.availableTypeFromArray({QStringLiteral("KytoMorvane Magnet Format"), Pasteboard::StringType}),
              Pasteboard::StringType);
    EXPECT_TRUE(pasteboard.availableTypeFromArray({QStringLiteral("KytoMorvane Magnet Format")}).isEmpty());
    EXPECT_EQ(pasteboard.dataForType(QStringLiteral("KytoMorvane Style Format")), QByteArray("{ a = b; }"));
    EXPECT_EQ(pasteboard.stringForType(Pasteboard::StringType), QStringLiteral("caf\u00e9"));
    // The clipboard is shared by the whole process, so it is emptied to keep this text out of
    // later tests.
    QGuiApplication::clipboard()->clear();
}

TEST(Pasteboard, LazyDataIsMadeOnceWhenReadAndEveryChangeCounts)
{
    Pasteboard pasteboard = Pasteboard::generalPasteboard();
    const qint64 start = pasteboard.changeCount();
    pasteboard.declareTypes({Pasteboard::PNGType, Pasteboard::StringType});
    int made = 0;
    // The provider holds the counter by reference, so it must not be run after this test returns.
    // Replacing the clipboard contents further down ends the offer in time.
    pasteboard.setDataProvider(Pasteboard::PNGType, [&made] {
        ++made;
        return QByteArray("picture");
    });
    pasteboard.setString(QStringLiteral("words"), Pasteboard::StringType);
    EXPECT_EQ(made, 0) << "nothing is drawn before a reader asks";
    EXPECT_GT(pasteboard.changeCount(), start);
    // Reads through Qt's clipboard, as a reader that knows nothing of Pasteboard would. The
    // clipboard owns this object, so the pointer must not be used once the contents are replaced
    // below.
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(offered->hasFormat(QStringLiteral("image/png")));
    EXPECT_EQ(offered->data(QStringLiteral("image/png")), QByteArray("picture"));
    EXPECT_EQ(offered->data(QStringLiteral("image/png")), QByteArray("picture"));
    // Two reads, one call: the bytes made for the first read are kept for the second.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(pasteboard.stringForType(Pasteboard::StringType), QStringLiteral("words"));

    const qint64 ours = pasteboard.changeCount();
    QGuiApplication::clipboard()->setText(QStringLiteral("another program's"));
    // Only growth is checked, not by how much, so a single operation may raise the count by more
    // than one.
    EXPECT_GT(pasteboard.changeCount(), ours) << "contents from elsewhere are a change too";
    EXPECT_EQ(pasteboard.stringForType(Pasteboard::StringType), QStringLiteral("another program's"));
    QGuiApplication::clipboard()->clear();
}

TEST(Pasteboard, PrivatePasteboardsAndDragContentsKeepToThemselves)
{
    // Its contents must not reach the system clipboard; the general pasteboard is asked for the
    // same type below to show that.
    Pasteboard own = Pasteboard::pasteboardWithUniqueName();
    own.declareTypes({QStringLiteral("KytoMorvane Graphic Format")});
    own.setPropertyList(QVariantMap{{QStringLiteral("GraphicsList"), QVariantList()}}, QStringLiteral("KytoMorvane Graphic Format"));
    EXPECT_FALSE(own.isGeneralPasteboard());
    EXPECT_EQ(own.propertyListForType(QStringLiteral("KytoMorvane Graphic Format")).toMap().size(), 1);
    EXPECT_TRUE(Pasteboard::generalPasteboard().availableTypeFromArray({QStringLiteral("KytoMorvane Graphic Format")}).isEmpty());

    // Declared before the pasteboard that reads it, and so destroyed after it.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.png"))});
    const Pasteboard dropped = Pasteboard::pasteboardForMimeData(&files);
    // URLs are asked for first, yet file names win: local files are not offered as the URL type.
    // The web link below is the reverse case, so what is held decides, not only the order of
    // asking.
    EXPECT_EQ(dropped.availableTypeFromArray({Pasteboard::URLType, Pasteboard::FilenamesType}), Pasteboard::FilenamesType);
    EXPECT_EQ(dropped.filenames(), (QStringList{QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/b.png")}));

    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/"))});
    web.setColorData(QColor(Qt::green));
    const Pasteboard link = Pasteboard::pasteboardForMimeData(&web);
    EXPECT_EQ(link.availableTypeFromArray({Pasteboard::FilenamesType, Pasteboard::URLType}), Pasteboard::URLType);
    EXPECT_EQ(link.url(), QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(link.color(), QColor(Qt::green));
    EXPECT_TRUE(link.propertyListForType(QStringLiteral("KytoMorvane Graphic Format")).isNull());
}

TEST(Pasteboard, TheFontPasteboardCarriesAFontAndRefusesAnythingElse)
{
    // Found by a shared name, so what is written through this object can be read through another
    // one made from the same name.
    Pasteboard fonts = FontPasteboard::fontPasteboard();
    EXPECT_FALSE(fonts.isGeneralPasteboard());
    ASSERT_TRUE(FontPasteboard::writeFont(fonts, Font::fontWithName(QStringLiteral("Courier-Bold"), 17.5)));
    // The same pasteboard by name, anywhere in the program.
    const Font read = FontPasteboard::readFont(Pasteboard::pasteboardWithName(Pasteboard::FontPboardName));
    EXPECT_EQ(read.fontName(), QStringLiteral("Courier-Bold"));
    EXPECT_EQ(read.pointSize(), 17.5);
    // A null font has nothing to carry, and the refusal is reported through the return value.
    EXPECT_FALSE(FontPasteboard::writeFont(fonts, Font()));

    // In order: no size, a name that is a number, a negative size, an enormous size, a name of 300
    // characters, and a list where a dictionary belongs. Each must give a null font rather than
    // one patched up with defaults.
    const QVariant bad[] = {
        QVariantMap{{QStringLiteral("NSFontNameAttribute"), QStringLiteral("Courier")}},
        QVariantMap{{QStringLiteral("NSFontNameAttribute"), 12}, {QStringLiteral("NSFontSizeAttribute"), 12.0}},
        QVariantMap{{QStringLiteral("NSFontNameAttribute"), QStringLiteral("Courier")}, {QStringLiteral("NSFontSizeAttribute"), -3.0}},
        QVariantMap{{QStringLiteral("NSFontNameAttribute"), QStringLiteral("Courier")}, {QStringLiteral("NSFontSizeAttribute"), 1e9}},
        QVariantMap{{QStringLiteral("NSFontNameAttribute"), QString(300, u'x')}, {QStringLiteral("NSFontSizeAttribute"), 12.0}},
        QVariantList{1, 2},
    };
    for (const QVariant& plist : bad) {
        // Declaring anew drops the font or list from before, so a null result comes from this
        // entry alone.
        fonts.declareTypes({Pasteboard::FontType});
        fonts.setPropertyList(plist, Pasteboard::FontType);
        EXPECT_TRUE(FontPasteboard::readFont(fonts).isNull()) << plist.toString().toStdString();
    }
    fonts.declareTypes({Pasteboard::FontType});
    // Bytes that do not parse as a property list, and below that a pasteboard holding nothing, end
    // in the same null font.
    fonts.setData("not a property list", Pasteboard::FontType);
    EXPECT_TRUE(FontPasteboard::readFont(fonts).isNull());
    EXPECT_TRUE(FontPasteboard::readFont(Pasteboard::pasteboardWithUniqueName()).isNull());
}
