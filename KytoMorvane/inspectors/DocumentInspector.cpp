/*
 * Shows and edits how the inspected document is saved and its print margins. The controls are made
 * and connected when the view is loaded; update() fills them from the document, and each action
 * writes its control's value back. Margins take a longer path: a field checks its typed text
 * against the opposite margin before editing ends, then the four values together replace the
 * document's print settings as one undoable change. That change posts a document notification,
 * which the pane observes to mark itself for a refresh.
 */
#include "inspectors/DocumentInspector.h"

#include "inspectors/ButtonStateAdditions.h"
#include "inspectors/InspectorBatch.h"
#include "shell/KytoMorvaneBundle.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "geometry/KMScale.h"

#include "AppKit/PrintInfo.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoFoundation/QueuedCalls.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QGridLayout>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

// A margin field whose typed text the pane checks against the opposite margin.
class MarginField : public UnitTextField {
public:
    MarginField(DocumentInspector* pane, QWidget* parent) : UnitTextField(parent), m_pane(pane) {}
    bool textShouldEndEditing() override
    {
        // The field's own check comes first; text it refuses never reaches the margin test and
        // causes no beep here.
        if (!UnitTextField::textShouldEndEditing())
            return false;
        if (m_pane->marginShouldEndEditing(this))
            return true;
        beep();
        return false;
    }

private:
    DocumentInspector* m_pane;
};

// Gives the document other print settings as one undoable change, and the canvases their pages.
void replacePrintInfo(GraphDocument* document, const Ref<PrintInfo>& printInfo)
{
    // The settings are copied before they are replaced, because the undo step needs the old
    // values. That step calls this function again, so undoing registers its own reverse step in
    // the same way.
    Ref<PrintInfo> replaced = document->printInfo()->copy();
    if (UndoManager* undo = document->undoManager())
        undo->registerUndoWithTarget(document, [self = Ref<GraphDocument>(document), replaced] { replacePrintInfo(self.get(), replaced); });
    document->setPrintInfo(printInfo);
    // The canvases are told after the new settings are in place, so they work from the new values.
    document->notifyModelsOfPrintInfoChange();
    NotificationCenter::defaultCenter().post(DocumentDidChangeNotification, document);
}

float marginOf(const PrintInfo* info, int side)
{
    switch (side) {
    case DocumentInspector::Left:
        return info->leftMargin();
    case DocumentInspector::Right:
        return info->rightMargin();
    case DocumentInspector::Top:
        return info->topMargin();
    // Bottom has no case of its own; a value outside Side would also read the bottom margin.
    default:
        return info->bottomMargin();
    }
}

} // namespace

DocumentInspector::DocumentInspector() = default;

DocumentInspector::~DocumentInspector()
{
    // The observer's callback captures this pane, so it must be gone before the pane is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void DocumentInspector::registerInspectorClass()
{
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("DocumentInspector"), [] { return Ref<KIInspector>(makeRef<DocumentInspector>()); });
}

QString DocumentInspector::label() const { return KMLocalizedString(QStringLiteral("Document")); }

bool DocumentInspector::mayInspectObject(const KIInspectedObject& object) const
{
    // Canvases are accepted as well, but the pane's values come from document(), which looks for a
    // GraphDocument among the inspected objects.
    return object.as<GraphDocument>() || object.as<KMModel>();
}

GraphDocument* DocumentInspector::document() const { return firstOtherInspected<GraphDocument>(); }

// ---- The view -------------------------------------------------------------------------------

void DocumentInspector::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("DocumentProperties"));
    const auto localized = [](const char* text) { return KMLocalizedString(QString::fromUtf8(text)); };
    m_formatTextField = new QLabel(localized("Save as:"), view);
    m_preferredOutputPopup = new QComboBox(view);
    // The item indexes are the file type settings.
    for (const char* title : {"Single file", "Automatic", "Package"})
        m_preferredOutputPopup->addItem(localized(title));
    m_compressionButton = new QCheckBox(localized("Compress"), view);
    m_quickLookButton = new QCheckBox(localized("Save preview files"), view);
    m_marginsLabelTextField = new QLabel(localized("Margins"), view);
    // Indexed by Side, so the order must match that enumeration.
    const char* titles[] = {"Left:", "Right:", "Top:", "Bottom:"};
    auto* margins = new QGridLayout;
    for (int side = Left; side <= Bottom; ++side) {
        m_marginLabels[side] = new QLabel(localized(titles[side]), view);
        m_marginFields[side] = new MarginField(this, view);
        m_marginFields[side]->setMaximumWidth(90);
        // Two sides share a row, each taking a label column and a field column. Right (1) lands in
        // row 0, columns 2 and 3; Top (2) lands in row 1, columns 0 and 1.
        margins->addWidget(m_marginLabels[side], side / 2, (side % 2) * 2);
        margins->addWidget(m_marginFields[side], side / 2, (side % 2) * 2 + 1);
    }
    m_useEntireImageablePageBoundsButton = new QCheckBox(localized("Use the whole paper"), view);

    auto* layout = new QVBoxLayout(view);
    auto* format = new QHBoxLayout;
    format->addWidget(m_formatTextField);
    format->addWidget(m_preferredOutputPopup, 1);
    layout->addLayout(format);
    layout->addWidget(m_compressionButton);
    layout->addWidget(m_quickLookButton);
    layout->addWidget(m_marginsLabelTextField);
    layout->addLayout(margins);
    layout->addWidget(m_useEntireImageablePageBoundsButton);
    layout->addStretch();
    setInspectionView(view);
}

