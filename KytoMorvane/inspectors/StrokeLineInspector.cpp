/*
 * Builds a pane that shows and edits the strokes of the inspected graphics: width, colour, dashes,
 * joins, caps, doubling and corner radius, with a lower page for lines or for shapes. loadNib
 * makes and connects the controls, then awakeFromNib sets their ranges and fills the pop-ups. On a
 * refresh strokeUpdate must run first, since it sets the two flags by which update picks the page.
 * Most edits go back through changeStrokes, which applies one change to each stroke inside a
 * batch. While m_updating is set, guarded controls write nothing. The dash, join and cap pop-ups
 * store the item's position as the style value, so item order matters.
 */
#include "inspectors/StrokeLineInspector.h"

#include "inspectors/ButtonStateAdditions.h"
#include "inspectors/KMShapeMatrix.h"
#include "inspectors/KMShapeWindowButton.h"
#include "inspectors/KMStepper.h"
#include "inspectors/KMTextField.h"
#include "inspectors/UnitTextField.h"

#include "MorvaneShapes.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"
#include "graphics/ShapedGraphic.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/ColorWell.h"
#include "AppKit/Workspace.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoFoundation/KFCollectionAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <typeinfo>

namespace {

// At this scale the 84 by 12 point dash picture is 168 by 24 pixels.
constexpr int kStrokeImageScale = 2;       // pixels per point of the pop-ups' pictures
constexpr QSize kDashImageSize{84, 12};    // points
constexpr QSize kCornerImageSize{16, 12};  // points
// A one-point line centred on 5.5 covers 5 to 6 exactly, so its edges fall on pixel borders and
// the line stays crisp.
constexpr qreal kDashImageLineY = 5.5;     // points
constexpr qreal kJoinSampleWidth = 6;      // points
constexpr qreal kCapSampleWidth = 5;       // points
constexpr qreal kSampleHighlightWidth = 0.5; // points
constexpr int kWidthStepperMinimum = -3;   // 0.125 points and below
// Limits the stepper only; cornerRadiusAction puts no upper bound on a typed radius.
constexpr double kCornerStepperMaximum = 1000; // points
// The preset width buttons: 2^tag points.
constexpr int kWidthButtonTags[] = {-1, 0, 1, 2, 3};

QString strokeLocalized(const char* text) { return QCoreApplication::translate("StrokeLineInspector", text); }

Color strokeEmptyGrey() { return Color::colorWithCalibratedWhite(StrokeLineInspector::kEmptyGrey); }

QImage newSampleImage(QSize points)
{
    QImage image(points * kStrokeImageScale, QImage::Format_ARGB32_Premultiplied);
    // Lets the painters work in points while the image holds twice as many pixels each way.
    image.setDevicePixelRatio(kStrokeImageScale);
    // A new QImage has undefined contents, so it must be cleared before anything is drawn on it.
    image.fill(Qt::transparent);
    return image;
}

Qt::PenJoinStyle qtJoin(int join)
{
    switch (join) {
    case StrokeStyleElement::kRoundJoin:
        return Qt::RoundJoin;
    case StrokeStyleElement::kBevelJoin:
        return Qt::BevelJoin;
    // Any value not named above is drawn as a miter join, so an unexpected number still gives a
    // picture.
    default:
        return Qt::MiterJoin;
    }
}

Qt::PenCapStyle qtCap(int cap)
{
    switch (cap) {
    case StrokeStyleElement::kRoundCap:
        return Qt::RoundCap;
    case StrokeStyleElement::kSquareCap:
        return Qt::SquareCap;
    // As with joins, any other value falls back to the flat end.
    default:
        return Qt::FlatCap;
    }
}

// A sample stroked wide in black with the style asked for, then thin in white over it, so that
// the join or cap shows around the line's own course.
QImage cornerSample(const QPainterPath& path, qreal width, Qt::PenJoinStyle join, Qt::PenCapStyle cap)
{
    QImage image = newSampleImage(kCornerImageSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(path, QPen(Qt::black, width, Qt::SolidLine, cap, join));
    painter.strokePath(path, QPen(Qt::white, kSampleHighlightWidth, Qt::SolidLine, cap, join));
    return image;
}

// Shows the item at index, or an empty title (no item) for a mixed or missing value.
void selectItem(QComboBox* popUp, int index) { popUp->setCurrentIndex(index >= 0 && index < popUp->count() ? index : -1); }

} // namespace

StrokeLineInspector::StrokeLineInspector()
{
    // Any canvas's change may add or remove the shapes the palette lists.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The null object means that notifications from any sender are taken, not just those of the
    // inspected canvases.
    for (const QString& name : {GraphicsDidChangeNotification, StructuralChangeNotification, ModelDidChangeNotification})
        center.addObserver(&m_documentObserver, name, nullptr, [this](const Notification&) { documentsMayHaveChanged(); });
}

// The registered callbacks hold this object's pointer, so they must be gone before the object is.
StrokeLineInspector::~StrokeLineInspector() { NotificationCenter::defaultCenter().removeObserver(&m_documentObserver); }

void StrokeLineInspector::registerInspectorClass()
{
    // The registry gets a factory, so each call of it makes a new pane.
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("StrokeLineInspector"),
                                                [] { return Ref<KIInspector>(makeRef<StrokeLineInspector>()); });
}

QString StrokeLineInspector::label() const { return strokeLocalized("Stroke"); }

