#include "inspectors/SelectionInspector.h"

#include "inspectors/GraphicCell.h"
#include "inspectors/GraphicMatrix.h"

#include "canvas/MorvaneView.h"
#include "shell/KMDocumentController.h"
#include "window/MorvaneWindowController.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/ConnectedGraphic.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/FlattenedRectangle.h"
#include "shapes/KMAdjustableArcShape.h"
#include "shapes/KMAdjustableStarShape.h"
#include "shapes/LineEnd.h"
#include "shapes/LoadableShape.h"
#include "styles/FillStyleElement.h"
#include "styles/ImageFillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/TextPositionStyleElement.h"
#include "text/TextArea.h"

#include "AppKit/TextStorage.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyListOpenStepWriter.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreference.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <bit>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {

QString selectionLocalized(const char* text) { return QCoreApplication::translate("SelectionInspector", text); }

constexpr qint64 kAllFilterBits = 0xFFFFFF;
// The filter's "Shape" item: under it a shaped graphic's test compares the two shapes.
constexpr quint32 kShapeKindBit = 0x20;

struct FilterItem {
    const char* title;
    int tag;
};
// The filter menu: every bit, none, then one item per attribute.
constexpr FilterItem kFilterItems[] = {
    {"All Attributes", -1}, {"Kind Only", 0},         {"Fill", 0x1},        {"Stroke", 0x2},
    {"Shadow", 0x4},        {"Text", 0x8},            {"Image", 0x10},      {"Shape", 0x20},
    {"Line Type", 0x40},    {"Line Ends", 0x80},      {"Text Position", 0x100},
};

bool layerHides(const Graphic* graphic)
{
    const KMLayer* layer = graphic->layer();
    return layer && (!layer->isVisible() || layer->isLocked());
}

// Calls back whenever the watched widget is resized.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QWidget* watched, std::function<void()> resized) : QObject(watched), m_resized(std::move(resized))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_resized();
        return false;
    }

private:
    std::function<void()> m_resized;
};

bool textHolds(Graphic* graphic, const QString& text)
{
    QList<TextArea*> texts;
    graphic->addText(texts);
    for (TextArea* area : texts) {
        if (!area)
            continue;
        const TextStorage* shown = area->hasDisplayContents() ? area->displayContents() : area->contents();
        if (shown && shown->string().contains(text, Qt::CaseInsensitive))
            return true;
    }
    if (graphic->notes().string().contains(text, Qt::CaseInsensitive))
        return true;
    const QVariantMap userData = graphic->userData();
    return !userData.isEmpty() && PropertyList::openStepText(userData).contains(text, Qt::CaseInsensitive);
}

// The kinds found for graphics of one key: a graphic's settings exactly as the similarity tests
// read them of the graphic they are given. Two graphics of one key get the same answer from
// every graphic's test under the filter the keys are made for, so a pass sorting graphics into
// kinds may carry one graphic's search over to the next graphic of its key. Only values are
// read, through the graphic's style for reading: nothing is written to the model nor formed in
// it (no style, look or archive), so that looking at the pane changes no document. Wherever a
// test reads more than a key holds (the fonts of a text, an image fill, a free-form shape, a
// class whose test is not known here), a graphic has no key and is compared as it stands.
class KindsBySettings {
public:
    explicit KindsBySettings(quint32 mask) : m_mask(mask) {}

    // Makes the key of graphic; false when it has none.
    bool makeKey(const Graphic* graphic);
    // The kind found last for the key made last, within its section; -1 for a new key.
    int kindOfKey() const { return m_found >= 0 ? m_known[size_t(m_found)].kind : -1; }
    // Keeps kind as the one found last for the key made last.
    void keepKind(int kind);

private:
    enum class Class : quint8 {
        Unknown,
        Shaped, Line,                                               // graphics
        Fill, Stroke, LineElement, Shadow, TextPosition, ImageFill, // style elements
        NamedShape,                                                 // shapes compared by class and name
    };
    static constexpr qsizetype kMostWords = 192;
    struct Known {
        std::vector<quint64> words;
        int kind = 0;
        qsizetype next = -1; // another key of the same hash
    };

    // What a test makes of a class. Comparing two class records of one class compares their
    // names (each library keeps its own record), so each record met is looked up once.
    Class classOf(const std::type_info& type);
    void addWord(quint64 word)
    {
        if (m_size < kMostWords)
            m_words[size_t(m_size)] = word;
        ++m_size;
        m_hash = (m_hash ^ word) * 0x9E3779B97F4A7C15ull;
        m_hash ^= m_hash >> 29;
    }
    template <class Number>
    void addValue(Number value)
    {
        if constexpr (std::is_floating_point_v<Number>)
            addWord(std::bit_cast<quint64>(double(value))); // the tests compare with ==: bits are stricter
        else
            addWord(quint64(value));
    }
    void addPoint(QPointF point)
    {
        addValue(point.x());
        addValue(point.y());
    }
    void addPointer(const void* pointer) { addWord(quint64(quintptr(pointer))); }
    void addText(const QString& text);
    bool addColor(const Color& color);
    bool addColorElement(const ColorStyleElement& element);
    bool addStroke(const StrokeStyleElement& stroke);
    void addLineEnd(const LineEnd* end);
    bool addStyleElement(const MorvaneStyle& style, const StyleElement& element);
    bool addStyle(const MorvaneStyle* style);

