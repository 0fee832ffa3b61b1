#pragma once
// Archives compared across undo and redo: a graphic that leaves the canvas gives its identifier
// up and is handed a fresh one when it comes back, so what identifiers name is compared, not
// their numbers.
#include "ShellTestSupport.h"

#include "document/GraphDocument.h"
#include "document/GraphDocumentKeys.h"

#include <QHash>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Identifiers ("ID" of graphics and of the connections naming them) numbered in the order they
// are met.
inline void renumberArchiveIdentifiers(QVariant& value, QHash<qint64, qint64>& numbers)
{
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& item : list)
            renumberArchiveIdentifiers(item, numbers);
        value = list;
    } else if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it.key() == QLatin1String("ID") && it.value().typeId() == QMetaType::LongLong) {
                const qint64 id = it.value().toLongLong();
                it.value() = numbers.contains(id) ? numbers.value(id) : numbers.insert(id, numbers.size() + 1).value();
            } else {
                renumberArchiveIdentifiers(it.value(), numbers);
            }
        }
        value = map;
    }
}

// The document as undo keeps it, less the moment of saving; identifiers renumbered.
inline QVariantMap renumberedUndoableArchive(GraphDocument& document)
{
    QVariantMap archive = ShellTestSupport::undoableArchive(document);
    archive.remove(GraphDocumentKeys::ModificationDate);
    QVariant tree = archive;
    QHash<qint64, qint64> numbers;
    renumberArchiveIdentifiers(tree, numbers);
    return tree.toMap();
}
