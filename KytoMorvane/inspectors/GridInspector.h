#pragma once
// The grid pane: the grid of the inspected canvases (shown, snapped to, in front, printed, its
// major spacing and steps, major lines and colours) and whether the inspected graphics snap by
// their centre or their edges, with the commands that move or size them onto the grid. Canvases
// of read-only documents are shown but never changed.
#include "inspectors/InspectorPanel.h"

#include "inspectors/KMStepper.h"
#include "inspectors/KMTagMatrix.h"
#include "inspectors/KMTextField.h"
#include "inspectors/UnitTextField.h"

#include "AppKit/ColorWell.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <functional>

class GridInfo;

class GridInspector : public InspectorPanel {
public:
    static constexpr int kMinimumSteps = 1;
    static constexpr int kMaximumSteps = 100;
    // The rows of the snapping matrix.
    enum GridEdgesRow : int { CentreRow = 0, EdgesRow = 1 };

    GridInspector();
    ~GridInspector() override;

    // Makes the pane's class known to the inspector registry under "GridInspector".
    static void registerInspectorClass();

    QString nibName() const override { return QStringLiteral("Grid"); }
    QString label() const override;
    bool mayInspectObject(const KIInspectedObject& object) const override;
    void inspectObjects(const KIInspectedObjects& objects) override;
    std::optional<bool> shouldBeDimmed() const override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;

    // ---- Actions ----
    void showsGridCheckboxAction();
    void snapsToGridCheckboxAction();
    void gridInFrontAction();
    void drawMajorGridCheckboxAction();
    void printsGridCheckboxAction();
    void gridColorWellAction();
    void majorGridColorWellAction();
    void gridSpacingFieldAction();
    // sender: the stepper or the step field.
    void gridIntervalAction(QWidget* sender);
    void gridEdgesMatrixAction();
    void alignToGridButtonAction();
    void sizeToGridButtonAction();

    // ---- The pane's controls (made with the view) ----
    QCheckBox* showsGridCheckbox() const { return m_showsGridCheckbox; }
    QCheckBox* snapsToGridCheckbox() const { return m_snapsToGridCheckbox; }
    QCheckBox* gridInFrontCheckbox() const { return m_gridInFrontCheckbox; }
    QCheckBox* drawMajorGridCheckbox() const { return m_drawMajorGridCheckbox; }
    QCheckBox* printGridCheckbox() const { return m_printGridCheckbox; }
    KMStepper* gridIntervalSlider() const { return m_gridIntervalSlider; }
    KMTextField* gridIntervalField() const { return m_gridIntervalField; }
    UnitTextField* gridSpacingField() const { return m_gridSpacingField; }
    ColorWell* gridColorWell() const { return m_gridColorWell; }
    ColorWell* majorGridColorWell() const { return m_majorGridColorWell; }
    KMTagMatrix* gridEdgesMatrix() const { return m_gridEdgesMatrix; }
    QPushButton* alignToGridButton() const { return m_alignToGridButton; }
    QPushButton* sizeToGridButton() const { return m_sizeToGridButton; }

private:
    void buildView();
    // Every inspected canvas, editable or not: what the pane shows.
    QList<KMModel*> inspectedCanvases() const;
    // Ends editing (sender's window), then changes the grid of every editable inspected canvas.
    void changeGrids(QWidget* sender, const std::function<void(GridInfo*)>& change);
    // The graphics on the first inspected graphic's canvas, for the grid commands.
    bool adjustToGrid(bool position, bool size, const char* undoKey);

    QPointer<QCheckBox> m_snapsToGridCheckbox;
    QPointer<QCheckBox> m_gridInFrontCheckbox;
    QPointer<QCheckBox> m_showsGridCheckbox;
    QPointer<KMStepper> m_gridIntervalSlider;
    QPointer<ColorWell> m_gridColorWell;
    QPointer<KMTextField> m_gridIntervalField;
    QPointer<ColorWell> m_majorGridColorWell;
    QPointer<UnitTextField> m_gridSpacingField;
    QPointer<QCheckBox> m_drawMajorGridCheckbox;
    QPointer<QCheckBox> m_printGridCheckbox;
    QPointer<QLabel> m_gridSpacingText;
    QPointer<QLabel> m_stepsText;
    QPointer<QPushButton> m_alignToGridButton;
    QPointer<KMTagMatrix> m_gridEdgesMatrix;
    QPointer<QPushButton> m_sizeToGridButton;
    bool m_updating = false; // controls set by update send no actions
};
