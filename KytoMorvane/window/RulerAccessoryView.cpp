/*
 * Shows and edits the geometry, fill, stroke, shadow and connection settings of the selected
 * graphics in a strip of five control groups. Notifications and finished edits lead to
 * setNeedsUpdate(), which queues one updateControls(), or leaves a mark for showEvent() while the
 * strip is hidden. updateControls() reads the selection, fills the groups and caches the tags and
 * names that validateStrokeMenu() needs when a menu opens. A control's action reads the selection
 * afresh, applies the value and asks for another update. While controls are being filled
 * m_updating is up, so that the slider and the stepper don't write values back to the graphics.
 */
#include "window/RulerAccessoryView.h"

#include "canvas/GraphicView.h"
#include "inspectors/UnitTextField.h"
#include "shell/KytoMorvaneBundle.h"
#include "tools/KMModeController.h"
#include "tools/KMToolPalette.h"
#include "tools/KMTool.h"
#include "window/KMRulerView.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"
#include "graphics/GraphicsDidChangeFilters.h"
#include "graphics/KMSelection.h"
#include "lines/LineGraphic.h"
#include "shapes/LineEnd.h"
#include "styles/FillStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/ColorWell.h"
#include "Graphics/Image.h"
#include "AppKit/MenuItem.h"
#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/QueuedCalls.h"
#include "KytoInspector/KIInspectableController.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>
#include <utility>

namespace RulerAccessoryViewDetail {

// Pictures are drawn with twice as many pixels each way, so this one is 36 pixels wide.
constexpr int kFillImageSide = 18;      // points: the fill pop-up's item pictures
constexpr int kButtonImageSide = 16;    // points: the shadow and connection buttons' pictures
constexpr int kGroupSpacing = 4;        // points between the controls of a group
constexpr int kGroupMargin = 6;         // points at the ends of a group
constexpr int kFieldWidth = 48;         // points: the geometry fields
constexpr int kThicknessFieldWidth = 44; // points
constexpr int kAngleSliderWidth = 64;   // points
constexpr int kStrokePopUpWidth = 104;  // points: room for the longest stroke type's title
constexpr int kFillPopUpWidth = 132;    // points: longer fill titles are elided
constexpr int kWellWidth = 30;          // points
// Steps aren't widths: stepForStrokeWidth() and strokeWidthForStep() translate between them. That
// is why negative steps are in range although the width field refuses negative numbers.
constexpr int kStepperMinimum = -2;
constexpr int kStepperMaximum = 999;
const QString kUpdateKey = QStringLiteral("update");

// Pop-up additions: the item with a tag hidden, or shown and selected.
int indexOfTag(const QComboBox* popUp, int tag) { return popUp->findData(tag); }

// Hides just the row in the pop-up's list. The item keeps its index and tag, so indexOfTag() still
// finds it, and it stays current if it was, which is why updateFill() selects another item right
// after. A tag without an item is ignored.
void hideItemWithTag(QComboBox* popUp, int tag)
{
    const int index = indexOfTag(popUp, tag);
    if (auto* list = qobject_cast<QListView*>(popUp->view()); list && index >= 0)
        list->setRowHidden(index, true);
}

void unhideAndSelectItemWithTag(QComboBox* popUp, int tag)
{
    const int index = indexOfTag(popUp, tag);
    if (index < 0)
        return;
    if (auto* list = qobject_cast<QListView*>(popUp->view()))
        list->setRowHidden(index, false);
    // Selecting from code doesn't emit activated(), the signal the fill pop-up is connected to, so
    // showing a state here changes no graphic.
    popUp->setCurrentIndex(index);
}

QWidget* makeGroup(QWidget* parent, const QString& name)
{
    auto* group = new QWidget(parent);
    group->setObjectName(name);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(kGroupMargin, 1, kGroupMargin, 1);
    row->setSpacing(kGroupSpacing);
    return group;
}

QToolButton* makeLabelButton(QWidget* parent, const QString& title)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The picture of a fill: its kind drawn in its colours.
QIcon fillImage(int tag, const QColor& first, const QColor& middle, const QColor& second)
{
    QImage image(kFillImageSide * 2, kFillImageSide * 2, QImage::Format_ARGB32_Premultiplied);
    // The ratio is set before the painter opens, so that everything below is drawn in points: the
    // picture measures 18 by 18.
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QRectF box(1, 1, kFillImageSide - 2, kFillImageSide - 2);
    const bool triple = tag == RulerAccessoryView::FillTripleLinear || tag == RulerAccessoryView::FillTripleRadial;
    QBrush brush(first);
    if (tag == RulerAccessoryView::FillLinear || tag == RulerAccessoryView::FillTripleLinear) {
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setColorAt(0, first);
        if (triple)
            gradient.setColorAt(0.5, middle);
        gradient.setColorAt(1, second);
        brush = QBrush(gradient);
    } else if (tag == RulerAccessoryView::FillRadial || tag == RulerAccessoryView::FillTripleRadial) {
        // The radius is half the box's width, 8 points. The corners lie farther out and take the
        // last colour.
        QRadialGradient gradient(box.center(), box.width() / 2);
        gradient.setColorAt(0, first);
        // In this branch a triple fill is the radial one, so its middle colour sits at 0.2 of the
        // radius, 1.6 points from the centre, while the linear picture has it halfway.
        if (triple)
            gradient.setColorAt(tag == RulerAccessoryView::FillTripleRadial ? 0.2 : 0.5, middle);
        gradient.setColorAt(1, second);
        brush = QBrush(gradient);
    } else if (tag == RulerAccessoryView::FillNone) {
        // With no brush the box stays transparent; the frame and a diagonal line are then all
        // there is to see.
        brush = Qt::NoBrush;
    }
    p.fillRect(box, brush);
    // A grey one-point border frames every picture.
    p.setPen(QPen(QColor(Qt::gray), 1));
    // The inset of half a point keeps the pen inside the box: a line centred on 1.5 covers 1 to 2.
    p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    if (tag == RulerAccessoryView::FillNone)
        p.drawLine(box.bottomLeft(), box.topRight());
    return QIcon(QPixmap::fromImage(image));
}

// The pictures of the shadow and connection buttons: on, off and mixed.
QIcon buttonImage(const QString& kind, int state)
{
    QImage image(kButtonImageSide * 2, kButtonImageSide * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Mixed has the same black ink as on. What sets it apart is the short bar at the lower right
    // and, for the shadow, a paler tone of 60 instead of 120.
    const QColor ink(state == RulerAccessoryView::StateOff ? Qt::gray : Qt::black);
    // The kind is a fixed key, not a localized title. Any other value gets the connection picture,
    // a line between two dots.
    if (kind == QLatin1String("Shadow")) {
        if (state != RulerAccessoryView::StateOff)
            p.fillRect(QRectF(5, 5, 9, 9), QColor(0, 0, 0, state == RulerAccessoryView::StateMixed ? 60 : 120));
        // The white square goes over the shadow. The shadow spans 5 to 14 and the square 2 to 11,
        // so a strip of 3 points shows at the right and bottom.
        p.fillRect(QRectF(2, 2, 9, 9), Qt::white);
        p.setPen(QPen(ink, 1));
        p.drawRect(QRectF(2.5, 2.5, 8, 8));
    } else {
        p.setPen(QPen(ink, 1.5));
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
        p.setBrush(ink);
        p.drawEllipse(QPointF(4, 12), 2, 2);
        p.drawEllipse(QPointF(12, 4), 2, 2);
    }
    if (state == RulerAccessoryView::StateMixed) {
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(QPointF(9, 14), QPointF(15, 14));
    } else if (state == RulerAccessoryView::StateOff) {
        p.setPen(QPen(QColor(200, 0, 0), 1.5));
        p.drawLine(QPointF(2, 14), QPointF(14, 2));
    }
    return QIcon(QPixmap::fromImage(image));
}

// The pictures of the corner items: a thick black stroke turning with the join, its spine in white.
QIcon lineJoinImage(int join)
{
    QImage image(32, 24, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(3.5, 12);
    path.lineTo(8, 5);
    path.lineTo(12.5, 12);
    // The join is used as an index without a range check, so it must be 0, 1 or 2. The caller gets
    // it from _lineJoinStyleForTag() for the three corner tags.
    const Qt::PenJoinStyle joins[3] = {Qt::MiterJoin, Qt::RoundJoin, Qt::BevelJoin};
    p.strokePath(path, QPen(Qt::black, 6, Qt::SolidLine, Qt::SquareCap, joins[join]));
    // Drawn second, as the wide black stroke would cover it.
    p.strokePath(path, QPen(Qt::white, 0.5, Qt::SolidLine, Qt::SquareCap, joins[join]));
    return QIcon(QPixmap::fromImage(image));
}

QColor qColor(const Color& color) { return color.toQColor(); }

} // namespace RulerAccessoryViewDetail

using namespace RulerAccessoryViewDetail;

RulerAccessoryView::RulerAccessoryView(MorvaneWindowController* controller, QWidget* parent)
    : HFillView(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("StyleBar"));
    setAutoFillBackground(false);
    buildGeometryGroup();
    buildFillGroup();
    buildStrokeGroup();
    // Built last, because it also places all five groups in a row and so needs the other three to
    // exist.
    buildButtonGroups();
    // Given up in this order when the strip is too narrow.
    setOptionalSubviews({m_connectabilityView, m_shadowView, m_strokeView, m_fillView, m_geometryView});
    // A new widget isn't visible yet, so with a parent and a controller this only leaves the mark
    // that showEvent() acts on.
    setNeedsUpdate();
    observeNotifications();
}

RulerAccessoryView::~RulerAccessoryView() { invalidate(); }

// Cuts the strip off from its controller. The destructor calls it again, so it has to bear running
// twice. Afterwards setNeedsUpdate() returns at once and the selection reads as empty.
void RulerAccessoryView::invalidate()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // A queued updateControls() captures this, so it must not outlive the object.
    cancelQueuedCalls(this);
    m_controller = nullptr;
}

