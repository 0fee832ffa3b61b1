#pragma once
// A diagram style: a native document whose first canvas shows, as an outline of connected
// graphics, how the graphics of each outline depth look. Lists the styles of the library folders,
// finds one by the name a canvas stores, opens it on demand and builds the menu of styles.
#include "document/ResourceReference.h"

#include <QImage>
#include <QSizeF>

#include <functional>

class QMenu;

// Posted (when idle, coalesced by name) after each rebuild of the list of diagram styles.
extern const QString OutlineStyleMenuDidChangeNotification;

class KMModel;
class KMOutlineNode;

class KMOutlineStyleReference : public ResourceReference {
public:
    static const QString OutlineTemplateSearchPathsKey; // "OutlineTemplateSearchPaths"

    KMOutlineStyleReference(const QString& path, const QString& category, bool internal);
    ~KMOutlineStyleReference() override;

    static const ResourceReferenceKind& kind();
    static QList<Ref<ResourceReference>> allReferences(bool refresh = false)
    {
        return ResourceReference::allReferences(kind(), refresh);
    }
    // Rebuilds the list and announces it once per turn of the event loop.
    static void buildList() { ResourceReference::buildList(kind()); }

    // The style a canvas stores by name: its category and name, an older localized category and
    // name, or a bare name (also the last component of a path).
    static Ref<KMOutlineStyleReference> outlineStyleWithName(const QString& name);
    // As above, and also an absolute path or file URL of the style file.
    static Ref<KMOutlineStyleReference> outlineStyleFromString(const QString& string);
    // Fills menu with one item per style under submenus of their categories; chosen calls action
    // with the style.
    static void buildMenu(QMenu* menu, const std::function<void(KMOutlineStyleReference*)>& action);

    QString name() const;
    QString categoryAndName() const;
    QString oldCategoryAndName() const;
    QString toolbarImageName() const { return QStringLiteral("TemplatePreferences"); }

    // Opened on first use through the application's document controller as a diagram style;
    // failures are shown to the user.
    GraphDocument* outlineStyleDocument();
    GraphDocument* document() override { return outlineStyleDocument(); }
    // The outline of the style document's first canvas under a root that stands for no graphic,
    // made anew on each call; null when the document cannot be opened.
    Ref<KMOutlineNode> styleRoot();
    // The style root of the diagram style a canvas names; null when it names none.
    static Ref<KMOutlineNode> styleRootForModel(KMModel* model);
    // A preview of the canvas fitted into size points, background drawn, never enlarged; null
    // without a canvas.
    static QImage outlineStyleIconImageWithSides(QSizeF size, KMModel* model);

private:
    Ref<GraphDocument> m_outlineStyleDocument;
};
