/*
 * Builds and runs the pane that places text inside shapes: alignment, placement, padding, spacing,
 * flow, text rectangle, rotation and colour. The selection is boiled down to a list of unlocked
 * solids, groups opened; update() reads them, and the font manager for character attributes, into
 * the controls, marking values that differ as mixed. A user's change goes the other way, from a
 * control's action through changeSolids() or changeTexts() as one batch with an undo name, except
 * the text colour, which is set graphic by graphic. m_updating is on during a refresh so that
 * controls set by code don't write back. loadNib() has to run first, since it creates the controls
 * and connects them.
 */
#include "inspectors/TextPositionInspector.h"

#include "canvas/GraphTextView.h"
#include "shell/KMAbstractWindowController.h"
#include "shell/KMDocumentController.h"
#include "inspectors/ButtonStateAdditions.h"
#include "inspectors/InspectorBatch.h"
#include "inspectors/KMSnappingSliderCell.h"
#include "inspectors/KMStepper.h"
#include "inspectors/KMTagMatrix.h"
#include "inspectors/KMTextField.h"
#include "tools/FontHelper.h"
#include "tools/KMFontManager.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/SolidGraphic.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/ColorWell.h"
#include "AppKit/Window.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/NotificationCenter.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kTextFullTurn = 360;  // degrees
constexpr double kTextPercent = 100;   // the rectangle fields show fractions in percent
// Shown in a field when the selected objects disagree. senderValue() recognises the same text and
// gives no value, so leaving the marker in place writes nothing.
const QString kTextMixedMarker = QStringLiteral("--");
// The pane whose loadNib() ran last; the destructor resets it. updateFontColor() is static and
// reaches the colour well through it. It doesn't own the pane.
TextPositionInspector* gSharedInstance = nullptr;

// The in-place editor that is the document window's first responder: it stays so while the
// user types into the pane, whose window then has the keyboard.
GraphTextView* mainWindowEditor()
{
    // The widget with the keyboard comes first. While the user works in the pane that is one of
    // the pane's own controls, so the cast fails and the document window is asked next.
    if (auto* editor = dynamic_cast<GraphTextView*>(QApplication::focusWidget()))
        return editor;
    // Qt's window-level focusWidget() still names the child that last had the focus when another
    // window is active, which is how an editor is found while the pane has the keyboard.
    if (KMAbstractWindowController* controller = KMDocumentController::mainWindowController())
        if (QWidget* window = controller->window())
            return dynamic_cast<GraphTextView*>(window->focusWidget());
    return nullptr;
}

// The free functions and the lambdas of this code share one translation context, so the pane's
// strings are looked up together under the class name.
QString textPositionLocalized(const char* text) { return QCoreApplication::translate("TextPositionInspector", text); }

// Turns a fraction into a whole percentage for display: 0.125 becomes 12.5 and shows as 13%. The
// rounding is in the text alone; the steppers are given the unrounded percentage.
QString percentText(double fraction)
{
    // Halves away from zero: -0.25 shows -25.
    return QString::number(std::lround(fraction * kTextPercent)) + QLatin1Char('%');
}

// Null entries are skipped, so a list may name a control that doesn't exist.
void setAllEnabled(std::initializer_list<QWidget*> controls, bool enabled)
{
    for (QWidget* control : controls)
        if (control)
            control->setEnabled(enabled);
}

} // namespace

TextPositionInspector::TextPositionInspector() = default;

// A newer pane may have taken over the shared pointer since, so it is cleared only if it still
// names this one. Otherwise updateFontColor() would go through a dangling pointer.
TextPositionInspector::~TextPositionInspector()
{
    if (gSharedInstance == this)
        gSharedInstance = nullptr;
}

// Hands the registry a name and a factory; no pane is created here.
void TextPositionInspector::registerInspectorClass()
{
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("TextPositionInspector"),
                                                [] { return Ref<KIInspector>(makeRef<TextPositionInspector>()); });
}

TextPositionInspector* TextPositionInspector::sharedInstance() { return gSharedInstance; }

// Shows a colour in the well without applying it to the selection. Nothing happens if there is no
// colour, no pane, or a pane whose well isn't there.
void TextPositionInspector::updateFontColor(const std::optional<Color>& color)
{
    TextPositionInspector* pane = gSharedInstance;
    if (!pane || !color || !pane->m_fontColorWell)
        return;
    // The guard belongs to the pane that is being written to: its colour action is skipped while
    // the well is set.
    QScopedValueRollback<bool> updating(pane->m_updating, true);
    pane->m_fontColorWell->setColor(*color);
}

QString TextPositionInspector::label() const { return textPositionLocalized("Text Position"); }

// ---- What the pane inspects -------------------------------------------------------------------

bool TextPositionInspector::containsTastyBrains(const QList<Graphic*>& graphics)
{
    // Looks for a solid at any depth of grouping and stops at the first. Locked graphics count
    // here, whereas extractTastyBrains() drops them, so a selection can be accepted by the pane
    // and still leave it with no solids to edit.
    for (Graphic* graphic : graphics) {
        if (dynamic_cast<SolidGraphic*>(graphic))
            return true;
        if (const Group* group = graphic->asGroup(); group && containsTastyBrains(group->memberGraphics()))
            return true;
    }
    return false;
}

// Appends the solids depth first, in the order given. A locked group is skipped with its members,
// even members that aren't locked themselves. The list is added to, not cleared, which the
// recursion relies on.
void TextPositionInspector::extractTastyBrains(QList<SolidGraphic*>& destination, const QList<Graphic*>& graphics)
{
    for (Graphic* graphic : graphics) {
        if (graphic->isLocked())
            continue;
        if (auto* solid = dynamic_cast<SolidGraphic*>(graphic))
            destination.append(solid);
        else if (const Group* group = graphic->asGroup())
            extractTastyBrains(destination, group->memberGraphics());
    }
}

// Takes a solid, or a group with a solid somewhere inside. The canvas background is refused before
// the solid test, so it is turned down even if it is a solid itself.
bool TextPositionInspector::mayInspectObject(const KIInspectedObject& object) const
{
    auto* graphic = dynamic_cast<Graphic*>(object.object.get());
    if (!graphic || isCanvasBackgroundGraphic(graphic))
        return false;
    if (dynamic_cast<SolidGraphic*>(graphic))
        return true;
    const Group* group = graphic->asGroup();
    return group && containsTastyBrains(group->memberGraphics());
}

