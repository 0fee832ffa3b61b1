#pragma once
// The canvas size pane: the size of the inspected canvases on paper or as pages across and down,
// automatic size, whole pages, one-page printing, orientation, the ruler origin, and (through the
// scale controller) the drawing scale and ruler units. Only canvases of editable documents change.
#include "inspectors/InspectorPanel.h"

#include "inspectors/KMLabelButton.h"
#include "inspectors/KMPageUnitTextField.h"
#include "inspectors/KMScaleUIController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>

class CanvasSizeInspector : public InspectorPanel {
public:
    // Page counts above this are lowered to it.
    static constexpr unsigned kMaximumPageCount = 10000;
    // Page multiples and origins beyond this are refused.
    static constexpr double kMaximumEntry = 1e10;

    CanvasSizeInspector();
    ~CanvasSizeInspector() override;

    // Makes the pane's class known to the inspector registry under "CanvasSizeInspector".
    static void registerInspectorClass();

    QString nibName() const override { return QStringLiteral("CanvasSizeInspectorPro"); }
    QString label() const override;
    KFPredicate inspectsClass() const override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;
    void updateRulerOrigin();

    // ---- Actions ----
    void setSize(KMPageUnitTextField* sender);
    void sizeToFit();
    void canvasSizeIntegralPaperSizeButtonAction();
    void printOnOnePageButtonAction();
    // orientation: the chosen item's tag (its index).
    void setOrientation(int orientation);
    void setCanvasOrigin(UnitTextField* sender);

    // ---- The pane's controls (made with the view) ----
    KMPageUnitTextField* widthField() const { return m_widthField; }
    KMPageUnitTextField* heightField() const { return m_heightField; }
    QCheckBox* sizeToFitButton() const { return m_sizeToFitButton; }
    QCheckBox* canvasSizeIntegralPaperSizeButton() const { return m_canvasSizeIntegralPaperSizeButton; }
    QCheckBox* printOnOnePageButton() const { return m_printOnOnePageButton; }
    QComboBox* orientationPopUpButton() const { return m_orientationPopUpButton; }
    KMScaleUIController* scaleController() const { return m_scaleController; }
    UnitTextField* canvasOriginXTextField() const { return m_canvasOriginXTextField; }
    UnitTextField* canvasOriginYTextField() const { return m_canvasOriginYTextField; }

    // The leading decimal number of text (fractions allowed); 0 when it has none.
    static double leadingDecimalNumber(const QString& text);

private:
    void buildView();
    // Names the step on the inspected document's undo manager, when this event registered one.
    void nameUndo(const char* undoKey) const;

    QPointer<QLabel> m_canvasSizeTextField;
    QPointer<QLabel> m_orientationLabelTextField;
    QPointer<QLabel> m_rulerUnitsTextField;
    QPointer<QLabel> m_originTextField;
    QPointer<QLabel> m_unitScaleTextField;
    QPointer<KMLabelButton> m_widthLabelButton;
    QPointer<KMPageUnitTextField> m_widthField;
    QPointer<KMLabelButton> m_heightLabelButton;
    QPointer<KMPageUnitTextField> m_heightField;
    QPointer<QCheckBox> m_canvasSizeIntegralPaperSizeButton;
    QPointer<QCheckBox> m_sizeToFitButton;
    QPointer<QCheckBox> m_printOnOnePageButton;
    QPointer<QComboBox> m_orientationPopUpButton;
    QPointer<KMScaleUIController> m_scaleController;
    QPointer<KMLabelButton> m_canvasOriginXLabelButton;
    QPointer<UnitTextField> m_canvasOriginXTextField;
    QPointer<KMLabelButton> m_canvasOriginYLabelButton;
    QPointer<UnitTextField> m_canvasOriginYTextField;
    bool m_updating = false; // controls set by update send no actions
};
