#pragma once
// The template tile of the picker: the title under the preview, the preview of at most the
// 1008 × 1008 points at the canvas origin, and a frame round the preview while its matrix has it
// selected. A Control-click opens the tile's menu (edit, edit a copy, use for new documents);
// other presses go to the matrix, and the right button does nothing.
#include "stencils/KMTemplateView.h"

class QMenu;

class KMSelectableTemplateView : public KMTemplateView {
public:
    static constexpr QSizeF kPickerCanvasSize{1008, 1008}; // points
    static constexpr qreal kSelectionLineWidth = 3;        // points

    explicit KMSelectableTemplateView(QWidget* parent = nullptr);

    QSizeF minCanvasSize() const override { return kPickerCanvasSize; }
    // Whether the container (a tile matrix or a selection view) shows this tile as its selected one.
    bool isSelectedInContainer() const { return isSelectedInContainer(this); }
    static bool isSelectedInContainer(const KMAbstractReferenceView* tile);
    // The tile's menu, with its items' actions connected; the caller shows it.
    QMenu* makeContextMenu(QWidget* parent);
    virtual void popupContextMenu(QPoint globalPosition);
    // Edits the template file itself with its windows (noted as a recent document); the
    // application's own templates as an untitled copy.
    static void editTemplate(const Ref<ResourceReference>& shown);

protected:
    void drawContents(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void editCopy();
    void setDefaultTemplate();
};
