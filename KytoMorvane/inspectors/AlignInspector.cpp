/*
 * Shows and edits the alignment and spacing settings of the inspected canvas, and lines up, spaces
 * out or spreads the selected graphics. update() carries the canvas's values into the controls and
 * works out from the number of graphics that can be lined up which buttons are enabled. Edits go
 * back through editableModel(), so with no canvas or a read-only document they change nothing. The
 * align, make and distribute buttons all end in operate(), which first takes over input still
 * pending and then hands the sorted selection to AlignHelper. The to-page switch is kept only in
 * its check box and is read again whenever it is needed.
 */
#include "inspectors/AlignInspector.h"

#include "inspectors/InspectorBatch.h"

#include "tools/AlignHelper.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "KytoInspector/KIInspectorRegistry.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Looks the text up when it is shown, so the tables below can hold plain source strings; Qt
// returns the source text itself when there is no translation.
QString alignLocalized(const char* text) { return QCoreApplication::translate("AlignInspector", text); }

// The dynamic property in which a button remembers the image name it shows; showImage() compares
// against it and imageNameOfButton() reads it back.
const char* const kImageNameProperty = "imageName";
constexpr int kAlignButtonImageSide = 24; // points
constexpr int kSpacingFieldWidth = 90; // points
// Passed to the helper when an operation spaces or spreads without lining up, and as a filler when
// there is no canvas, in which case operate() returns before using it.
constexpr int kNoAlignment = -1;

// A button's picture, drawn from its image name: bars lined up along an edge or a centre (the
// canvas variants within a frame), or spread out.
QIcon buttonIcon(const QString& name)
{
    QImage image(kAlignButtonImageSide, kAlignButtonImageSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const bool page = name.contains(QLatin1String("Page"));
    const bool column = name.contains(QLatin1String("Column"));
    if (page) {
        painter.setPen(QPen(Qt::gray, 1));
        painter.drawRect(QRectF(0.5, 0.5, kAlignButtonImageSide - 1, kAlignButtonImageSide - 1));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 60, 60));
    const int lengths[] = {14, 8, 11};
    // Three bars 4 points thick begin at 4, 10 and 16 along the main axis. Across it, the start
    // depends on the name's ending: for the 14 point bar, centred gives (24 - 14) / 2 = 5, Left or
    // Top gives 3, and Right or Bottom gives 24 - 3 - 14 = 7. Names starting with Distribute have
    // none of those endings and step through 3, 6, 9.
    for (int i = 0; i < 3; ++i) {
        const int along = 4 + i * 6;
        const int length = lengths[i];
        int start = (kAlignButtonImageSide - length) / 2;
        if (name.endsWith(QLatin1String("Left")) || name.endsWith(QLatin1String("Top")))
            start = 3;
        else if (name.endsWith(QLatin1String("Right")) || name.endsWith(QLatin1String("Bottom")))
            start = kAlignButtonImageSide - 3 - length;
        else if (name.startsWith(QLatin1String("Distribute")))
            start = 3 + i * 3;
        // A column's graphics are stacked: bars lie across; a row's stand side by side.
        if (column)
            painter.drawRect(QRect(start, along, length, 4));
        else
            painter.drawRect(QRect(along, start, 4, length));
    }
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// The icon is redrawn only when the name differs from the stored one, which keeps frequent
// refreshes cheap. A new button has no stored name, so its first call always draws.
void showImage(QPushButton* button, const char* name, const char* toolTip)
{
    const QString imageName = QString::fromLatin1(name);
    if (button->property(kImageNameProperty).toString() != imageName) {
        button->setProperty(kImageNameProperty, imageName);
        button->setIcon(buttonIcon(imageName));
    }
    button->setToolTip(alignLocalized(toolTip));
}

} // namespace

AlignInspector::AlignInspector() = default;

AlignInspector::~AlignInspector() = default;

void AlignInspector::registerInspectorClass()
{
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("AlignInspector"), [] { return Ref<KIInspector>(makeRef<AlignInspector>()); });
}

