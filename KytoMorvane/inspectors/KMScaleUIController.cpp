/*
 * Keeps a units pop-up, a scale pop-up and a hidden text field in step with the drawing scales of
 * a set of models. The models hold the truth: update compares their scales, rebuilds the menu and
 * shows the common scale or that they are mixed. A user's choice goes to the models as a scale
 * string or a unit number, and update then reads the result back. Tags on the menu items decide
 * what a choice does, while scale titles double as the strings to set. For a custom scale the
 * field takes the pop-up's place until the entry ends.
 */
#include "inspectors/KMScaleUIController.h"

#include "inspectors/KMAbstractTextField.h"
#include "inspectors/KMPopUpButton.h"
#include "shell/KytoMorvaneBundle.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace {

QString scaleNoScaleTitle()
{
    // A fresh scale switched off names itself.
    Ref<KMScale> scale = makeRef<KMScale>();
    scale->setScaleEnabled(false);
    return scale->scaleString();
}

QString scaleMixedScalesTitle() { return KMLocalizedString(QStringLiteral("Mixed scales")); }
QString scaleCustomTitle() { return KMLocalizedString(QStringLiteral("Custom\u2026")); }

// The custom scale field: the controller decides whether its text may stand and what Escape does.
class KMScaleEntryField : public KMAbstractTextField {
public:
    explicit KMScaleEntryField(KMScaleUIController* controller, QWidget* parent) : KMAbstractTextField(parent), m_controller(controller) {}
    bool textShouldEndEditing() override
    {
        if (m_controller->scaleFieldShouldEndEditing())
            return true;
        beep();
        return false;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape is taken here and not passed on. cancel comes first, while the field is still
        // shown; then the controller hides it and brings back the pop-up.
        if (event->key() == Qt::Key_Escape) {
            cancel();
            m_controller->cancelCustomScale();
            return;
        }
        KMAbstractTextField::keyPressEvent(event);
    }

private:
    KMScaleUIController* m_controller;
};

// Draws the scale menu's items indented by their level, as the sections' items are.
class KMScaleMenuDelegate : public QStyledItemDelegate {
public:
    static constexpr int kIndentWidth = 14; // pixels per level

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented(option);
        // Moves only the left edge: a level 1 item starts 14 pixels further in, and an item
        // without a level stays put. sizeHint adds the same width, so the list has room for the
        // shifted title.
        indented.rect.adjust(indentOf(index), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indentOf(index), 0);
    }

private:
    static int indentOf(const QModelIndex& index) { return index.data(KMScaleUIController::kIndentRole).toInt() * kIndentWidth; }
};

} // namespace

KMScaleUIController::KMScaleUIController(QObject* parent) : QObject(parent)
{
    // Has no parent yet: once it is placed in a window its parent widget deletes it, otherwise the
    // destructor does.
    m_controlView = new QWidget;
    m_fractionUnitsPopUp = new QComboBox(m_controlView);
    m_fractionUnitsPopUp->setToolTip(KMLocalizedString(QStringLiteral("Ruler units")));
    m_scalePopUp = new KMPopUpButton(m_controlView);
    m_scalePopUp->setToolTip(KMLocalizedString(QStringLiteral("Drawing scale; Alt-click to type one")));
    m_scalePopUp->setItemDelegate(new KMScaleMenuDelegate(m_scalePopUp));
    m_scaleTextField = new KMScaleEntryField(this, m_controlView);
    m_scaleTextField->hide();
    auto* layout = new QHBoxLayout(m_controlView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_fractionUnitsPopUp);
    layout->addWidget(m_scalePopUp, 1);
    layout->addWidget(m_scaleTextField, 1);

    setupFractionPopUp();
    m_scalePopUp->setAlternateAction([this](KMPopUpButton*) { editCustomScale(); });
    // activated comes from the user's choice only: rebuilding the menus sends nothing.
    connect(m_fractionUnitsPopUp, &QComboBox::activated, this,
            [this](int index) { fractionTypeChange(m_fractionUnitsPopUp->itemData(index, kTagRole).toInt()); });
    connect(m_scalePopUp, &QComboBox::activated, this, [this](int index) { scaleChange(index); });
    connect(static_cast<KMAbstractTextField*>(m_scaleTextField.data()), &KMAbstractTextField::action, this, [this] { verbalFieldChange(); });
    // The models can change through setModels, so no single sender is named and unitChanged picks
    // out the scales that matter.
    NotificationCenter::defaultCenter().addObserver(this, UnitChangeNotification, nullptr, [this](const Notification& n) { unitChanged(n); });
    update();
}