void TextPositionInspector::inspectObjects(const KIInspectedObjects& objects)
{
    // Emptied before the base class is called, so that nothing run from there meets the solids of
    // the previous selection.
    m_inspectingSolidGraphics.clear();
    // The registry hands over every graphic: the pane keeps those it may inspect.
    KIInspectedObjects kept;
    kept.reserve(objects.size());
    // Objects that aren't graphics are passed on to the base class untouched; the filter applies
    // to graphics alone.
    for (const KIInspectedObject& object : objects)
        if (!dynamic_cast<Graphic*>(object.object.get()) || mayInspectObject(object))
            kept.append(object);
    InspectorPanel::inspectObjects(kept);
    QList<SolidGraphic*> solids;
    // Comes after the base class has received the filtered list, because selectedGraphics() has to
    // answer for the new selection. The solids are then held by Ref, so they stay alive for as
    // long as the pane lists them.
    extractTastyBrains(solids, selectedGraphics());
    m_inspectingSolidGraphics.reserve(solids.size());
    for (SolidGraphic* solid : solids)
        m_inspectingSolidGraphics.append(Ref<SolidGraphic>(solid));
}

bool TextPositionInspector::isEditingText()
{
    // Also true while the user is typing in the pane, as long as the document window's focus
    // widget is still the text editor.
    return mainWindowEditor() != nullptr;
}

QList<TextArea*> TextPositionInspector::_selectedTextAreas() const
{
    // Text being edited takes precedence over the selection: the result is then that one text,
    // even with several graphics selected. An editor whose delegate isn't a TextArea falls through
    // to the selection.
    if (GraphTextView* editor = mainWindowEditor())
        if (auto* edited = dynamic_cast<TextArea*>(editor->delegate()))
            return {edited};
    // Each graphic adds its own texts to the list, so one graphic may contribute several or none.
    QList<TextArea*> texts;
    for (Graphic* graphic : selectedGraphics())
        graphic->addEditableText(texts);
    return texts;
}

bool TextPositionInspector::someTextHoldsText() const
{
    // The lock is tested again although locked graphics were left out when the list was made,
    // because a solid can be locked while it stays selected.
    for (const Ref<SolidGraphic>& solid : m_inspectingSolidGraphics)
        if (!solid->isLocked())
            if (const TextArea* text = solid->textArea(); text && text->contentsLength() > 0)
                return true;
    return false;
}

// ---- The view -------------------------------------------------------------------------------

void TextPositionInspector::buildView()
{
    // The controls are made first, with this widget as parent, and laid out afterwards. Until
    // setInspectionView() at the end, the widget is known to this method alone.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("TextPosition"));
    auto title = [view](const char* text) { return new QLabel(textPositionLocalized(text), view); };
    // A field and its stepper are made with the same limits, so that neither can reach a value the
    // other refuses. Changing a range means changing both calls.
    auto field = [view](float minimum, float maximum) {
        auto* made = new KMTextField(view);
        made->setMaximumWidth(56);
        made->setMinimumValue(minimum);
        made->setMaximumValue(maximum);
        return made;
    };
    auto stepper = [view](double minimum, double maximum, double increment) {
        auto* made = new KMStepper(view);
        made->setMinValue(minimum);
        made->setMaxValue(maximum);
        made->setIncrement(increment);
        return made;
    };
    m_textAlignmentLabelTextField = title("Alignment:");
    // The tags 0 to 3 are passed unchanged to TextArea::setHorizontalAlignment(), and
    // updateAlignment() selects cells by the same numbers. Reordering the titles is harmless,
    // renumbering them is not.
    m_textAlignmentMatrix = new KMTagMatrix(1, 4, {{textPositionLocalized("Left"), 0}, {textPositionLocalized("Center"), 1},
                                                    {textPositionLocalized("Right"), 2}, {textPositionLocalized("Justified"), 3}}, view);
    m_textPlacementLabelTextField = title("Placement:");
    // The tags are the placement constants themselves: setTextPlacement() gets the chosen tag as
    // it is, and update() selects a cell by the solid's own value. The text flow matrix works the
    // same way.
    m_textPlacementMatrix = new KMTagMatrix(1, 3, {{textPositionLocalized("Top"), Top}, {textPositionLocalized("Middle"), Middle},
                                                    {textPositionLocalized("Bottom"), Bottom}}, view);
    m_horizontalPaddingTitle = title("Side padding:");
    m_horizontalPaddingTextField = field(0, kMaxPadding);
    m_horizontalPaddingStepper = stepper(0, kMaxPadding, 1);
    m_verticalPaddingTitle = title("Top/bottom padding:");
    m_verticalPaddingTextField = field(0, kMaxPadding);
    m_verticalPaddingStepper = stepper(0, kMaxPadding, 1);
    m_characterKerningTextField = title("Kerning");
    m_characterKerningCheckbox = new QCheckBox(view);
    m_characterSpacingTitle = title("Character spacing:");
    m_characterSpacingTextField = field(kMinCharacterSpacing, kMaxCharacterSpacing);
    m_characterSpacingStepper = stepper(kMinCharacterSpacing, kMaxCharacterSpacing, 0.5);
    m_interLineSpacingTitle = title("Line spacing:");
    m_interLineSpacingTextField = field(float(kMinLineSpacing), float(kMaxLineSpacing));
    m_interLineSpacingStepper = stepper(kMinLineSpacing, kMaxLineSpacing, 1);
    m_autosizingLabelTextField = title("Text flow:");
    m_textFlowMatrix = new KMTagMatrix(1, 3, {{textPositionLocalized("Overflow"), Overflow}, {textPositionLocalized("Clip"), Clip},
                                               {textPositionLocalized("Resize Shape"), ResizeToFit}}, view);
    m_textWrapButton = new QCheckBox(textPositionLocalized("Wrap to shape"), view);
    m_relativePositionTextField = title("Text rectangle (percent of the shape):");
    m_xTitleTextField = title("Offset x:");
    m_yTitleTextField = title("Offset y:");
    m_widthTitleTextField = title("Width:");
    m_heightTitleTextField = title("Height:");
    // The limits are kept as fractions of the shape and multiplied by 100 here, because these
    // fields and steppers work in percent. textRectangleAction() divides by 100 again.
    m_xTextField = field(float(kMinTextOffset * kTextPercent), float(kMaxTextOffset * kTextPercent));
    m_yTextField = field(float(kMinTextOffset * kTextPercent), float(kMaxTextOffset * kTextPercent));
    m_widthTextField = field(float(kMinTextSize * kTextPercent), float(kMaxTextSize * kTextPercent));
    m_heightTextField = field(float(kMinTextSize * kTextPercent), float(kMaxTextSize * kTextPercent));
    m_xStepper = stepper(kMinTextOffset * kTextPercent, kMaxTextOffset * kTextPercent, 1);
    m_yStepper = stepper(kMinTextOffset * kTextPercent, kMaxTextOffset * kTextPercent, 1);
    m_widthStepper = stepper(kMinTextSize * kTextPercent, kMaxTextSize * kTextPercent, 1);
    m_heightStepper = stepper(kMinTextSize * kTextPercent, kMaxTextSize * kTextPercent, 1);
    m_useDefaultsButton = new QCheckBox(textPositionLocalized("Use the shape's text rectangle"), view);
    m_rotationTitleTextField = title("Text rotation:");
    // Accepts up to 100 turns in either direction, -36000 to 36000. rotationAction() brings the
    // entry back into a single turn before it is stored.
    m_rotationTextField = field(-float(kTextFullTurn) * 100, float(kTextFullTurn) * 100);
    m_rotationSlider = new KMSnappingSliderCell(Qt::Horizontal, view);
    // The slider works in whole degrees and has both 0 and 360 as end positions; rotationAction()
    // stores 0 for either.
    m_rotationSlider->setRange(0, int(kTextFullTurn));
    m_rotationSlider->setTickInterval(int(kRotationSnap));
    // Tag 0 means the relative rotation is on and tag 1 that it is off, the reverse of what the
    // numbers suggest. update() and rotationTypeMatrixAction() both depend on this.
    m_rotationTypeMatrix = new KMTagMatrix(2, 1, {{textPositionLocalized("Turns with the shape"), 0}, {textPositionLocalized("Stays upright"), 1}}, view);
    m_fontColorWell = new ColorWell(view);
    m_fontColorWell->setToolTip(textPositionLocalized("Text Color"));
    m_fontButton = new QPushButton(textPositionLocalized("Fonts"), view);

    auto* layout = new QVBoxLayout(view);
    auto* grid = new QGridLayout;
    // Shared by reference with the two row lambdas below, which advance it, so the order of the
    // calls is the order of the rows on screen.
    int row = 0;
    auto fieldRow = [&](QLabel* label, KMTextField* text, KMStepper* step) {
        grid->addWidget(label, row, 0);
        auto* pair = new QHBoxLayout;
        pair->addWidget(text);
        pair->addWidget(step);
        pair->addStretch();
        // The row is advanced with the second cell, after the label has used the same number.
        // Advancing it earlier would put label and field on different rows.
        grid->addLayout(pair, row++, 1);
    };
    // A matrix takes the pane's width below its title: its cells are as wide as the longest one.
    auto matrixRows = [&](QLabel* label, KMTagMatrix* matrix) {
        // Uses two rows and both columns: the title above, the matrix below.
        grid->addWidget(label, row++, 0, 1, 2);
        grid->addWidget(matrix, row++, 0, 1, 2);
    };
    matrixRows(m_textAlignmentLabelTextField, m_textAlignmentMatrix);
    matrixRows(m_textPlacementLabelTextField, m_textPlacementMatrix);
    fieldRow(m_horizontalPaddingTitle, m_horizontalPaddingTextField, m_horizontalPaddingStepper);
    fieldRow(m_verticalPaddingTitle, m_verticalPaddingTextField, m_verticalPaddingStepper);
    auto* kerning = new QHBoxLayout;
    kerning->addWidget(m_characterKerningCheckbox);
    kerning->addWidget(m_characterKerningTextField);
    kerning->addStretch();
    grid->addLayout(kerning, row++, 1);
    fieldRow(m_characterSpacingTitle, m_characterSpacingTextField, m_characterSpacingStepper);
    fieldRow(m_interLineSpacingTitle, m_interLineSpacingTextField, m_interLineSpacingStepper);
    matrixRows(m_autosizingLabelTextField, m_textFlowMatrix);
    grid->addWidget(m_textWrapButton, row++, 1);
    grid->addWidget(m_relativePositionTextField, row++, 0, 1, 2);
    fieldRow(m_xTitleTextField, m_xTextField, m_xStepper);
    fieldRow(m_yTitleTextField, m_yTextField, m_yStepper);
    fieldRow(m_widthTitleTextField, m_widthTextField, m_widthStepper);
    fieldRow(m_heightTitleTextField, m_heightTextField, m_heightStepper);
    grid->addWidget(m_useDefaultsButton, row++, 1);
    grid->addWidget(m_rotationTitleTextField, row, 0);
    auto* rotation = new QHBoxLayout;
    rotation->addWidget(m_rotationSlider, 1);
    rotation->addWidget(m_rotationTextField);
    grid->addLayout(rotation, row++, 1);
    grid->addWidget(m_rotationTypeMatrix, row++, 1);
    auto* font = new QHBoxLayout;
    font->addWidget(m_fontColorWell);
    font->addWidget(m_fontButton);
    font->addStretch();
    grid->addLayout(font, row++, 1);
    layout->addLayout(grid);
    layout->addStretch();
    // The matrices show no choice until the first refresh.
    m_textAlignmentMatrix->setEnabled(false);
    m_textPlacementMatrix->setEnabled(false);
    setInspectionView(view);
}