    const quint32 m_mask;
    std::array<quint64, kMostWords> m_words;
    qsizetype m_size = 0;
    quint64 m_hash = 0;
    qsizetype m_found = -1;
    std::vector<Known> m_known;
    QHash<quint64, qsizetype> m_firstOfHash;
    std::vector<std::pair<const std::type_info*, Class>> m_classes;
};

KindsBySettings::Class KindsBySettings::classOf(const std::type_info& type)
{
    for (const auto& [record, known] : m_classes)
        if (record == &type)
            return known;
    static const std::pair<const std::type_info*, Class> kClasses[] = {
        // Graphics of the classes whose tests are those of ShapedGraphic and LineGraphic.
        {&typeid(ShapedGraphic), Class::Shaped},
        {&typeid(ConnectedGraphic), Class::Shaped},
        {&typeid(LineGraphic), Class::Line},
        {&typeid(FillStyleElement), Class::Fill},
        {&typeid(StrokeStyleElement), Class::Stroke},
        {&typeid(LineStyleElement), Class::LineElement},
        {&typeid(ShadowStyleElement), Class::Shadow},
        {&typeid(TextPositionStyleElement), Class::TextPosition},
        {&typeid(ImageFillStyleElement), Class::ImageFill},
        // Shapes whose test reads of the other shape its class and name only.
        {&typeid(Shape), Class::NamedShape},
        {&typeid(LoadableShape), Class::NamedShape},
        {&typeid(FlattenedRectangle), Class::NamedShape},
        {&typeid(KMAdjustableWedgeShape), Class::NamedShape},
        {&typeid(KMAdjustableArcShape), Class::NamedShape},
        {&typeid(KMAdjustableStarShape), Class::NamedShape},
    };
    Class found = Class::Unknown;
    for (const auto& [record, known] : kClasses)
        if (*record == type)
            found = known;
    m_classes.emplace_back(&type, found);
    return found;
}

void KindsBySettings::addText(const QString& text)
{
    addWord(quint64(text.size()) << 1 | quint64(text.isNull()));
    quint64 word = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        word = word << 16 | text.at(i).unicode();
        if (i % 4 == 3 || i + 1 == text.size())
            addWord(std::exchange(word, 0));
    }
}

// False for a pattern, compared by its image.
bool KindsBySettings::addColor(const Color& color)
{
    addValue(int(color.colorSpace()));
    switch (color.colorSpace()) {
    case Color::ColorSpace::Pattern: return false;
    case Color::ColorSpace::Named: {
        // Equal by their names, else near by their calibrated components.
        addText(color.catalogNameComponent());
        addText(color.colorNameComponent());
        const std::optional<Color> rgb = color.calibratedRGBColor();
        if (!rgb)
            return false;
        for (int i = 0; i <= 3; ++i)
            addValue(rgb->component(i));
        return true;
    }
    default:
        for (int i = 0; i <= color.numberOfComponents(); ++i) // the last is alpha
            addValue(color.component(i));
        return true;
    }
}

bool KindsBySettings::addColorElement(const ColorStyleElement& element)
{
    addValue(element.ColorStyleElement::draws()); // the stored setting, as the test reads it
    return addColor(element.color());
}

bool KindsBySettings::addStroke(const StrokeStyleElement& stroke)
{
    if (!addColorElement(stroke))
        return false;
    addValue(stroke.cornerRadius());
    addValue(stroke.lineWidth());
    addValue(stroke.linePattern());
    addValue(stroke.lineJoin());
    addValue(stroke.lineCap());
    addValue(stroke.gapWidth());
    addValue(stroke.gapColor().has_value());
    return !stroke.gapColor() || addColor(*stroke.gapColor());
}

// Ends are alike when they are one end or of one name.
void KindsBySettings::addLineEnd(const LineEnd* end)
{
    const QString name = end ? end->lineEndName() : QString();
    addText(name);
    if (end && name.isNull())
        addPointer(end);
}

