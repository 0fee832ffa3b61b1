#pragma once
// The short descriptions of styles and their elements: English texts looked up in the library's
// default string table (a text missing from the table is used as it stands).
#include <QString>
#include <QStringList>

namespace StyleText {

QString localized(const QString& key);
// The localized format with its "%@" placeholders filled in order.
QString format(const QString& key, const QStringList& arguments);

} // namespace StyleText