// Accepts a canvas as well as graphics, since the alignment and spacing settings belong to the
// canvas. The graphic that stands for the canvas background is refused: it is not something to
// line up.
bool AlignInspector::mayInspectObject(const KIInspectedObject& object) const
{
    if (object.as<KMModel>())
        return true;
    const auto* graphic = dynamic_cast<const Graphic*>(object.object.get());
    return graphic && !isCanvasBackgroundGraphic(graphic);
}

// Background graphics are dropped before the base class takes the objects, so they don't count
// towards the selection that enables the buttons.
void AlignInspector::inspectObjects(const KIInspectedObjects& objects)
{
    InspectorPanel::inspectObjects(withoutCanvasBackgroundGraphics(objects));
}

// Only emptiness matters here, so the base class's list is asked directly and the sorting done by
// selectedGraphics() below is spared.
std::optional<bool> AlignInspector::shouldBeDimmed() const
{
    return InspectorPanel::selectedGraphics().isEmpty();
}

// The order in which graphics joined the selection is kept for AlignHelper, which receives this
// list from operate().
QList<Graphic*> AlignInspector::selectedGraphics() const
{
    return KIInspectorRegistry::sharedInspector().objectsSortedByInsertionOrder(InspectorPanel::selectedGraphics());
}

// The gate for every write in this pane: null means there is no canvas or its document is
// read-only. A canvas without a document counts as editable.
KMModel* AlignInspector::editableModel() const
{
    KMModel* model = graphModel();
    if (!model || (model->document() && model->document()->readOnly()))
        return nullptr;
    return model;
}

// False as long as the check box has not been built or once it is gone.
bool AlignInspector::toPage() const
{
    return m_toPageButton && m_toPageButton->checkState() == Qt::Checked;
}

// ---- The view -------------------------------------------------------------------------------

void AlignInspector::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("Align"));
    m_alignmentView = new AlignmentView(view);
    m_alignmentView->setTarget(this);
    m_alignmentView->setToolTip(alignLocalized("Choose the edges or centres to line up"));
    m_columnSpacingField = new UnitTextField(view);
    m_rowSpacingField = new UnitTextField(view);
    // The pane shares its window with narrower panes: the fields need only a few digits.
    for (UnitTextField* field : {m_columnSpacingField.data(), m_rowSpacingField.data()})
        field->setMaximumWidth(kSpacingFieldWidth);
    m_columnSpacingField->setToolTip(alignLocalized("Horizontal space between graphics in a row"));
    m_rowSpacingField->setToolTip(alignLocalized("Vertical space between graphics in a column"));
    // These buttons get neither text nor picture here; _updateButtonsForRowAlignment() gives them
    // their faces on the first refresh with an editable canvas.
    const auto button = [view] {
        auto* made = new QPushButton(view);
        made->setIconSize(QSize(kAlignButtonImageSide, kAlignButtonImageSide));
        return made;
    };
    m_alignRowButton = button();
    m_alignColumnButton = button();
    m_makeRowButton = new QPushButton(alignLocalized("Make Row"), view);
    m_makeColumnButton = new QPushButton(alignLocalized("Make Column"), view);
    m_makeRowButton->setToolTip(alignLocalized("Line up in a row, spaced by the column spacing"));
    m_makeColumnButton->setToolTip(alignLocalized("Line up in a column, spaced by the row spacing"));
    m_distributeRowButton = button();
    m_distributeColumnButton = button();
    m_toPageButton = new QCheckBox(alignLocalized("Relative to the canvas"), view);

    auto* layout = new QVBoxLayout(view);
    auto* top = new QHBoxLayout;
    top->addWidget(m_alignmentView);
    auto* spacing = new QGridLayout;
    spacing->addWidget(new QLabel(alignLocalized("Column spacing:"), view), 0, 0);
    spacing->addWidget(m_columnSpacingField, 0, 1);
    spacing->addWidget(new QLabel(alignLocalized("Row spacing:"), view), 1, 0);
    spacing->addWidget(m_rowSpacingField, 1, 1);
    top->addLayout(spacing);
    layout->addLayout(top);
    auto* buttons = new QGridLayout;
    buttons->addWidget(m_alignRowButton, 0, 0);
    buttons->addWidget(m_makeRowButton, 0, 1);
    buttons->addWidget(m_distributeRowButton, 0, 2);
    buttons->addWidget(m_alignColumnButton, 1, 0);
    buttons->addWidget(m_makeColumnButton, 1, 1);
    buttons->addWidget(m_distributeColumnButton, 1, 2);
    layout->addLayout(buttons);
    layout->addWidget(m_toPageButton);
    layout->addStretch();
    // Must be done before loadNib() makes its connections, as it fetches the view again through
    // inspectionView().
    setInspectionView(view);
}