// The settings each element's isSimilarToStyleElement reads under the mask, and the name the
// style's test looks the element up by.
bool KindsBySettings::addStyleElement(const MorvaneStyle& style, const StyleElement& element)
{
    const QString name = style.nameOfStyle(&element);
    if (name.isNull())
        return false;
    addText(name);
    const Class kind = classOf(typeid(element));
    addValue(int(kind));
    switch (kind) {
    case Class::Fill: {
        if (!(m_mask & StyleFilterFill))
            return true;
        const auto& fill = static_cast<const FillStyleElement&>(element);
        if (!addColorElement(fill) || !addColor(fill.gradientColor()) || !addColor(fill.middleColor()))
            return false;
        addValue(fill.fillType());
        addValue(fill.tripleBlend());
        addValue(fill.middleFraction());
        addValue(fill.gradientAngle());
        addPoint(fill.gradientCenter());
        return true;
    }
    case Class::Stroke: return !(m_mask & StyleFilterStroke) || addStroke(static_cast<const StrokeStyleElement&>(element));
    case Class::LineElement: {
        const auto& line = static_cast<const LineStyleElement&>(element);
        if ((m_mask & StyleFilterStroke) && !addStroke(line))
            return false;
        if (m_mask & StyleFilterLineType) {
            addValue(line.lineType());
            addValue(line.hopType());
        }
        if (m_mask & StyleFilterArrows) {
            addValue(line.headScale());
            addValue(line.tailScale());
            addLineEnd(line.headArrow());
            addLineEnd(line.tailArrow());
        }
        return true;
    }
    case Class::Shadow: {
        if (!(m_mask & StyleFilterShadow))
            return true;
        const auto& shadow = static_cast<const ShadowStyleElement&>(element);
        if (!addColorElement(shadow))
            return false;
        addValue(shadow.fuzziness());
        addPoint(shadow.shadowVector());
        addValue(shadow.drawImmediatelyBeneath());
        return true;
    }
    case Class::TextPosition: {
        if (!(m_mask & StyleFilterTextPosition))
            return true;
        const auto& position = static_cast<const TextPositionStyleElement&>(element);
        addValue(position.textFlow());
        addValue(position.verticalPlacement());
        addValue(position.rotation());
        addValue(position.useAbsoluteRotation());
        const QRectF scale = position.textScale();
        addPoint(scale.topLeft());
        addPoint({scale.width(), scale.height()});
        addValue(position.autoWrap());
        addValue(position.verticalPadding());
        addValue(position.paddingAroundTextInPixels());
        addValue(position.horizontalAlignment());
        return true;
    }
    case Class::ImageFill: {
        if (!(m_mask & StyleFilterImageFill))
            return true;
        const auto& image = static_cast<const ImageFillStyleElement&>(element);
        addValue(image.imageOpacity());
        addPoint(image.imageOffset());
        addValue(image.imageScale());
        addValue(image.imageSizing());
        return true;
    }
    default: return false;
    }
}

// Every element the style's test (MorvaneStyle::isSimilarToStyle) may look up.
bool KindsBySettings::addStyle(const MorvaneStyle* style)
{
    if (!style)
        return false;
    // The elements are known by the style's shortcuts (a line's stroke is its line element);
    // a style holding any other element has no key.
    const StyleElement* const shortcuts[] = {style->fillStyle(), style->lineStyle(), style->shadowStyle(),
                                             style->textPositionStyle(), style->imageFillStyle()};
    qsizetype known = 0;
    for (const StyleElement* element : shortcuts) {
        addValue(element != nullptr);
        if (element && !addStyleElement(*style, *element))
            return false;
        known += element != nullptr;
    }
    if (const StyleElement* stroke = style->strokeStyle(); stroke && stroke != style->lineStyle()) {
        if (!addStyleElement(*style, *stroke))
            return false;
        ++known;
    }
    return known == style->count();
}

// What the tests of ShapedGraphic (with SolidGraphic's) and LineGraphic read of the graphic
// they are given.
bool KindsBySettings::makeKey(const Graphic* graphic)
{
    m_size = 0;
    m_hash = 0;
    m_found = -1;
    const std::type_info& type = typeid(*graphic);
    addPointer(&type);
    const Class kind = classOf(type);
    if (kind == Class::Shaped) {
        const auto* shaped = static_cast<const ShapedGraphic*>(graphic);
        if (shaped->imageFill())
            return false;
        addValue(shaped->isLineLabel());
        const TextArea* text = shaped->textArea();
        const bool hasText = text && text->contentsLength() > 0;
        if (hasText && (m_mask & StyleFilterTextFonts))
            return false; // the first character's font and colour
        addValue(hasText);
        if (m_mask & kShapeKindBit) {
            const Shape* shape = shaped->shape();
            if (!shape || classOf(typeid(*shape)) != Class::NamedShape)
                return false;
            addPointer(&typeid(*shape));
            addText(shape->shapeName());
        }
    } else if (kind != Class::Line) {
        return false;
    }
    if (!addStyle(graphic->styleForReading()) || m_size > kMostWords)
        return false;
    const auto first = m_firstOfHash.constFind(m_hash);
    for (qsizetype i = first == m_firstOfHash.cend() ? -1 : *first; i >= 0; i = m_known[size_t(i)].next) {
        const std::vector<quint64>& words = m_known[size_t(i)].words;
        if (qsizetype(words.size()) == m_size && std::equal(words.begin(), words.end(), m_words.begin())) {
            m_found = i;
            break;
        }
    }
    return true;
}