void TextPositionInspector::connectControls()
{
    // The view is the context object of the connections, so Qt drops them when the view is
    // destroyed. It must already be set, which is why buildView() runs first.
    QObject* context = inspectionView();
    // A field and its stepper share one action, and the control that fired is passed along. The
    // action needs it to read the value from the right one, since the other still shows the old
    // value.
    auto fieldAndStepper = [&](KMTextField* field, KMStepper* stepper, void (TextPositionInspector::*action)(QWidget*)) {
        QObject::connect(field, &KMTextField::action, context, unlessUpdating(m_updating, [this, field, action] { (this->*action)(field); }));
        QObject::connect(stepper, &KMStepper::action, context, unlessUpdating(m_updating, [this, stepper, action] { (this->*action)(stepper); }));
    };
    fieldAndStepper(m_horizontalPaddingTextField, m_horizontalPaddingStepper, &TextPositionInspector::horizontalPaddingAction);
    fieldAndStepper(m_verticalPaddingTextField, m_verticalPaddingStepper, &TextPositionInspector::verticalPaddingAction);
    fieldAndStepper(m_characterSpacingTextField, m_characterSpacingStepper, &TextPositionInspector::characterSpacingAction);
    fieldAndStepper(m_interLineSpacingTextField, m_interLineSpacingStepper, &TextPositionInspector::interLineSpacingAction);
    fieldAndStepper(m_xTextField, m_xStepper, &TextPositionInspector::xTextFieldAction);
    fieldAndStepper(m_yTextField, m_yStepper, &TextPositionInspector::yTextFieldAction);
    fieldAndStepper(m_widthTextField, m_widthStepper, &TextPositionInspector::widthTextFieldAction);
    fieldAndStepper(m_heightTextField, m_heightStepper, &TextPositionInspector::heightTextFieldAction);
    QObject::connect(m_textAlignmentMatrix, &KIMatrix::action, context, unlessUpdating(m_updating, [this] { setTextAlignmentAction(); }));
    QObject::connect(m_textPlacementMatrix, &KIMatrix::action, context, unlessUpdating(m_updating, [this] { setTextPlacementAction(); }));
    QObject::connect(m_textFlowMatrix, &KIMatrix::action, context, unlessUpdating(m_updating, [this] { autosizingAction(); }));
    QObject::connect(m_rotationTypeMatrix, &KIMatrix::action, context, unlessUpdating(m_updating, [this] { rotationTypeMatrixAction(); }));
    QObject::connect(m_characterKerningCheckbox, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { characterKerningAction(); }));
    QObject::connect(m_textWrapButton, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { wrapAction(); }));
    // By the time clicked arrives, Qt has already changed the box. Whether it was mixed before the
    // click is therefore taken from m_useDefaultsShown, which update() saved.
    QObject::connect(m_useDefaultsButton, &QCheckBox::clicked, context,
                     unlessUpdating(m_updating, [this] { useDefaultsButtonAction(m_useDefaultsShown == Qt::PartiallyChecked); }));
    // QSlider sends valueChanged for values set by code as well as by the user. Without the
    // m_updating test, each refresh that moves the slider would write a rotation to the selection.
    QObject::connect(m_rotationSlider, &QSlider::valueChanged, context, unlessUpdating(m_updating, [this] { rotationAction(m_rotationSlider); }));
    QObject::connect(m_rotationTextField, &KMTextField::action, context, unlessUpdating(m_updating, [this] { rotationAction(m_rotationTextField); }));
    QObject::connect(m_fontColorWell, &ColorWell::colorChosen, context, unlessUpdating(m_updating, [this] { fontColorWellAction(); }));
    QObject::connect(m_fontButton, &QPushButton::clicked, context, unlessUpdating(m_updating, [this] { toggleFontPanel(); }));
}

