#pragma once
// The tile area of the stencil browser: one tile per canvas of each listed stencil (a stencil
// drawn in place, or its graphics in wells), a missing-stencil tile for a stencil whose file is
// gone, stacked one under another at the area's full width, each as high as it asks. Rebuilding
// keeps the tiles that still show the same canvas the same way, so their selections survive a
// new search.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QSizeF>
#include <QWidget>

class KMAbstractReferenceView;
class ResourceReference;

extern const QString StencilHasChangedNotification; // "StencilHasChanged"

class KMMultipleResourceView : public QWidget {
public:
    // The area's background.
    static constexpr float kBackgroundWhite = 0.9f;

    explicit KMMultipleResourceView(QWidget* parent = nullptr);
    ~KMMultipleResourceView() override;

    // Library items and references; folders contribute the stencils below them, depth first.
    void setResources(const QList<Ref<KFObject>>& resources);
    const QList<Ref<ResourceReference>>& resources() const { return m_selectedResources; }
    void resetSubviews() { resetSubviewsWithSearchString(QString()); }
    void resetSubviewsWithSearchString(const QString& searchString);

    // The kind of tile a reference is shown in, by the "UseStencilWells" default for stencils.
    enum class TileKind { Template, OutlineStyle, StencilView, StencilWell, Missing };
    static TileKind classForReference(const ResourceReference* reference);
    // The kind and the new tile a reference gets here; variants of the view show other tiles.
    virtual TileKind tileKindForReference(const ResourceReference* reference) const { return classForReference(reference); }
    virtual KMAbstractReferenceView* makeTile(TileKind kind) const;
    // The current tile of that kind showing that canvas of that reference, or a new one.
    KMAbstractReferenceView* viewForReference(const Ref<ResourceReference>& reference, unsigned index,
                                              const QRectF& frame);

    // The tiles, top to bottom.
    const QList<KMAbstractReferenceView*>& tiles() const { return m_tiles; }
    // Stacks the tiles at the area's width, each as high as it asks, and takes their height.
    void tile();
    QSizeF idealSizeForSubviews() const;

    int stencilViewMode() const { return m_stencilViewMode; }
    void setStencilViewMode(int mode) { m_stencilViewMode = mode; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addResources(const QList<Ref<KFObject>>& resources);

    int m_stencilViewMode = 0;
    QList<Ref<ResourceReference>> m_selectedResources;
    QList<KMAbstractReferenceView*> m_tiles;
    bool m_tiling = false;
};