void KindsBySettings::keepKind(int kind)
{
    if (m_found >= 0) {
        m_known[size_t(m_found)].kind = kind;
        return;
    }
    const auto first = m_firstOfHash.constFind(m_hash);
    m_known.push_back({std::vector<quint64>(m_words.begin(), m_words.begin() + m_size), kind,
                       first == m_firstOfHash.cend() ? -1 : *first});
    m_found = qsizetype(m_known.size()) - 1;
    m_firstOfHash.insert(m_hash, m_found);
}

} // namespace

const QString SelectionInspector::SelectionFilterKey = QStringLiteral("SelectionFilter");

SelectionInspector::SelectionInspector() = default;

SelectionInspector::~SelectionInspector()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_emptySelectionTitle && !m_emptySelectionTitle->parent())
        delete m_emptySelectionTitle;
}

void SelectionInspector::registerInspectorClass()
{
    UserDefaults::standardUserDefaults().registerDefaults({{SelectionFilterKey, kDefaultSelectionFilter}});
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("SelectionInspector"),
                                                [] { return Ref<KIInspector>(makeRef<SelectionInspector>()); });
}

bool SelectionInspector::initWithDictionary(const QVariantMap& dictionary, const QString& bundleIdentifier)
{
    if (!InspectorPanel::initWithDictionary(dictionary, bundleIdentifier))
        return false;
    if (!UserDefaults::standardUserDefaults().registeredDefaults().contains(SelectionFilterKey))
        UserDefaults::standardUserDefaults().registerDefaults({{SelectionFilterKey, kDefaultSelectionFilter}});
    m_filterStylesPreference = KFPreferenceWrapper::sharedPreferenceWrapper().preferenceForKey(SelectionFilterKey);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, GraphicsDidChangeNotification, nullptr, [this](const Notification& n) { graphicsDidChange(n); });
    center.addObserver(this, LayerDidChangeInModelNotification, nullptr, [this](const Notification& n) { _layerInModelChanged(n); });
    center.addObserver(this, KMGraphicSelectionDidChangeNotification, nullptr, [this](const Notification& n) { selectionDidChange(n); });
    center.addObserver(this, ModelRemovedGraphicNotification, nullptr, [this](const Notification& n) { graphicDidDelete(n); });
    return true;
}

QString SelectionInspector::label() const { return selectionLocalized("Selection"); }

KFPredicate SelectionInspector::inspectsClass() const { return KFPredicate::isKindOfClassPredicate<MorvaneView>(); }

qint64 SelectionInspector::filterStyles() const
{
    return m_filterStylesPreference ? m_filterStylesPreference->integerValue() : kDefaultSelectionFilter;
}

// ---- The view -------------------------------------------------------------------------------

void SelectionInspector::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("Selection"));
    m_selectionPulldown = new QToolButton(view);
    m_selectionPulldown->setText(selectionLocalized("Compare"));
    m_selectionPulldown->setToolTip(selectionLocalized("What counts when graphics are compared"));
    m_selectionPulldown->setPopupMode(QToolButton::InstantPopup);
    m_filterMenu = new QMenu(m_selectionPulldown);
    for (const FilterItem& item : kFilterItems) {
        QAction* action = m_filterMenu->addAction(selectionLocalized(item.title));
        action->setData(item.tag);
        action->setCheckable(item.tag > 0);
        QObject::connect(action, &QAction::triggered, view, [this, tag = item.tag] { filterButtonAction(tag); });
        if (item.tag == 0)
            m_filterMenu->addSeparator();
    }
    QObject::connect(m_filterMenu, &QMenu::aboutToShow, view, [this] {
        for (QAction* action : m_filterMenu->actions())
            if (action->isCheckable())
                action->setChecked(filterItemIsChecked(action->data().toInt()));
    });
    m_selectionPulldown->setMenu(m_filterMenu);
    m_searchField = new QLineEdit(view);
    m_searchField->setPlaceholderText(selectionLocalized("Search"));
    m_searchField->setClearButtonEnabled(true);
    QObject::connect(m_searchField, &QLineEdit::returnPressed, view, [this] { startSearch(m_searchField->text()); });
    m_scrollView = new QScrollArea(view);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setMinimumHeight(GraphicCell::kCellHeight * 3);
    m_selectionMatrix = new GraphicMatrix;
    m_selectionMatrix->setSelectionInspector(this);
    m_emptySelectionTitle = new QLabel(selectionLocalized("No graphics to list"), view);
    m_emptySelectionTitle->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(view);
    auto* top = new QHBoxLayout;
    top->addWidget(m_selectionPulldown);
    top->addWidget(m_searchField, 1);
    layout->addLayout(top);
    layout->addWidget(m_scrollView, 1);
    layout->addWidget(m_emptySelectionTitle);
    setInspectionView(view);
}

