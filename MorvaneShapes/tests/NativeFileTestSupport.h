#pragma once
// Fixtures of the native-file tests: user defaults set for one test, documents with stored and
// linked images, packages laid out by hand, reading files back whole and damaging them.
#include "ImageTestSupport.h"

#include "document/GraphDocument.h"
#include "images/ImageReference.h"

#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include <random>

namespace NativeFileTest {

// Registers a user default for the scope and puts the previous registration back after.
class DefaultScope {
public:
    DefaultScope(QString key, const QVariant& value) : m_key(std::move(key))
    {
        m_before = UserDefaults::standardUserDefaults().registeredDefaults().value(m_key);
        UserDefaults::standardUserDefaults().registerDefaults({{m_key, value}});
    }
    ~DefaultScope() { UserDefaults::standardUserDefaults().registerDefaults({{m_key, m_before}}); }
    DefaultScope(const DefaultScope&) = delete;
    DefaultScope& operator=(const DefaultScope&) = delete;

private:
    QString m_key;
    QVariant m_before;
};

inline QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

// Damages a file's bytes a few times over: a byte replaced or flipped, the rest cut off, or a
// byte inserted.
inline void damageBytes(const QString& path, std::mt19937& random)
{
    QByteArray bytes = fileContents(path);
    for (int edits = 1 + int(random() % 4); edits > 0 && !bytes.isEmpty(); --edits) {
        const qsizetype at = qsizetype(random() % quint64(bytes.size()));
        switch (random() % 4) {
        case 0: bytes[at] = char(random()); break;
        case 1: bytes.truncate(at); break;
        case 2: bytes.insert(at, char(random())); break;
        default: bytes[at] = char(bytes[at] ^ (1 << (random() % 8))); break;
        }
    }
    writeFile(path, bytes);
}

// A package folder laid out member by member, at a path below root, with a file "secret.png"
// in root itself that nothing read from the package may come from.
struct PackageOnDisk {
    explicit PackageOnDisk(const QTemporaryDir& root, const QString& relativePath = QStringLiteral("doc.morvane"))
        : path(root.filePath(relativePath)), secret(root.filePath(QStringLiteral("secret.png")))
    {
        writeFile(secret, ImageTestSupport::fixture("photo.png"));
        EXPECT_TRUE(QDir().mkpath(path)) << qPrintable(path);
    }
    QString member(const QString& name) const { return path + QLatin1Char('/') + name; }
    void write(const QString& name, const QByteArray& bytes) const { writeFile(member(name), bytes); }
    void writeDictionary(const QVariantMap& dictionary) const { write(QStringLiteral("data.plist"), PropertyList::writeXML(dictionary)); }
    void link(const QString& name, const QString& target) const
    {
        EXPECT_TRUE(QFile::link(target, member(name))) << qPrintable(name) << " -> " << qPrintable(target);
    }

    QString path;
    QString secret;
};

// An image stored in the document (its PNG bytes), numbered by the document.
inline Ref<ImageReference> storedImage(GraphDocument* document)
{
    Ref<ImageReference> image = makeRef<ImageReference>();
    image->setOriginalData(ImageTestSupport::fixture("photo.png"), QStringLiteral("png"), {});
    document->addImageReference(image);
    return image;
}

// An image linked to the fixture file, not stored in the document.
inline Ref<ImageReference> linkedImage(GraphDocument* document)
{
    Ref<ImageReference> image = makeRef<ImageReference>();
    image->setOriginalData(ImageTestSupport::fixture("photo.png"), QStringLiteral("png"), {});
    image->setAliasPath(ImageTestSupport::fixturePath("photo.png"));
    document->addImageReference(image);
    return image;
}

// A dictionary whose XML form is a few hundred bytes, with a value of every kind.
inline QVariantMap sampleDictionary()
{
    return {{"GraphDocumentVersion", qint64(6)},
            {"SheetTitle", QStringLiteral("Canvas 1")},
            {"GraphicsList", QVariantList{QVariantMap{{"Bounds", QStringLiteral("{{10, 20}, {30, 40}}")}, {"ID", qint64(1)}},
                                          QVariantMap{{"Bounds", QStringLiteral("{{50, 60}, {70, 80}}")}, {"ID", qint64(2)}}}},
            {"UseEntirePage", false},
            {"Scale", 1.5},
            {"UserInfo", QVariantMap{{"blob", QByteArray("\x00\x01\x02", 3)}}}};
}

} // namespace NativeFileTest
