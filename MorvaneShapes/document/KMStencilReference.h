#pragma once
// A stencil file in the stencil library: found in the folders of "StencilSearchPaths", or a
// stencil the user opened directly. Opens its document on first use.
#include "document/ResourceReference.h"

class KFXMLElement;

class KMStencilReference : public ResourceReference {
public:
    static const QString PaletteSearchPathsKey; // "StencilSearchPaths"
    static const QString UseStencilWellsKey;    // "UseStencilWells"
    static const QString RefreshStencilViewControlStateNotification;

    KMStencilReference(const QString& path, const QString& category, bool internal);
    // A stencil opened by the user rather than found in a folder: no location.
    explicit KMStencilReference(GraphDocument* paletteDocument);
    ~KMStencilReference() override;

    static const ResourceReferenceKind& kind();
    // The registered default of "StencilSearchPaths": the application's stencils, the system
    // data folders, then the per-user stencil folder.
    static QStringList defaultSearchPaths();
    // The per-user stencil folder, $XDG_DATA_HOME/Morvane/Stencils.
    static QString paletteLocalLibDir();
    // Registers the default of "StencilSearchPaths" (once).
    static void registerDefaults();

    static QList<Ref<ResourceReference>> allReferences(bool refresh = false)
    {
        return ResourceReference::allReferences(kind(), refresh);
    }
    static const QSet<QString>& stencilPathExtensions();
    static bool isStencil(const QString& path);
    static QList<Ref<KMStencilReference>> favoriteStencils();
    static Ref<KMStencilReference> stencilWithTitle(const QString& title);

    bool isFavorite() const { return m_isFavorite; }
    bool isNative() const { return m_isNative; }
    void setIsNative(bool native) { m_isNative = native; }
    void setIsNativeStencilFromFilename(const QString& fileName);
    bool isFileMissingFlag() const { return m_isFileMissing; }
    void setIsFileMissing(bool missing) { m_isFileMissing = missing; }

    QString titleForDisplay() const;
    // "MissingPalette", "GenericPalette" or "NonNativePalette".
    QString toolbarImageName() const;
    // Opens the stencil on first use through the application's document controller; on failure
    // the error is shown and null returned (a later call tries again).
    GraphDocument* paletteDocument();
    GraphDocument* document() override { return paletteDocument(); }
    // The "stencil-ref" element of the stencil list file.
    Ref<KFXMLElement> xmlElement() const;
    QString normalizedPath() const { return locationAsString(); }

private:
    bool m_isFavorite = true;
    bool m_isFileMissing = false;
    bool m_isNative = true;
    Ref<GraphDocument> m_paletteDocument;
};
