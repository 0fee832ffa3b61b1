#pragma once
// The style bar: a strip over the canvas, in the horizontal ruler's band, that shows and edits in
// place the most used properties of the selected graphics (or of the inspected tool's
// prototypes): position and size, fill type, colours and blend angle, stroke type, colour and
// width, line type, line ends and corners, shadow, and whether lines connect. Graphics that
// differ show a mixed state; every edit is one named undo step on each canvas it touches. The
// class operations read a combined value from graphics or write one to them.
#include "window/HFillView.h"

#include "KytoFoundation/Ref.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

class Color;
class ColorWell;
class FillStyleElement;
class Graphic;
class KMModel;
class MorvaneWindowController;
class QAction;
class QComboBox;
class QMenu;
class QSlider;
class QSpinBox;
class QToolButton;
class StrokeStyleElement;
class UnitTextField;

class RulerAccessoryView : public HFillView {
public:
    // Names of the attributes the readers report as mixed.
    using MixedAttributes = QSet<QString>;

    // Item tags of the fill pop-up.
    enum FillTag { FillMixed = -1, FillNone = 0, FillSolid = 1, FillLinear = 2, FillRadial = 3, FillTripleLinear = 4, FillTripleRadial = 5 };
    // Item tags of the stroke pop-up: stroke types, line-type and corner headings and items (also
    // bit sets of what is present), and the parents of the line-end submenus.
    enum StrokeTag {
        StrokeMixed = -1,
        StrokeNone = 0,
        StrokeSingle = 1,
        StrokeDouble = 2,
        CornerHeading = 4,
        CornerMiter = 8,
        CornerRound = 16,
        CornerBevel = 32,
        LineTypeHeading = 64,
        LineStraight = 128,
        LineCurved = 256,
        LineOrthogonal = 512,
        LineBezier = 1024,
        LineHeadParent = 100,
        LineTailParent = 101,
    };
    // Button states: on, off, mixed.
    enum ButtonState { StateMixed = -1, StateOff = 0, StateOn = 1 };

    explicit RulerAccessoryView(MorvaneWindowController* controller, QWidget* parent = nullptr);
    ~RulerAccessoryView() override;

    // Stops observing; the window controller calls it when its window goes.
    void invalidate();
    // One update after the current event, however often asked, while the bar is in a window;
    // while it is hidden (the rulers are off) the update waits until it shows.
    void setNeedsUpdate();
    // Reads the inspected graphics and refreshes every control (the style bar's update).
    void updateControls();

    // --- Which graphics are inspected: the inspected tool's prototypes, else the selection of the
    // current canvas; minus locked graphics and those of read-only documents.
    QList<Graphic*> _selectedGraphics() const;
    QList<Graphic*> _inspectableSelectedGraphics() const;
    static QList<Graphic*> _inspectableGraphicsFromArray(const QList<Graphic*>& graphics);
    bool inspectingLines() const { return m_inspectingLines; }
    bool inspectingShapes() const { return m_inspectingShapes; }

    // --- Readers.
    // The first graphic's bounds with x and y from its canvas origin; a later graphic that
    // differs marks "x", "y", "width" or "height".
    static QRectF _boundsForGraphics(const QList<Graphic*>& graphics, MixedAttributes* mixed);
    // The combined fill of the graphics' fill elements (null without any).
    static Ref<FillStyleElement> _fillStyleForGraphics(const QList<Graphic*>& graphics, MixedAttributes* mixed);
    static int _numColorsForFillStyle(const FillStyleElement* fill);
    static int _fillTypeTagForStyle(const FillStyleElement* fill);
    // The combined stroke (null without graphics or elements); numLines receives the lines.
    static Ref<StrokeStyleElement> _strokeForGraphics(const QList<Graphic*>& graphics, MixedAttributes* mixed,
                                                      int* numLines = nullptr, int* numShapes = nullptr);
    static int _lineTypeTagForGraphics(const QList<Graphic*>& graphics);
    static int _strokeCornerTypeTagForGraphics(const QList<Graphic*>& graphics);
    static void getLineHeadEndNames(QStringList& headNames, QStringList& tailNames, const QList<Graphic*>& graphics);
    // Enabled, with the state (on, off or mixed).
    static bool _shadowabilityAppliesToAnyGraphicsInArray(const QList<Graphic*>& graphics, int* state);
    static int _connectabilityCellStateForGraphic(const Graphic* graphic);
    static bool _connectabilityEnabledForGraphics(const QList<Graphic*>& graphics, int* state);