// The name passed in is ignored, as the view is built in code. The controls must exist before they
// are connected, and the pane becomes the shared instance once both steps are done.
bool TextPositionInspector::loadNib(const QString&)
{
    buildView();
    connectControls();
    gSharedInstance = this;
    return true;
}

void TextPositionInspector::awakeFromNib()
{
    InspectorPanel::awakeFromNib();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The kerning, line spacing and alignment notifications refresh just their own controls from
    // the font manager, without the full pass over the solids that update() makes.
    center.addObserver(this, KMKerningDidChangeNotification, nullptr, [this](const Notification&) { updateKerning(); });
    center.addObserver(this, KMInterLineSpacingDidChangeNotification, nullptr, [this](const Notification&) { updateInterLineSpacing(); });
    center.addObserver(this, KMAlignmentDidChangeNotification, nullptr, [this](const Notification&) { updateAlignment(); });
    // The text that changed is the sender of the notification; textAreaDidChange() copes with a
    // null one.
    center.addObserver(this, TextAreaTextDidChangeNotification, nullptr,
                       [this](const Notification& n) { textAreaDidChange(n.senderAs<const TextArea>()); });
}

// ---- Refresh --------------------------------------------------------------------------------

void TextPositionInspector::update()
{
    // The controls are created together, so this one stands for them all: without it the view
    // hasn't been built and there is nothing to refresh.
    if (!m_textPlacementMatrix)
        return;
    // The methods called from here set the flag too. Each puts back the value it found, so it
    // stays on until this method ends instead of being switched off by the first of them.
    QScopedValueRollback<bool> updating(m_updating, true);
    const qsizetype n = m_inspectingSolidGraphics.size();
    const bool editing = isEditingText();

    qint32 placement = 0, flow = 0;
    bool wrap = false, placementMixed = false, flowMixed = false, wrapMixed = false;
    bool holdsText = false;
    quint32 sidePadding = 0, verticalPadding = 0;
    bool sideMixed = false, verticalMixed = false;
    int textCount = 0;
    // The first solid gives the values to show, and each later one is compared with it. A
    // difference sets the mixed flag for good.
    for (qsizetype i = 0; i < n; ++i) {
        SolidGraphic* solid = m_inspectingSolidGraphics[i].get();
        if (i == 0) {
            placement = solid->textPlacement();
            flow = solid->textFlow();
            wrap = solid->autoWrap();
        } else {
            placementMixed |= solid->textPlacement() != placement;
            flowMixed |= solid->textFlow() != flow;
            wrapMixed |= solid->autoWrap() != wrap;
        }
        // A solid without a text, or one locked since it was selected, still counts for placement,
        // flow and wrapping, but not for the padding.
        TextArea* text = solid->isLocked() ? nullptr : solid->textArea();
        if (!text)
            continue;
        holdsText |= text->contentsLength() > 0;
        // Goes by the number of texts and not by i, since the first solid may have none. With a
        // solid without text followed by texts padded 4 and 6, the value is 4 and the mixed flag
        // is set.
        if (textCount == 0) {
            sidePadding = text->paddingAroundTextInPixels();
            verticalPadding = text->verticalPadding();
        } else {
            sideMixed |= text->paddingAroundTextInPixels() != sidePadding;
            verticalMixed |= text->verticalPadding() != verticalPadding;
        }
        ++textCount;
    }

    if (n > 0) {
        m_fontButton->setEnabled(true);
        // The font manager may have no single colour to report; the well then shows black.
        const std::optional<Color> colour = KMFontManager::sharedFontManager().fontColor();
        m_fontColorWell->setColor(colour ? *colour : Color::blackColor());
        m_fontColorWell->setEnabled(true);
        changeColorAsIfEnabledStateWas(m_textPlacementLabelTextField, true);
        m_textPlacementMatrix->setEnabled(true);
        // -1 means mixed, here as in the flow matrix and the check boxes. The placement actions
        // treat a negative selected tag as no choice.
        m_textPlacementMatrix->selectCellWithTag(placementMixed ? -1 : placement);
        changeColorAsIfEnabledStateWas(m_autosizingLabelTextField, true);
        m_textFlowMatrix->setEnabled(true);
        m_textFlowMatrix->selectCellWithTag(flowMixed ? -1 : flow);
        m_textWrapButton->setEnabled(true);
        morvaneSetState(m_textWrapButton, wrapMixed ? -1 : wrap ? 1 : 0);
    } else {
        // With no solids the controls are disabled and their choices cleared, so that nothing of
        // the last selection stays on view.
        changeColorAsIfEnabledStateWas(m_characterKerningTextField, false);
        changeColorAsIfEnabledStateWas(m_textPlacementLabelTextField, false);
        changeColorAsIfEnabledStateWas(m_autosizingLabelTextField, false);
        for (KMTagMatrix* matrix : {m_textPlacementMatrix.data(), m_textFlowMatrix.data()}) {
            matrix->setEnabled(false);
            matrix->deselectAllCells();
        }
        morvaneSetState(m_textWrapButton, 0);
        m_textWrapButton->setEnabled(false);
        m_fontColorWell->setEnabled(false);
        m_fontColorWell->deactivate();
        m_fontColorWell->setColor(Color::lightGrayColor());
        m_fontButton->setEnabled(false);
    }

    // From here on the number of texts decides and not the number of solids: shapes that have no
    // text area keep placement and flow available but not alignment or padding.
    const bool texts = textCount > 0;
    changeColorAsIfEnabledStateWas(m_textAlignmentLabelTextField, texts);
    setAllEnabled({m_textAlignmentMatrix, m_horizontalPaddingStepper, m_verticalPaddingStepper, m_characterSpacingStepper,
                m_interLineSpacingStepper, m_horizontalPaddingTextField, m_verticalPaddingTextField},
               texts);
    changeColorAsIfEnabledStateWas(m_horizontalPaddingTitle, texts);
    changeColorAsIfEnabledStateWas(m_verticalPaddingTitle, texts);
    if (texts) {
        if (sideMixed)
            m_horizontalPaddingTextField->setStringValue(kTextMixedMarker);
        else
            m_horizontalPaddingTextField->setDoubleValue(sidePadding);
        if (verticalMixed)
            m_verticalPaddingTextField->setStringValue(kTextMixedMarker);
        else
            m_verticalPaddingTextField->setDoubleValue(verticalPadding);
        // When the padding is mixed the stepper starts from the first text's value, and the step
        // is written to all. With paddings of 4 and 6, one step up gives both 5.
        m_horizontalPaddingStepper->setDoubleValue(sidePadding);
        m_verticalPaddingStepper->setDoubleValue(verticalPadding);
        // Text in the middle of a shape that keeps its size has no top or bottom to keep off.
        if (!flowMixed && flow != ResizeToFit && !placementMixed && placement == Middle) {
            // This has to follow the general enabling above, which would otherwise switch the two
            // controls on again. The value stays visible.
            m_verticalPaddingTextField->setEnabled(false);
            m_verticalPaddingStepper->setEnabled(false);
            changeColorAsIfEnabledStateWas(m_verticalPaddingTitle, false);
        }
    } else {
        m_horizontalPaddingTextField->setStringValue(QString());
        m_verticalPaddingTextField->setStringValue(QString());
    }

    // Kerning and spacing need characters to apply to, or an open editor. An empty text isn't
    // enough, although it is for alignment and padding.
    if (editing || holdsText) {
        // While editing, the font manager follows the editor already.
        if (!editing) {
            QList<Graphic*> graphics;
            graphics.reserve(n);
            for (const Ref<SolidGraphic>& solid : std::as_const(m_inspectingSolidGraphics))
                graphics.append(solid.get());
            // Comes before updateKerning(), updateInterLineSpacing() and updateAlignment(), which
            // read the font manager and not the graphics. In another order they would show the
            // values of an earlier selection.
            FontHelper::fontHelper().updateFontManagerForGraphics(graphics);
        }
        changeColorAsIfEnabledStateWas(m_characterKerningTextField, true);
        changeColorAsIfEnabledStateWas(m_interLineSpacingTitle, true);
        m_characterKerningCheckbox->setEnabled(true);
        m_interLineSpacingTextField->setEnabled(true);
        updateKerning();
        updateInterLineSpacing();
    } else {
        changeColorAsIfEnabledStateWas(m_characterKerningTextField, false);
        changeColorAsIfEnabledStateWas(m_characterSpacingTitle, false);
        changeColorAsIfEnabledStateWas(m_interLineSpacingTitle, false);
        setAllEnabled({m_characterKerningCheckbox, m_characterSpacingTextField, m_interLineSpacingTextField}, false);
        morvaneSetState(m_characterKerningCheckbox, 0);
        m_characterSpacingTextField->setStringValue(QString());
        m_interLineSpacingTextField->setStringValue(QString());
    }
    // Runs whether or not there is text, as the matrix takes its choice from the font manager
    // alone.
    updateAlignment();

    QRectF firstScale;
    qreal cx = 0, cy = 0;
    float rotation = 0;
    bool useDefaults = false, relative = false;
    bool cxMixed = false, cyMixed = false, widthMixed = false, heightMixed = false, rotationMixed = false, defaultsMixed = false,
         relativeMixed = false;
    for (qsizetype i = 0; i < n; ++i) {
        const SolidGraphic* solid = m_inspectingSolidGraphics[i].get();
        // The rectangle is in fractions of the shape: (0, 0, 1, 1) covers it. The fields show how
        // far its centre lies from the shape's: x 0.1 with width 0.6 gives 0.1 + (0.6 - 1) * 0.5 =
        // -0.1, shown as -10%.
        const QRectF r = solid->textScale();
        // 0 is a text rectangle centred on the shape.
        const qreal x = r.x() + (r.width() - 1) * 0.5;
        const qreal y = r.y() + (r.height() - 1) * 0.5;
        if (i == 0) {
            firstScale = r;
            cx = x;
            cy = y;
            rotation = solid->textRotation();
            useDefaults = solid->textUseDefaultScale();
            relative = solid->textUseRelativeRotation();
            continue;
        }
        // Compared as float, because the centre is calculated and the last digits of a double can
        // differ between rectangles that are meant to be equal.
        cxMixed |= float(x) != float(cx);
        cyMixed |= float(y) != float(cy);
        widthMixed |= float(r.width()) != float(firstScale.width());
        heightMixed |= float(r.height()) != float(firstScale.height());
        rotationMixed |= solid->textRotation() != rotation;
        defaultsMixed |= solid->textUseDefaultScale() != useDefaults;
        relativeMixed |= solid->textUseRelativeRotation() != relative;
    }
    const bool any = n > 0;
    // The rectangle can be edited only if none of the solids uses the default one. Checking the
    // first is enough once the mixed flag is known to be off.
    const bool editableRect = any && !useDefaults && !defaultsMixed;
    setAllEnabled({m_xStepper, m_yStepper, m_widthStepper, m_heightStepper, m_xTextField, m_yTextField, m_widthTextField, m_heightTextField},
               editableRect);
    for (QLabel* label : {m_xTitleTextField.data(), m_yTitleTextField.data(), m_widthTitleTextField.data(), m_heightTitleTextField.data()})
        changeColorAsIfEnabledStateWas(label, editableRect);
    changeColorAsIfEnabledStateWas(m_relativePositionTextField, any);
    changeColorAsIfEnabledStateWas(m_rotationTitleTextField, any);
    m_useDefaultsButton->setEnabled(any);
    morvaneSetState(m_useDefaultsButton, defaultsMixed ? -1 : useDefaults ? 1 : 0);
    // Kept for the next click on the box, whose handler has to know whether the mixed state was
    // showing.
    m_useDefaultsShown = m_useDefaultsButton->checkState();
    setAllEnabled({m_rotationSlider, m_rotationTextField, m_rotationTypeMatrix}, any);
    if (any) {
        // The steppers keep the exact percentage while the fields show it rounded: an offset of
        // 0.104 shows as 10%, and one step up from it gives 11.4.
        m_xStepper->setDoubleValue(kTextPercent * cx);
        m_yStepper->setDoubleValue(kTextPercent * cy);
        m_widthStepper->setDoubleValue(kTextPercent * firstScale.width());
        m_heightStepper->setDoubleValue(kTextPercent * firstScale.height());
        m_xTextField->setStringValue(cxMixed ? kTextMixedMarker : percentText(cx));
        m_yTextField->setStringValue(cyMixed ? kTextMixedMarker : percentText(cy));
        m_widthTextField->setStringValue(widthMixed ? kTextMixedMarker : percentText(firstScale.width()));
        m_heightTextField->setStringValue(heightMixed ? kTextMixedMarker : percentText(firstScale.height()));
        // Set before the field, which takes its number from the slider. A rotation of 44.6
        // therefore reads 45 in both places; the solid keeps its 44.6.
        m_rotationSlider->setValue(int(std::lround(rotation)));
        if (rotationMixed)
            m_rotationTextField->setStringValue(kTextMixedMarker);
        else
            m_rotationTextField->setDoubleValue(m_rotationSlider->value());
        if (relativeMixed)
            m_rotationTypeMatrix->deselectAllCells();
        else
            m_rotationTypeMatrix->selectCellWithTag(relative ? 0 : 1);
    } else {
        // Only the texts are emptied. The steppers and the slider are disabled and keep their last
        // positions.
        for (KMTextField* text : {m_xTextField.data(), m_yTextField.data(), m_widthTextField.data(), m_heightTextField.data(),
                                  m_rotationTextField.data()})
            text->setStringValue(QString());
    }
}