bool AlignInspector::loadNib(const QString&)
{
    buildView();
    // The view is the context object of the connections, so Qt drops them when the view is
    // destroyed.
    QObject* context = inspectionView();
    const auto connectButton = [this, context](QPushButton* button, void (AlignInspector::*action)(QWidget*)) {
        QObject::connect(button, &QPushButton::clicked, context, unlessUpdating(m_updating, [this, button, action] { (this->*action)(button); }));
    };
    connectButton(m_alignRowButton, &AlignInspector::alignRow);
    connectButton(m_alignColumnButton, &AlignInspector::alignColumn);
    connectButton(m_makeRowButton, &AlignInspector::makeRow);
    connectButton(m_makeColumnButton, &AlignInspector::makeColumn);
    connectButton(m_distributeRowButton, &AlignInspector::distributeRow);
    connectButton(m_distributeColumnButton, &AlignInspector::distributeColumn);
    QObject::connect(m_columnSpacingField, &UnitTextField::action, context, unlessUpdating(m_updating, [this] { columnSpacingFieldAction(); }));
    QObject::connect(m_rowSpacingField, &UnitTextField::action, context, unlessUpdating(m_updating, [this] { rowSpacingFieldAction(); }));
    QObject::connect(m_toPageButton, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { toPageButtonAction(); }));
    return true;
}

// Needs the fields made by loadNib(), since they are used here without a null check. The limits
// match takeSpacing(), which takes only values above zero.
void AlignInspector::awakeFromNib()
{
    InspectorPanel::awakeFromNib();
    for (UnitTextField* field : {m_columnSpacingField.data(), m_rowSpacingField.data()}) {
        field->allowNegativeNumbers(false);
        field->allowZero(false);
    }
}

// ---- Refresh --------------------------------------------------------------------------------

void AlignInspector::update()
{
    if (!m_alignmentView)
        return;
    // Raised while the controls are being filled, so that setting a value is not taken for a
    // user's edit; the old value comes back on leaving the function.
    QScopedValueRollback<bool> updating(m_updating, true);
    KMModel* model = editableModel();
    const bool page = toPage();
    qsizetype n = 0;
    if (model) {
        const QList<Graphic*> graphics = selectedGraphics();
        n = AlignHelper::alignableGraphics(graphics).size();
        // A lone locked graphic stays where it is and the others line up with it.
        if (!page && AlignHelper::lockedGraphics(graphics).size() == 1)
            ++n;
        m_alignmentView->setRowAlignment(model->rowAlignment(), model->columnAlignment());
        _updateButtonsForRowAlignment(model->rowAlignment(), model->columnAlignment());
        m_columnSpacingField->setScale(model->displayScale());
        m_rowSpacingField->setScale(model->displayScale());
        m_columnSpacingField->setFloatValue(model->columnSpacing());
        m_rowSpacingField->setFloatValue(model->rowSpacing());
    } else {
        m_columnSpacingField->setStringValue(QString());
        m_rowSpacingField->setStringValue(QString());
    }
    for (QWidget* control : {static_cast<QWidget*>(m_columnSpacingField.data()), static_cast<QWidget*>(m_rowSpacingField.data()),
                             static_cast<QWidget*>(m_alignmentView.data()), static_cast<QWidget*>(m_toPageButton.data())})
        control->setEnabled(model != nullptr);
    // Lining up needs two graphics, spreading needs three because the outer two set the limits,
    // and against the canvas one is enough for either. Two alignable graphics and one locked give
    // n = 3, so all buttons work; one alignable and one locked give 2, which leaves distribute
    // off. A single graphic with the switch on can be aligned and distributed, but not made into a
    // row or column.
    const bool align = model && (n > 1 || (page && n > 0));
    const bool make = model && n > 1;
    const bool distribute = model && (n > 2 || (page && n > 0));
    m_alignRowButton->setEnabled(align);
    m_alignColumnButton->setEnabled(align);
    m_makeRowButton->setEnabled(make);
    m_makeColumnButton->setEnabled(make);
    m_distributeRowButton->setEnabled(distribute);
    m_distributeColumnButton->setEnabled(distribute);
}