    // --- Tag conversions.
    static int _lineTypeForTag(int tag);
    static int _tagForLineType(int lineType);
    static int _tagForLineJoinStyle(int join);
    static int _lineJoinStyleForTag(int tag);
    static QString _lineEndNameForTag(int tag); // null for tag 0 and tags beyond the registered ends

    // --- Stroke width steps of the stepper.
    static int stepForStrokeWidth(double width);
    static double strokeWidthForStep(int step);

    // --- Writers: each is one bracket per canvas touched, then one undo name.
    static void _setBoundsAttribute(int tag, double value, const QList<Graphic*>& graphics);
    static void _setFillTypeTag(int tag, const QList<Graphic*>& graphics);
    static void _setFillColorAtPosition(int position, const Color& color, const QList<Graphic*>& graphics);
    static void _setFillAngle(double degrees, const QList<Graphic*>& graphics);
    // The angle the slider's value sets: its magnitude within a turn, on the alternate
    // increment's multiples with Shift.
    static double fillAngleForValue(double value, bool shift);
    static void _setShadowed(bool shadowed, const QList<Graphic*>& graphics);
    static void _setStrokeColor(const Color& color, const QList<Graphic*>& graphics);
    // Clamped to 0…1000 with a beep; true when it was in range.
    static bool _setStrokeThickness(double width, const QList<Graphic*>& graphics);
    static void _setStrokeTypeFromTag(int tag, const QList<Graphic*>& graphics);
    static void _setLineTypeFromTag(int tag, const QList<Graphic*>& graphics);
    static void _setStrokeCornerTypeFromTag(int tag, const QList<Graphic*>& graphics);
    static void _setArrowTypeFromIndex(int tag, bool isTail, const QList<Graphic*>& graphics);
    static void _setConnectability(bool allow, const QList<Graphic*>& graphics);

    // --- Actions, as the controls send them.
    void geometryChangedAction(int tag);
    void fillTypeChangedAction(int tag);
    void fillColorChangedAction(int position, const Color& color);
    void fillAngleChangedAction(int value);
    void strokeTypeChangedAction(int tag);
    void strokeColorChangedAction(const Color& color);
    void strokeThicknessChangedFromField();
    void strokeThicknessChangedFromStepper(int step);
    void lineTypeChangedAction(int tag);
    void strokeCornerTypeChangedAction(int tag);
    void takeLineHeadEndFrom(int tag);
    void takeLineTailEndFrom(int tag);
    void setShadowedAction();
    void setConnectabilityAction();
    // Enables and checks the stroke pop-up's items (and its submenus') from the last update.
    void validateStrokeMenu();