// ---- Set-up ----------------------------------------------------------------------------------

void RulerAccessoryView::buildGeometryGroup()
{
    m_geometryView = makeGroup(this, QStringLiteral("GeometryView"));
    static const char* const titles[4] = {"X:", "Y:", "W:", "H:"};
    // The tags 0 to 3 mean x, y, width and height throughout: as index of the buttons and fields,
    // in updateGeometry() and as the attribute given to _setBoundsAttribute().
    for (int tag = 0; tag < 4; ++tag) {
        m_geometryButtons[tag] = makeLabelButton(m_geometryView, KMLocalizedString(QString::fromLatin1(titles[tag])));
        auto* field = new UnitTextField(m_geometryView);
        field->setObjectName(QStringLiteral("GeometryField%1").arg(tag));
        field->allowPercentages(false);
        // Positions may be zero or negative; widths and heights must be positive.
        if (tag >= 2) {
            field->allowNegativeNumbers(false);
            field->allowZero(false);
        }
        field->setFixedWidth(kFieldWidth);
        connect(field, &KMAbstractTextField::action, this, [this, tag] { geometryChangedAction(tag); });
        m_geometryFields[tag] = field;
        m_geometryView->layout()->addWidget(m_geometryButtons[tag]);
        m_geometryView->layout()->addWidget(field);
    }
}

