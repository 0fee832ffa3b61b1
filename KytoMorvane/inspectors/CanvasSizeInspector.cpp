/*
 * Shows the size, page layout, scale and ruler origin of the selected canvases and writes edits
 * back to them. loadNib builds the controls and wires them to the handlers, and update fills them
 * from the models while m_updating keeps those handlers quiet. A size or origin the canvases do
 * not share appears as two dashes. Sizes come in two forms, page counts and lengths; setSize picks
 * the form for each canvas from the typed text and the canvas's own measure. The write methods
 * name the undo step last, once the models have changed.
 */
#include "inspectors/CanvasSizeInspector.h"

#include "inspectors/ButtonStateAdditions.h"
#include "inspectors/InspectorBatch.h"
#include "inspectors/KMLabelButton.h"
#include "inspectors/KMPageUnitTextField.h"
#include "inspectors/KMScaleUIController.h"
#include "shell/KytoMorvaneBundle.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"

#include "AppKit/Workspace.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Written to a field when the canvases differ. The field handlers compare the text with it and
// return, so a field left showing the marker overwrites nothing.
const QString kCanvasSizeMixedMarker = QStringLiteral("--");

// The same localized words build the text in update and are searched for in setSize, so what the
// pane displays can be read back as a page count.
QString canvasPageWord() { return KMLocalizedString(QStringLiteral("page")); }
QString canvasPagesWord() { return KMLocalizedString(QStringLiteral("pages")); }

// A mixed box counts as on; only a plainly unchecked one is off.
bool canvasBoxIsOn(const QCheckBox* box) { return box->checkState() != Qt::Unchecked; }

// A bare number typed while the field counts pages is a count, not a length in points.
bool isBareCount(const QString& text)
{
    // The whole text must be a number: "3", "-2" and "1,5" match, while "3 pages" and "10 cm" do
    // not, because anything after the digits except blanks fails the match.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?[0-9]*[.,]?[0-9]+\\s*$"));
    return number.match(text).hasMatch();
}

} // namespace

CanvasSizeInspector::CanvasSizeInspector() = default;

CanvasSizeInspector::~CanvasSizeInspector()
{
    // The controller is created without a parent, so the pane deletes it here. If the view was
    // never built the pointer is null and the delete does nothing.
    delete m_scaleController.data();
}

void CanvasSizeInspector::registerInspectorClass()
{
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("CanvasSizeInspector"),
                                                [] { return Ref<KIInspector>(makeRef<CanvasSizeInspector>()); });
}

QString CanvasSizeInspector::label() const { return KMLocalizedString(QStringLiteral("Canvas Size")); }

KFPredicate CanvasSizeInspector::inspectsClass() const { return KFPredicate::isKindOfClassPredicate<KMModel>(); }