bool SelectionInspector::loadNib(const QString&)
{
    buildView();
    return true;
}

void SelectionInspector::awakeFromNib()
{
    InspectorPanel::awakeFromNib();
    m_scrollView->setWidget(m_selectionMatrix);
    m_emptySelectionTitle->setParent(nullptr); // shown in the matrix's place only while there is no kind
    QPalette white = m_selectionMatrix->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_selectionMatrix->setPalette(white);
    m_selectionMatrix->setCellSize(GraphicCell::cellSize());
    new ResizeWatcher(m_scrollView->viewport(), [this] { updateSelectionMatrixSize(); });
    updateSelectionMatrixSize();
}

// Whole cells fill the visible width: as many columns of the class's width as fit, each widened
// by an equal share of what is left. Done at every resize, as the pane's window can be resized.
static int widenedCellWidth(int visibleWidth)
{
    const int visible = std::max(visibleWidth, GraphicCell::kCellWidth);
    const int columns = std::max(visible / GraphicCell::kCellWidth, 1);
    return GraphicCell::kCellWidth + (visible - GraphicCell::kCellWidth * columns) / columns;
}

// ---- Listing -------------------------------------------------------------------------------

QList<KMModel*> SelectionInspector::selectedModels(MorvaneWindowController* controller)
{
    if (!controller)
        return {};
    const QList<KMModel*> chosen = controller->selectedOutlineCanvases();
    if (!chosen.isEmpty())
        return chosen;
    if (KMModel* current = controller->currentModel())
        return {current};
    return {};
}

SelectionInspector::Section SelectionInspector::sectionForGraphic(const Graphic* graphic)
{
    if (dynamic_cast<const ShapedGraphic*>(graphic))
        return ShapesSection;
    if (dynamic_cast<const LineGraphic*>(graphic))
        return LinesSection;
    return OthersSection;
}

int SelectionInspector::sectionStart(Section section) const
{
    int start = 0;
    for (int k = 0; k < section; ++k)
        start += int(m_counts[k]);
    return start;
}

SelectionInspector::Section SelectionInspector::sectionOfCellIndex(int index) const
{
    if (index < int(m_counts[0]))
        return ShapesSection;
    if (index < int(m_counts[0] + m_counts[1]))
        return LinesSection;
    return OthersSection;
}

bool SelectionInspector::isShownInWindow() const
{
    return isViewLoaded() && const_cast<SelectionInspector*>(this)->inspectionView()->isVisible();
}

bool SelectionInspector::isListedCanvas(const KMModel* canvas) const
{
    for (const KFWeakRef<KMModel>& model : m_lastModels)
        if (canvas && model.get() == canvas)
            return true;
    return false;
}

QList<Graphic*> SelectionInspector::selectedUniqueGraphics() const
{
    QList<Graphic*> graphics;
    if (!m_selectionMatrix)
        return graphics;
    for (int i = 0; i < numberOfKinds(); ++i)
        if (GraphicCell* cell = m_selectionMatrix->cellAtIndex(i); cell && cell->graphic() && cell->selectedCount() > 0)
            graphics.append(cell->graphic());
    return graphics;
}

void SelectionInspector::rebuildSelectionMatrix()
{
    for (int i = 0; i < m_selectionMatrix->numberOfCells(); ++i)
        m_selectionMatrix->cellAtIndex(i)->resetState();
    updateSelectionMatrixSize();
}

void SelectionInspector::updateSelectionMatrixSize()
{
    if (!m_selectionMatrix || !m_scrollView)
        return;
    const int n = numberOfKinds();
    const QSize visible = m_scrollView->viewport()->size();
    m_selectionMatrix->setCellSize(QSize(widenedCellWidth(visible.width()), GraphicCell::kCellHeight));
    const int columns = std::max(visible.width() / GraphicCell::kCellWidth, 1);
    const int rows = (n + columns - 1) / columns;
    m_selectionMatrix->renewCellRows(rows, columns);
    m_selectionMatrix->sizeToCells();
    m_selectionMatrix->resize(m_selectionMatrix->size().expandedTo(visible));
    m_selectionMatrix->update();
}

bool SelectionInspector::insertGraphic(Graphic* graphic, GraphicCell* hole)
{
    return insertGraphicFrom(graphic, hole, 0, nullptr);
}