void RulerAccessoryView::buildFillGroup()
{
    m_fillView = makeGroup(this, QStringLiteral("FillView"));
    m_fillPopUp = new QComboBox(m_fillView);
    m_fillPopUp->setObjectName(QStringLiteral("FillPopUp"));
    m_fillPopUp->setFocusPolicy(Qt::NoFocus);
    m_fillPopUp->setIconSize(QSize(kFillImageSide, kFillImageSide));
    m_fillPopUp->setFixedWidth(kFillPopUpWidth);
    const struct {
        int tag;
        const char* title;
    } items[] = {{FillMixed, "Mixed"},         {FillNone, "No Fill"},        {FillSolid, "Solid"},
                 {FillLinear, "Linear Blend"}, {FillRadial, "Radial Blend"}, {FillTripleLinear, "Double Linear Blend"},
                 {FillTripleRadial, "Double Radial Blend"}};
    // Each item carries its tag as data and is looked up by it, so code must not take a tag for an
    // index.
    for (const auto& item : items)
        m_fillPopUp->addItem(KMLocalizedString(QString::fromLatin1(item.title)), item.tag);
    // The item exists from the start but stays hidden until updateFill() meets graphics with
    // different fill types.
    hideItemWithTag(m_fillPopUp, FillMixed);
    // activated() reports the user's choices only, so no test of m_updating is needed here as it
    // is for the slider.
    connect(m_fillPopUp, &QComboBox::activated, this, [this](int index) { fillTypeChangedAction(m_fillPopUp->itemData(index).toInt()); });
    m_fillView->layout()->addWidget(m_fillPopUp);
    // The names follow the places in the strip: "FillColor2Well" holds the middle colour and
    // "FillColor3Well" the colour at the gradient's end.
    static const char* const wellNames[3] = {"FillColorWell", "FillColor2Well", "FillColor3Well"};
    // In the strip: first colour, middle colour, second colour.
    for (int position : {0, 1, 2}) {
        auto* well = new ColorWell(m_fillView);
        well->setObjectName(QString::fromLatin1(wellNames[position]));
        well->setFixedWidth(kWellWidth);
        connect(well, &ColorWell::colorChosen, this, [this, position](const Color& color) { fillColorChangedAction(position, color); });
        m_fillWells[position] = well;
    }
    m_fillView->layout()->addWidget(m_fillWells[0]);
    m_fillView->layout()->addWidget(m_fillWells[1]);
    m_fillView->layout()->addWidget(m_fillWells[2]);
    m_fillAngleSlider = new QSlider(Qt::Horizontal, m_fillView);
    m_fillAngleSlider->setObjectName(QStringLiteral("FillAngleSlider"));
    m_fillAngleSlider->setRange(0, 360);
    m_fillAngleSlider->setFixedWidth(kAngleSliderWidth);
    m_fillAngleSlider->setFocusPolicy(Qt::NoFocus);
    // valueChanged() also fires when updateFill() moves the slider. Without the m_updating test,
    // merely showing a selection would write the angle back to its graphics.
    connect(m_fillAngleSlider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_updating)
            fillAngleChangedAction(value);
    });
    m_fillView->layout()->addWidget(m_fillAngleSlider);
    m_fillView->adjustSize();
}