// Reads the number at the start of the text and ignores the rest: "2,5 pages" gives 2.5, "pages 2"
// gives 0. A comma is taken as the decimal point whatever the locale. Zero also stands for no
// number or one too large for a double, and setSize relies on that to refuse such a multiple.
double CanvasSizeInspector::leadingDecimalNumber(const QString& text)
{
    static const QRegularExpression leading(QStringLiteral("^\\s*[-+]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch())
        return 0;
    QString number = match.captured(0).trimmed();
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    const double value = number.toDouble();
    return std::isfinite(value) ? value : 0;
}

// ---- The view -------------------------------------------------------------------------------

void CanvasSizeInspector::buildView()
{
    // The labels, buttons and fields are made as children of this widget, which therefore owns
    // them; the members only point to them.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("CanvasSize"));
    const auto caption = [view](const char* text) { return new QLabel(KMLocalizedString(QString::fromUtf8(text)), view); };
    const auto labelButton = [view](const char* text) {
        auto* button = new KMLabelButton(view);
        button->setText(KMLocalizedString(QString::fromUtf8(text)));
        button->setFlat(true);
        return button;
    };
    m_canvasSizeTextField = caption("Canvas Size");
    m_widthLabelButton = labelButton("Width:");
    m_widthField = new KMPageUnitTextField(view);
    m_heightLabelButton = labelButton("Height:");
    m_heightField = new KMPageUnitTextField(view);
    m_canvasSizeIntegralPaperSizeButton = new QCheckBox(KMLocalizedString(QStringLiteral("Whole pages")), view);
    m_sizeToFitButton = new QCheckBox(KMLocalizedString(QStringLiteral("Size automatically")), view);
    m_printOnOnePageButton = new QCheckBox(KMLocalizedString(QStringLiteral("Print on one page")), view);
    m_orientationLabelTextField = caption("Orientation:");
    m_orientationPopUpButton = new QComboBox(view);
    // The item indexes are the orientation codes.
    for (const char* title : {"Portrait", "Landscape", "As Page Setup"})
        m_orientationPopUpButton->addItem(KMLocalizedString(QString::fromUtf8(title)));
    m_rulerUnitsTextField = caption("Ruler units and scale:");
    m_unitScaleTextField = caption("Drawing scale");
    m_scaleController = new KMScaleUIController;
    m_originTextField = caption("Ruler origin");
    m_canvasOriginXLabelButton = labelButton("X:");
    m_canvasOriginXTextField = new UnitTextField(view);
    m_canvasOriginYLabelButton = labelButton("Y:");
    m_canvasOriginYTextField = new UnitTextField(view);

    auto* layout = new QVBoxLayout(view);
    layout->addWidget(m_canvasSizeTextField);
    auto* size = new QGridLayout;
    size->addWidget(m_widthLabelButton, 0, 0);
    size->addWidget(m_widthField, 0, 1);
    size->addWidget(m_heightLabelButton, 0, 2);
    size->addWidget(m_heightField, 0, 3);
    layout->addLayout(size);
    layout->addWidget(m_canvasSizeIntegralPaperSizeButton);
    layout->addWidget(m_sizeToFitButton);
    layout->addWidget(m_printOnOnePageButton);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(m_orientationLabelTextField);
    orientation->addWidget(m_orientationPopUpButton, 1);
    layout->addLayout(orientation);
    layout->addWidget(m_rulerUnitsTextField);
    m_scaleController->controlView()->setParent(view);
    layout->addWidget(m_scaleController->controlView());
    m_unitScaleTextField->hide(); // the scale pop-up shares the units caption in this layout
    layout->addWidget(m_originTextField);
    auto* origin = new QGridLayout;
    origin->addWidget(m_canvasOriginXLabelButton, 0, 0);
    origin->addWidget(m_canvasOriginXTextField, 0, 1);
    origin->addWidget(m_canvasOriginYLabelButton, 0, 2);
    origin->addWidget(m_canvasOriginYTextField, 0, 3);
    layout->addLayout(origin);
    layout->addStretch();
    // Handed over once the layout is complete; loadNib then uses it as the context of its
    // connections.
    setInspectionView(view);
}

bool CanvasSizeInspector::loadNib(const QString&)
{
    buildView();
    // Using the view as context ends the connections when the view is destroyed, so no handler
    // runs for controls that are gone.
    QObject* context = inspectionView();
    // Both fields share one handler, which compares the sender with m_widthField to know which
    // side to change.
    for (KMPageUnitTextField* field : {m_widthField.data(), m_heightField.data()})
        QObject::connect(field, &KMAbstractTextField::action, context, unlessUpdating(m_updating, [this, field] { setSize(field); }));
    for (UnitTextField* field : {m_canvasOriginXTextField.data(), m_canvasOriginYTextField.data()})
        QObject::connect(field, &KMAbstractTextField::action, context, unlessUpdating(m_updating, [this, field] { setCanvasOrigin(field); }));
    // The clicked signal comes from a click and not from setCheckState, so showing a state in
    // update does not start a write.
    QObject::connect(m_sizeToFitButton, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { sizeToFit(); }));
    QObject::connect(m_canvasSizeIntegralPaperSizeButton, &QCheckBox::clicked, context,
                     unlessUpdating(m_updating, [this] { canvasSizeIntegralPaperSizeButtonAction(); }));
    QObject::connect(m_printOnOnePageButton, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { printOnOnePageButtonAction(); }));
    // The signal carries the chosen index, which is passed on unchanged as the orientation code:
    // choosing Landscape sends 1.
    QObject::connect(m_orientationPopUpButton, &QComboBox::activated, context, [this](int index) {
        if (!m_updating)
            setOrientation(index);
    });
    return true;
}

