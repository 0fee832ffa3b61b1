/*
 * Loads named colours from small text files and looks them up by list name and by key. The first
 * call of availableColorLists() reads the shipped files through readFile() into a static vector,
 * then takes pointers into it, which colorListNamed() searches. readFile() reports no errors: what
 * it cannot use it leaves out, so a caller can judge a list only by its entries.
 */
#include "AppKit/ColorList.h"
#include "Foundation/BoundedRead.h"

#include "Foundation/Bundle.h"

#include <QFile>
#include <QFileInfo>

namespace ColorListDetail {

constexpr qint64 kMaxListFileBytes = 256 * 1024;
constexpr int kMaxEntriesPerList = 4096;
constexpr int kMaxNameLength = 256; // characters
const QString kListSuffix = QStringLiteral("colorlist");
const QString kListFolder = QStringLiteral("ColorLists");

std::optional<Color> parseHex(QStringView hex)
{
    if (hex.size() != 6 && hex.size() != 8)
        return std::nullopt;
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Six digits get an opaque alpha: "FF8000" is shifted to FF800000 and becomes FF8000FF. Eight
    // digits already fill the 32 bits.
    const uint rgba = hex.size() == 6 ? (value << 8) | 0xFF : value;
    return Color::colorWithCalibratedRed(((rgba >> 24) & 0xFF) / 255.0,
                                         ((rgba >> 16) & 0xFF) / 255.0,
                                         ((rgba >> 8) & 0xFF) / 255.0, (rgba & 0xFF) / 255.0);
}

std::vector<ColorList> loadShippedLists()
{
    std::vector<ColorList> lists;
    for (const QString& path :
         Bundle::platformBundle().pathsForResourcesOfType(kListSuffix, kListFolder)) {
        // A file that could not be read and one without a usable line both come back empty, and
        // both are dropped here.
        ColorList list = ColorList::readFile(path);
        if (!list.entries().isEmpty())
            lists.push_back(std::move(list));
    }
    return lists;
}

// The pointers are borrowed: the vector must be complete before this runs, as growing it could
// move its elements.
QList<const ColorList*> pointersTo(const std::vector<ColorList>& lists)
{
    QList<const ColorList*> pointers;
    for (const ColorList& list : lists)
        pointers.append(&list);
    return pointers;
}

} // namespace ColorListDetail

ColorList::ColorList(QString name, QList<std::pair<QString, Color>> entries)
    : m_name(std::move(name)), m_entries(std::move(entries))
{
}

const QList<const ColorList*>& ColorList::availableColorLists()
{
    // Made once and never changed, so the pointers handed out stay valid for the process.
    static const std::vector<ColorList> lists = ColorListDetail::loadShippedLists();
    static const QList<const ColorList*> pointers = ColorListDetail::pointersTo(lists);
    return pointers;
}

const ColorList* ColorList::colorListNamed(const QString& name)
{
    for (const ColorList* list : availableColorLists())
        if (list->name() == name)
            return list;
    return nullptr;
}

ColorList ColorList::readFile(const QString& path)
{
    // Only the last suffix goes: "Web.Safe.colorlist" is named "Web.Safe".
    const QString name = QFileInfo(path).completeBaseName();
    QFile file(path);
    if (file.size() > ColorListDetail::kMaxListFileBytes || !file.open(QIODevice::ReadOnly))
        return ColorList(name, {});
    const QString text = QString::fromUtf8(readAtMost(file, ColorListDetail::kMaxListFileBytes));
    QList<std::pair<QString, Color>> entries;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The first space ends the digits, so a name may hold spaces itself: "FF0000 Dark Red"
        // gives the key "Dark Red".
        const qsizetype space = line.indexOf(u' ');
        if (space < 0)
            continue;
        const std::optional<Color> color = ColorListDetail::parseHex(line.left(space));
        const QString key = line.mid(space + 1).trimmed().toString();
        if (!color || key.isEmpty() || key.size() > ColorListDetail::kMaxNameLength)
            continue;
        entries.append({key, *color});
        // Tested after the append, so a list holds at most 4096 entries and the rest of the file
        // is ignored.
        if (entries.size() >= ColorListDetail::kMaxEntriesPerList)
            break;
    }
    return ColorList(name, std::move(entries));
}

QList<QString> ColorList::allKeys() const
{
    QList<QString> keys;
    keys.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        keys.append(entry.first);
    return keys;
}

// Keys may repeat, since readFile() does not check for duplicates; the earliest entry wins here,
// while allKeys() lists each one.
std::optional<Color> ColorList::colorWithKey(const QString& key) const
{
    for (const auto& entry : m_entries)
        if (entry.first == key)
            return entry.second;
    return std::nullopt;
}