void RulerAccessoryView::buildStrokeGroup()
{
    m_strokeView = makeGroup(this, QStringLiteral("StrokeView"));
    m_strokePopUp = new QToolButton(m_strokeView);
    m_strokePopUp->setObjectName(QStringLiteral("StrokePopUp"));
    m_strokePopUp->setPopupMode(QToolButton::InstantPopup);
    m_strokePopUp->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_strokePopUp->setFixedWidth(kStrokePopUpWidth);
    m_strokeMenu = new QMenu(m_strokePopUp);
    // The tag is what strokeMenuItem() and validateStrokeMenu() go by later. An item without a
    // function to call is a heading: it is connected to nothing, and validation keeps it disabled.
    const auto add = [this](QMenu* menu, int tag, const QString& title, std::function<void()> chosen) {
        QAction* action = menu->addAction(title);
        MenuItem(action).setTag(tag);
        if (chosen)
            connect(action, &QAction::triggered, this, std::move(chosen));
        return action;
    };
    add(m_strokeMenu, StrokeMixed, KMLocalizedString(QStringLiteral("Mixed")), [this] { strokeTypeChangedAction(StrokeMixed); });
    add(m_strokeMenu, StrokeNone, KMLocalizedString(QStringLiteral("No Stroke")), [this] { strokeTypeChangedAction(StrokeNone); });
    add(m_strokeMenu, StrokeSingle, KMLocalizedString(QStringLiteral("Stroke")), [this] { strokeTypeChangedAction(StrokeSingle); });
    add(m_strokeMenu, StrokeDouble, KMLocalizedString(QStringLiteral("Double Stroke")), [this] { strokeTypeChangedAction(StrokeDouble); });
    m_strokeMenu->addSeparator();
    add(m_strokeMenu, LineTypeHeading, KMLocalizedString(QStringLiteral("Line Type")), nullptr);
    const struct {
        int tag;
        const char* title;
    } lineTypes[] = {{LineStraight, "Straight"}, {LineCurved, "Curved"}, {LineOrthogonal, "Orthogonal"}, {LineBezier, "Bézier"}};
    // These titles are read as UTF-8 because "Bézier" has a letter outside ASCII.
    for (const auto& item : lineTypes)
        add(m_strokeMenu, item.tag, KMLocalizedString(QString::fromUtf8(item.title)), [this, tag = item.tag] { lineTypeChangedAction(tag); });
    m_strokeMenu->addSeparator();
    add(m_strokeMenu, CornerHeading, KMLocalizedString(QStringLiteral("Corners")), nullptr);
    const struct {
        int tag;
        const char* title;
    } corners[] = {{CornerMiter, "Miter"}, {CornerRound, "Round"}, {CornerBevel, "Bevel"}};
    for (const auto& item : corners) {
        QAction* action = add(m_strokeMenu, item.tag, KMLocalizedString(QString::fromLatin1(item.title)),
                              [this, tag = item.tag] { strokeCornerTypeChangedAction(tag); });
        action->setIcon(lineJoinImage(_lineJoinStyleForTag(item.tag)));
    }
    m_strokeMenu->addSeparator();
    // The line-end submenus: item k is the k-th registered end, 0 no end.
    const auto lineEndMenu = [&](int parentTag, const QString& title, bool tail) {
        QMenu* menu = m_strokeMenu->addMenu(title);
        // The submenu's own item in the stroke menu carries the parent tag, so validation can turn
        // the whole submenu on or off through it.
        MenuItem(menu->menuAction()).setTag(parentTag);
        const QList<Ref<LineEnd>>& ends = LineEnd::allLineEnds();
        // Runs one past the last index, since item 0 is "None": with 5 registered ends there are 6
        // items, and item 3 shows ends.at(2).
        for (qsizetype k = 0; k <= ends.size(); ++k) {
            const int tag = int(k);
            // The text is a single space because a picture, where there is one, tells the ends
            // apart.
            QAction* action = add(menu, tag, QStringLiteral(" "), [this, tag, tail] { tail ? takeLineTailEndFrom(tag) : takeLineHeadEndFrom(tag); });
            if (k == 0) {
                action->setText(KMLocalizedString(QStringLiteral("None")));
            } else if (const Ref<Image> picture = LineEnd::imageForArrowType(ends.at(k - 1).get(), !tail)) {
                action->setIcon(QIcon(QPixmap::fromImage(picture->renderedBitmap(
                    QSize(int(LineEnd::kPreviewWidth), int(LineEnd::kPreviewHeight))))));
            }
        }
        // The submenus validate when they open, just as the stroke menu does; either way all three
        // menus are brought up to date.
        connect(menu, &QMenu::aboutToShow, this, [this] { validateStrokeMenu(); });
        return menu;
    };
    m_lineHeadMenu = lineEndMenu(LineHeadParent, KMLocalizedString(QStringLiteral("Line Head")), false);
    m_lineTailMenu = lineEndMenu(LineTailParent, KMLocalizedString(QStringLiteral("Line Tail")), true);
    connect(m_strokeMenu, &QMenu::aboutToShow, this, [this] { validateStrokeMenu(); });
    m_strokePopUp->setMenu(m_strokeMenu);
    m_strokeView->layout()->addWidget(m_strokePopUp);

    m_strokeColorWell = new ColorWell(m_strokeView);
    m_strokeColorWell->setObjectName(QStringLiteral("StrokeColorWell"));
    m_strokeColorWell->setFixedWidth(kWellWidth);
    connect(m_strokeColorWell, &ColorWell::colorChosen, this, [this](const Color& color) { strokeColorChangedAction(color); });
    m_strokeView->layout()->addWidget(m_strokeColorWell);
    m_strokeThicknessField = new UnitTextField(m_strokeView);
    m_strokeThicknessField->setObjectName(QStringLiteral("StrokeThicknessField"));
    // Widths are points whatever the canvas's units.
    const auto points = makeRef<KMScale>();
    points->setScaleString(QStringLiteral("1 pt = 1 pt"), false);
    m_strokeThicknessField->setScale(points.get());
    m_strokeThicknessField->allowPercentages(false);
    m_strokeThicknessField->allowNegativeNumbers(false);
    m_strokeThicknessField->allowZero(false);
    m_strokeThicknessField->setFixedWidth(kThicknessFieldWidth);
    connect(m_strokeThicknessField, &KMAbstractTextField::action, this, [this] { strokeThicknessChangedFromField(); });
    m_strokeView->layout()->addWidget(m_strokeThicknessField);
    m_strokeThicknessStepper = new QSpinBox(m_strokeView);
    m_strokeThicknessStepper->setObjectName(QStringLiteral("StrokeThicknessStepper"));
    m_strokeThicknessStepper->setRange(kStepperMinimum, kStepperMaximum);
    m_strokeThicknessStepper->setFocusPolicy(Qt::NoFocus);
    // As wide as it is high, which leaves little more than the arrows.
    m_strokeThicknessStepper->setFixedWidth(m_strokeThicknessStepper->sizeHint().height());
    // A stepper shows its arrows only: the field beside it shows the width.
    QPalette quiet = m_strokeThicknessStepper->palette();
    // The spin box still holds its step number and draws it invisibly. That number would mislead
    // beside the field, as it is a step and not a width.
    quiet.setColor(QPalette::Text, Qt::transparent);
    m_strokeThicknessStepper->setPalette(quiet);
    // The same rule as for the angle slider: updateStroke() sets the stepper too, and only the
    // user's steps may change the stroke.
    connect(m_strokeThicknessStepper, &QSpinBox::valueChanged, this, [this](int step) {
        if (!m_updating)
            strokeThicknessChangedFromStepper(step);
    });
    m_strokeView->layout()->addWidget(m_strokeThicknessStepper);
    m_strokeView->adjustSize();
}

void RulerAccessoryView::buildButtonGroups()
{
    m_shadowView = makeGroup(this, QStringLiteral("ShadowView"));
    m_shadowButton = makeLabelButton(m_shadowView, QString());
    m_shadowButton->setObjectName(QStringLiteral("ShadowButton"));
    m_shadowButton->setToolTip(KMLocalizedString(QStringLiteral("Shadow")));
    connect(m_shadowButton, &QToolButton::clicked, this, [this] { setShadowedAction(); });
    m_shadowView->layout()->addWidget(m_shadowButton);
    m_shadowView->adjustSize();
    m_connectabilityView = makeGroup(this, QStringLiteral("ConnectabilityView"));
    m_connectabilityButton = makeLabelButton(m_connectabilityView, QString());
    m_connectabilityButton->setObjectName(QStringLiteral("ConnectabilityButton"));
    m_connectabilityButton->setToolTip(KMLocalizedString(QStringLiteral("Allow Connections")));
    connect(m_connectabilityButton, &QToolButton::clicked, this, [this] { setConnectabilityAction(); });
    m_connectabilityView->layout()->addWidget(m_connectabilityButton);
    m_connectabilityView->adjustSize();
    // Both buttons start disabled; the first updateControls() sets their real states.
    setButtonState(m_shadowButton, StateOn, false, QStringLiteral("Shadow"));
    setButtonState(m_connectabilityButton, StateOn, false, QStringLiteral("Connections"));
    // The groups in the row's order, each its natural width.
    int x = 0;
    for (QWidget* group : {m_geometryView, m_fillView, m_strokeView, m_shadowView, m_connectabilityView}) {
        // The group must have its natural size before its width is added to x. Groups 200 and 260
        // wide put the third one at 460.
        group->adjustSize();
        group->move(x, 0);
        x += group->width();
    }
    m_geometryView->resize(m_geometryView->sizeHint().width(), m_geometryView->height());
}