void CanvasSizeInspector::awakeFromNib()
{
    // The base class goes first, and the size fields are configured on top of what it sets up. The
    // origin fields do not get these two settings.
    InspectorPanel::awakeFromNib();
    for (KMPageUnitTextField* field : {m_widthField.data(), m_heightField.data()}) {
        field->setDontSendActionAfterResigningFirstResponder();
        field->setUsePaperUnits(true);
    }
}

// ---- Refresh --------------------------------------------------------------------------------

void CanvasSizeInspector::update()
{
    // Without a view there is nothing to fill; this one field stands for all the controls, since
    // buildView makes them together.
    if (!m_widthField)
        return;
    // Stays true until the method is left, by the early return as well as at the end, and then
    // goes back to its former value, so nested calls do not end the quiet period too soon.
    QScopedValueRollback<bool> updating(m_updating, true);
    const QList<KMModel*> models = selectedModels();
    const bool enabled = !models.isEmpty();
    // The scale controls and the origin fields are refreshed before the early return below, so
    // they also learn of an empty selection.
    m_scaleController->setModels(models);
    updateRulerOrigin();
    for (QWidget* control : {static_cast<QWidget*>(m_widthLabelButton.data()), static_cast<QWidget*>(m_widthField.data()),
                             static_cast<QWidget*>(m_heightLabelButton.data()), static_cast<QWidget*>(m_heightField.data()),
                             static_cast<QWidget*>(m_sizeToFitButton.data()),
                             static_cast<QWidget*>(m_canvasSizeIntegralPaperSizeButton.data()),
                             static_cast<QWidget*>(m_printOnOnePageButton.data()), static_cast<QWidget*>(m_orientationPopUpButton.data())})
        control->setEnabled(enabled);
    // Captions are only recoloured to look disabled, while the controls above are really disabled.
    for (QLabel* caption : {m_canvasSizeTextField.data(), m_orientationLabelTextField.data(), m_rulerUnitsTextField.data(),
                            m_originTextField.data(), m_unitScaleTextField.data()})
        changeColorAsIfEnabledStateWas(caption, enabled);

    if (!enabled) {
        m_widthField->setStringValue(QString());
        m_heightField->setStringValue(QString());
        morvaneSetState(m_canvasSizeIntegralPaperSizeButton, 0);
        morvaneSetState(m_printOnOnePageButton, 0);
        m_orientationPopUpButton->setCurrentIndex(0);
        return;
    }

    // The first canvas supplies the values shown, and the others are only compared with it.
    const KMModel* first = models.first();
    KMScale* scale = first->displayScale();
    const unsigned across = first->horizontalPages();
    const unsigned down = first->verticalPages();
    const bool automatic = first->autoAdjustCanvasSize();
    const bool pages = first->canvasSizeIsMeasuredInPages();
    const bool onePage = first->printCanvasOnOnePage();
    // The size shown is the canvas size times the scale, and setSize divides by the scale again. A
    // canvas 1000 wide at scale 0.5 shows 500, and typing 500 stores 1000.
    const float paperWidth = float(first->canvasSize().width() * first->scale());
    const float paperHeight = float(first->canvasSize().height() * first->scale());
    // Each flag starts false and is only ever raised, so one differing canvas is enough. Sides are
    // compared as floats, which keeps tiny rounding differences from the multiplication from
    // showing as mixed.
    bool widthMixed = false, heightMixed = false, onePageMixed = false, automaticMixed = false, pagesMixed = false;
    for (qsizetype i = 1; i < models.size(); ++i) {
        const KMModel* model = models[i];
        widthMixed |= float(model->canvasSize().width() * model->scale()) != paperWidth;
        heightMixed |= float(model->canvasSize().height() * model->scale()) != paperHeight;
        onePageMixed |= model->printCanvasOnOnePage() != onePage;
        automaticMixed |= model->autoAdjustCanvasSize() != automatic;
        pagesMixed |= model->canvasSizeIsMeasuredInPages() != pages;
    }
    morvaneSetState(m_sizeToFitButton, automaticMixed ? -1 : automatic ? 1 : 0);
    morvaneSetState(m_printOnOnePageButton, onePageMixed ? -1 : onePage ? 1 : 0);
    morvaneSetState(m_canvasSizeIntegralPaperSizeButton, pagesMixed ? -1 : pages ? 1 : 0);

    // Page counts are shown only if every selected canvas is measured in pages. One canvas
    // measured by length switches both fields to lengths for the whole selection.
    if (!pagesMixed && pages) {
        const auto pageText = [](unsigned count) {
            // The singular is used for exactly 1, giving "1 page" but "2 pages".
            return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? canvasPageWord() : canvasPagesWord());
        };
        for (KMPageUnitTextField* field : {m_widthField.data(), m_heightField.data()}) {
            field->setUsePages(true);
            // A page count has no drawing scale, so the one left from showing lengths is removed.
            field->setScale(nullptr);
        }
        m_widthField->setStringValue(widthMixed ? kCanvasSizeMixedMarker : pageText(across));
        m_heightField->setStringValue(heightMixed ? kCanvasSizeMixedMarker : pageText(down));
    } else {
        for (KMPageUnitTextField* field : {m_widthField.data(), m_heightField.data()}) {
            field->setUsePages(false);
            // The first canvas's scale serves the whole selection, even where the others use a
            // different one.
            field->setScale(scale);
        }
        if (widthMixed)
            m_widthField->setStringValue(kCanvasSizeMixedMarker);
        else
            m_widthField->setFloatValue(paperWidth);
        if (heightMixed)
            m_heightField->setStringValue(kCanvasSizeMixedMarker);
        else
            m_heightField->setFloatValue(paperHeight);
    }
    // The orientation comes from graphModel rather than the first selected canvas, and has no
    // mixed display. The clamp keeps the code within the three items, so a code of 5 shows item 2.
    if (const KMModel* shown = graphModel())
        m_orientationPopUpButton->setCurrentIndex(std::clamp(shown->pageOrientation(), 0, m_orientationPopUpButton->count() - 1));
}

