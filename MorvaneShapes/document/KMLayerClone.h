#pragma once
// Stands on a canvas for the single layer of a master canvas: it has no run of its own and
// answers every question, and carries out every change, through that master layer, so that all
// canvases showing a master layer share its graphics and flags. Its own canvas (model) is the
// canvas that shows it.
#include "document/KMLayer.h"

#include <QColor>

class KMLayerClone : public KMLayer {
public:
    KMLayerClone();
    ~KMLayerClone() override;
    static Ref<KMLayerClone> createWithModel(KMModel* canvas);

    KMLayer* masterLayer() const { return m_masterLayer.get(); }
    void setMasterLayer(KMLayer* masterLayer) { m_masterLayer = masterLayer; }

    void insertGraphics(const QList<Ref<Graphic>>& graphics, qsizetype index) override;
    void addGraphics(const QList<Ref<Graphic>>& graphics) override;
    void postNotificationOfChange(bool visibility) override;
    void enableNotifications() override;
    void disableNotifications() override;
    void setGraphicCount(qsizetype count) override;
    void setIsPrintable(bool printable) override;
    void setIsLocked(bool locked) override;
    void setIsVisible(bool visible) override;
    void setName(const QString& name) override;
    qsizetype layerIndex() const override;
    qsizetype graphicIndex() const override;
    qsizetype graphicCount() const override;
    bool isPrintable() const override;
    bool isLocked() const override;
    bool isVisible() const override;
    QString name() const override;
    QList<Ref<Graphic>> graphics() const override;
    std::pair<qsizetype, qsizetype> graphicRange() const override;
    QList<Ref<Graphic>> modelGraphics() const override;
    KMModel* graphicsModel() const override;

    // The colours that mark shared layers in the user interface: the complementary hue of the
    // system's alternate selection colour, and the same hue at half brightness for labels.
    static QColor masterLayerColor();
    static QColor masterLayerLabelColor();

private:
    KMModel* masterModel() const;

    KFWeakRef<KMLayer> m_masterLayer;
};