// Registers four observers that do no more than call setNeedsUpdate(), so a burst of notifications
// costs one update. None is bound to a sender: the first two check what the notification concerns,
// the last two accept it from anywhere. They capture this, which is why invalidate() removes them.
void RulerAccessoryView::observeNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, GraphicsDidChangeNotification, nullptr, [this](const Notification& n) {
        KMModel* canvas = currentModel();
        // While the view is creating a graphic, changes are ignored; the strip catches up with the
        // next notification that passes.
        auto* view = m_controller ? dynamic_cast<GraphicView*>(m_controller->morvaneView()) : nullptr;
        if (canvas && GraphicsDidChangeNotificationAffectsModel(n, canvas) && !(view && view->creatingGraphic()))
            setNeedsUpdate();
    });
    center.addObserver(this, KMGraphicSelectionDidChangeNotification, nullptr, [this](const Notification& n) {
        KMModel* canvas = currentModel();
        // Only the selection of this window's current canvas counts, not that of another canvas or
        // window.
        if (canvas && m_controller && n.sender == m_controller->selectionForModel(canvas))
            setNeedsUpdate();
    });
    center.addObserver(this, KIInspectorSelectionDidChangeNotification, nullptr, [this](const Notification&) { setNeedsUpdate(); });
    center.addObserver(this, UnitChangeNotification, nullptr, [this](const Notification&) { setNeedsUpdate(); });
}

// ---- Updating --------------------------------------------------------------------------------

KMModel* RulerAccessoryView::currentModel() const { return m_controller ? m_controller->currentModel() : nullptr; }

// Turns any number of requests into one later updateControls(). Without a parent or a controller
// the request is dropped, not remembered.
void RulerAccessoryView::setNeedsUpdate()
{
    if (!parentWidget() || !m_controller)
        return;
    // A hidden bar reads nothing: reading a selection of everything costs a frame's time.
    if (!isVisible()) {
        m_needsUpdateWhenShown = true;
        return;
    }
    // The object and the key identify the queued call: a repeated request adds no second one, and
    // invalidate() cancels it by the object.
    queueSelectorOnce(this, kUpdateKey, [this] { updateControls(); });
}

void RulerAccessoryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The mark is cleared before the request. The widget already counts as visible here, so the
    // request is queued and doesn't set the mark again.
    if (std::exchange(m_needsUpdateWhenShown, false))
        setNeedsUpdate();
}

QList<Graphic*> RulerAccessoryView::_selectedGraphics() const
{
    if (!m_controller)
        return {};
    // An inspecting tool comes before the canvas selection. Updates and actions both read through
    // this method, so what the strip shows is also what an edit changes.
    if (KMModeController* modes = KMToolPalette::servingModeController(m_controller->modeController()))
        if (KMTool* tool = modes->currentTool(); tool && tool->isInspecting())
            return tool->inspectableGraphics();
    KMModel* canvas = currentModel();
    KMSelection* selection = canvas ? m_controller->selectionForModel(canvas) : nullptr;
    return selection ? selection->selectedGraphics() : QList<Graphic*>();
}

QList<Graphic*> RulerAccessoryView::_inspectableSelectedGraphics() const { return _inspectableGraphicsFromArray(_selectedGraphics()); }

void RulerAccessoryView::updateControls()
{
    ++m_updateCount;
    const QList<Graphic*> graphics = _inspectableSelectedGraphics();
    m_inspectingLines = m_inspectingShapes = false;
    // Whatever isn't a LineGraphic counts as a shape. Both flags can be set together, and the loop
    // stops then because nothing more can change.
    for (Graphic* graphic : graphics) {
        (dynamic_cast<LineGraphic*>(graphic) ? m_inspectingLines : m_inspectingShapes) = true;
        if (m_inspectingLines && m_inspectingShapes)
            break;
    }
    // The inspected graphics are unlocked already.
    QList<Graphic*> movable;
    // Geometry is limited to graphics that belong to a canvas and let their bounds be set. The
    // others still take part in fill, stroke and the buttons.
    for (Graphic* graphic : graphics)
        if (graphic->model() && graphic->canSetBounds())
            movable.append(graphic);
    // The flag has to stay up until the last control is set, because the slider and the stepper
    // report changes made from code as well.
    m_updating = true;
    updateGeometry(movable);
    updateFill(graphics);
    updateStroke(graphics);
    int state = StateOn;
    bool enabled = _shadowabilityAppliesToAnyGraphicsInArray(graphics, &state);
    // Kept for setShadowedAction(), which decides from it whether a click turns the shadow on or
    // off.
    m_shadowState = state;
    setButtonState(m_shadowButton, state, enabled, QStringLiteral("Shadow"));
    enabled = _connectabilityEnabledForGraphics(graphics, &state);
    m_connectabilityState = state;
    setButtonState(m_connectabilityButton, state, enabled, QStringLiteral("Connections"));
    m_updating = false;
}

void RulerAccessoryView::updateGeometry(const QList<Graphic*>& movable)
{
    const bool any = !movable.isEmpty();
    MixedAttributes mixed;
    const QRectF bounds = any ? _boundsForGraphics(movable, &mixed) : QRectF();
    KMModel* canvas = currentModel();
    static const char* const names[4] = {"x", "y", "width", "height"};
    const double values[4] = {bounds.x(), bounds.y(), bounds.width(), bounds.height()};
    for (int tag = 0; tag < 4; ++tag) {
        UnitTextField* field = m_geometryFields[tag];
        m_geometryButtons[tag]->setEnabled(any);
        field->setEnabled(any);
        // With nothing movable the fields are emptied, so the empty rectangle's zeros are never
        // shown.
        if (!any) {
            field->setStringValue(QString());
            continue;
        }
        // The scale is set before the value, since the field needs it to show points in the
        // canvas's units.
        if (canvas && field->scale() != canvas->displayScale())
            field->setScale(canvas->displayScale());
        // Two dashes mark values that differ. geometryChangedAction() ignores this text, so
        // leaving such a field as it is changes nothing.
        if (mixed.contains(QString::fromLatin1(names[tag])))
            field->setStringValue(QStringLiteral("--"));
        else
            field->setFloatValue(float(values[tag]));
    }
}