bool DocumentInspector::loadNib(const QString&)
{
    buildView();
    // The view is the context of the connections, so they end when it is destroyed.
    QObject* context = inspectionView();
    QObject::connect(m_preferredOutputPopup, &QComboBox::activated, context, unlessUpdating(m_updating, [this] { preferredOutputPopUpAction(); }));
    QObject::connect(m_compressionButton, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { compressionButtonAction(); }));
    QObject::connect(m_quickLookButton, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { saveQuickLookFilesAction(); }));
    QObject::connect(m_useEntireImageablePageBoundsButton, &QCheckBox::clicked, context,
                     unlessUpdating(m_updating, [this] { useEntireImageablePageBoundsButtonAction(); }));
    for (UnitTextField* field : m_marginFields)
        QObject::connect(field, &KMAbstractTextField::action, context, unlessUpdating(m_updating, [this, field] { setMarginsAction(field); }));
    return true;
}

void DocumentInspector::awakeFromNib()
{
    InspectorPanel::awakeFromNib();
    for (UnitTextField* field : m_marginFields)
        field->setUsePaperUnits(true);
    // The callback ignores which document posted the notification, so a change in another document
    // refreshes the pane too.
    NotificationCenter::defaultCenter().addObserver(this, DocumentDidChangeNotification, nullptr,
                                                    [this](const Notification&) { documentChanged(); });
}

void DocumentInspector::documentChanged()
{
    setNeedsUpdate();
}

// ---- Refresh --------------------------------------------------------------------------------

void DocumentInspector::update()
{
    // The pointer is null until the view is built, and again once the view is destroyed.
    if (!m_preferredOutputPopup)
        return;
    // The rollback restores the flag on each way out, including the early return without a
    // document.
    QScopedValueRollback<bool> updating(m_updating, true);
    GraphDocument* doc = document();
    const bool has = doc != nullptr;
    // The margins can be edited only while the document does not use the whole paper.
    const bool margins = has && !doc->useEntireImageablePageBounds();
    for (QWidget* control : {static_cast<QWidget*>(m_preferredOutputPopup.data()), static_cast<QWidget*>(m_compressionButton.data()),
                             static_cast<QWidget*>(m_quickLookButton.data()),
                             static_cast<QWidget*>(m_useEntireImageablePageBoundsButton.data())})
        control->setEnabled(has);
    changeColorAsIfEnabledStateWas(m_formatTextField, has);
    changeColorAsIfEnabledStateWas(m_marginsLabelTextField, has);
    for (int side = Left; side <= Bottom; ++side) {
        changeColorAsIfEnabledStateWas(m_marginLabels[side], margins);
        m_marginFields[side]->setEnabled(margins);
    }
    // Without a document the margins are emptied and the whole-paper box is cleared. The file
    // type, compression and preview controls keep their last values, but are disabled.
    if (!has) {
        for (UnitTextField* field : m_marginFields)
            field->setStringValue(QString());
        morvaneSetState(m_useEntireImageablePageBoundsButton, 0);
        return;
    }
    morvaneSetState(m_compressionButton, doc->saveCompressed() ? 1 : 0);
    morvaneSetState(m_quickLookButton, doc->saveQuickLookFiles() ? 1 : 0);
    // A stored type outside the list is shown as the nearest item: with three items, 7 selects
    // index 2 and -1 selects index 0. The document's own value is left as it is.
    m_preferredOutputPopup->setCurrentIndex(std::clamp(doc->preferredFileType(), 0, m_preferredOutputPopup->count() - 1));
    // The margins are shown in the display scale of the document's last canvas; a document with no
    // canvases gives a null scale.
    KMScale* scale = doc->models().isEmpty() ? nullptr : doc->models().last()->displayScale();
    const PrintInfo* info = doc->printInfo();
    for (int side = Left; side <= Bottom; ++side) {
        // The scale goes in before the value, so the margin is set with the current scale already
        // in place.
        m_marginFields[side]->setScale(scale);
        m_marginFields[side]->setFloatValue(marginOf(info, side));
    }
    morvaneSetState(m_useEntireImageablePageBoundsButton, doc->useEntireImageablePageBounds() ? 1 : 0);
}