// Fills only the origin fields, so setCanvasOrigin can restore an emptied field without refreshing
// the rest of the pane.
void CanvasSizeInspector::updateRulerOrigin()
{
    const QList<KMModel*> models = selectedModels();
    const bool enabled = !models.isEmpty();
    for (QWidget* control : {static_cast<QWidget*>(m_canvasOriginXLabelButton.data()), static_cast<QWidget*>(m_canvasOriginXTextField.data()),
                             static_cast<QWidget*>(m_canvasOriginYLabelButton.data()), static_cast<QWidget*>(m_canvasOriginYTextField.data())})
        control->setEnabled(enabled);
    if (!enabled) {
        m_canvasOriginXTextField->setStringValue(QString());
        m_canvasOriginYTextField->setStringValue(QString());
        return;
    }
    const QPointF origin = models.first()->canvasOrigin();
    bool xMixed = false, yMixed = false;
    // The first canvas is compared with itself too, which cannot raise a flag. X and y are tracked
    // apart, so canvases sharing only x show its value beside a marker for y.
    for (const KMModel* model : models) {
        xMixed |= model->canvasOrigin().x() != origin.x();
        yMixed |= model->canvasOrigin().y() != origin.y();
    }
    for (UnitTextField* field : {m_canvasOriginXTextField.data(), m_canvasOriginYTextField.data()})
        field->setScale(models.first()->displayScale());
    if (xMixed)
        m_canvasOriginXTextField->setStringValue(kCanvasSizeMixedMarker);
    else
        m_canvasOriginXTextField->setFloatValue(float(origin.x()));
    if (yMixed)
        m_canvasOriginYTextField->setStringValue(kCanvasSizeMixedMarker);
    else
        m_canvasOriginYTextField->setFloatValue(float(origin.y()));
}