void RulerAccessoryView::updateFillImages(const FillStyleElement* fill)
{
    const QColor ground = KMRulerView::rulerViewBackgroundColor();
    const QColor first = fill ? qColor(fill->color()) : ground;
    const QColor middle = fill ? qColor(fill->middleColor()) : ground;
    const QColor second = fill ? qColor(fill->gradientColor()) : ground;
    // Each item shows its own kind of fill in the selection's colours. The loop relies on the tags
    // from FillNone to FillTripleRadial being consecutive and each having an item.
    for (int tag = FillNone; tag <= FillTripleRadial; ++tag)
        m_fillPopUp->setItemIcon(indexOfTag(m_fillPopUp, tag), fillImage(tag, first, middle, second));
}

void RulerAccessoryView::updateFill(const QList<Graphic*>& graphics)
{
    MixedAttributes mixed;
    // With no graphics, or with no fill found for them, the group goes to its disabled state: "No
    // Fill", wells in the background colour and a dead slider.
    const Ref<FillStyleElement> fill = graphics.isEmpty() ? Ref<FillStyleElement>() : _fillStyleForGraphics(graphics, &mixed);
    updateFillImages(fill.get());
    const Color ground = Color::fromQColor(KMRulerView::rulerViewBackgroundColor());
    if (!fill) {
        hideItemWithTag(m_fillPopUp, FillMixed);
        m_fillPopUp->setCurrentIndex(indexOfTag(m_fillPopUp, FillNone));
        m_fillPopUp->setEnabled(false);
        for (ColorWell* well : m_fillWells) {
            well->setColor(ground);
            well->setEnabled(false);
        }
        m_fillAngleSlider->setEnabled(false);
        return;
    }
    const int tag = _fillTypeTagForStyle(fill.get());
    if (mixed.contains(QStringLiteral("fillType"))) {
        unhideAndSelectItemWithTag(m_fillPopUp, FillMixed);
    } else {
        hideItemWithTag(m_fillPopUp, FillMixed);
        m_fillPopUp->setCurrentIndex(indexOfTag(m_fillPopUp, tag));
    }
    m_fillPopUp->setEnabled(true);
    // The colour count drives the wells: 0 enables none, 1 the first, 2 the first and the last, 3
    // all of them. So with two colours it is the well in the middle that is off.
    const int colours = _numColorsForFillStyle(fill.get());
    const bool three = colours == 3;
    m_fillWells[1]->setColor(three ? fill->middleColor() : ground);
    m_fillWells[1]->setEnabled(three);
    if (colours >= 2) {
        m_fillWells[2]->setColor(fill->gradientColor());
        m_fillWells[2]->setEnabled(true);
        m_fillAngleSlider->setValue(int(std::lround(fill->gradientAngle())) % 361);
        // A radial blend has no direction, so the angle is open to the two linear kinds only.
        m_fillAngleSlider->setEnabled(tag == FillLinear || tag == FillTripleLinear);
    } else {
        m_fillWells[2]->setColor(ground);
        m_fillWells[2]->setEnabled(false);
        m_fillAngleSlider->setValue(0);
        m_fillAngleSlider->setEnabled(false);
    }
    m_fillWells[0]->setColor(colours > 0 ? fill->color() : ground);
    m_fillWells[0]->setEnabled(colours > 0);
}

// A menu button has no current item, so the tag is remembered here and the item's title is copied
// to the button. This changes the display only, never a graphic.
void RulerAccessoryView::selectStrokeItem(int tag)
{
    m_strokeSelectedTag = tag;
    if (QAction* item = strokeMenuItem(tag)) {
        // Needed for the "Mixed" item, which is hidden whenever another one is selected.
        item->setVisible(true);
        m_strokePopUp->setText(item->text());
    }
    if (QAction* mixedItem = strokeMenuItem(StrokeMixed))
        mixedItem->setVisible(tag == StrokeMixed);
}

void RulerAccessoryView::updateStroke(const QList<Graphic*>& graphics)
{
    MixedAttributes mixed;
    int lines = 0;
    const Ref<StrokeStyleElement> stroke = graphics.isEmpty() ? Ref<StrokeStyleElement>() : _strokeForGraphics(graphics, &mixed, &lines);
    const Color ground = Color::fromQColor(KMRulerView::rulerViewBackgroundColor());
    bool drawn = false;
    if (stroke) {
        // Graphics that differ in being drawn or in their gap show as "Mixed". Otherwise drawing
        // is tested before the gap: not drawn is "No Stroke" even with a gap, a drawn gap of 2 is
        // "Double Stroke" and a drawn gap of 0 is "Stroke".
        if (mixed.contains(QStringLiteral("draws")) || mixed.contains(QStringLiteral("gapWidth")))
            selectStrokeItem(StrokeMixed);
        else
            selectStrokeItem(!stroke->draws() ? StrokeNone : stroke->gapWidth() != 0 ? StrokeDouble : StrokeSingle);
        // These values are cached for validateStrokeMenu(), so opening the menu doesn't have to
        // read the selection again.
        m_cachedCurrentLineTypeTag = _lineTypeTagForGraphics(graphics);
        m_cachedCurrentStrokeCornerTypeTag = _strokeCornerTypeTagForGraphics(graphics);
        // Emptied first, so that names from the previous selection can't linger.
        m_cachedCurrentLineHeadEndNames.clear();
        m_cachedCurrentLineTailEndNames.clear();
        getLineHeadEndNames(m_cachedCurrentLineHeadEndNames, m_cachedCurrentLineTailEndNames, graphics);
        m_strokePopUp->setEnabled(true);
        drawn = stroke->draws();
    } else {
        selectStrokeItem(StrokeNone);
        m_cachedCurrentLineTypeTag = LineTypeHeading;
        m_cachedCurrentStrokeCornerTypeTag = CornerHeading;
        m_cachedCurrentLineHeadEndNames.clear();
        m_cachedCurrentLineTailEndNames.clear();
        m_strokePopUp->setEnabled(false);
    }
    // This is true only when there is a stroke, so the pointer can be used below without another
    // test.
    if (drawn) {
        m_strokeColorWell->setColor(stroke->color());
        m_strokeColorWell->setEnabled(true);
        m_strokeThicknessField->setEnabled(true);
        m_strokeThicknessStepper->setEnabled(true);
        if (mixed.contains(QStringLiteral("lineWidth"))) {
            m_strokeThicknessField->setStringValue(QStringLiteral("--"));
            // The stepper can't show dashes, so it rests at step 0 while the widths differ.
            m_strokeThicknessStepper->setValue(0);
        } else {
            m_strokeThicknessField->setFloatValue(stroke->lineWidth());
            m_strokeThicknessStepper->setValue(stepForStrokeWidth(stroke->lineWidth()));
        }
    } else {
        m_strokeColorWell->setColor(ground);
        m_strokeColorWell->setEnabled(false);
        m_strokeThicknessField->setStringValue(QString());
        m_strokeThicknessField->setEnabled(false);
        m_strokeThicknessStepper->setEnabled(false);
    }
    // The line type, corner and line end actions use this to put the stroke's title back on the
    // button.
    m_cachedCurrentStrokeTypeTag = m_strokeSelectedTag;
}

