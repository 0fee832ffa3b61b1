#pragma once
// The titles and identifiers of one of a document's canvas lists (canvases or master canvases),
// kept while a file's canvases are added one by one so that each new one is made unique against
// them in constant time.
#include "document/UniqueNameSet.h"

#include <QSet>

#include <algorithm>

struct TakenSheetTitles {
    UniqueNameSet titles;
    QSet<int> identifiers;
    int highestIdentifier = 0;

    void take(const QString& title, int identifier)
    {
        titles.insert(title);
        identifiers.insert(identifier);
        highestIdentifier = std::max(highestIdentifier, identifier);
    }
};
