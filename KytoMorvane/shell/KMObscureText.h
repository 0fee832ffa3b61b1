#pragma once
// Masking text before a document leaves the user's hands with a feedback report: letters, digits
// and symbols become "x" while spaces, line ends and punctuation stay, so the text keeps its
// shape and length but not its content.
#include <QString>
#include <QVariantMap>

// The masked copy; a null string stays null.
QString obscureString(const QString& string);
// Each key and value masked; a list value becomes the list of its masked elements, any other
// value is masked as text.
QVariantMap obscureUserData(const QVariantMap& userData);