QString StrokeLineInspector::styleElementName() const { return StrokeElementName; }

int StrokeLineInspector::stepperValueForWidth(float width)
{
    // Written as a negated test so that a NaN width takes this way too, as zero and negative
    // widths do, and never reaches the logarithm.
    if (!(width > 0))
        return kWidthStepperMinimum;
    // From one point up the scale is linear, below it logarithmic, and the two parts meet at 0: 5
    // points gives 4, 1 gives 0, 0.5 gives -1 and 0.25 gives -2.
    const double value = width >= 1 ? double(width) - 1 : std::log2(double(width));
    // So 1.5 points gives 0.5 and rounds to 0, while 2.5 gives 1.5 and rounds to 2. The stepper
    // shows just the nearest step; the text field is given the exact width.
    return int(std::nearbyint(value)); // the default rounding mode takes halves to even
}

float StrokeLineInspector::widthForStepperValue(int value)
{
    // These two fractions undo the logarithmic part of stepperValueForWidth.
    if (value == -2)
        return 0.25f;
    if (value == -1)
        return 0.5f;
    // The linear part: 0 gives 1 point and 4 gives 5 points.
    return float(value + 1);
}

QImage StrokeLineInspector::dashImage(int pattern)
{
    QImage image = newSampleImage(kDashImageSize);
    QPainter painter(&image);
    // Qt measures dashes in pen widths, so with a width of 1 the lengths are points. Flat caps
    // keep each dash at its true length; square or round ones would eat into the gaps.
    QPen pen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap);
    // Pattern 0, or a number outside the table, keeps the solid pen.
    if (pattern > 0 && pattern < KMStrokeDashCount) {
        const KMStrokeDash& dash = KMStrokeDashes[pattern];
        QList<qreal> lengths;
        // The count is capped by the size of the array, so an entry with too large a count cannot
        // cause a read past its end.
        for (int i = 0; i < std::min(dash.count, qint32(std::size(dash.lengths))); ++i)
            lengths.append(std::max(dash.lengths[i], 0.01f)); // Qt draws no zero-length dash
        // Three lengths a, b, c become a, b, c, a, b, c: the second round swaps dashes and gaps,
        // and the list has the even length Qt asks for.
        if (lengths.size() % 2)
            lengths += lengths; // a dash pattern of Qt's alternates in pairs
        if (!lengths.isEmpty())
            pen.setDashPattern(lengths);
    }
    painter.setPen(pen);
    painter.drawLine(QPointF(0, kDashImageLineY), QPointF(kDashImageSize.width(), kDashImageLineY));
    return image;
}

// ---- The view -------------------------------------------------------------------------------

QStackedWidget* StrokeLineInspector::tabView() const { return m_tabView; }
// Gives -1 until buildView has made the pages.
int StrokeLineInspector::selectedTab() const { return m_tabView ? m_tabView->currentIndex() : -1; }
QCheckBox* StrokeLineInspector::lineCheckbox() const { return m_lineCheckbox; }
ColorWell* StrokeLineInspector::lineColorWell() const { return m_lineColorWell; }
QLabel* StrokeLineInspector::lineWidthTitle() const { return m_lineWidthTitle; }
UnitTextField* StrokeLineInspector::lineWidthTextField() const { return m_lineWidthTextField; }
KMStepper* StrokeLineInspector::lineWidthSlider() const { return m_lineWidthSlider; }
QCheckBox* StrokeLineInspector::neverDrawThinnerThanOnePointCheckbox() const { return m_neverDrawThinnerThanOnePointCheckbox; }
QComboBox* StrokeLineInspector::linePatternPopUpButton() const { return m_linePatternPopUpButton; }
QComboBox* StrokeLineInspector::lineJoinPopUpButton() const { return m_lineJoinPopUpButton; }
QComboBox* StrokeLineInspector::lineCapPopUpButton() const { return m_lineCapPopUpButton; }
// Any column but 0 and 1 gives null instead of reading outside the array.
QToolButton* StrokeLineInspector::doubleLineCell(int column) const { return column == 0 || column == 1 ? m_doubleLineCells[column] : nullptr; }
KMStepper* StrokeLineInspector::cornerRadiusStepper() const { return m_cornerRadiusStepper; }
UnitTextField* StrokeLineInspector::cornerRadiusTextField() const { return m_cornerRadiusTextField; }
QLabel* StrokeLineInspector::cornerTitle() const { return m_cornerTitle; }
QComboBox* StrokeLineInspector::linePopUp() const { return m_linePopUp; }
QComboBox* StrokeLineInspector::headPopUp() const { return m_headPopUp; }
QComboBox* StrokeLineInspector::tailPopUp() const { return m_tailPopUp; }
KMTextField* StrokeLineInspector::headScaleField() const { return m_headScaleField; }
KMTextField* StrokeLineInspector::tailScaleField() const { return m_tailScaleField; }
KMStepper* StrokeLineInspector::headScaleStepper() const { return m_headScaleStepper; }
KMStepper* StrokeLineInspector::tailScaleStepper() const { return m_tailScaleStepper; }
QComboBox* StrokeLineInspector::hopTypePopUp() const { return m_hopTypePopUp; }
QLabel* StrokeLineInspector::hopLinesTitle() const { return m_hopLinesTitle; }
QPushButton* StrokeLineInspector::reverseButton() const { return m_reverseButton; }
QPushButton* StrokeLineInspector::removeMidpointsButton() const { return m_removeMidpointsButton; }
KMShapeWindowButton* StrokeLineInspector::shapeButton() const { return m_shapeButton; }
KMShapeMatrix* StrokeLineInspector::shapeMatrix() const { return m_shapeMatrix; }
QLabel* StrokeLineInspector::shapeTitle() const { return m_shapeTitle; }