// ---- Write-back -----------------------------------------------------------------------------

void CanvasSizeInspector::nameUndo(const char* undoKey) const
{
    // A step is named only when this event recorded one: naming with no group open would rename
    // the user's previous step.
    GraphDocument* document = graphDocument();
    // Without a document there is no undo manager, and the name is quietly dropped.
    UndoManager* undo = document ? document->undoManager() : nullptr;
    if (undo && undo->groupingLevel() > 0)
        undo->setActionName(MorvaneUndoActionName(QString::fromLatin1(undoKey)));
}

// Applies the typed text to one side of every selected canvas. Page words give a count to canvases
// measured in pages and a multiple of the page size to the others; a bare number is a count only
// while the field shows pages; other text is read as a length. Two canvases can thus take
// different branches for the same text.
void CanvasSizeInspector::setSize(KMPageUnitTextField* sender)
{
    const QString text = sender->text();
    if (text.trimmed().isEmpty()) {
        // Emptying a field is no request to change anything, so the refresh puts the current value
        // back.
        update();
        return;
    }
    if (text == kCanvasSizeMixedMarker)
        return;
    const bool width = sender == m_widthField;
    // A bare number in a field counting pages is a count; no length.
    const float x = sender->usePages() && isBareCount(text) ? 0.0f : sender->floatValue();
    const int n = sender->intValue();
    // Both forms are searched for because a translated plural need not contain the singular. Case
    // is ignored, so "2 Pages" works.
    const bool pageWordTyped = text.contains(canvasPageWord(), Qt::CaseInsensitive) || text.contains(canvasPagesWord(), Qt::CaseInsensitive);
    const QList<KMModel*> models = selectedModels();
    if (models.isEmpty())
        return;

    // A multiple of the page refused for one canvas changes none: every canvas is checked first.
    const double k = leadingDecimalNumber(text);
    // The range check matters only where the number will multiply a page size. Canvases measured
    // in pages clamp their count instead, so they do not trigger the refusal.
    const bool anyMultiple = pageWordTyped && std::any_of(models.cbegin(), models.cend(), [](const KMModel* model) {
                                 return !model->canvasSizeIsMeasuredInPages();
                             });
    // A multiple must be above zero and at most kMaximumEntry. Text such as "pages" alone reads as
    // 0 and is refused here.
    if (anyMultiple && (k > kMaximumEntry || k <= 0)) {
        Workspace::sharedWorkspace().beep();
        update();
        return;
    }
    for (KMModel* model : models) {
        // A count needs a page word, or a positive whole number with no length. With a real length
        // x is not zero, so a canvas measured in pages falls through and is sized by that length.
        if (model->canvasSizeIsMeasuredInPages() && (pageWordTyped || (n > 0 && x == 0))) {
            // The count is kept between 1 and kMaximumPageCount, so "0 pages" gives one page
            // rather than none.
            const unsigned count = unsigned(std::clamp<qint64>(n, 1, kMaximumPageCount));
            // A size typed by hand ends automatic sizing for this canvas; canvases skipped further
            // down keep theirs.
            model->setAutoAdjustCanvasSize(false);
            if (width)
                model->setHorizontalPagesVerticalPages(count, model->verticalPages());
            else
                model->setHorizontalPagesVerticalPages(model->horizontalPages(), count);
            continue;
        }
        // Starts from the canvas's own size, so the side that was not edited keeps its value even
        // if the canvases differ.
        QSizeF size = model->canvasSize();
        if (pageWordTyped) {
            // The multiple uses each canvas's own page and may be fractional: "1.5 pages" on a
            // page 600 wide gives 900.
            const QSizeF page = model->pageSize();
            if (width)
                size.setWidth(page.width() * k);
            else
                size.setHeight(page.height() * k);
        } else {
            // Text that is no length (the fields refuse it) leaves the canvas as it is.
            if (!(x > 0))
                continue;
            // Undoes the multiplication by the scale made in update, with each canvas's own scale,
            // so one typed length gives canvases of different scales the same size on paper.
            const double side = double(x) / model->scale();
            if (width)
                size.setWidth(side);
            else
                size.setHeight(side);
        }
        model->setAutoAdjustCanvasSize(false);
        model->setCanvasSize(size);
    }
    // Rewrites the fields from the models, so a bare 3 typed as a count comes back as "3 pages"
    // and a clamped count shows the value really stored.
    update();
    nameUndo("Resize Canvas");
}

