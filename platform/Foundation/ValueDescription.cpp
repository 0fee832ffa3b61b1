/*
 * Turns a QVariant into text, with fixed forms for booleans and floating-point numbers and Qt's
 * own conversions for the rest.
 */
#include "Foundation/ValueDescription.h"

#include <QDebug>
#include <QVariant>

QString descriptionOfValue(const QVariant& value)
{
    if (!value.isValid())
        return QString();
    // Booleans are caught here because QVariant itself would convert them to "true" or "false".
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 17);
    default:
        break;
    }
    if (value.canConvert<QString>())
        return value.toString();
    QString text;
    QDebug(&text).nospace() << value;
    return text;
}
