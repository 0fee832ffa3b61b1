#pragma once
// The stroke pane: the stroke of the selected graphics (on or off, colour, width, at least one
// pixel, dash, joins, caps, single or double, corner radius), and below it a page for what only
// lines have (routing, line ends and their scales, hops, reverse, remove points) or one for
// what only shapes have (their outline, chosen from a palette). Every edit reaches all inspected
// graphics as one undo step; mixed values show as such.
#include "inspectors/StylishInspectorPanel.h"

#include "KytoFoundation/KFWeakRef.h"

#include <QPointer>

class ColorWell;
class GraphDocument;
class KMShapeMatrix;
class KMShapeWindowButton;
class KMStepper;
class KMTextField;
class LineEnd;
class LineGraphic;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class Shape;
class ShapedGraphic;
class StrokeStyleElement;
class UnitTextField;

class StrokeLineInspector : public StylishInspectorPanel {
public:
    enum Tab : int { LineTab = 0, ShapeTab = 1, EmptyTab = 2 };
    static constexpr int kWidthStepperMaximum = 999; // the stepper's v stands for width v + 1
    static constexpr float kMaxTypedWidth = 1000;    // points
    static constexpr qreal kEmptyGrey = 0.9;         // calibrated white shown for no value
    static constexpr float kDoubleStrokeGap = 0.5f;  // fraction of the width a new double leaves open
    static constexpr float kDoubleStrokeWidening = 4;
    static constexpr double kMinLineEndScale = 0.1;
    static constexpr double kMaxLineEndScale = 10;
    static constexpr int kPaletteColumns = 7;

    StrokeLineInspector();
    ~StrokeLineInspector() override;

    // Makes the pane's class known to the inspector registry under "StrokeLineInspector".
    static void registerInspectorClass();

    QString nibName() const override { return QStringLiteral("StrokeLine"); }
    QString label() const override;
    QString styleElementName() const override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;
    void inspectObjects(const KIInspectedObjects& objects) override;
    void strokeUpdate();
    void cornerUpdate();

    // The stepper value shown for a width: w − 1 from 1 up, log2 w below, halves to even.
    static int stepperValueForWidth(float width);
    // The width a stepper value stands for.
    static float widthForStepperValue(int value);
    // The dash pop-up's picture of pattern i.
    static QImage dashImage(int pattern);

    // ---- Stroke section actions ----
    void lineCheckboxAction();
    void lineColorWellAction();
    void lineWidthSliderAction();
    void lineWidthFormCellAction();
    void lineWidthButtonsAction(int tag);
    void neverDrawThinnerThanOnePointCheckboxAction();
    void linePatternPopUpButtonAction();
    void lineJoinPopUpButtonAction();
    void lineCapPopUpButtonAction();
    void doubleLineMatrixAction(int column);
    void cornerRadiusAction(QWidget* sender);

    // ---- Line tab ----
    void lineUpdate();
    void _reloadLineEndMatricies();
    static int _indexForLineEnd(const LineEnd* lineEnd);
    void linePopUpAction();
    void headPopUpAction();
    void tailPopUpAction();
    void setArrowType(QComboBox* popUp, bool isTail);
    void reverseAction();
    void removeMidpointsAction();
    void headScaleFieldAction();
    void tailScaleFieldAction();
    void headScaleStepperAction();
    void tailScaleStepperAction();
    void hopTypeAction();

    // ---- Shape tab ----
    void shapeUpdate();
    void reloadShapeMatrix();
    // The palette's action: the chosen cell's shape for every unlocked selected shape.
    void setShape();
    // The picture of a shape (24 × 24 points); null for a shape without a name.
    static QImage _imageForShape(const Shape* shape);
    QList<QList<Ref<Graphic>>> documentGraphicsLists() const;
    QList<Ref<Shape>> documentShapes();
    QList<Ref<Shape>> documentBeziers();
    unsigned totalShapes() const { return m_totalShapes; }
    // How many times the documents were walked for their shapes since the pane was made.
    int documentScanCount() const { return m_documentScans; }