// Called from update() and on its own when the font manager reports a new alignment. The manager's
// value is an NSTextAlignment and is translated into the tags of the matrix first.
void TextPositionInspector::updateAlignment()
{
    if (!m_textAlignmentMatrix)
        return;
    QScopedValueRollback<bool> updating(m_updating, true);
    const KMFontManager& fonts = KMFontManager::sharedFontManager();
    if (fonts.isAlignmentMultiple())
        m_textAlignmentMatrix->deselectAllCells();
    else
        m_textAlignmentMatrix->selectCellWithTag(TextArea::horizontalAlignmentFromTextAlignment(NSTextAlignment(fonts.alignment())));
}

void TextPositionInspector::updateInterLineSpacing()
{
    if (!m_interLineSpacingTextField)
        return;
    QScopedValueRollback<bool> updating(m_updating, true);
    const KMFontManager& fonts = KMFontManager::sharedFontManager();
    if (fonts.isInterLineSpacingMultiple())
        m_interLineSpacingTextField->setStringValue(kTextMixedMarker);
    else
        m_interLineSpacingTextField->setStringValue(QString::number(fonts.interLineSpacing()));
    // Set even when the spacings are mixed: interLineSpacingAction() compares the stepper's new
    // value with the manager's to tell up from down.
    m_interLineSpacingStepper->setDoubleValue(fonts.interLineSpacing());
}