bool SelectionInspector::insertGraphicFrom(Graphic* graphic, GraphicCell* hole, int skipped, int* landed)
{
    if (!graphic || layerHides(graphic))
        return false;
    const Section section = sectionForGraphic(graphic);
    const int start = sectionStart(section);
    const int end = start + int(m_counts[section]);
    const qint32 filter = qint32(filterStyles());
    for (int i = start + skipped; i < end; ++i) {
        GraphicCell* cell = m_selectionMatrix->cellAtIndex(i);
        if (cell && cell->graphic() && cell->graphic()->isSimilarToGraphic(graphic, filter)) {
            cell->addGraphic(graphic);
            if (landed)
                *landed = i - start;
            return false;
        }
    }
    if (hole) {
        hole->addGraphic(graphic);
        return false;
    }
    auto cell = std::make_unique<GraphicCell>();
    cell->setWindowController(m_lastController);
    cell->addGraphic(graphic);
    m_selectionMatrix->insertCell(std::move(cell), end);
    ++m_counts[section];
    if (landed)
        *landed = end - start;
    return true;
}

void SelectionInspector::removeCell(GraphicCell* cell)
{
    const int index = m_selectionMatrix->indexOfCell(cell);
    if (index < 0 || index >= numberOfKinds())
        return;
    const Section section = sectionOfCellIndex(index);
    m_possibleCellMergers.removeAll(cell);
    m_selectionMatrix->removeCellAtIndex(index);
    --m_counts[section];
}

void SelectionInspector::fullRebuild(MorvaneWindowController* controller, const QList<KMModel*>& models,
                                     const QList<KMSelection*>& selections)
{
    ++m_fullRebuilds;
    m_lastController = controller;
    m_lastSelections.clear();
    for (KMSelection* selection : selections)
        m_lastSelections.append(KFWeakRef<KMSelection>(selection));
    m_lastModels.clear();
    for (KMModel* model : models)
        m_lastModels.append(KFWeakRef<KMModel>(model));
    m_possibleCellMergers.clear();
    m_selectionMatrix->removeAllCells();
    m_counts[0] = m_counts[1] = m_counts[2] = 0;
    m_lastGraphics.clear();
    QList<Graphic*> order;
    qsizetype listed = 0;
    for (KMModel* model : models)
        listed += model->graphics().size();
    m_lastGraphics.reserve(listed);
    order.reserve(listed);
    for (KMModel* model : models)
        for (const Ref<Graphic>& graphic : model->graphics())
            if (!m_lastGraphics.contains(graphic.get())) {
                m_lastGraphics.insert(graphic.get(), graphic);
                order.append(graphic.get());
            }
    // Kinds are only added here, each at the end of its section: every kind before the one a
    // graphic joined is unlike it, and so unlike every later graphic of its key, which starts
    // looking at that kind. The similarity test still decides every kind a graphic joins.
    KindsBySettings kinds{quint32(filterStyles())};
    for (Graphic* graphic : order) {
        if (!kinds.makeKey(graphic)) {
            insertGraphic(graphic, nullptr);
            continue;
        }
        int landed = -1;
        insertGraphicFrom(graphic, nullptr, std::max(kinds.kindOfKey(), 0), &landed);
        if (landed >= 0)
            kinds.keepKind(landed);
    }
    rebuildSelectionMatrix();
    m_selectionDidChange = false;
}

GraphicCell* SelectionInspector::updatableCellForGraphic(Graphic* graphic) const
{
    const Section section = sectionForGraphic(graphic);
    const int start = sectionStart(section);
    for (int i = start; i < start + int(m_counts[section]); ++i)
        if (GraphicCell* cell = m_selectionMatrix->cellAtIndex(i); cell && cell->containsGraphic(graphic))
            return cell;
    return nullptr;
}

bool SelectionInspector::updateGraphicsInCell(const QList<Graphic*>& changed, GraphicCell* cell, GraphicSet& homeless,
                                              GraphicSet& deleted)
{
    Graphic* rep = nullptr;
    if (changed.size() < cell->numberOfGraphics()) {
        if (changed.contains(cell->graphic())) {
            const QSet<Graphic*> moved(changed.begin(), changed.end());
            for (const Ref<Graphic>& graphic : cell->graphics())
                if (!moved.contains(graphic.get()))
                    rep = graphic.get();
        } else {
            rep = cell->graphic();
        }
    } else if (!m_possibleCellMergers.contains(cell)) {
        m_possibleCellMergers.append(cell);
    }
    const qint32 filter = qint32(filterStyles());
    for (Graphic* g : changed) {
        if (g->group() || !g->layer() || layerHides(g)) {
            deleted.insert(g);
            cell->removeGraphic(g);
            continue;
        }
        Graphic* e = rep ? rep : cell->graphic();
        if (!e || (g != e && !e->isSimilarToGraphic(g, filter))) {
            cell->removeGraphic(g);
            homeless.insert(g);
        }
    }
    if (cell->graphic())
        return false;
    removeCell(cell);
    return true;
}

