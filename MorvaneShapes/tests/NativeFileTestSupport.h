#pragma once
// Fixtures of the native-file tests: user defaults set for one test, documents with stored and
// linked images, and reading files back whole.
#include "ImageTestSupport.h"

#include "document/GraphDocument.h"
#include "shapes/ImageReference.h"

#include "Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>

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