void CanvasSizeInspector::sizeToFit()
{
    updateKeyWindowAndFirstResponder(m_sizeToFitButton);
    // Read once before the loop, so all canvases get the same setting whatever refreshes their
    // changes cause.
    const bool on = canvasBoxIsOn(m_sizeToFitButton);
    for (KMModel* model : selectedModels())
        model->setAutoAdjustCanvasSize(on);
    nameUndo("Size to Fit");
}

// The choice is carried by which setter is called. On writes the current page counts back as a
// size in pages, off writes the current size back as a length; neither asks for different numbers,
// only for the other measure.
void CanvasSizeInspector::canvasSizeIntegralPaperSizeButtonAction()
{
    updateKeyWindowAndFirstResponder(m_canvasSizeIntegralPaperSizeButton);
    const bool on = canvasBoxIsOn(m_canvasSizeIntegralPaperSizeButton);
    for (KMModel* model : selectedModels()) {
        if (on)
            model->setHorizontalPagesVerticalPages(model->horizontalPages(), model->verticalPages());
        else
            model->setCanvasSize(model->canvasSize());
    }
    nameUndo("Canvas fits Paper");
}

void CanvasSizeInspector::printOnOnePageButtonAction()
{
    updateKeyWindowAndFirstResponder(m_printOnOnePageButton);
    const bool on = canvasBoxIsOn(m_printOnOnePageButton);
    for (KMModel* model : selectedModels())
        model->setPrintCanvasOnOnePage(on);
    nameUndo("Page Printing");
}

void CanvasSizeInspector::setOrientation(int orientation)
{
    updateKeyWindowAndFirstResponder(m_orientationPopUpButton);
    // A negative index means no item is chosen and is not a valid code, so no canvas is touched.
    if (orientation < 0)
        return;
    for (KMModel* model : selectedModels())
        model->setPageOrientation(orientation);
    nameUndo("Orientation");
}

// Moves one coordinate of the ruler origin on every selected canvas. The value is stored without
// dividing by the canvas scale, matching updateRulerOrigin, which shows it without multiplying.
void CanvasSizeInspector::setCanvasOrigin(UnitTextField* sender)
{
    const QString text = sender->text();
    if (text == kCanvasSizeMixedMarker)
        return;
    if (text.trimmed().isEmpty()) {
        updateRulerOrigin();
        return;
    }
    const double v = sender->floatValue();
    // Both directions: an origin far out either way leaves the rulers nothing to show.
    if (!std::isfinite(v) || std::fabs(v) > kMaximumEntry) {
        // The entry is refused before the loop, so no canvas is changed. Negative values pass, and
        // so does kMaximumEntry itself in either direction.
        Workspace::sharedWorkspace().beep();
        return;
    }
    const bool x = sender == m_canvasOriginXTextField;
    for (KMModel* model : selectedModels()) {
        // Each canvas's own origin is read first so that the other coordinate survives: typing 10
        // for x turns (0, 5) into (10, 5) and (3, 8) into (10, 8).
        QPointF origin = model->canvasOrigin();
        if (x)
            origin.setX(v);
        else
            origin.setY(v);
        model->setCanvasOrigin(origin);
    }
    nameUndo("Change Origin");
}