bool SelectionInspector::checkCellForMerger(GraphicCell* cell)
{
    const int index = m_selectionMatrix->indexOfCell(cell);
    if (index < 0 || index >= numberOfKinds() || !cell->graphic())
        return false;
    const Section section = sectionOfCellIndex(index);
    const int start = sectionStart(section);
    const qint32 filter = qint32(filterStyles());
    for (int i = start; i < start + int(m_counts[section]); ++i) {
        GraphicCell* other = m_selectionMatrix->cellAtIndex(i);
        if (other == cell || !other->graphic() || !other->graphic()->isSimilarToGraphic(cell->graphic(), filter))
            continue;
        const std::vector<Ref<Graphic>> moving = cell->graphics();
        for (const Ref<Graphic>& graphic : moving) {
            cell->removeGraphic(graphic.get());
            other->addGraphic(graphic.get());
        }
        removeCell(cell);
        return true;
    }
    return false;
}

void SelectionInspector::incrementalUpdate()
{
    for (const Ref<Graphic>& graphic : m_changedGraphics)
        m_lastGraphics.insert(graphic.get(), graphic);
    QList<GraphicCell*> cellOrder;
    QHash<GraphicCell*, QList<Graphic*>> byCell; // cells compared by identity
    GraphicSet homeless;
    GraphicSet deleted;
    for (const Ref<Graphic>& ref : m_changedGraphics) {
        Graphic* graphic = ref.get();
        if (GraphicCell* cell = updatableCellForGraphic(graphic)) {
            if (!byCell.contains(cell))
                cellOrder.append(cell);
            byCell[cell].append(graphic);
        } else if (!graphic->group() && graphic->layer() && !layerHides(graphic)) {
            homeless.insert(graphic);
        } else {
            deleted.insert(graphic);
        }
    }
    bool reshaped = false;
    for (GraphicCell* cell : cellOrder)
        reshaped = updateGraphicsInCell(byCell.value(cell), cell, homeless, deleted) || reshaped;
    for (Graphic* graphic : deleted)
        m_lastGraphics.remove(graphic);
    const QList<GraphicCell*> mergers = std::exchange(m_possibleCellMergers, {});
    for (GraphicCell* cell : mergers)
        if (m_selectionMatrix->indexOfCell(cell) >= 0)
            reshaped = checkCellForMerger(cell) || reshaped;
    // Homeless graphics go in canvas order, so that kinds appear as the canvas lists them.
    QList<Graphic*> order;
    for (const Ref<Graphic>& graphic : m_changedGraphics)
        if (homeless.contains(graphic.get()))
            order.append(graphic.get());
    for (Graphic* graphic : order)
        reshaped = insertGraphic(graphic, nullptr) || reshaped;
    if (reshaped) {
        rebuildSelectionMatrix();
    } else {
        for (int i = 0; i < m_selectionMatrix->numberOfCells(); ++i)
            m_selectionMatrix->cellAtIndex(i)->resetState();
        m_selectionMatrix->update();
    }
}

void SelectionInspector::showEmptyTitleIfNeeded()
{
    if (!m_emptySelectionTitle || !isViewLoaded())
        return;
    QWidget* view = inspectionView();
    auto* layout = qobject_cast<QVBoxLayout*>(view->layout());
    if (numberOfKinds() == 0) {
        if (m_emptySelectionTitle->parent() != view) {
            m_emptySelectionTitle->setParent(view);
            if (layout)
                layout->addWidget(m_emptySelectionTitle);
            m_emptySelectionTitle->show();
        }
    } else if (m_emptySelectionTitle->parent()) {
        if (layout)
            layout->removeWidget(m_emptySelectionTitle);
        m_emptySelectionTitle->setParent(nullptr);
    }
}