KMScaleUIController::~KMScaleUIController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_controlView && !m_controlView->parentWidget())
        delete m_controlView.data();
}

QLineEdit* KMScaleUIController::scaleTextField() const { return m_scaleTextField; }

// isHidden tells whether the field itself was hidden, so an entry also counts as open while the
// window around it is not on screen.
bool KMScaleUIController::isEditingCustomScale() const { return m_scaleTextField && !m_scaleTextField->isHidden(); }

void KMScaleUIController::setupFractionPopUp()
{
    m_fractionUnitsPopUp->setPlaceholderText(KMLocalizedString(QStringLiteral("Mixed units")));
    // Walks the unit numbers in order and leaves out those with no name, so a row number need not
    // equal the unit number; the unit is stored with the item and found by that.
    for (int units = KMScale::Inches; units <= KMScale::Kilometers; ++units) {
        QString name = KMScale::nameForUnits(units);
        if (name.isEmpty())
            continue;
        // The units the unit table holds as its base ones.
        if (units == KMScale::Inches || units == KMScale::Points || units == KMScale::Centimeters)
            name += QLatin1Char('*');
        m_fractionUnitsPopUp->addItem(name);
        m_fractionUnitsPopUp->setItemData(m_fractionUnitsPopUp->count() - 1, units, kTagRole);
    }
}

void KMScaleUIController::setModels(const QList<KMModel*>& models)
{
    m_models.clear();
    for (KMModel* model : models)
        m_models.append(Ref<KMModel>(model));
    update();
}

// Titles for the preset scales of a paper unit, made by a scratch scale so that they match what
// scaleString gives for a real one. Inches yield five: 1 inch to 1 inch, then 1 inch to 1, 8, 10
// and 12 feet. Centimetres yield two, and units outside the cases just the one-to-one scale.
QStringList KMScaleUIController::scaleStringsForUnits(int u)
{
    const auto preset = [](float paper, int paperUnits, float display, int displayUnits) {
        Ref<KMScale> scratch = makeRef<KMScale>();
        scratch->setDisplay(display, displayUnits, paper, paperUnits);
        scratch->setScaleEnabled(true);
        return scratch->scaleString();
    };
    QStringList presets{preset(1, u, 1, u)};
    const int feet = u == KMScale::Inches ? KMScale::Feet : KMScale::FootMark;
    if (u == KMScale::Inches || u == KMScale::InchMark)
        for (float display : {1.0f, 8.0f, 10.0f, 12.0f})
            presets.append(preset(1, u, display, feet));
    else if (u == KMScale::Centimeters)
        presets.append(preset(1, u, 8, KMScale::Meters));
    return presets;
}