QList<QToolButton*> StrokeLineInspector::lineWidthButtons() const
{
    // The buttons come in the order of kWidthButtonTags; before buildView has run the list is
    // empty.
    QList<QToolButton*> buttons;
    for (const QPointer<QToolButton>& button : m_lineWidthButtons)
        buttons.append(button.data());
    return buttons;
}

int StrokeLineInspector::doubleLineSelectedColumn() const
{
    for (int column : {0, 1})
        if (m_doubleLineCells[column] && m_doubleLineCells[column]->isChecked())
            return column;
    // Neither cell is checked when single and double strokes are mixed, or when no stroke draws.
    return -1;
}

void StrokeLineInspector::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("StrokeLine"));
    m_lineCheckbox = new QCheckBox(view);
    m_lineCheckbox->setToolTip(strokeLocalized("Stroke"));
    m_lineColorWell = new ColorWell(view);
    m_lineColorWell->setToolTip(strokeLocalized("Stroke Color"));
    m_lineWidthTitle = new QLabel(strokeLocalized("Width"), view);
    m_lineWidthTextField = new UnitTextField(view);
    m_lineWidthTextField->setMaximumWidth(64);
    m_lineWidthSlider = new KMStepper(view);
    m_lineWidthSlider->setToolTip(strokeLocalized("Stroke Width"));
    auto* widthButtons = new QHBoxLayout;
    widthButtons->setSpacing(1);
    for (int tag : kWidthButtonTags) {
        auto* button = new QToolButton(view);
        // The half-point button needs its own text because 1 cannot be shifted by a negative tag;
        // the others read 1, 2, 4 and 8.
        button->setText(tag < 0 ? QStringLiteral("½") : QString::number(1 << tag));
        // connectControls reads this property back at the click, so both places must use the same
        // name.
        button->setProperty("tag", tag);
        button->setToolTip(strokeLocalized("Stroke Width"));
        widthButtons->addWidget(button);
        m_lineWidthButtons.append(button);
    }
    m_neverDrawThinnerThanOnePointCheckbox = new QCheckBox(strokeLocalized("At least 1 pixel wide"), view);
    m_linePatternPopUpButton = new QComboBox(view);
    m_linePatternPopUpButton->setToolTip(strokeLocalized("Dash Pattern"));
    m_lineJoinPopUpButton = new QComboBox(view);
    m_lineJoinPopUpButton->setToolTip(strokeLocalized("Corners"));
    m_lineCapPopUpButton = new QComboBox(view);
    m_lineCapPopUpButton->setToolTip(strokeLocalized("Ends"));
    const char* doubleTitles[] = {"Single", "Double"};
    for (int column : {0, 1}) {
        m_doubleLineCells[column] = new QToolButton(view);
        m_doubleLineCells[column]->setText(strokeLocalized(doubleTitles[column]));
        m_doubleLineCells[column]->setCheckable(true);
    }
    m_cornerTitle = new QLabel(strokeLocalized("Corner Radius"), view);
    m_cornerRadiusTextField = new UnitTextField(view);
    m_cornerRadiusTextField->setMaximumWidth(64);
    m_cornerRadiusStepper = new KMStepper(view);
    m_cornerRadiusStepper->setToolTip(strokeLocalized("Corner Radius"));

    // Narrow enough for the inspector window the other panes share.
    auto* layout = new QVBoxLayout(view);
    auto* top = new QHBoxLayout;
    top->addWidget(m_lineCheckbox);
    top->addWidget(m_lineColorWell);
    top->addStretch();
    top->addWidget(m_doubleLineCells[0]);
    top->addWidget(m_doubleLineCells[1]);
    layout->addLayout(top);
    auto* width = new QHBoxLayout;
    width->addWidget(m_lineWidthTitle);
    width->addWidget(m_lineWidthTextField);
    width->addWidget(m_lineWidthSlider);
    width->addStretch();
    layout->addLayout(width);
    widthButtons->addStretch();
    layout->addLayout(widthButtons);
    layout->addWidget(m_neverDrawThinnerThanOnePointCheckbox);
    layout->addWidget(m_linePatternPopUpButton);
    auto* looks = new QHBoxLayout;
    looks->addWidget(m_lineJoinPopUpButton);
    looks->addWidget(m_lineCapPopUpButton);
    looks->addStretch();
    layout->addLayout(looks);
    auto* corner = new QHBoxLayout;
    corner->addWidget(m_cornerTitle);
    corner->addWidget(m_cornerRadiusTextField);
    corner->addWidget(m_cornerRadiusStepper);
    corner->addStretch();
    layout->addLayout(corner);

    m_tabView = new QStackedWidget(view);
    auto* linePage = new QWidget(m_tabView);
    // Both pages are filled here, before connectControls runs, because it connects controls that
    // belong to them as well.
    buildLineTab(linePage);
    auto* shapePage = new QWidget(m_tabView);
    buildShapeTab(shapePage);
    // Page order is part of the logic: update passes LineTab, ShapeTab and EmptyTab straight to
    // setCurrentIndex, so the pages must be added in the order of those values. The third is a
    // blank page for a selection with neither a line nor an unlocked shape.
    m_tabView->addWidget(linePage);
    m_tabView->addWidget(shapePage);
    m_tabView->addWidget(new QWidget(m_tabView));
    m_tabView->setCurrentIndex(EmptyTab);
    layout->addWidget(m_tabView);
    layout->addStretch();
    // connectControls takes the inspection view as its context, so the view has to be handed over
    // before it runs.
    setInspectionView(view);
}

