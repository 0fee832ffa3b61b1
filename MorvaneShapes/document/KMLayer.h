#pragma once
// One named slice of a canvas's graphics with its own visibility, lock and print flags. A layer
// does not hold its graphics: the canvas keeps one flat array cut into per-layer runs, and the
// layer knows only the length of its run (graphicCount) and finds its start by adding the runs
// of the own layers above it.
#include "document/KMCanvas.h"

#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QString>
#include <QMetaType>
#include <QVariantMap>

#include <functional>
#include <utility>

class Graphic;
class KMModel;
class UndoManager;
struct Notification;

class KMLayer : public KMCanvas {
public:
    KMLayer(); // plain: no canvas, no name
    ~KMLayer() override;
    // A layer for canvas with its default name ("Master layer" on a master canvas, else
    // "Layer <own layer count + 1>", made unique), visible, unlocked and printable.
    static Ref<KMLayer> createWithModel(KMModel* canvas);

    // The layer dictionary of the file ("Print", "View", "Lock", "Name").
    void loadPropertyListRepresentation(const QVariantMap& dictionary);
    QVariantMap propertyListRepresentation() const;

    // Graphics (indexes of the canvas's flat array).
    virtual void insertGraphics(const QList<Ref<Graphic>>& graphics, qsizetype index);
    void insertGraphic(const Ref<Graphic>& graphic, qsizetype index);
    virtual void addGraphics(const QList<Ref<Graphic>>& graphics); // at the top of the layer
    void addGraphic(const Ref<Graphic>& graphic);

    // "LayerDidChange" with the visibility flag, here and on every canvas that shows the layer.
    virtual void postNotificationOfChange(bool visibility);
    virtual void enableNotifications();
    virtual void disableNotifications();
    void discardCachedIcon() override;
    // The size of the layer's canvas (the base's when the layer is on none).
    QSizeF iconCanvasSize() const override;

    virtual void setGraphicCount(qsizetype count);
    virtual void setIsPrintable(bool printable);
    virtual void setIsLocked(bool locked);
    virtual void setIsVisible(bool visible);
    virtual void setName(const QString& name);

    // Index among the canvas's own layers; NSNotFound when not among them.
    virtual qsizetype layerIndex() const;
    // Start of the run; NSNotFound when the layer is not among its canvas's layers.
    virtual qsizetype graphicIndex() const;
    virtual qsizetype graphicCount() const { return m_graphicCount; }
    bool isEditable() const;
    virtual bool isPrintable() const { return m_isPrintable; }
    virtual bool isLocked() const { return m_isLocked; }
    virtual bool isVisible() const { return m_isVisible; }
    void setDisplayName(const QString& name);
    QString displayName() const;
    virtual QString name() const { return m_name; }
    // The layer's run of the canvas's graphics (empty when not on its canvas).
    virtual QList<Ref<Graphic>> graphics() const;
    // (graphicIndex, graphicCount); (NSNotFound, 0) when not on its canvas.
    virtual std::pair<qsizetype, qsizetype> graphicRange() const;
    // The canvas's whole graphics array, in which graphicRange lies.
    virtual QList<Ref<Graphic>> modelGraphics() const;
    // The canvas's graphics as the canvas keeps them, in which graphicRange lies.
    virtual KMModel* graphicsModel() const { return model(); }

    void setModel(KMModel* canvas);
    KMModel* model() const;
    UndoManager* undoManager() const;
    int disableCount() const { return m_disableCount; }

    static KMLayer* layerFromNotification(const Notification& notification);

protected:
    // Undo preparation shared by the setters: the document's display hook, then the inverse.
    void registerUndo(std::function<void()> inverse);
    void storeGraphicCount(qsizetype count) { m_graphicCount = count; }

private:
    KFWeakRef<KMModel> m_model;
    QString m_name;
    qsizetype m_graphicCount = 0;
    int m_disableCount = 0;
    bool m_isVisible = true;
    bool m_isLocked = false;
    bool m_isPrintable = true;
};

Q_DECLARE_METATYPE(KMLayer*)
