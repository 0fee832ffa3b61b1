/*
 * Puts one reading and writing interface over three kinds of storage: the system clipboard,
 * in-process pasteboards held through a shared pointer, and the borrowed contents of a drag.
 * Readers take the current QMimeData from contents and look types up by MIME name. Writers get an
 * object from editableContents, change it, then pass it to commit, which counts the change and,
 * for the clipboard, hands the object over. The clipboard's change count and the record of this
 * program's last contents are global, shared by all general Pasteboard handles.
 */
#include "AppKit/Pasteboard.h"

#include "Foundation/PropertyList.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>

const QString Pasteboard::StringType = QStringLiteral("NSStringPboardType");
const QString Pasteboard::PDFType = QStringLiteral("NSPDFPboardType");
const QString Pasteboard::TIFFType = QStringLiteral("NSTIFFPboardType");
const QString Pasteboard::PNGType = QStringLiteral("NSPNGPboardType");
const QString Pasteboard::RTFType = QStringLiteral("NSRTFPboardType");
const QString Pasteboard::FilenamesType = QStringLiteral("NSFilenamesPboardType");
const QString Pasteboard::URLType = QStringLiteral("NSURLPboardType");
const QString Pasteboard::ColorType = QStringLiteral("NSColorPboardType");
const QString Pasteboard::FontType = QStringLiteral("NSFontPboardType");
const QString Pasteboard::FontPboardName = QStringLiteral("NSFontPboard");
const QString Pasteboard::PostScriptType = QStringLiteral("NSPostScriptPboardType");
const QString Pasteboard::PICTType = QStringLiteral("CorePasteboardFlavorType 0x50494354");

namespace PasteboardDetail {

const QString kUriListMime = QStringLiteral("text/uri-list");

// Clipboard contents a program offers are read as they come; this much at most is taken as a
// property list or an image.
constexpr qsizetype kMaxReadBytes = qsizetype(256) << 20;

// Built on the first call from the constants above, so it must not be called while another file's
// statics are still being initialised. FilenamesType and URLType share one MIME name, which is why
// offers and types look at the URLs themselves to tell them apart.
const QHash<QString, QString>& mimeTable()
{
    static const QHash<QString, QString> table{
        {Pasteboard::StringType, QStringLiteral("text/plain;charset=utf-8")},
        {Pasteboard::PDFType, QStringLiteral("application/pdf")},
        {Pasteboard::TIFFType, QStringLiteral("image/tiff")},
        {Pasteboard::PNGType, QStringLiteral("image/png")},
        {Pasteboard::RTFType, QStringLiteral("text/rtf")},
        {Pasteboard::FilenamesType, kUriListMime},
        {Pasteboard::URLType, kUriListMime},
        {Pasteboard::ColorType, QStringLiteral("application/x-color")},
        {Pasteboard::FontType, QStringLiteral("application/x-font")},
        {Pasteboard::PostScriptType, QStringLiteral("application/postscript")},
        {Pasteboard::PICTType, QStringLiteral("image/x-pict")},
        {QStringLiteral("KytoMorvane Graphic Format"), QStringLiteral("application/x-kytomorvane-graphic")},
        {QStringLiteral("KytoMorvane Style Format"), QStringLiteral("application/x-kytomorvane-style")},
        {QStringLiteral("KytoMorvane Magnet Format"), QStringLiteral("application/x-kytomorvane-magnet")},
        {QStringLiteral("LinkBackData"), QStringLiteral("application/x-linkbackdata")},
        // The stencil browser's rows while they are dragged inside its outline.
        {QStringLiteral("StencilDragPboard"), QStringLiteral("application/x-kytomorvane-stencil-rows")},
        {QStringLiteral("StencilHelperDragPboard"), QStringLiteral("application/x-kytomorvane-stencil-rows-info")},
    };
    return table;
}

// Contents whose data may come from providers, asked once when a reader wants the type.
class LazyMimeData : public QMimeData {
public:
    void setProvider(const QString& mime, Pasteboard::DataProvider provider)
    {
        // Without this a replaced provider would never run, because the old one's cached bytes
        // would still be served.
        m_cache.remove(mime);
        m_providers.insert(mime, std::move(provider));
    }
    void copyFrom(const QMimeData& other)
    {
        const auto* lazy = dynamic_cast<const LazyMimeData*>(&other);
        for (const QString& format : other.QMimeData::formats())
            if (!lazy || !lazy->m_providers.contains(format))
                setData(format, lazy ? lazy->storedData(format) : other.data(format));
        if (lazy) {
            // The cache travels with the providers: one that has already run is not run again for
            // the copy, and one that has not stays unasked.
            m_providers = lazy->m_providers;
            m_cache = lazy->m_cache;
        }
    }
    bool hasFormat(const QString& mime) const override
    {
        // Asking whether a type is there must not run its provider; only retrieveData does that.
        return m_providers.contains(mime) || QMimeData::hasFormat(mime);
    }
    QStringList formats() const override
    {
        QStringList all = QMimeData::formats();
        for (auto it = m_providers.cbegin(); it != m_providers.cend(); ++it)
            if (!all.contains(it.key()))
                all.append(it.key());
        return all;
    }

protected:
    QVariant retrieveData(const QString& mime, QMetaType type) const override
    {
        const auto provider = m_providers.constFind(mime);
        if (provider == m_providers.cend())
            return QMimeData::retrieveData(mime, type);
        auto cached = m_cache.find(mime);
        // An empty result is cached too, so a provider that yields nothing is not asked again. An
        // empty function counts as no data.
        if (cached == m_cache.end())
            cached = m_cache.insert(mime, provider.value() ? provider.value()() : QByteArray());
        return cached.value();
    }

private:
    QByteArray storedData(const QString& format) const { return QMimeData::retrieveData(format, QMetaType(QMetaType::QByteArray)).toByteArray(); }