void RulerAccessoryView::setButtonState(QToolButton* button, int state, bool enabled, const QString& kind)
{
    button->setEnabled(enabled);
    button->setIcon(buttonImage(kind, state));
    button->setIconSize(QSize(kButtonImageSide, kButtonImageSide));
}

// ---- Menu validation -------------------------------------------------------------------------

QAction* RulerAccessoryView::strokeMenuItem(int tag) const
{
    // Separators are actions too but were given no tag, so they are left out before tags are
    // compared. Only the top level is searched, not the line end submenus.
    for (QAction* action : m_strokeMenu->actions())
        if (!action->isSeparator() && MenuItem(action).tag() == tag)
            return action;
    return nullptr;
}

QAction* RulerAccessoryView::lineEndItem(int tag, bool tail) const
{
    // Tags count from 0 in both submenus, so a line end can be found only within the menu of its
    // own side.
    for (QAction* action : (tail ? m_lineTailMenu : m_lineHeadMenu)->actions())
        if (MenuItem(action).tag() == tag)
            return action;
    return nullptr;
}

// Works from the values cached by the last updateControls(). It runs at each opening, which also
// corrects the check mark that Qt toggles when a checkable item is chosen.
void RulerAccessoryView::validateStrokeMenu()
{
    const auto set = [](QAction* action, bool enabled, bool checked) {
        // Made checkable before it is checked, since only a checkable action shows a mark. Once
        // checkable it stays so, and later passes can clear it.
        action->setCheckable(checked || action->isCheckable());
        action->setChecked(checked);
        action->setEnabled(enabled);
    };
    for (QAction* action : m_strokeMenu->actions()) {
        if (action->isSeparator())
            continue;
        // Line types and corners are compared with the cached value by &, so a value that combines
        // several tags checks several items.
        const int tag = MenuItem(action).tag();
        if (tag == LineTypeHeading || tag == CornerHeading) {
            set(action, false, false);
        } else if (tag == LineStraight || tag == LineCurved || tag == LineOrthogonal || tag == LineBezier) {
            set(action, m_inspectingLines, m_inspectingLines && (m_cachedCurrentLineTypeTag & tag));
        } else if (tag == CornerMiter || tag == CornerRound || tag == CornerBevel) {
            set(action, m_cachedCurrentStrokeCornerTypeTag != CornerHeading, (m_cachedCurrentStrokeCornerTypeTag & tag) != 0);
        } else if (tag == LineHeadParent || tag == LineTailParent) {
            set(action, m_inspectingLines, false);
        } else {
            // The four stroke kinds can be chosen at any time and get no check mark; the button's
            // title shows which one applies.
            action->setEnabled(true);
        }
    }
    for (bool tail : {false, true}) {
        const QStringList& names = tail ? m_cachedCurrentLineTailEndNames : m_cachedCurrentLineHeadEndNames;
        for (QAction* action : (tail ? m_lineTailMenu : m_lineHeadMenu)->actions()) {
            // Line ends are matched by name, as the cache holds names and not tags. A tag without
            // a name is never checked.
            const QString name = _lineEndNameForTag(MenuItem(action).tag());
            set(action, m_inspectingLines, !name.isNull() && names.contains(name));
        }
    }
}

// ---- Actions ---------------------------------------------------------------------------------

void RulerAccessoryView::endEditing()
{
    // Only a focus inside the strip is cleared here. Editing elsewhere in the window is left to
    // the controller, asked next.
    if (QWidget* shown = window(); shown && shown->focusWidget() && isAncestorOf(shown->focusWidget()))
        shown->focusWidget()->clearFocus();
    if (m_controller)
        m_controller->endEditing();
}

void RulerAccessoryView::geometryChangedAction(int tag)
{
    // The tag indexes an array of four fields, so anything outside 0 to 3 is turned away first.
    if (tag < 0 || tag > 3)
        return;
    UnitTextField* field = m_geometryFields[tag];
    if (field->text().trimmed() == QLatin1String("--"))
        return;
    // The text is read in the field's scale and comes back in points. Text that can't be read
    // leaves the graphics as they are.
    const std::optional<double> points = UnitTextField::pointsForText(field->text(), field->scale());
    if (!points)
        return;
    // Collected afresh, because the selection may have changed since the last update. Locked
    // graphics are tested for again before they are moved.
    QList<Graphic*> movable;
    for (Graphic* graphic : _inspectableSelectedGraphics())
        if (graphic->model() && graphic->canSetBounds() && !graphic->isLocked())
            movable.append(graphic);
    _setBoundsAttribute(tag, *points, movable);
    // The selection's handles are drawn around the old places too: the whole view is redrawn.
    if (auto* view = m_controller ? dynamic_cast<GraphicView*>(m_controller->morvaneView()) : nullptr)
        view->setNeedsDisplay();
    // The fields then show what the graphics really took on, not what was typed.
    setNeedsUpdate();
}