// The states are a set with one entry per distinct kerning found, where an empty optional stands
// for standard kerning. The set {none} ticks the box, {none, 2} shows it as mixed, and {2} or an
// empty set leaves it unticked.
void TextPositionInspector::updateKerning()
{
    if (!m_characterKerningCheckbox)
        return;
    QScopedValueRollback<bool> updating(m_updating, true);
    const KMFontManager::KerningStates& kerning = KMFontManager::sharedFontManager().kerningStates();
    const bool holdsNone = kerning.count(std::nullopt) > 0;
    const int state = holdsNone ? (kerning.size() == 1 ? 1 : -1) : 0;
    morvaneSetState(m_characterKerningCheckbox, state);
    // A number appears only for a single explicit value: {2} shows 2. Standard kerning alone and
    // an empty set both give an empty field, and two or more entries give the mixed marker.
    if (kerning.size() != 1 || !kerning.begin()->has_value())
        m_characterSpacingTextField->setStringValue(kerning.size() < 2 ? QString() : kTextMixedMarker);
    else
        m_characterSpacingTextField->setStringValue(QString::number(**kerning.begin()));
    // Spacing can't be typed while standard kerning applies throughout; the box has to be unticked
    // first. The test for text is repeated here because this method also runs from a notification,
    // without update().
    const bool enabled = state != 1 && (isEditingText() || someTextHoldsText());
    m_characterSpacingTextField->setEnabled(enabled);
    changeColorAsIfEnabledStateWas(m_characterSpacingTitle, enabled);
}

void TextPositionInspector::textAreaDidChange(const TextArea* text)
{
    // An enabled check box means that the controls are already in use, so later keystrokes end
    // here. Just the change from no text to some text goes on.
    if (!m_characterKerningCheckbox || !text || !text->solidGraphic() || m_characterKerningCheckbox->isEnabled())
        return;
    // The first character typed into an empty text makes its spacing editable.
    if (!isEditingText())
        FontHelper::fontHelper().updateFontManagerForGraphics({text->solidGraphic()});
    changeColorAsIfEnabledStateWas(m_characterKerningTextField, true);
    m_characterKerningCheckbox->setEnabled(true);
    // Also decides whether the character spacing field is enabled, which is why that field isn't
    // touched directly here, unlike the one for line spacing.
    updateKerning();
    changeColorAsIfEnabledStateWas(m_interLineSpacingTitle, true);
    m_interLineSpacingTextField->setEnabled(true);
    updateInterLineSpacing();
}

// ---- Write-back -----------------------------------------------------------------------------

bool TextPositionInspector::changeSolids(QWidget* committing, const QString& undoKey, const std::function<void(SolidGraphic*)>& change)
{
    // The focus is dealt with before the solids are read. Callers pass null to leave it where it
    // is, for instance in a field the user is still typing in.
    if (committing)
        updateKeyWindowAndFirstResponder(committing);
    if (m_inspectingSolidGraphics.isEmpty())
        return false;
    // The selection can spread over several models. Each is listed once, so that the batch covers
    // it once however many of its graphics are selected.
    QList<KMModel*> models;
    for (const Ref<SolidGraphic>& solid : std::as_const(m_inspectingSolidGraphics))
        if (KMModel* model = solid->model(); model && !models.contains(model))
            models.append(model);
    return changeInBatch(models, undoKey, [&] {
        for (const Ref<SolidGraphic>& solid : std::as_const(m_inspectingSolidGraphics))
            change(solid.get());
        // Counts as a change in any case, even if the solids already had the value. changeTexts()
        // is the one that lets the callback report that nothing changed.
        return true;
    });
}

bool TextPositionInspector::changeTexts(QWidget* committing, const QString& undoKey, const std::function<bool(TextArea*)>& change)
{
    if (committing)
        updateKeyWindowAndFirstResponder(committing);
    // While a text is being edited this is that text alone, so a change made here doesn't reach
    // the other selected graphics. changeSolids() does reach them.
    const QList<TextArea*> texts = _selectedTextAreas();
    if (texts.isEmpty())
        return false;
    QList<KMModel*> models;
    // The models come from the selected graphics and not from the texts, so the batch may include
    // one whose texts stay as they are.
    for (Graphic* graphic : selectedGraphics())
        if (KMModel* model = graphic->model(); model && !models.contains(model))
            models.append(model);
    return changeInBatch(models, undoKey, [&] {
        // The |= doesn't short-circuit, so each text gets its call even after an earlier one has
        // reported a change.
        bool changed = false;
        for (TextArea* text : texts)
            changed |= change(text);
        return changed;
    });
}