void KMScaleUIController::addScaleItem(const QString& title, int tag, int indent)
{
    // A title stands once in the menu: the later one wins, at the end.
    const int existing = m_scalePopUp->findText(title, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (existing >= 0)
        m_scalePopUp->removeItem(existing);
    m_scalePopUp->addItem(title);
    const int index = m_scalePopUp->count() - 1;
    m_scalePopUp->setItemData(index, tag, kTagRole);
    m_scalePopUp->setItemData(index, indent, kIndentRole);
    if (!validateMenuItem(tag))
        if (auto* items = qobject_cast<QStandardItemModel*>(m_scalePopUp->model()))
            items->item(index)->setEnabled(false);
}

void KMScaleUIController::setupScalePopUp()
{
    m_scale = nullptr;
    m_mixedScale = m_mixedUnits = false;
    for (const Ref<KMModel>& model : std::as_const(m_models)) {
        KMScale* scale = model->displayScale();
        if (!m_scale) {
            m_scale = scale;
            continue;
        }
        // The first model's scale is the reference for the rest. Differing display units set both
        // flags; 1 inch to 1 foot against 1 inch to 8 feet sets m_mixedScale alone, so the units
        // pop-up can still show feet.
        if (scale->displayUnits() != m_scale->displayUnits())
            m_mixedUnits = m_mixedScale = true;
        if (scale->displayNumber() != m_scale->displayNumber() || scale->paperNumber() != m_scale->paperNumber()
            || scale->paperUnits() != m_scale->paperUnits())
            m_mixedScale = true;
    }
    // When the scales agree and the scale is off there is nothing to reset, so the menu is a flat
    // list without headers.
    const bool sections = m_mixedScale || (m_scale && m_scale->scaleEnabled());

    m_scalePopUp->clear();
    if (!m_scale) {
        addScaleItem(scaleNoScaleTitle(), ScaleTag);
        return;
    }
    const QStringList presets = scaleStringsForUnits(m_scale->paperUnits());
    if (m_mixedScale)
        addScaleItem(scaleMixedScalesTitle(), MixedTag);
    else
        addScaleItem(m_scale->scaleString(), ScaleTag);
    m_scalePopUp->setCurrentIndex(0);
    // The first title is read back so that the loops can skip it: adding the same title again
    // would make addScaleItem remove row 0 and put it at the end.
    const QString shown = m_scalePopUp->itemText(0);
    if (sections) {
        addScaleItem(KMLocalizedString(QStringLiteral("Reset Scale")), ResetTag);
        addScaleItem(KMLocalizedString(QStringLiteral("Convert Scale To:")), HeaderTag);
    }
    const int indent = sections ? 1 : 0;
    for (const QString& preset : presets)
        if (preset != shown)
            addScaleItem(preset, ScaleTag, indent);
    addScaleItem(scaleCustomTitle(), CustomTag, indent);
    if (!sections)
        return;
    addScaleItem(KMLocalizedString(QStringLiteral("Reset Scale To:")), HeaderTag);
    // The trailing space keeps these titles apart from the convert section's; the scale grammar
    // allows it.
    for (const QString& preset : presets)
        if (preset != shown)
            addScaleItem(preset + QLatin1Char(' '), ResetToScaleTag, 1);
    addScaleItem(scaleCustomTitle() + QLatin1Char(' '), ResetToCustomTag, 1);
}

void KMScaleUIController::update()
{
    setupScalePopUp();
    m_scalePopUp->setCurrentIndex(0);
    // Without models m_scale is null, so the return has to come before it is used below.
    if (m_models.isEmpty()) {
        m_fractionUnitsPopUp->setEnabled(false);
        m_scalePopUp->setEnabled(false);
        return;
    }
    m_fractionUnitsPopUp->setEnabled(true);
    if (m_mixedUnits)
        m_fractionUnitsPopUp->setCurrentIndex(-1); // shows "Mixed units"
    else
        m_fractionUnitsPopUp->setCurrentIndex(m_fractionUnitsPopUp->findData(m_scale->displayUnits(), kTagRole));
    m_scalePopUp->setEnabled(true);
}

QList<QPair<QString, int>> KMScaleUIController::scaleMenuItems() const
{
    QList<QPair<QString, int>> items;
    for (int i = 0; i < m_scalePopUp->count(); ++i)
        items.append({m_scalePopUp->itemText(i), m_scalePopUp->itemData(i, kTagRole).toInt()});
    return items;
}

void KMScaleUIController::nameUndoOfLastCanvas(const char* undoKey)
{
    // Outside an event (a script, a test) no group is open and naming would name the last step.
    if (m_models.isEmpty())
        return;
    UndoManager* undo = m_models.last()->undoManager();
    if (undo && undo->groupingLevel() > 0)
        undo->setActionName(MorvaneUndoActionName(QString::fromLatin1(undoKey)));
}

void KMScaleUIController::scaleChange(int index)
{
    // Taking the focus away lets a field with unfinished text end its editing before the scale
    // changes.
    if (QWidget* focus = m_scalePopUp->window()->focusWidget(); focus && focus != m_scalePopUp)
        focus->clearFocus();
    if (index < 0 || index >= m_scalePopUp->count())
        return;
    // Copied now, because resetScale rebuilds the menu and the index may then point to another
    // item; the reset-to-scale case uses the title after that.
    const QString title = m_scalePopUp->itemText(index);
    switch (m_scalePopUp->itemData(index, kTagRole).toInt()) {
    case ResetTag:
        resetScale();
        break;
    case ScaleTag:
        selectScaleForString(title);
        break;
    case ResetToScaleTag:
        resetScale();
        selectScaleForString(title);
        break;
    case CustomTag:
        editCustomScaleNow();
        break;
    case ResetToCustomTag:
        // The reset comes first, so that with the scale off the field opens with a proposal and
        // not with the old scale.
        resetScale();
        editCustomScaleNow();
        break;
    default:
        // Headers and "Mixed scales" change nothing; the pop-up shows the canvases again.
        update();
        break;
    }
}

void KMScaleUIController::resetScale()
{
    selectScaleForString(scaleNoScaleTitle());
}

void KMScaleUIController::selectScaleForString(const QString& string)
{
    if (string.isEmpty() || string == scaleMixedScalesTitle()) {
        update();
        return;
    }
    // Copied: a canvas's change rebuilds the menu the string came from.
    const QList<Ref<KMModel>> models = m_models;
    for (const Ref<KMModel>& model : models)
        model->displayScale()->setScaleString(string);
    nameUndoOfLastCanvas("Scale");
    // A string no canvas took announces nothing: the pop-up shows the canvases again.
    update();
}

void KMScaleUIController::editCustomScale() { editCustomScaleNow(); }

void KMScaleUIController::editCustomScaleNow()
{
    QString text;
    if (m_scale && m_scale->scaleEnabled()) {
        text = m_scale->scaleString();
    } else {
        // With no scale in force, the field proposes one in the next larger unit, 1 of it to 1
        // display unit; when there is no larger unit, seen here as 0, it proposes 10 to 1 in the
        // same unit. Without models the display unit is inches.
        const int display = m_scale ? m_scale->displayUnits() : int(KMScale::Inches);
        const int larger = KMScale::largerUnitsForUnits(display);
        Ref<KMScale> proposal = makeRef<KMScale>();
        if (larger)
            proposal->setDisplay(1, larger, 1, display);
        else
            proposal->setDisplay(10, display, 1, display);
        proposal->setScaleEnabled(true);
        text = proposal->scaleString();
    }
    auto* field = static_cast<KMAbstractTextField*>(m_scaleTextField.data());
    field->setStringValue(text);
    // The pop-up goes before the field shows, so the two are not in the row at once. Focus is set
    // after show, and the text is selected so that typing replaces it.
    m_scalePopUp->hide();
    field->show();
    field->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void KMScaleUIController::verbalFieldChange()
{
    // Hiding the field takes its focus, which may send the action once more; by then editing is
    // over and the call ends here.
    if (!isEditingCustomScale())
        return;
    const QString text = m_scaleTextField->text();
    endEditingCustomScale();
    // White space alone only shows the canvases again.
    selectScaleForString(text.trimmed().isEmpty() ? QString() : text);
}

// White space may stand, so that a user can clear the field and leave; verbalFieldChange turns it
// into no change.
bool KMScaleUIController::scaleFieldShouldEndEditing() const
{
    const QString text = m_scaleTextField->text();
    return text.trimmed().isEmpty() || KMScale::validateScaleString(text);
}

void KMScaleUIController::cancelCustomScale()
{
    endEditingCustomScale();
    // Needed because unitChanged skips the rebuild while the field is open, so the menu may be out
    // of date.
    update();
}

void KMScaleUIController::endEditingCustomScale()
{
    if (!isEditingCustomScale())
        return;
    // Asked before hiding, which takes the focus away. The pop-up gets it only if the field had
    // it, so a focus the user has moved elsewhere stays there.
    const bool hadFocus = m_scaleTextField->hasFocus();
    m_scaleTextField->hide();
    m_scalePopUp->show();
    if (hadFocus)
        m_scalePopUp->setFocus(Qt::OtherFocusReason);
}

void KMScaleUIController::fractionTypeChange(int units)
{
    if (QWidget* focus = m_fractionUnitsPopUp->window()->focusWidget(); focus && focus != m_fractionUnitsPopUp)
        focus->clearFocus();
    if (units <= 0)
        return;
    const QList<Ref<KMModel>> models = m_models;
    for (const Ref<KMModel>& model : models)
        model->displayScale()->setRepresentativeFractionUnits(units);
    nameUndoOfLastCanvas("Ruler Units");
    update();
}

void KMScaleUIController::unitChanged(const Notification& notification)
{
    // Notifications from scales outside the current models are ignored. The first match is enough,
    // because update reads all the models anyway.
    for (const Ref<KMModel>& model : std::as_const(m_models))
        if (model->displayScale() == notification.sender) {
            // The custom entry stays open through a change made elsewhere.
            if (!isEditingCustomScale())
                update();
            return;
        }
}