    QHash<QString, Pasteboard::DataProvider> m_providers;
    mutable QHash<QString, QByteArray> m_cache;
};

struct GeneralState {
    // The clipboard owns this object and deletes it when it is replaced; QPointer then reads null
    // instead of dangling.
    QPointer<QMimeData> ownContents; // what this program last put on the clipboard
    qint64 changeCount = 0;
    bool observing = false;
};

GeneralState& general()
{
    static GeneralState state;
    return state;
}

void observe(QClipboard* clipboard)
{
    GeneralState& state = general();
    // Connecting twice would count each outside change twice. A null clipboard leaves observing
    // false, so a later call can still connect.
    if (state.observing || !clipboard)
        return;
    state.observing = true;
    // Another program taking the clipboard changes its contents too; this program's own changes
    // are counted where they are made.
    QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [clipboard] {
        GeneralState& s = general();
        if (!s.ownContents || clipboard->mimeData() != s.ownContents.data())
            ++s.changeCount;
    });
}

// One web address among the files disqualifies the whole list. firstRemoteUrl then finds that
// address, so two files and one web link are offered as URLType and not as FilenamesType.
bool isLocalFileList(const QMimeData& data)
{
    if (!data.hasUrls())
        return false;
    for (const QUrl& url : data.urls())
        if (!url.isLocalFile())
            return false;
    return true;
}

QUrl firstRemoteUrl(const QMimeData& data)
{
    for (const QUrl& url : data.urls())
        if (url.isValid() && !url.isLocalFile())
            return url;
    return {};
}

// Judges string, URL and colour types by what the data can give rather than by exact MIME name:
// plain text offered without the utf-8 charset still counts as StringType.
bool offers(const QMimeData& data, const QString& type)
{
    if (type == Pasteboard::StringType)
        return data.hasFormat(Pasteboard::mimeTypeForType(type)) || data.hasText();
    if (type == Pasteboard::FilenamesType)
        return isLocalFileList(data);
    if (type == Pasteboard::URLType)
        return !firstRemoteUrl(data).isEmpty();
    if (type == Pasteboard::ColorType)
        return data.hasColor();
    return data.hasFormat(Pasteboard::mimeTypeForType(type));
}

} // namespace PasteboardDetail

using namespace PasteboardDetail;

struct Pasteboard::Private {
    std::unique_ptr<LazyMimeData> contents = std::make_unique<LazyMimeData>();
    qint64 changeCount = 0;
};

Pasteboard::Pasteboard(QClipboard* clipboard) : m_clipboard(clipboard)
{
    observe(clipboard);
}

Pasteboard::Pasteboard(std::shared_ptr<Private> own) : m_own(std::move(own)) {}

Pasteboard::Pasteboard(const QMimeData* dropped) : m_dropped(dropped) {}

Pasteboard Pasteboard::generalPasteboard()
{
    return Pasteboard(QGuiApplication::clipboard());
}