void RulerAccessoryView::fillTypeChangedAction(int tag)
{
    // Comes before the selection is read, as finishing an edit may alter the graphics. The other
    // menu and button actions keep the same order.
    endEditing();
    _setFillTypeTag(tag, _inspectableSelectedGraphics());
    setNeedsUpdate();
}

// Unlike the pop-up's action, this one doesn't end a running edit before it applies the colour.
void RulerAccessoryView::fillColorChangedAction(int position, const Color& color)
{
    _setFillColorAtPosition(position, color, _inspectableSelectedGraphics());
    setNeedsUpdate();
}

void RulerAccessoryView::fillAngleChangedAction(int value)
{
    endEditing();
    const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    // The angle applied can differ from the slider's value, as fillAngleForValue() also takes the
    // Shift key into account. The update that follows moves the slider to match.
    _setFillAngle(fillAngleForValue(value, shift), _inspectableSelectedGraphics());
    setNeedsUpdate();
}

void RulerAccessoryView::strokeTypeChangedAction(int tag)
{
    endEditing();
    _setStrokeTypeFromTag(tag, _inspectableSelectedGraphics());
    setNeedsUpdate();
}

void RulerAccessoryView::strokeColorChangedAction(const Color& color)
{
    _setStrokeColor(color, _inspectableSelectedGraphics());
    setNeedsUpdate();
}

void RulerAccessoryView::strokeThicknessChangedFromField()
{
    const QString text = m_strokeThicknessField->text().trimmed();
    // An empty text and the two dashes are what updateStroke() writes itself, so neither is taken
    // as a width.
    if (text.isEmpty() || text == QLatin1String("--"))
        return;
    // A typed number beyond the limits is taken (and clamped with a beep), so it is read as a
    // plain number when the field's own reading refuses it.
    std::optional<double> width = UnitTextField::pointsForText(text, m_strokeThicknessField->scale());
    // If the field refuses "1500 pt", the unit is removed and 1500 is taken. A text such as
    // "thick" fails both readings and changes nothing.
    if (!width) {
        bool ok = false;
        const double number = QString(text).remove(QStringLiteral("pt")).trimmed().toDouble(&ok);
        if (ok)
            width = number;
    }
    if (!width)
        return;
    _setStrokeThickness(*width, _inspectableSelectedGraphics());
    setNeedsUpdate();
}

void RulerAccessoryView::strokeThicknessChangedFromStepper(int step)
{
    // The step is turned into a width first. The update that follows sets the stepper from the
    // stroke's width, with m_updating up so that it doesn't come back here.
    _setStrokeThickness(strokeWidthForStep(step), _inspectableSelectedGraphics());
    setNeedsUpdate();
}

void RulerAccessoryView::lineTypeChangedAction(int tag)
{
    endEditing();
    _setLineTypeFromTag(tag, _inspectableSelectedGraphics());
    // The item chosen was a line type, but the button shows the stroke kind, so its title is set
    // again from the cached tag. The corner and line end actions do the same.
    selectStrokeItem(m_cachedCurrentStrokeTypeTag);
    setNeedsUpdate();
}

void RulerAccessoryView::strokeCornerTypeChangedAction(int tag)
{
    endEditing();
    _setStrokeCornerTypeFromTag(tag, _inspectableSelectedGraphics());
    selectStrokeItem(m_cachedCurrentStrokeTypeTag);
    setNeedsUpdate();
}

void RulerAccessoryView::takeLineHeadEndFrom(int tag)
{
    endEditing();
    // The submenu's own tag is no line end and is ignored. Otherwise the tag is the index, 0 for
    // no end and k for the k-th registered one.
    if (tag != LineHeadParent)
        _setArrowTypeFromIndex(tag, false, _inspectableSelectedGraphics());
    selectStrokeItem(m_cachedCurrentStrokeTypeTag);
    setNeedsUpdate();
}

void RulerAccessoryView::takeLineTailEndFrom(int tag)
{
    endEditing();
    if (tag != LineTailParent)
        _setArrowTypeFromIndex(tag, true, _inspectableSelectedGraphics());
    selectStrokeItem(m_cachedCurrentStrokeTypeTag);
    setNeedsUpdate();
}

void RulerAccessoryView::setShadowedAction()
{
    endEditing();
    // A click turns a mixed or off button on, an on button off.
    m_shadowState = m_shadowState == StateOn ? StateOff : StateOn;
    // m_shadowState already holds the new value here, so a second click before the queued update
    // turns the shadow back.
    _setShadowed(m_shadowState != StateOff, _inspectableSelectedGraphics());
    setNeedsUpdate();
}

void RulerAccessoryView::setConnectabilityAction()
{
    endEditing();
    // The same rule as for the shadow: mixed and off both go to on.
    m_connectabilityState = m_connectabilityState == StateOn ? StateOff : StateOn;
    _setConnectability(m_connectabilityState != StateOff, _inspectableSelectedGraphics());
    setNeedsUpdate();
}

// ---- Layout and drawing ----------------------------------------------------------------------

void RulerAccessoryView::resizeEvent(QResizeEvent* event)
{
    // Each group fills the strip's height; the row lays them out across.
    for (QWidget* group : {m_geometryView, m_fillView, m_strokeView, m_shadowView, m_connectabilityView})
        if (group && group->height() != height())
            group->setGeometry(group->x(), 0, group->width(), height());
    // The groups take their new height before the base class handles the resize.
    HFillView::resizeEvent(event);
}

void RulerAccessoryView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter p(this);
    // The strip doesn't fill its background automatically, so it paints the whole rectangle
    // itself, in the rulers' colour.
    p.fillRect(rect(), KMRulerView::rulerViewBackgroundColor());
}
