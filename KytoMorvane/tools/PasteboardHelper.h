#pragma once
// The one writer and reader of the application's graphic clipboard format: a property-list
// dictionary carrying graphics of one canvas with what rebuilding them elsewhere needs (custom
// shapes and line ends, layers, images, the source canvas's drawing scale and origin, the copy's
// background colour, colour profile and zoom, and the source document's information). Every copy,
// paste, duplicate and drop of graphics goes through it. A new helper serves one operation.
#include "AppKit/Color.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <optional>

class GraphDocument;
class Graphic;
class KAColorProfile;
class KMLayer;
class KMModel;
class Pasteboard;

extern const QString GraphicsListKey; // "GraphicsList"

class PasteboardHelper {
public:
    // The pasteboard type of the format.
    static const QString GraphicPboardType; // "KytoMorvane Graphic Format"
    // The most canvases a pasted document description may ask for.
    static constexpr qint64 kMaxPastedModelCount = 1000;

    PasteboardHelper();
    ~PasteboardHelper();
    PasteboardHelper(const PasteboardHelper&) = delete;
    PasteboardHelper& operator=(const PasteboardHelper&) = delete;

    // ---- Writing ----------------------------------------------------------------------------
    // "GraphicsList" in the given order, what the export context adds ("ExportShapes",
    // "ExportLineEnds", "Layers"), "Scale" and "Origin" for a canvas kept to scale, "ImageList".
    static QVariantMap propertyListForGraphics(const QList<Graphic*>& graphics, KMModel* model);
    // That dictionary completed with "Color", "ColorSyncProfile", "ZoomLevel" and
    // "DocumentSettings".
    static QVariantMap propertyListDictionaryForGraphics(const QList<Graphic*>& graphics, KMModel* model,
                                                         const std::optional<Color>& backgroundColor,
                                                         float pixelsPerPoint, KAColorProfile* profile);
    // Sets the completed dictionary as the graphic type's property list (the caller declared the
    // type) and adds the LinkBack type with its data.
    static void loadGraphics(const QList<Graphic*>& graphics, KMModel* model,
                             const std::optional<Color>& backgroundColor, float pixelsPerPoint,
                             KAColorProfile* profile, Pasteboard& pasteboard);
    // The same with the source canvas taken from the first graphic.
    static void loadGraphics(const QList<Graphic*>& graphics, const std::optional<Color>& backgroundColor,
                             float pixelsPerPoint, KAColorProfile* profile, Pasteboard& pasteboard);
    // Only the LinkBack type with its data.
    static void loadLinkBackForGraphics(const QList<Graphic*>& graphics, const std::optional<Color>& backgroundColor,
                                        float pixelsPerPoint, KAColorProfile* profile, Pasteboard& pasteboard);

    // ---- Reading ----------------------------------------------------------------------------
    // The full read: builds the graphics (in the reverse order of "GraphicsList") rebased onto
    // the destination canvas, not inserted anywhere; rebuilds the layers when no destination
    // canvas is given; takes the colour information. Anything malformed ends the read with one
    // log line; what was built stays.
    void unloadFromPropertyList(const QVariant& plist, GraphDocument* document, KMModel* model,
                                bool useDocumentInformation);
    void unloadFromPasteboard(const Pasteboard& pasteboard, GraphDocument* document, KMModel* model,
                              bool useDocumentInformation);
    // With the destination canvas's own document.
    void unloadFromPasteboard(const Pasteboard& pasteboard, KMModel* model, bool useDocumentInformation);
    // The light read for drag feedback: the graphics without images, layers or document
    // information; nullopt when the pasteboard has no graphic format, empty when it is malformed.
    static std::optional<QList<Ref<Graphic>>> pasteboardGraphics(const Pasteboard& pasteboard, KMModel* model);

    // Copies of graphics for another canvas of this process, through the dictionary.
    void copyGraphics(const QList<Graphic*>& graphics, KMModel* model);
    void copyGraphic(Graphic* graphic, KMModel* model) { copyGraphics({graphic}, model); }

    const QList<Ref<Graphic>>& graphics() const { return m_graphics; }
    const QList<Ref<KMLayer>>& layers() const { return m_copiedLayers; }
    const std::optional<Color>& backgroundColor() const { return m_backgroundColor; }
    KAColorProfile* colorProfile() const { return m_colorProfile.get(); }
    float pixelsPerPoint() const { return m_pixelsPerPoint; }

private:
    void readGraphics(const QVariantMap& dictionary, GraphDocument* document, KMModel* model,
                      bool useDocumentInformation);
    static void applyDocumentInformation(const QVariantMap& information, GraphDocument* document, KMModel* model);

    QList<Ref<Graphic>> m_graphics;
    Ref<KAColorProfile> m_colorProfile;
    std::optional<Color> m_backgroundColor;
    float m_pixelsPerPoint = 1.0f;
    QList<Ref<KMLayer>> m_copiedLayers;
};