void SelectionInspector::update()
{
    if (!m_selectionMatrix)
        return;
    if (!isShownInWindow()) {
        m_lastSelections.clear();
        m_lastModels.clear();
        m_lastGraphics.clear();
        m_lastController = nullptr;
        m_possibleCellMergers.clear();
        for (int i = 0; i < m_selectionMatrix->numberOfCells(); ++i)
            m_selectionMatrix->cellAtIndex(i)->removeAllGraphics();
        m_counts[0] = m_counts[1] = m_counts[2] = 0;
        return;
    }
    auto* controller = dynamic_cast<MorvaneWindowController*>(KMDocumentController::mainWindowController());
    const QList<KMModel*> models = selectedModels(controller);
    QList<KMSelection*> selections;
    for (KMModel* model : models)
        if (KMSelection* selection = controller->selectionForModel(model))
            selections.append(selection);
    bool changed = controller != m_lastController.data() || selections.size() != m_lastSelections.size();
    for (qsizetype i = 0; !changed && i < selections.size(); ++i) {
        bool known = false;
        for (const KFWeakRef<KMSelection>& last : m_lastSelections)
            known = known || last.get() == selections.at(i);
        changed = !known;
    }
    m_selectionPulldown->setEnabled(!models.isEmpty());
    if (changed) {
        fullRebuild(controller, models, selections);
    } else {
        if (!m_changedGraphics.isEmpty())
            incrementalUpdate();
        if (m_selectionDidChange) {
            for (int i = 0; i < m_selectionMatrix->numberOfCells(); ++i)
                m_selectionMatrix->cellAtIndex(i)->recalculateSelection();
            m_selectionMatrix->update();
        }
    }
    m_selectionDidChange = false;
    showEmptyTitleIfNeeded();
    m_changedGraphics.clear();
    m_changedSet.clear();
}

// ---- Notifications -------------------------------------------------------------------------

void SelectionInspector::addChanged(Graphic* graphic)
{
    if (graphic && !m_changedSet.contains(graphic)) {
        m_changedSet.insert(graphic);
        m_changedGraphics.append(Ref<Graphic>(graphic));
    }
}

void SelectionInspector::selectionDidChange(const Notification&)
{
    m_selectionDidChange = true;
    setNeedsUpdate();
}

void SelectionInspector::graphicsDidChange(const Notification& notification)
{
    if (!isShownInWindow())
        return;
    bool added = false;
    Graphic* one = graphicFromUserInfo(notification.userInfo);
    const KMGraphicSet many = graphicsFromUserInfo(notification.userInfo);
    if (one && isListed(one)) {
        addChanged(one);
        added = true;
    } else if (!many.isEmpty()) {
        bool shares = false;
        for (Graphic* graphic : many)
            shares = shares || isListed(graphic);
        // A graphic just added to a listed canvas is announced alone: it gets its kind at the
        // next update rather than waiting for a full rebuild.
        if (shares || isListedCanvas(static_cast<const KMModel*>(notification.sender))) {
            for (Graphic* graphic : many)
                addChanged(graphic);
            added = true;
        }
    }
    if (added)
        setNeedsUpdate();
}

void SelectionInspector::graphicDidDelete(const Notification& notification)
{
    Graphic* removed = graphicFromUserInfo(notification.userInfo);
    if (removed && isListed(removed)) {
        addChanged(removed);
        setNeedsUpdate();
    }
}

void SelectionInspector::_layerInModelChanged(const Notification& notification)
{
    KMLayer* layer = KMLayer::layerFromNotification(notification);
    if (!layer || !isListedCanvas(layer->model()))
        return;
    for (const Ref<Graphic>& graphic : layer->graphics())
        addChanged(graphic.get());
    setNeedsUpdate();
}

// ---- Actions -------------------------------------------------------------------------------

bool SelectionInspector::filterItemIsChecked(int tag) const { return tag > 0 && (filterStyles() & tag) != 0; }

void SelectionInspector::filterButtonAction(int tag)
{
    // The next update lists every kind anew under the new filter.
    m_lastController = nullptr;
    qint64 filter = filterStyles();
    if (tag == -1)
        filter = kAllFilterBits;
    else if (tag == 0)
        filter = 0;
    else
        filter ^= tag;
    if (m_filterStylesPreference)
        m_filterStylesPreference->setIntegerValue(filter);
    setNeedsUpdate();
}

void SelectionInspector::startSearch(const QString& text)
{
    auto* controller = dynamic_cast<MorvaneWindowController*>(KMDocumentController::mainWindowController());
    for (KMModel* model : selectedModels(controller)) {
        KMSelection* selection = controller->selectionForModel(model);
        if (!selection)
            continue;
        selection->beginSelectionChange();
        selection->clearSelection();
        if (!text.isEmpty()) {
            QList<Graphic*> found;
            for (const Ref<Graphic>& graphic : model->graphics())
                if (textHolds(graphic.get(), text))
                    found.append(graphic.get());
            selection->selectGraphics(found);
        }
        selection->endSelectionChange();
    }
    switchModelsIfNeeded();
}

void SelectionInspector::switchModelsIfNeeded()
{
    auto* controller = dynamic_cast<MorvaneWindowController*>(KMDocumentController::mainWindowController());
    if (!controller)
        return;
    const auto hasSelected = [controller](KMModel* model) {
        KMSelection* selection = model ? controller->selectionForModel(model) : nullptr;
        return selection && !selection->selectedGraphics().isEmpty();
    };
    if (hasSelected(controller->currentModel()))
        return;
    for (KMModel* model : selectedModels(controller))
        if (hasSelected(model)) {
            controller->displayModel(model);
            return;
        }
}
