#pragma once
// A notification value: a name, the object that posted it (any pointer, compared by identity;
// null for none) and a user-info dictionary.
#include <QString>
#include <QVariantMap>

struct Notification {
    QString name;
    const void* sender = nullptr;
    QVariantMap userInfo;

    // The sender as the type the observer knows it to be.
    template <typename T>
    T* senderAs() const { return static_cast<T*>(const_cast<void*>(sender)); }

    bool operator==(const Notification& other) const = default;
};
