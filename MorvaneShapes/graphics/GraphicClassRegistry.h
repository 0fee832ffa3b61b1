#pragma once
// The graphic classes the archive factory can make, by the name an archive writes under
// "Class". Each class of graphic registers itself here; a name nobody registered is an unknown
// graphic type. Archives of the retired multi-text graphic are converted into table archives by
// a converter that the table class installs.
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>

class Graphic;

class GraphicClassRegistry {
public:
    using Maker = std::function<Ref<Graphic>()>;
    using Converter = std::function<QVariantMap(const QVariantMap&)>;

    // The one table of the process, made on first use with the root class in it.
    static GraphicClassRegistry& shared();

    // A later registration of a name replaces the earlier one.
    void registerClass(const QString& name, Maker maker);
    void unregisterClass(const QString& name);
    // A new graphic of the named class, made to have its archive read next (Graphic::createToRead);
    // null when no class has that name.
    Ref<Graphic> makeGraphic(const QString& name) const;
    bool hasClass(const QString& name) const { return m_makers.contains(name); }
    // The maker registered under name; empty when there is none.
    Maker makerForClass(const QString& name) const { return m_makers.value(name); }

    void setMultiTextConverter(Converter converter) { m_multiTextConverter = std::move(converter); }
    // The table archive for a multi-text archive; the dictionary unchanged while no converter is
    // installed (its class then stays unknown).
    QVariantMap convertMultiText(const QVariantMap& dictionary) const;

private:
    GraphicClassRegistry();
    QHash<QString, Maker> m_makers;
    Converter m_multiTextConverter;
};