Pasteboard Pasteboard::pasteboardWithUniqueName()
{
    return Pasteboard(std::make_shared<Private>());
}

Pasteboard Pasteboard::pasteboardWithName(const QString& name)
{
    // Main thread only, like the clipboard; the named pasteboards live as long as the program.
    static QHash<QString, std::shared_ptr<Private>> named;
    // For a new name operator[] inserts a null pointer, and the reference lets the new storage be
    // written back into the hash. A known name gives the storage its other holders already use.
    std::shared_ptr<Private>& shared = named[name];
    if (!shared)
        shared = std::make_shared<Private>();
    return Pasteboard(shared);
}

Pasteboard Pasteboard::pasteboardForMimeData(const QMimeData* data)
{
    return Pasteboard(data);
}

QString Pasteboard::mimeTypeForType(const QString& type)
{
    const auto found = mimeTable().constFind(type);
    if (found != mimeTable().cend())
        return found.value();
    // A name outside the table is lower-cased and each character that is not a letter or digit
    // becomes a hyphen: My Type.2 gives application/x-my-type-2. Names that differ only in case or
    // punctuation therefore share one MIME type.
    QString name = type.toLower();
    for (QChar& c : name) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    }
    return QStringLiteral("application/x-") + name;
}

// Can be null, for instance when the handle was made from null drag data, so callers test it
// first. The pointer is borrowed: declareTypes on a private pasteboard deletes the object behind
// it.
const QMimeData* Pasteboard::contents() const
{
    if (m_clipboard)
        return m_clipboard->mimeData();
    if (m_own)
        return m_own->contents.get();
    return m_dropped;
}

qint64 Pasteboard::changeCount() const
{
    if (m_clipboard)
        return general().changeCount;
    return m_own ? m_own->changeCount : 0;
}

// For a private pasteboard this is the live object, so edits take effect at once and commit only
// counts them. For the clipboard it is a new object that the caller must pass to commit, since the
// clipboard's current data is const and cannot be edited in place. Null means the pasteboard is
// read-only.
QMimeData* Pasteboard::editableContents() const
{
    if (m_own)
        return m_own->contents.get();
    if (!m_clipboard)
        return nullptr;
    auto* copy = new LazyMimeData;
    // Another program's contents are not carried over when a type is added.
    if (const QMimeData* current = m_clipboard->mimeData(); current && current == general().ownContents)
        copy->copyFrom(*current);
    return copy;
}

void Pasteboard::commit(QMimeData* contents) const
{
    if (m_own) {
        ++m_own->changeCount;
        return;
    }
    if (!m_clipboard)
        return;
    GeneralState& state = general();
    // Recorded and counted before setMimeData, because that call can signal dataChanged straight
    // away; the handler set up in observe then recognises this program's own object and does not
    // count the change a second time.
    state.ownContents = contents;
    ++state.changeCount;
    m_clipboard->setMimeData(contents);
}

void Pasteboard::declareTypes(const QStringList& types)
{
    Q_UNUSED(types);
    if (m_own) {
        // A fresh object also drops the old providers and their cached bytes, which live in the
        // contents.
        m_own->contents = std::make_unique<LazyMimeData>();
        commit(m_own->contents.get());
    } else if (m_clipboard) {
        commit(new LazyMimeData);
    }
}

bool Pasteboard::setData(const QByteArray& data, const QString& type)
{
    QMimeData* contents = editableContents();
    if (!contents)
        return false;
    contents->setData(mimeTypeForType(type), data);
    commit(contents);
    return true;
}

bool Pasteboard::setString(const QString& string, const QString& type)
{
    return setData(string.toUtf8(), type);
}

bool Pasteboard::setPropertyList(const QVariant& plist, const QString& type)
{
    const QByteArray xml = PropertyList::writeXML(plist);
    // When writeXML yields nothing, setData is not reached, so the old contents and the change
    // count stay as they were.
    return !xml.isEmpty() && setData(xml, type);
}

bool Pasteboard::setFilenames(const QStringList& paths)
{
    QByteArray list;
    // Encoding keeps spaces and other special characters intact, a b.txt becoming a%20b.txt, and
    // CRLF ends each entry as the uri-list format asks.
    for (const QString& path : paths)
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    return setData(list, FilenamesType);
}