void StrokeLineInspector::connectControls()
{
    // Tying the connections to the view makes Qt drop them when the view is destroyed.
    QObject* context = inspectionView();
    // Wraps an action so that m_updating is tested when the signal arrives, not when the
    // connection is made. The action is copied into the wrapper, since it must outlive this
    // method.
    auto unlessUpdating = [this](auto action) {
        return [this, action] {
            if (!m_updating)
                action();
        };
    };
    QObject::connect(m_lineCheckbox, &QCheckBox::clicked, context, unlessUpdating([this] { lineCheckboxAction(); }));
    QObject::connect(m_lineColorWell, &ColorWell::colorChosen, context, unlessUpdating([this] { lineColorWellAction(); }));
    QObject::connect(m_lineWidthSlider, &KMStepper::action, context, unlessUpdating([this] { lineWidthSliderAction(); }));
    QObject::connect(m_lineWidthTextField, &UnitTextField::action, context, unlessUpdating([this] { lineWidthFormCellAction(); }));
    for (const QPointer<QToolButton>& button : m_lineWidthButtons) {
        // A plain pointer is copied into the action, so that each button's handler keeps its own
        // sender after the loop has moved on.
        QToolButton* sender = button;
        QObject::connect(sender, &QToolButton::clicked, context,
                         unlessUpdating([this, sender] { lineWidthButtonsAction(sender->property("tag").toInt()); }));
    }
    QObject::connect(m_neverDrawThinnerThanOnePointCheckbox, &QCheckBox::clicked, context,
                     unlessUpdating([this] { neverDrawThinnerThanOnePointCheckboxAction(); }));
    // QComboBox sends activated for a user's choice and not for setCurrentIndex, so a refresh does
    // not look like an edit. Choosing the item already shown also sends it.
    QObject::connect(m_linePatternPopUpButton, &QComboBox::activated, context, unlessUpdating([this] { linePatternPopUpButtonAction(); }));
    QObject::connect(m_lineJoinPopUpButton, &QComboBox::activated, context, unlessUpdating([this] { lineJoinPopUpButtonAction(); }));
    QObject::connect(m_lineCapPopUpButton, &QComboBox::activated, context, unlessUpdating([this] { lineCapPopUpButtonAction(); }));
    for (int column : {0, 1}) {
        QObject::connect(m_doubleLineCells[column], &QToolButton::clicked, context, unlessUpdating([this, column] {
                             // The cell chosen is the matrix's selection, whatever its own state became.
                             m_doubleLineCells[column]->setChecked(true);
                             // Setting the checked state by code does not send clicked, so the two
                             // cells cannot set each other off.
                             m_doubleLineCells[1 - column]->setChecked(false);
                             doubleLineMatrixAction(column);
                         }));
    }
    QObject::connect(m_cornerRadiusStepper, &KMStepper::action, context, unlessUpdating([this] { cornerRadiusAction(m_cornerRadiusStepper); }));
    QObject::connect(m_cornerRadiusTextField, &UnitTextField::action, context,
                     unlessUpdating([this] { cornerRadiusAction(m_cornerRadiusTextField); }));

    QObject::connect(m_linePopUp, &QComboBox::activated, context, unlessUpdating([this] { linePopUpAction(); }));
    QObject::connect(m_headPopUp, &QComboBox::activated, context, unlessUpdating([this] { headPopUpAction(); }));
    QObject::connect(m_tailPopUp, &QComboBox::activated, context, unlessUpdating([this] { tailPopUpAction(); }));
    QObject::connect(m_headScaleField, &KMTextField::action, context, unlessUpdating([this] { headScaleFieldAction(); }));
    QObject::connect(m_tailScaleField, &KMTextField::action, context, unlessUpdating([this] { tailScaleFieldAction(); }));
    QObject::connect(m_headScaleStepper, &KMStepper::action, context, unlessUpdating([this] { headScaleStepperAction(); }));
    QObject::connect(m_tailScaleStepper, &KMStepper::action, context, unlessUpdating([this] { tailScaleStepperAction(); }));
    QObject::connect(m_hopTypePopUp, &QComboBox::activated, context, unlessUpdating([this] { hopTypeAction(); }));
    QObject::connect(m_reverseButton, &QPushButton::clicked, context, unlessUpdating([this] { reverseAction(); }));
    QObject::connect(m_removeMidpointsButton, &QPushButton::clicked, context, unlessUpdating([this] { removeMidpointsAction(); }));
    QObject::connect(m_shapeMatrix, &KMShapeMatrix::action, context, [this] { setShape(); });
}

bool StrokeLineInspector::loadNib(const QString&)
{
    // The controls must exist before they are connected; the name passed in is not used, as the
    // view is built in code.
    buildView();
    connectControls();
    return true;
}