// ---- Write-back -----------------------------------------------------------------------------

void DocumentInspector::preferredOutputPopUpAction()
{
    updateKeyWindowAndFirstResponder(m_preferredOutputPopup);
    // An index of -1 means no item is chosen and must not be stored as a file type.
    if (GraphDocument* doc = document(); doc && m_preferredOutputPopup->currentIndex() >= 0)
        doc->setPreferredFileType(m_preferredOutputPopup->currentIndex());
}

void DocumentInspector::compressionButtonAction()
{
    updateKeyWindowAndFirstResponder(m_compressionButton);
    if (GraphDocument* doc = document())
        doc->setSaveCompressed(m_compressionButton->checkState() != Qt::Unchecked);
}

void DocumentInspector::saveQuickLookFilesAction()
{
    updateKeyWindowAndFirstResponder(m_quickLookButton);
    if (GraphDocument* doc = document())
        doc->setSaveQuickLookFiles(m_quickLookButton->checkState() != Qt::Unchecked);
}

void DocumentInspector::useEntireImageablePageBoundsButtonAction()
{
    updateKeyWindowAndFirstResponder(m_useEntireImageablePageBoundsButton);
    GraphDocument* doc = document();
    if (!doc)
        return;
    const bool whole = m_useEntireImageablePageBoundsButton->checkState() != Qt::Unchecked;
    // If the document already has this setting, nothing is written and no undo name is set for a
    // change that did not happen.
    if (whole == doc->useEntireImageablePageBounds())
        return;
    doc->setUseEntireImageablePageBounds(whole);
    if (UndoManager* undo = doc->undoManager())
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Use Entire Page")));
}

// The sender is used only for the focus update. The four fields are read whichever one was edited,
// because the print settings are replaced as a whole.
void DocumentInspector::setMarginsAction(QWidget* sender)
{
    updateKeyWindowAndFirstResponder(sender);
    GraphDocument* doc = document();
    if (!doc)
        return;
    const PrintInfo* info = doc->printInfo();
    float margins[4];
    // Stays true only if the four margins equal the stored ones exactly. One differing side makes
    // it false for good, since &= cannot turn it back; an unchanged entry thus leaves no undo
    // step.
    bool same = true;
    for (int side = Left; side <= Bottom; ++side) {
        margins[side] = m_marginFields[side]->floatValue();
        same &= margins[side] == marginOf(info, side);
    }
    if (same)
        return;
    // The changes go into a copy. Changing the document's settings in place would make
    // replacePrintInfo save the new margins as the old ones, and undo would restore nothing.
    Ref<PrintInfo> changed = info->copy();
    changed->setLeftMargin(margins[Left]);
    changed->setRightMargin(margins[Right]);
    changed->setTopMargin(margins[Top]);
    changed->setBottomMargin(margins[Bottom]);
    replacePrintInfo(doc, changed);
    // The name is set after replacePrintInfo has registered the step it belongs to.
    if (UndoManager* undo = doc->undoManager())
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Margin Change")));
}

bool DocumentInspector::marginShouldEndEditing(const UnitTextField* field) const
{
    GraphDocument* doc = document();
    if (!doc)
        return true;
    int side = -1;
    for (int s = Left; s <= Bottom; ++s)
        if (m_marginFields[s] == field)
            side = s;
    // A field that is not one of the four margins has no opposite to be checked against.
    if (side < 0)
        return true;
    const int opposite = side == Left ? Right : side == Right ? Left : side == Top ? Bottom : Top;
    // The typed text is not yet the field's value, so it is parsed from the text, while the
    // opposite margin is taken from its field's value.
    const float typed = field->floatValueForString(field->text());
    const float other = m_marginFields[opposite]->floatValue();
    const QSizeF paper = doc->printInfo()->paperSize();
    const qreal room = side == Left || side == Right ? paper.width() : paper.height();
    // On paper 612 points wide with a right margin of 300, a left margin of 311 is accepted (311 +
    // 300 + 1 = 612), and 312 is refused.
    return typed + other + kMinimumPaperBetweenMargins <= room;
}
