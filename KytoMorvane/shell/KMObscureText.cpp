#include "shell/KMObscureText.h"

#include <QVariantList>

QString obscureString(const QString& string)
{
    if (string.isNull())
        return {};
    QString masked = string;
    for (QChar& c : masked) {
        if (!c.isSpace() && !c.isPunct())
            c = QLatin1Char('x');
    }
    return masked;
}

QVariantMap obscureUserData(const QVariantMap& userData)
{
    QVariantMap masked;
    for (auto it = userData.cbegin(); it != userData.cend(); ++it) {
        QVariant value;
        if (it.value().typeId() == QMetaType::QVariantList) {
            QVariantList elements;
            for (const QVariant& element : it.value().toList())
                elements.append(obscureString(element.toString()));
            value = elements;
        } else {
            value = obscureString(it.value().toString());
        }
        masked.insert(obscureString(it.key()), value);
    }
    return masked;
}