void StrokeLineInspector::awakeFromNib()
{
    // Widths and radii are typed and shown in points whatever the canvas's units.
    Ref<KMScale> points = makeRef<KMScale>();
    points->setScaleString(QStringLiteral("1pt=1pt"), false);
    // Negative input is refused but zero is allowed, as both a width and a radius may be zero.
    for (UnitTextField* field : {m_lineWidthTextField.data(), m_cornerRadiusTextField.data()}) {
        field->setScale(points.get());
        field->allowNegativeNumbers(false);
        field->allowZero(true);
    }
    m_lineWidthSlider->setMinValue(kWidthStepperMinimum);
    m_lineWidthSlider->setMaxValue(kWidthStepperMaximum);
    m_cornerRadiusStepper->setMinValue(0);
    m_cornerRadiusStepper->setMaxValue(kCornerStepperMaximum);

    m_linePatternPopUpButton->clear();
    m_linePatternPopUpButton->setIconSize(kDashImageSize);
    // Item n is pattern n, with the letter a for pattern 0. linePatternPopUpButtonAction writes
    // the position unchanged, so nothing may be inserted or sorted here.
    for (int pattern = 0; pattern < KMStrokeDashCount; ++pattern)
        m_linePatternPopUpButton->addItem(QIcon(QPixmap::fromImage(dashImage(pattern))), QString(QChar(u'a' + pattern)));

    // An open V whose arms begin at the top edge of the picture. Their square ends run out of view
    // there, which leaves the corner at (8, 7) as the part to compare.
    QPainterPath chevron;
    chevron.moveTo(3.5, 0);
    chevron.lineTo(8, 7);
    chevron.lineTo(12.5, 0);
    m_lineJoinPopUpButton->clear();
    m_lineJoinPopUpButton->setIconSize(kCornerImageSize);
    const char* joins[] = {"Miter", "Round", "Bevel"};
    // The position serves as the join value in both directions: it picks the picture through
    // qtJoin, and lineJoinPopUpButtonAction stores it. The titles must therefore stand in the
    // order of the join constants.
    for (int join = 0; join < 3; ++join)
        m_lineJoinPopUpButton->addItem(QIcon(QPixmap::fromImage(cornerSample(chevron, kJoinSampleWidth, qtJoin(join), Qt::SquareCap))),
                                       strokeLocalized(joins[join]));

    // The segment leaves just enough room for its ends: a 5-point stroke with square caps adds 2.5
    // points on each side, so 2.5 to 13.5 grows to 0 to 16, the full width of the picture.
    QPainterPath segment;
    segment.moveTo(2.5, 5.5);
    segment.lineTo(13.5, 5.5);
    m_lineCapPopUpButton->clear();
    m_lineCapPopUpButton->setIconSize(kCornerImageSize);
    const char* caps[] = {"Butt", "Round", "Square"};
    // As with the joins, the position is the stored cap value, so titles and constants must keep
    // the same order.
    for (int cap = 0; cap < 3; ++cap)
        m_lineCapPopUpButton->addItem(QIcon(QPixmap::fromImage(cornerSample(segment, kCapSampleWidth, Qt::MiterJoin, qtCap(cap)))),
                                      strokeLocalized(caps[cap]));

    setUpHopPopUp();
    setLinePopUpImages();
    StylishInspectorPanel::awakeFromNib();
}

// ---- Write-back -----------------------------------------------------------------------------

template <typename Change>
bool StrokeLineInspector::changeStrokes(QWidget* committing, const QString& undoKey, Change change)
{
    // The commit comes before the elements are read, so the change is applied to the list as it
    // stands afterwards. Callers that pass null either commit by themselves or make the change
    // without a commit.
    if (committing)
        updateKeyWindowAndFirstResponder(committing);
    const QList<StyleElement*> elements = styleElements();
    // False tells the caller that nothing was there to change; lineWidthSliderAction then leaves
    // its text field alone.
    if (elements.isEmpty())
        return false;
    const QList<KMModel*> models = setByPerformingSelector(elements, [](StyleElement* element) { return element->graphModel(); });
    // The change runs inside the batch for all canvases concerned, under one undo key. Elements
    // that are not strokes are passed over, though the count returned includes them.
    changeInBatches(models, undoKey, true, [&] {
        for (StyleElement* element : elements)
            if (auto* stroke = dynamic_cast<StrokeStyleElement*>(element))
                change(stroke);
        return int(elements.size());
    });
    return true;
}

void StrokeLineInspector::lineCheckboxAction()
{
    updateKeyWindowAndFirstResponder(m_lineCheckbox);
    // The box has three states, and the partly checked one is passed on as -1, the same number
    // strokeUpdate uses to show a mixed selection.
    const int state = m_lineCheckbox->checkState() == Qt::Checked ? 1 : m_lineCheckbox->checkState() == Qt::Unchecked ? 0 : -1;
    setState(state, MorvaneUndoActionName(QStringLiteral("Set Stroke Color")));
}

void StrokeLineInspector::lineColorWellAction()
{
    updateKeyWindowAndFirstResponder(m_lineColorWell);
    setColor(m_lineColorWell->color(), MorvaneUndoActionName(QStringLiteral("Set Stroke Color")));
}

void StrokeLineInspector::lineWidthSliderAction()
{
    // The stepper counts steps, not points, so its value is converted first: step 2 means 3
    // points.
    const float width = widthForStepperValue(m_lineWidthSlider->intValue());
    // The field is brought into line at once with the width just written, but only when there were
    // elements to change.
    if (changeStrokes(m_lineWidthSlider, QStringLiteral("Set Line Width"), [width](StrokeStyleElement* stroke) { stroke->setLineWidth(width); }))
        m_lineWidthTextField->setFloatValue(width);
}