bool Pasteboard::setDataProvider(const QString& type, DataProvider provider)
{
    // The cast holds because editableContents hands out a LazyMimeData for private pasteboards and
    // the clipboard alike; returning a plain QMimeData there would break setProvider.
    auto* contents = static_cast<LazyMimeData*>(editableContents());
    if (!contents)
        return false;
    contents->setProvider(mimeTypeForType(type), std::move(provider));
    commit(contents);
    return true;
}

QString Pasteboard::availableTypeFromArray(const QStringList& types) const
{
    const QMimeData* data = contents();
    if (!data)
        return {};
    // The caller's order decides, not the pasteboard's: with both offered, asking for TIFF then
    // PDF returns TIFF.
    for (const QString& type : types) {
        if (offers(*data, type))
            return type;
    }
    return {};
}

QByteArray Pasteboard::dataForType(const QString& type) const
{
    const QMimeData* data = contents();
    return data ? data->data(mimeTypeForType(type)) : QByteArray();
}

QString Pasteboard::stringForType(const QString& type) const
{
    const QMimeData* data = contents();
    if (!data)
        return {};
    // StringType maps to plain text with a charset; a program that offers only bare text/plain is
    // reached through text.
    if (type == StringType && !data->hasFormat(mimeTypeForType(type)))
        return data->text();
    return QString::fromUtf8(dataForType(type));
}

QVariant Pasteboard::propertyListForType(const QString& type) const
{
    const QByteArray bytes = dataForType(type);
    // The bytes are already in memory here; the limit, 256 << 20 = 268435456, keeps anything
    // larger from the parser.
    if (bytes.isEmpty() || bytes.size() > kMaxReadBytes)
        return {};
    return PropertyList::read(bytes);
}

QStringList Pasteboard::types() const
{
    QStringList names;
    const QMimeData* data = contents();
    if (!data)
        return names;
    for (auto it = mimeTable().cbegin(); it != mimeTable().cend(); ++it) {
        if (it.value() == kUriListMime ? offers(*data, it.key()) : data->hasFormat(it.value()))
            names.append(it.key());
    }
    // Hash order is arbitrary; sorting makes the result repeatable.
    names.sort();
    return names;
}

QStringList Pasteboard::filenames() const
{
    QStringList paths;
    const QMimeData* data = contents();
    if (!data || !isLocalFileList(*data))
        return paths;
    for (const QUrl& url : data->urls())
        paths.append(url.toLocalFile());
    return paths;
}

QUrl Pasteboard::url() const
{
    const QMimeData* data = contents();
    return data ? firstRemoteUrl(*data) : QUrl();
}

std::optional<QColor> Pasteboard::color() const
{
    const QMimeData* data = contents();
    if (!data || !data->hasColor())
        return std::nullopt;
    const QColor color = qvariant_cast<QColor>(data->colorData());
    if (!color.isValid())
        return std::nullopt;
    return color;
}

bool Pasteboard::hasImage() const
{
    const QMimeData* data = contents();
    if (!data)
        return false;
    if (data->hasImage())
        return true;
    // Goes by the offered names without decoding, so image can still return null after this has
    // returned true.
    for (const QString& format : data->formats())
        if (format.startsWith(QLatin1String("image/")))
            return true;
    return false;
}

QImage Pasteboard::image() const
{
    const QMimeData* data = contents();
    if (!data)
        return {};
    // PNG and TIFF are tried first, then the rest in the order offered. A format that is absent,
    // empty, too large or undecodable moves the search on to the next instead of ending it.
    QStringList formats{mimeTypeForType(PNGType), mimeTypeForType(TIFFType)};
    for (const QString& format : data->formats())
        if (format.startsWith(QLatin1String("image/")) && !formats.contains(format))
            formats.append(format);
    for (const QString& format : formats) {
        if (!data->hasFormat(format))
            continue;
        QByteArray bytes = data->data(format);
        if (bytes.isEmpty() || bytes.size() > kMaxReadBytes)
            continue;
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    if (data->hasImage())
        return qvariant_cast<QImage>(data->imageData());
    return {};
}

QStringList Pasteboard::mimeTypes() const
{
    const QMimeData* data = contents();
    return data ? data->formats() : QStringList();
}

// The caller owns the result, which is an empty object rather than null when the pasteboard has no
// contents.
QMimeData* Pasteboard::mimeDataCopy() const
{
    auto* copy = new LazyMimeData;
    if (const QMimeData* data = contents())
        copy->copyFrom(*data);
    return copy;
}