// Empty for a null button and for one that has not been given a face yet.
QString AlignInspector::imageNameOfButton(const QPushButton* button)
{
    return button ? button->property(kImageNameProperty).toString() : QString();
}

namespace {

// A button's image and tool tip, without and with the to-page switch.
struct ButtonFace {
    // The image names are also drawing instructions: buttonIcon() looks for Page, Column and the
    // edge at the end, so renaming one changes its picture.
    const char* image;
    const char* toolTip;
    const char* pageImage;
    const char* pageToolTip;
};

// By alignment: 0, 1, anything else.
const ButtonFace kAlignRowFaces[] = {
    {"AlignRowTop", "Align top edges", "AlignPageRowTop", "Align to the top of the canvas"},
    {"AlignRowCenter", "Align horizontal centers", "AlignPageRowCenter", "Align to the center of the canvas"},
    {"AlignRowBottom", "Align bottom edges", "AlignPageRowBottom", "Align to the bottom of the canvas"},
};
const ButtonFace kAlignColumnFaces[] = {
    {"AlignColumnLeft", "Align left edges", "AlignPageColumnLeft", "Align to the left of the canvas"},
    {"AlignColumnCenter", "Align vertical centers", "AlignPageColumnCenter", "Align to the center of the canvas"},
    {"AlignColumnRight", "Align right edges", "AlignPageColumnRight", "Align to the right of the canvas"},
};
// Spreading has no alignment, so one face per direction is enough.
const ButtonFace kDistributeColumnFace = {"DistributeColumn", "Spread evenly between the top and bottom objects", "DistributePageColumn",
                                          "Spread vertically on the canvas"};
const ButtonFace kDistributeRowFace = {"DistributeRow", "Spread evenly between the left and right objects", "DistributePageRow",
                                       "Spread horizontally on the canvas"};

void showFace(QPushButton* button, const ButtonFace& face, bool page)
{
    showImage(button, page ? face.pageImage : face.image, page ? face.pageToolTip : face.toolTip);
}

// Maps any value to a valid index of the three-entry tables: 0 and 1 stay, while 2, -1 or 7 all
// give 2.
int faceIndex(int alignment)
{
    return alignment == 0 || alignment == 1 ? alignment : 2;
}

} // namespace

// Also called straight from setRowAlignment(), so the buttons follow a new choice without a full
// update().
void AlignInspector::_updateButtonsForRowAlignment(int rowAlignment, int columnAlignment)
{
    const bool page = toPage();
    showFace(m_distributeColumnButton, kDistributeColumnFace, page);
    showFace(m_distributeRowButton, kDistributeRowFace, page);
    showFace(m_alignRowButton, kAlignRowFaces[faceIndex(rowAlignment)], page);
    showFace(m_alignColumnButton, kAlignColumnFaces[faceIndex(columnAlignment)], page);
}

// ---- Write-back -----------------------------------------------------------------------------

void AlignInspector::setRowAlignment(int rowAlignment, int columnAlignment)
{
    KMModel* model = editableModel();
    if (!model)
        return;
    model->setRowAlignment(rowAlignment);
    model->setColumnAlignment(columnAlignment);
    _updateButtonsForRowAlignment(rowAlignment, columnAlignment);
}

namespace {

// A spacing of nothing or less would stack the graphics onto each other: such text is not taken.
bool takeSpacing(UnitTextField* field, float* points)
{
    if (!field || !field->isEnabled())
        return false;
    const float value = field->floatValue();
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too; isfinite() then rules out infinity. 12 is taken; 0, -3 and NaN leave *points
    // untouched.
    if (!(value > 0) || !std::isfinite(value))
        return false;
    *points = value;
    return true;
}

} // namespace