void StrokeLineInspector::lineWidthFormCellAction()
{
    const QString text = m_lineWidthTextField->text().trimmed();
    // The two dashes are what strokeUpdate shows for mixed widths. Taking them, or an empty field,
    // as a number would overwrite every differing width though the user typed nothing.
    if (text.isEmpty() || text == QLatin1String("--") || styleElements().isEmpty())
        return;
    float width = m_lineWidthTextField->floatValue();
    // A width over the limit is cut to it with a beep, and one below zero becomes zero in silence.
    // Both ask for a refresh, so that the field shows the width really stored and not the one
    // typed.
    if (width > kMaxTypedWidth) {
        Workspace::sharedWorkspace().beep();
        setNeedsUpdate();
        width = kMaxTypedWidth;
    } else if (width < 0) {
        setNeedsUpdate();
        width = 0;
    }
    changeStrokes(nullptr, QStringLiteral("Set Line Width"), [width](StrokeStyleElement* stroke) { stroke->setLineWidth(width); });
}

void StrokeLineInspector::lineWidthButtonsAction(int tag)
{
    // Exact powers of two: tag -1 gives 0.5 and tag 3 gives 8.
    const float width = float(std::ldexp(1.0, tag));
    changeStrokes(nullptr, QStringLiteral("Set Line Width"), [width](StrokeStyleElement* stroke) { stroke->setLineWidth(width); });
}

void StrokeLineInspector::neverDrawThinnerThanOnePointCheckboxAction()
{
    // Every state but unchecked counts as on, the partly checked one included. The choice also
    // decides the name of the undo step.
    const bool atLeastOnePixel = m_neverDrawThinnerThanOnePointCheckbox->checkState() != Qt::Unchecked;
    changeStrokes(nullptr,
                  atLeastOnePixel ? QStringLiteral("Set Lines to Draw at Least 1 Pixel Wide")
                                  : QStringLiteral("Set Lines to Draw Thinner Than 1 Pixel If Needed"),
                  [atLeastOnePixel](StrokeStyleElement* stroke) { stroke->setNeverDrawThinnerThanOnePoint(atLeastOnePixel); });
}

void StrokeLineInspector::linePatternPopUpButtonAction()
{
    const int pattern = m_linePatternPopUpButton->currentIndex();
    // The pop-up stands at -1 for a mixed or missing pattern; that is no pattern number and must
    // not be stored.
    if (pattern < 0)
        return;
    changeStrokes(m_linePatternPopUpButton, QStringLiteral("Set Line Dash Pattern"),
                  [pattern](StrokeStyleElement* stroke) { stroke->setLinePattern(pattern); });
}

void StrokeLineInspector::lineJoinPopUpButtonAction()
{
    const int join = m_lineJoinPopUpButton->currentIndex();
    // No item is current while the joins are mixed, and -1 would turn into a huge number in the
    // unsigned cast below.
    if (join < 0)
        return;
    changeStrokes(m_lineJoinPopUpButton, QStringLiteral("Set Stroke Corner Style"),
                  [join](StrokeStyleElement* stroke) { stroke->setLineJoin(quint32(join)); });
}

void StrokeLineInspector::lineCapPopUpButtonAction()
{
    const int cap = m_lineCapPopUpButton->currentIndex();
    // The same guard as for joins: -1 must not reach the unsigned cast.
    if (cap < 0)
        return;
    changeStrokes(m_lineCapPopUpButton, QStringLiteral("Set Stroke End Style"), [cap](StrokeStyleElement* stroke) { stroke->setLineCap(quint32(cap)); });
}

void StrokeLineInspector::doubleLineMatrixAction(int column)
{
    if (column < 0)
        return;
    changeStrokes(m_doubleLineCells[std::min(column, 1)], QStringLiteral("Stroke"), [column](StrokeStyleElement* stroke) {
        // Choosing either cell also turns the stroke on, which matters in a mixed selection where
        // some strokes do not draw.
        stroke->setDraws(true);
        if (column == 1) {
            // A stroke that already has a gap is left as it is; without this test, each click on
            // the double cell would widen it once more.
            if (stroke->gapWidth() <= 0) {
                // Read before either setter is called, so the widening starts from the single
                // stroke's own width.
                const float width = stroke->lineWidth();
                stroke->setGapWidth(kDoubleStrokeGap);
                stroke->setLineWidth(width * kDoubleStrokeWidening);
            }
        } else if (stroke->gapWidth() != 0) {
            // Undoes the widening by the same factor, so a stroke made double and then single gets
            // its width back. Strokes without a gap are skipped, or they would shrink at every
            // click.
            stroke->setLineWidth(stroke->lineWidth() / kDoubleStrokeWidening);
            stroke->setGapWidth(0);
        }
    });
}

