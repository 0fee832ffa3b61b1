#pragma once
// The one lookup of user-visible texts: the English string for key in a bundle's table, or the
// key itself when the bundle, the table or the entry is missing.
#include <QString>

class Bundle;

QString KFLocalizedString(const QString& key, const QString& table, const QString& bundleIdentifier);
QString KFLocalizedString(const QString& key, const QString& table, const Bundle* bundle);