// Gives no value for the mixed marker and for widgets other than a field or a stepper; the callers
// then leave the selection alone.
std::optional<double> TextPositionInspector::senderValue(QWidget* sender)
{
    if (auto* field = dynamic_cast<KMTextField*>(sender)) {
        if (field->text().trimmed() == kTextMixedMarker)
            return std::nullopt;
        return field->doubleValue();
    }
    if (auto* stepper = dynamic_cast<KMStepper*>(sender))
        return stepper->doubleValue();
    return std::nullopt;
}

void TextPositionInspector::setTextAlignmentAction()
{
    const int tag = m_textAlignmentMatrix->selectedTag();
    // No cell is selected, so there is nothing to apply. The refresh brings back the choice that
    // matches the selection.
    if (tag < 0) {
        setNeedsUpdate();
        return;
    }
    changeTexts(m_textAlignmentMatrix, QStringLiteral("Set Text Alignment"), [tag](TextArea* text) {
        text->setHorizontalAlignment(tag);
        return true;
    });
}

void TextPositionInspector::setTextPlacementAction()
{
    const int tag = m_textPlacementMatrix->selectedTag();
    if (tag < 0) {
        setNeedsUpdate();
        return;
    }
    // Goes to the solids and not to their texts, so shapes without text, or with an empty one, are
    // given the placement too.
    changeSolids(m_textPlacementMatrix, QStringLiteral("Set Text Placement"), [tag](SolidGraphic* solid) { solid->setTextPlacement(tag); });
}

void TextPositionInspector::horizontalPaddingAction(QWidget* sender)
{
    const std::optional<double> value = senderValue(sender);
    if (!value)
        return;
    // Padding is in whole pixels: 12.5 is stored as 13. The clamp comes before the conversion to
    // unsigned, where -3 would otherwise turn into a huge number instead of 0.
    const quint32 padding = quint32(std::clamp<long>(std::lround(*value), 0, kMaxPadding));
    // Null is passed so that the focus stays put and the user can go on typing or stepping.
    changeTexts(nullptr, QStringLiteral("Set Side Padding"), [padding](TextArea* text) {
        text->setPaddingAroundTextInPixels(padding);
        return true;
    });
}

void TextPositionInspector::verticalPaddingAction(QWidget* sender)
{
    const std::optional<double> value = senderValue(sender);
    if (!value)
        return;
    const quint32 padding = quint32(std::clamp<long>(std::lround(*value), 0, kMaxPadding));
    changeTexts(nullptr, QStringLiteral("Set Top/Bottom Padding"), [padding](TextArea* text) {
        text->setVerticalPadding(padding);
        return true;
    });
}

void TextPositionInspector::characterKerningAction()
{
    updateKeyWindowAndFirstResponder(m_characterKerningCheckbox);
    // Qt has already applied the click, so this is the state the user asked for. A box that lands
    // on the mixed state asks for nothing.
    const Qt::CheckState state = m_characterKerningCheckbox->checkState();
    if (state == Qt::PartiallyChecked)
        return;
    if (state == Qt::Checked)
        changeTexts(nullptr, QStringLiteral("Enable Kerning"), [](TextArea* text) {
            text->useStandardKerning();
            return true;
        });
    else
        changeTexts(nullptr, QStringLiteral("Disable Kerning"), [](TextArea* text) {
            // Switching kerning off writes an explicit spacing of 0, which isn't the same as
            // standard kerning, where no value is set.
            text->setTrackingForKernedSpans(0.0);
            return true;
        });
}

void TextPositionInspector::characterSpacingAction(QWidget* sender)
{
    const std::optional<double> value = senderValue(sender);
    if (!value)
        return;
    const float spacing = std::clamp(float(*value), kMinCharacterSpacing, kMaxCharacterSpacing);
    // Shared by the calls for the single texts. Until one text is found that differs, they are
    // compared and left alone; from then on the rest are set without looking. If none differs,
    // each call returns false and the batch learns that nothing changed.
    bool foundDifferent = false;
    changeTexts(nullptr, QStringLiteral("Set Character Spacing"), [spacing, &foundDifferent](TextArea* text) {
        // A text without characters has nothing to space and doesn't count as a change.
        if (text->contentsLength() == 0)
            return false;
        if (!foundDifferent) {
            // A text that holds this spacing throughout is left alone.
            bool different = false;
            text->contents()->enumerateAttribute(NSKernAttributeName, text->trackingAndKerningRange(),
                                                 [&](const QVariant& kern, NSRange, bool* stop) {
                                                     // A missing attribute is standard kerning and counts
                                                     // as different even from a spacing of 0. The first
                                                     // difference settles the question and ends the
                                                     // enumeration.
                                                     if (kern.isNull() || float(kern.toDouble()) != spacing) {
                                                         different = true;
                                                         *stop = true;
                                                     }
                                                 });
            if (!different)
                return false;
            foundDifferent = true;
        }
        text->setTracking(spacing);
        return true;
    });
}

void TextPositionInspector::interLineSpacingAction(QWidget* sender)
{
    const std::optional<double> value = senderValue(sender);
    if (!value)
        return;
    // The old spacing and the mixed flag are read before the texts change, because the manager
    // follows the text and could report the new values afterwards.
    KMFontManager& fonts = KMFontManager::sharedFontManager();
    const bool mixed = fonts.isInterLineSpacingMultiple();
    const qreal before = fonts.interLineSpacing();
    // Relative stepping applies to the stepper alone. A number typed into the field while the
    // spacings are mixed gives all the texts that same spacing.
    const bool stepping = mixed && sender == m_interLineSpacingStepper;
    // When stepping, the value merely shows the direction. With spacings of 2 and 5 and the
    // manager reporting 2, a step to 3 is upwards, so both texts are increased, not set to 3.
    const double spacing = stepping ? *value : std::clamp(*value, m_interLineSpacingStepper->minValue(), m_interLineSpacingStepper->maxValue());
    changeTexts(nullptr, QStringLiteral("Set Inter-Line Spacing"), [&](TextArea* text) {
        // Stepping mixed spacings moves each by a point, keeping their differences.
        if (stepping && spacing > before)
            text->increaseInterLineSpacing();
        else if (stepping)
            text->decreaseInterLineSpacing();
        else
            text->setInterLineSpacing(float(spacing));
        return true;
    });
    // The next press of the stepper takes its comparison value from the font manager, so the
    // manager is given the new spacing once the texts are done.
    fonts.setInterLineSpacing(spacing, mixed);
}

void TextPositionInspector::autosizingAction()
{
    const int tag = m_textFlowMatrix->selectedTag();
    if (tag < 0) {
        setNeedsUpdate();
        return;
    }
    changeSolids(m_textFlowMatrix, QStringLiteral("Set Text Autosizing"), [tag](SolidGraphic* solid) { solid->setTextFlow(tag); });
}