void StrokeLineInspector::cornerRadiusAction(QWidget* sender)
{
    float radius = 0;
    // The sender decides which control holds the new radius, since the stepper and the field may
    // disagree until the next refresh.
    if (sender == m_cornerRadiusStepper) {
        updateKeyWindowAndFirstResponder(m_cornerRadiusStepper);
        radius = float(m_cornerRadiusStepper->doubleValue());
    } else if (sender == m_cornerRadiusTextField) {
        const QString text = m_cornerRadiusTextField->text().trimmed();
        // An empty field or the mark for mixed radii is not a number, so the differing radii are
        // kept.
        if (text.isEmpty() || text == QLatin1String("--"))
            return;
        radius = m_cornerRadiusTextField->floatValue();
    } else {
        return;
    }
    // Last guard for both sources: a negative radius becomes 0.
    radius = std::max(radius, 0.0f);
    changeStrokes(nullptr, QStringLiteral("Set Corner Radius"), [radius](StrokeStyleElement* stroke) { stroke->setCornerRadius(radius); });
    // The refresh brings the stepper and the field back to the same value, whichever of them was
    // used.
    setNeedsUpdate();
}

// ---- Refresh --------------------------------------------------------------------------------

void StrokeLineInspector::update()
{
    // An update can arrive before the view is built; then there is nothing to fill.
    if (!m_lineCheckbox)
        return;
    // Held up for the whole refresh, so that setting the controls below writes nothing back; the
    // former value returns on leaving.
    QScopedValueRollback<bool> updating(m_updating, true);
    // Comes first because it works out both flags tested below. Lines take precedence: with a line
    // and a shape selected together, the line page is shown.
    strokeUpdate();
    if (m_hasAtLeastOneLineSelected) {
        m_tabView->setCurrentIndex(LineTab);
        lineUpdate();
    } else if (m_hasAtLeastOneShapeSelected) {
        m_tabView->setCurrentIndex(ShapeTab);
        shapeUpdate();
    } else {
        m_tabView->setCurrentIndex(EmptyTab);
    }
}

void StrokeLineInspector::inspectObjects(const KIInspectedObjects& objects)
{
    StylishInspectorPanel::inspectObjects(objects);
    m_inspectedDocumentsStale = true;
}

void StrokeLineInspector::showNoStroke()
{
    // Used both when there are no strokes and when none of them draws. It leaves the width buttons
    // and the stroke box alone, since those need different treatment in the two cases.
    m_lineColorWell->setEnabled(false);
    m_lineColorWell->deactivate();
    m_lineColorWell->setColor(strokeEmptyGrey());
    changeColorAsIfEnabledStateWas(m_lineWidthTitle, false);
    m_lineWidthSlider->setDoubleValue(0);
    m_lineWidthSlider->setEnabled(false);
    m_lineWidthTextField->setStringValue(QString());
    m_lineWidthTextField->setEnabled(false);
    for (QComboBox* popUp : {m_linePatternPopUpButton.data(), m_lineJoinPopUpButton.data(), m_lineCapPopUpButton.data()}) {
        popUp->setEnabled(false);
        // An index of -1 empties the pop-up's title, so no dash, join or cap appears to be chosen.
        popUp->setCurrentIndex(-1);
    }
}