    // --- The controls (for tests and the window's layout).
    QWidget* geometryView() const { return m_geometryView; }
    QWidget* fillView() const { return m_fillView; }
    QWidget* strokeView() const { return m_strokeView; }
    QWidget* shadowView() const { return m_shadowView; }
    QWidget* connectabilityView() const { return m_connectabilityView; }
    UnitTextField* positionField(int tag) const { return m_geometryFields[tag]; }
    QToolButton* positionButton(int tag) const { return m_geometryButtons[tag]; }
    QComboBox* fillPopUp() const { return m_fillPopUp; }
    ColorWell* fillColorWell(int position) const { return m_fillWells[position]; }
    QSlider* fillAngleSlider() const { return m_fillAngleSlider; }
    QToolButton* strokePopUp() const { return m_strokePopUp; }
    QMenu* strokeMenu() const { return m_strokeMenu; }
    // The stroke menu's item with the tag (in the menu or, for line ends, the given submenu).
    QAction* strokeMenuItem(int tag) const;
    QAction* lineEndItem(int tag, bool tail) const;
    int strokePopUpSelectedTag() const { return m_strokeSelectedTag; }
    ColorWell* strokeColorWell() const { return m_strokeColorWell; }
    UnitTextField* strokeThicknessField() const { return m_strokeThicknessField; }
    QSpinBox* strokeThicknessStepper() const { return m_strokeThicknessStepper; }
    QToolButton* shadowButton() const { return m_shadowButton; }
    QToolButton* connectabilityButton() const { return m_connectabilityButton; }
    int shadowState() const { return m_shadowState; }
    int connectabilityState() const { return m_connectabilityState; }
    int cachedLineTypeTag() const { return m_cachedCurrentLineTypeTag; }
    int cachedCornerTypeTag() const { return m_cachedCurrentStrokeCornerTypeTag; }
    QStringList cachedLineHeadEndNames() const { return m_cachedCurrentLineHeadEndNames; }
    QStringList cachedLineTailEndNames() const { return m_cachedCurrentLineTailEndNames; }
    // How many updates have run (for tests of the gathering of requests).
    int updateCount() const { return m_updateCount; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildGeometryGroup();
    void buildFillGroup();
    void buildStrokeGroup();
    void buildButtonGroups();
    void observeNotifications();
    void updateGeometry(const QList<Graphic*>& movable);
    void updateFill(const QList<Graphic*>& graphics);
    void updateFillImages(const FillStyleElement* fill);
    void updateStroke(const QList<Graphic*>& graphics);
    void selectStrokeItem(int tag);
    void setButtonState(QToolButton* button, int state, bool enabled, const QString& kind);
    KMModel* currentModel() const;
    // Ends text editing in the window before an edit that is not typed.
    void endEditing();

    QPointer<MorvaneWindowController> m_controller;
    bool m_inspectingLines = false;
    bool m_inspectingShapes = false;
    bool m_updating = false; // controls are being set, not used
    bool m_needsUpdateWhenShown = false;
    int m_updateCount = 0;
    int m_cachedCurrentStrokeTypeTag = 0;
    int m_cachedCurrentLineTypeTag = LineTypeHeading;
    int m_cachedCurrentStrokeCornerTypeTag = CornerHeading;
    QStringList m_cachedCurrentLineHeadEndNames;
    QStringList m_cachedCurrentLineTailEndNames;
    int m_strokeSelectedTag = 0;
    int m_shadowState = StateOn;
    int m_connectabilityState = StateOn;

    QWidget* m_geometryView = nullptr;
    QToolButton* m_geometryButtons[4] = {};
    UnitTextField* m_geometryFields[4] = {};
    QWidget* m_fillView = nullptr;
    QComboBox* m_fillPopUp = nullptr;
    ColorWell* m_fillWells[3] = {}; // first, middle and second colour: tags 0, 1 and 2
    QSlider* m_fillAngleSlider = nullptr;
    QWidget* m_strokeView = nullptr;
    QToolButton* m_strokePopUp = nullptr;
    QMenu* m_strokeMenu = nullptr;
    QMenu* m_lineHeadMenu = nullptr;
    QMenu* m_lineTailMenu = nullptr;
    ColorWell* m_strokeColorWell = nullptr;
    UnitTextField* m_strokeThicknessField = nullptr;
    QSpinBox* m_strokeThicknessStepper = nullptr;
    QWidget* m_shadowView = nullptr;
    QToolButton* m_shadowButton = nullptr;
    QWidget* m_connectabilityView = nullptr;
    QToolButton* m_connectabilityButton = nullptr;
};