void TextPositionInspector::wrapAction()
{
    // A box left in the mixed state counts as on, so wrapping is switched on for all the solids.
    const bool wrap = m_textWrapButton->checkState() != Qt::Unchecked;
    changeSolids(m_textWrapButton, QStringLiteral("Set Text Wrapping"), [wrap](SolidGraphic* solid) { solid->setAutoWrap(wrap); });
}

void TextPositionInspector::textRectangleAction(QWidget* sender, RectPart part)
{
    const std::optional<double> entered = senderValue(sender);
    if (!entered)
        return;
    // The entry is in percent, the rectangle in fractions. Offsets and sizes have limits of their
    // own, so the part decides which pair is used.
    const double fraction = *entered / kTextPercent;
    const bool offset = part == RectPart::X || part == RectPart::Y;
    const double v = offset ? std::clamp(fraction, kMinTextOffset, kMaxTextOffset) : std::clamp(fraction, kMinTextSize, kMaxTextSize);
    changeSolids(nullptr, QStringLiteral("Text Position"), [v, part](SolidGraphic* solid) {
        // Each solid starts from its own rectangle and has one part replaced, so the other parts
        // may go on differing across the selection.
        QRectF r = solid->textScale();
        switch (part) {
        case RectPart::X:
            // Undoes the centring that update() does for display. With width 0.6 an entry of 10
            // gives 0.1 + 0.2 = 0.3 as the left edge, which puts the centre at 0.6, a tenth right
            // of the middle. moveLeft() keeps the width; setLeft() would change it.
            r.moveLeft(v - (r.width() - 1) * 0.5);
            break;
        case RectPart::Y:
            r.moveTop(v - (r.height() - 1) * 0.5);
            break;
        case RectPart::Width: // the rectangle keeps its centre
            // Half of the difference in width goes to each side: x 0.1 and width 0.6 widened to
            // 0.8 gives x = 0.1 - 0.1 = 0, and the centre stays at 0.4. The offset shown in the
            // pane is therefore unchanged.
            r = QRectF(r.x() + (r.width() - v) * 0.5, r.y(), v, r.height());
            break;
        case RectPart::Height:
            r = QRectF(r.x(), r.y() + (r.height() - v) * 0.5, r.width(), v);
            break;
        }
        solid->setTextScale(r);
    });
}

// These four give each part an action of the signature that connectControls() expects for a field
// with its stepper.
void TextPositionInspector::xTextFieldAction(QWidget* sender) { textRectangleAction(sender, RectPart::X); }
void TextPositionInspector::yTextFieldAction(QWidget* sender) { textRectangleAction(sender, RectPart::Y); }
void TextPositionInspector::widthTextFieldAction(QWidget* sender) { textRectangleAction(sender, RectPart::Width); }
void TextPositionInspector::heightTextFieldAction(QWidget* sender) { textRectangleAction(sender, RectPart::Height); }

void TextPositionInspector::useDefaultsButtonAction(bool mixedBefore)
{
    // A click on a mixed box turns the default rectangle off for all, whatever state Qt has moved
    // the box to.
    const bool use = !mixedBefore && m_useDefaultsButton->checkState() == Qt::Checked;
    changeSolids(nullptr, QStringLiteral("Text Position"), [use](SolidGraphic* solid) { solid->setTextUseDefaultTextScale(use); });
    // The rectangle's fields are enabled or disabled by this setting, and m_useDefaultsShown has
    // to match the box again before the next click.
    update();
}

void TextPositionInspector::rotationAction(QWidget* sender)
{
    const bool fromSlider = sender == m_rotationSlider;
    // Typing in the rotation field goes on undisturbed.
    const bool typing = m_rotationTextField->hasFocus();
    double value = 0;
    if (fromSlider) {
        value = m_rotationSlider->value();
    } else {
        const std::optional<double> entered = senderValue(sender);
        // An emptied field is no entry, so the rotation stays as it is instead of being taken for
        // a number.
        if (!entered || m_rotationTextField->text().trimmed().isEmpty())
            return;
        value = *entered;
    }
    // Infinity and NaN have no remainder in a turn and would be stored as NaN.
    if (!std::isfinite(value))
        return;
    // Brings the angle into one turn. fmod keeps the sign, hence the correction after it: 450
    // becomes 90, -90 becomes 270, and 360 becomes 0.
    double a = std::fmod(value, kTextFullTurn);
    if (a < 0)
        a += kTextFullTurn;
    // The modifiers the slider reports for its current event are combined with those the
    // application knows, so Shift counts if either has it.
    const Qt::KeyboardModifiers modifiers = m_rotationSlider->currentEventModifiers() | QGuiApplication::keyboardModifiers();
    // Snapping is for dragging alone; a typed angle is taken as it is, even with Shift held.
    if (fromSlider && modifiers.testFlag(Qt::ShiftModifier))
        a = kRotationSnap * std::round(a / kRotationSnap);
    {
        // The other control follows under the guard, since moving the slider would otherwise start
        // this action again with a rounded angle. The control being used isn't rewritten: a typed
        // 450 stays in the field while the slider goes to 90.
        QScopedValueRollback<bool> showing(m_updating, true);
        if (fromSlider)
            m_rotationTextField->setDoubleValue(a);
        else
            m_rotationSlider->setValue(int(std::lround(a)));
    }
    const float degrees = float(a);
    // A typed fraction such as 44.6 reaches the solids as it is, although the slider can only show
    // 45.
    changeSolids(typing ? nullptr : sender, QStringLiteral("Text Rotation"), [degrees](SolidGraphic* solid) { solid->setTextRotation(degrees); });
}

void TextPositionInspector::rotationTypeMatrixAction()
{
    const int tag = m_rotationTypeMatrix->selectedTag();
    if (tag < 0) {
        setNeedsUpdate();
        return;
    }
    const bool relative = tag == 0;
    changeSolids(m_rotationTypeMatrix, QStringLiteral("Text Rotation"), [relative](SolidGraphic* solid) { solid->setTextUseRelativeRotation(relative); });
}

void TextPositionInspector::fontColorWellAction()
{
    updateKeyWindowAndFirstResponder(m_fontColorWell);
    // Read before any graphic changes, so that a refresh set off by the first can't alter the
    // colour given to the rest.
    const Color colour = m_fontColorWell->color();
    // Each graphic registers its own undo.
    for (const Ref<SolidGraphic>& solid : std::as_const(m_inspectingSolidGraphics))
        solid->changeTextColor(colour.toQColor());
    // update() fills the well from the font manager, so without this a later refresh could bring
    // back the old colour.
    KMFontManager::sharedFontManager().setFontColor(colour);
}

void TextPositionInspector::toggleFontPanel()
{
    updateKeyWindowAndFirstResponder(m_fontButton);
    // The registry returns a function, and the second pair of parentheses calls it.
    KIInspectorRegistry::orderFrontFontPanel()();
}