void StrokeLineInspector::strokeUpdate()
{
    // The loops below only ever raise these flags, so they must be lowered first or an earlier
    // selection would still count.
    m_hasAtLeastOneLineSelected = false;
    m_hasAtLeastOneShapeSelected = false;
    const QList<Graphic*> graphics = selectedGraphics();
    // One unlocked shape is enough, hence the break. The flag chooses the shape page and also
    // enables the stroke box.
    for (Graphic* graphic : graphics)
        if (!graphic->isLocked() && dynamic_cast<ShapedGraphic*>(graphic)) {
            m_hasAtLeastOneShapeSelected = true;
            break;
        }

    const QList<StyleElement*> elements = styleElements();
    // The shape flag is already set by now, so update can still show the shape page for a
    // selection that has no stroke elements.
    if (elements.isEmpty()) {
        showNoStroke();
        m_neverDrawThinnerThanOnePointCheckbox->setEnabled(false);
        morvaneSetState(m_neverDrawThinnerThanOnePointCheckbox, 0);
        for (QToolButton* cell : m_doubleLineCells) {
            cell->setEnabled(false);
            cell->setChecked(false);
        }
        for (QToolButton* button : lineWidthButtons())
            button->setEnabled(false);
        m_lineCheckbox->setEnabled(false);
        m_cornerRadiusStepper->setEnabled(false);
        m_cornerRadiusTextField->setEnabled(false);
        m_cornerRadiusTextField->setStringValue(QString());
        changeColorAsIfEnabledStateWas(m_cornerTitle, false);
        return;
    }
    // (The corner refresh below reads the same elements.)

    bool draws = false, isDouble = false, onePixel = false;
    Color color;
    float width = 0;
    qint32 pattern = 0;
    quint32 join = 0, cap = 0;
    bool drawsMixed = false, doubleMixed = false, colorMixed = false, widthMixed = false, onePixelMixed = false;
    bool patternMixed = false, joinMixed = false, capMixed = false;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const auto* stroke = dynamic_cast<const StrokeStyleElement*>(elements[i]);
        if (!stroke)
            continue;
        // Shapes' strokes are of the class itself; a line's is its line element.
        if (typeid(*stroke) != typeid(StrokeStyleElement))
            m_hasAtLeastOneLineSelected = true;
        // The first element gives the values to show, and each later one is compared with them.
        // With widths 1, 1 and 2, widthMixed is set at the third, and the field shows two dashes
        // instead of 1.
        if (i == 0) {
            draws = stroke->draws();
            isDouble = stroke->gapWidth() > 0;
            color = stroke->color();
            width = stroke->lineWidth();
            onePixel = stroke->neverDrawThinnerThanOnePoint();
            pattern = stroke->linePattern();
            join = stroke->lineJoin();
            cap = stroke->lineCap();
            continue;
        }
        drawsMixed |= stroke->draws() != draws;
        // Only whether there is a gap is compared, so two double strokes with different gaps still
        // count as alike.
        doubleMixed |= (stroke->gapWidth() > 0) != isDouble;
        colorMixed |= !(stroke->color() == color);
        widthMixed |= stroke->lineWidth() != width;
        onePixelMixed |= stroke->neverDrawThinnerThanOnePoint() != onePixel;
        patternMixed |= stroke->linePattern() != pattern;
        joinMixed |= stroke->lineJoin() != join;
        capMixed |= stroke->lineCap() != cap;
    }
    // True only when all strokes agree on being off; one that draws is enough to keep the width
    // controls usable.
    const bool noneDraws = !drawsMixed && !draws;

    for (QToolButton* cell : m_doubleLineCells) {
        cell->setEnabled(draws);
        // Both cells are cleared first, so a mixed selection ends with neither checked.
        cell->setChecked(false);
    }
    if (!doubleMixed && !noneDraws)
        m_doubleLineCells[isDouble ? 1 : 0]->setChecked(true);

    changeColorAsIfEnabledStateWas(m_lineWidthTitle, true);
    // The state -1 stands for a selection in which some strokes draw and others do not.
    morvaneSetState(m_lineCheckbox, drawsMixed ? -1 : draws ? 1 : 0);
    setColorForWell(colorMixed ? Color::whiteColor() : color, m_lineColorWell);

    if (noneDraws) {
        // Has to come after the title and colour were set above, because it replaces them with the
        // greyed title and the empty colour.
        showNoStroke();
        for (QToolButton* button : lineWidthButtons())
            button->setEnabled(false);
    } else {
        m_lineWidthSlider->setEnabled(true);
        m_lineWidthTextField->setEnabled(true);
        for (QToolButton* button : lineWidthButtons())
            button->setEnabled(true);
        if (widthMixed) {
            // Zero is just a resting place for the stepper, where the next step begins; the dashes
            // in the field are what tell the user that widths differ.
            m_lineWidthSlider->setDoubleValue(0);
            m_lineWidthTextField->setStringValue(QStringLiteral("--"));
        } else {
            // The stepper gets a step and the field gets points: a width of 3 sets step 2 and
            // shows 3.
            m_lineWidthSlider->setDoubleValue(stepperValueForWidth(width));
            m_lineWidthTextField->setFloatValue(width);
        }
        // Pairs each pop-up with its mixed flag and its value. A mixed value is passed as -1, and
        // selectItem does the same for a value with no item, so neither shows a false choice.
        const std::pair<QComboBox*, std::pair<bool, int>> popUps[] = {
            {m_linePatternPopUpButton, {patternMixed, int(pattern)}},
            {m_lineJoinPopUpButton, {joinMixed, int(join)}},
            {m_lineCapPopUpButton, {capMixed, int(cap)}},
        };
        for (const auto& [popUp, value] : popUps) {
            popUp->setEnabled(true);
            selectItem(popUp, value.first ? -1 : value.second);
        }
        m_lineColorWell->setEnabled(true);
    }

    m_neverDrawThinnerThanOnePointCheckbox->setEnabled(true);
    morvaneSetState(m_neverDrawThinnerThanOnePointCheckbox, onePixelMixed ? -1 : onePixel ? 1 : 0);
    // A line's stroke always draws: the box is for shapes.
    m_lineCheckbox->setEnabled(m_hasAtLeastOneShapeSelected);
    // Must follow the loop above, because the corner controls are enabled by the two flags it
    // completes.
    cornerUpdate(elements);
}

// For callers without a list of elements at hand; the flags it relies on are those left by the
// last strokeUpdate.
void StrokeLineInspector::cornerUpdate() { cornerUpdate(styleElements()); }

void StrokeLineInspector::cornerUpdate(const QList<StyleElement*>& elements)
{
    float radius = 0;
    bool mixed = false;
    // A flag instead of an index marks the first stroke, since elements that are not strokes are
    // skipped and may come first.
    bool first = true;
    for (StyleElement* element : elements) {
        const auto* stroke = dynamic_cast<const StrokeStyleElement*>(element);
        if (!stroke)
            continue;
        if (first) {
            radius = stroke->cornerRadius();
            first = false;
        } else if (stroke->cornerRadius() != radius) {
            mixed = true;
        }
    }
    // Elements alone are not enough: there must also be a line among them or an unlocked shape in
    // the selection.
    const bool enabled = !elements.isEmpty() && (m_hasAtLeastOneLineSelected || m_hasAtLeastOneShapeSelected);
    changeColorAsIfEnabledStateWas(m_cornerTitle, enabled);
    m_cornerRadiusTextField->setEnabled(enabled);
    m_cornerRadiusStepper->setEnabled(enabled);
    if (!enabled)
        m_cornerRadiusTextField->setStringValue(QString());
    else if (mixed)
        m_cornerRadiusTextField->setStringValue(QStringLiteral("--"));
    else
        m_cornerRadiusTextField->setFloatValue(radius);
    // The stepper cannot show a mixed state, so it takes the first stroke's radius even while the
    // field shows dashes; with no strokes it rests at 0.
    m_cornerRadiusStepper->setDoubleValue(radius);
}