    // ---- The pane's controls (made with the view) ----
    QStackedWidget* tabView() const;
    int selectedTab() const;
    bool hasAtLeastOneLineSelected() const { return m_hasAtLeastOneLineSelected; }
    bool hasAtLeastOneShapeSelected() const { return m_hasAtLeastOneShapeSelected; }
    QCheckBox* lineCheckbox() const;
    ColorWell* lineColorWell() const;
    QLabel* lineWidthTitle() const;
    UnitTextField* lineWidthTextField() const;
    KMStepper* lineWidthSlider() const;
    QList<QToolButton*> lineWidthButtons() const;
    QCheckBox* neverDrawThinnerThanOnePointCheckbox() const;
    QComboBox* linePatternPopUpButton() const;
    QComboBox* lineJoinPopUpButton() const;
    QComboBox* lineCapPopUpButton() const;
    QToolButton* doubleLineCell(int column) const;
    // -1 when neither cell is selected.
    int doubleLineSelectedColumn() const;
    KMStepper* cornerRadiusStepper() const;
    UnitTextField* cornerRadiusTextField() const;
    QLabel* cornerTitle() const;
    QComboBox* linePopUp() const;
    QComboBox* headPopUp() const;
    QComboBox* tailPopUp() const;
    KMTextField* headScaleField() const;
    KMTextField* tailScaleField() const;
    KMStepper* headScaleStepper() const;
    KMStepper* tailScaleStepper() const;
    QComboBox* hopTypePopUp() const;
    QLabel* hopLinesTitle() const;
    QPushButton* reverseButton() const;
    QPushButton* removeMidpointsButton() const;
    KMShapeWindowButton* shapeButton() const;
    KMShapeMatrix* shapeMatrix() const;
    QLabel* shapeTitle() const;

private:
    // Commit when asked, change every element in one batch per canvas, name the undo step.
    // False when there is nothing to change.
    template <typename Change>
    bool changeStrokes(QWidget* committing, const QString& undoKey, Change change);
    // The same for the line tab: every line (unlocked ones only unless lockedToo) of the
    // selection itself. Returns how many lines were handled.
    template <typename Change>
    int changeLines(const QString& undoKey, bool nameWhenNone, Change change);
    QList<LineGraphic*> selectedLines() const;
    void scaleFieldAction(bool tail);
    void scaleStepperAction(bool tail);
    void buildView();
    void buildLineTab(QWidget* page);
    void buildShapeTab(QWidget* page);
    void connectControls();
    void setLinePopUpImages();
    void setUpHopPopUp();
    void showNoStroke();
    void cornerUpdate(const QList<StyleElement*>& elements);
    void documentsMayHaveChanged() { m_documentShapesStale = true; }
    void scanDocumentShapes();

    QPointer<QStackedWidget> m_tabView;
    QPointer<QCheckBox> m_lineCheckbox;
    QPointer<ColorWell> m_lineColorWell;
    QPointer<QLabel> m_lineWidthTitle;
    QPointer<UnitTextField> m_lineWidthTextField;
    QPointer<KMStepper> m_lineWidthSlider;
    QList<QPointer<QToolButton>> m_lineWidthButtons;
    QPointer<QCheckBox> m_neverDrawThinnerThanOnePointCheckbox;
    QPointer<QComboBox> m_linePatternPopUpButton;
    QPointer<QComboBox> m_lineJoinPopUpButton;
    QPointer<QComboBox> m_lineCapPopUpButton;
    QPointer<QToolButton> m_doubleLineCells[2];
    QPointer<KMStepper> m_cornerRadiusStepper;
    QPointer<UnitTextField> m_cornerRadiusTextField;
    QPointer<QLabel> m_cornerTitle;
    QPointer<QComboBox> m_linePopUp;
    QPointer<QComboBox> m_headPopUp;
    QPointer<QComboBox> m_tailPopUp;
    QPointer<KMTextField> m_headScaleField;
    QPointer<KMTextField> m_tailScaleField;
    QPointer<KMStepper> m_headScaleStepper;
    QPointer<KMStepper> m_tailScaleStepper;
    QPointer<QComboBox> m_hopTypePopUp;
    QPointer<QLabel> m_hopLinesTitle;
    QPointer<QPushButton> m_reverseButton;
    QPointer<QPushButton> m_removeMidpointsButton;
    QPointer<KMShapeWindowButton> m_shapeButton;
    QPointer<KMShapeMatrix> m_shapeMatrix; // the pane's: it lives in the floating panel
    QPointer<QLabel> m_shapeTitle;
    bool m_hasAtLeastOneLineSelected = false;
    bool m_hasAtLeastOneShapeSelected = false;
    bool m_updating = false; // controls set by update send no actions
    unsigned m_totalShapes = 0;
    // The unlisted and Bézier shapes of the inspected documents, found by one walk of them and
    // kept until a canvas announces a change or the documents differ.
    QList<KFWeakRef<GraphDocument>> m_scannedDocuments;
    QList<Ref<Shape>> m_documentShapes;
    QList<Ref<Shape>> m_documentBeziers;
    bool m_documentShapesStale = true;
    bool m_inspectedDocumentsStale = true; // the selection changed since its documents were found
    int m_documentScans = 0;
    char m_documentObserver = 0;
};