// The canvas is checked first, so the field is read only when the value can be stored. Refused
// text leaves the canvas's spacing as it was.
void AlignInspector::columnSpacingFieldAction()
{
    float points = 0;
    if (KMModel* model = editableModel(); model && takeSpacing(m_columnSpacingField, &points))
        model->setColumnSpacing(points);
}

void AlignInspector::rowSpacingFieldAction()
{
    float points = 0;
    if (KMModel* model = editableModel(); model && takeSpacing(m_rowSpacingField, &points))
        model->setRowSpacing(points);
}

// The shared path of all row and column operations. commitSender, if given, has the focus updated
// first; spacingFirst names the spacing field to store first, or is null when spacing plays no
// part. row chooses between makeRow() and makeColumn() of the helper.
void AlignInspector::operate(QWidget* commitSender, UnitTextField* spacingFirst, bool row, int alignment, int spacing, bool page)
{
    KMModel* model = editableModel();
    if (!model)
        return;
    if (commitSender)
        updateKeyWindowAndFirstResponder(commitSender);
    // A spacing still being typed counts: it reaches the canvas before the helper reads it.
    if (spacingFirst == m_columnSpacingField)
        columnSpacingFieldAction();
    else if (spacingFirst == m_rowSpacingField)
        rowSpacingFieldAction();
    // Read after the steps above, so the helper works on the selection and spacing as they stand
    // once pending input has been handled.
    const QList<Graphic*> graphics = selectedGraphics();
    if (row)
        AlignHelper().makeRow(alignment, spacing, graphics, model, page);
    else
        AlignHelper().makeColumn(alignment, spacing, graphics, model, page);
}

// Uses the canvas's row alignment, the same value that chose the button's picture, and
// KeepPositions, so no spacing field is involved.
void AlignInspector::alignRow(QWidget* sender)
{
    KMModel* model = editableModel();
    operate(sender, nullptr, true, model ? model->rowAlignment() : kNoAlignment, AlignHelper::KeepPositions, toPage());
}

void AlignInspector::alignColumn(QWidget* sender)
{
    KMModel* model = editableModel();
    operate(sender, nullptr, false, model ? model->columnAlignment() : kNoAlignment, AlignHelper::KeepPositions, toPage());
}

// The gap between neighbours in a row is the column spacing, hence that field is stored first. The
// sender is not used, and operate() skips the focus step.
void AlignInspector::makeRow(QWidget*)
{
    KMModel* model = editableModel();
    operate(nullptr, m_columnSpacingField, true, model ? model->rowAlignment() : kNoAlignment, AlignHelper::CanvasSpacing, toPage());
}

void AlignInspector::makeColumn(QWidget*)
{
    KMModel* model = editableModel();
    operate(nullptr, m_rowSpacingField, false, model ? model->columnAlignment() : kNoAlignment, AlignHelper::CanvasSpacing, toPage());
}

// Applies the spacing alone: no alignment is passed and the to-page switch is ignored.
void AlignInspector::spaceRow(QWidget* sender)
{
    operate(sender, m_columnSpacingField, true, kNoAlignment, AlignHelper::CanvasSpacing, false);
}

void AlignInspector::spaceColumn(QWidget* sender)
{
    operate(sender, m_rowSpacingField, false, kNoAlignment, AlignHelper::CanvasSpacing, false);
}

// Takes neither an alignment nor the canvas's spacing; with the switch on, the spread is relative
// to the canvas instead of the outer graphics.
void AlignInspector::distributeRow(QWidget* sender)
{
    operate(sender, nullptr, true, kNoAlignment, AlignHelper::Distribute, toPage());
}

void AlignInspector::distributeColumn(QWidget* sender)
{
    operate(sender, nullptr, false, kNoAlignment, AlignHelper::Distribute, toPage());
}

// Flipping the switch moves nothing; the refresh swaps the button faces and recounts, since a
// single graphic is enough only while the switch is on.
void AlignInspector::toPageButtonAction()
{
    update();
}
