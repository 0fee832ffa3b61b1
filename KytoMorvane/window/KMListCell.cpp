/*
 * Paints the rows of the graphics list and works out their titles and frames. paint() fetches the
 * item behind an index, takes its words from titleForItem() and its positions from contentFrame()
 * and titleRect(), so drawing and measuring rest on the same numbers. The preference for
 * identifiers is read afresh at each call, which lets one repaint follow a change of it. Items are
 * told apart by dynamic_cast, shared layers being tested before ordinary ones.
 */
#include "window/KMListCell.h"

#include "shell/KytoMorvaneBundle.h"
#include "window/KMListController.h"
#include "window/KMListView.h"

#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/SolidGraphic.h"
#include "graphics/Subgraph.h"
#include "styles/MorvaneStyle.h"
#include "styles/FillStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include "AppKit/TextStorage.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

QString listCellLocalized(const char* key) { return KMLocalizedString(QString::fromLatin1(key)); }

// The plain characters a graphic shows as its text; empty for none.
QString plainTextOf(const Graphic* graphic)
{
    // Each step may end in null: a graphic that is no SolidGraphic, one without a text area, or an
    // area without contents all give the empty string. A null graphic does too, since dynamic_cast
    // passes null through.
    auto* solid = dynamic_cast<const SolidGraphic*>(graphic);
    TextArea* area = solid ? solid->textArea() : nullptr;
    const TextStorage* contents = area ? area->activeContents() : nullptr;
    return contents ? contents->string() : QString();
}

// "Group" as a noun; the table's key tells it from the verb.
QString groupNoun()
{
    // A lookup that returns the key itself counts as no translation; the row then reads "Group"
    // rather than "Group (noun)".
    const QString key = QStringLiteral("Group (noun)");
    const QString text = KMLocalizedString(key);
    return text == key ? QStringLiteral("Group") : text;
}

bool draws(const StyleElement* element) { return element && element->valueForKey(QStringLiteral("draws")).toBool(); }

// "Label" with the text "abc" gives "Label: abc"; with empty text it stays "Label", without a
// dangling colon.
QString withText(const QString& kind, const QString& text) { return text.isEmpty() ? kind : kind + QStringLiteral(": ") + text; }

// The canvas whose graphics or layers a row shows.
KMModel* canvasOfItem(KFObject* item)
{
    // A null item passes through all three casts and ends as a null canvas, which paint() accepts.
    if (auto* graphic = dynamic_cast<Graphic*>(item))
        return graphic->model();
    if (auto* clone = dynamic_cast<KMLayerClone*>(item))
        return clone->model();
    if (auto* layer = dynamic_cast<KMLayer*>(item))
        return layer->model();
    return nullptr;
}

} // namespace

KMListCell::KMListCell(KMListView* view) : QStyledItemDelegate(view), m_view(view) {}

bool KMListCell::showsGraphicIDs()
{
    return KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(KMListController::ShowGraphicIDsKey);
}

QFont KMListCell::identifierFont()
{
    // contentFrame() measures identifiers with this font and paint() draws them with it; using
    // another font in either place would let the digits run into the picture.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(9);
    return font;
}

QFont KMListCell::graphicTitleFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    return font;
}

QFont KMListCell::layerTitleFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

QString KMListCell::titleForItem(KFObject* item)
{
    // A shared layer is titled after the canvas of its master layer. When the master or its canvas
    // is gone the title is empty, and paint() then draws no text.
    if (auto* clone = dynamic_cast<KMLayerClone*>(item)) {
        KMLayer* master = clone->masterLayer();
        return master && master->model() ? master->model()->sheetTitle() : QString();
    }
    if (auto* layer = dynamic_cast<KMLayer*>(item))
        return layer->name();
    auto* graphic = dynamic_cast<Graphic*>(item);
    if (!graphic)
        return {};
    // Labels are settled before shapes, so a label without fill or stroke does not become "Text:
    // …".
    if (graphic->isLineLabel())
        return withText(listCellLocalized("Label"), plainTextOf(graphic));
    if (auto* shape = dynamic_cast<ShapedGraphic*>(graphic)) {
        const MorvaneStyle* style = shape->style();
        const QString text = plainTextOf(shape);
        const bool drawsFill = style && draws(style->fillStyle());
        const bool drawsStroke = style && draws(style->strokeStyle());
        // Only a shape that shows nothing but its text is called "Text"; a fill, a stroke or an
        // image makes it fall through to its short description. A shape without a style counts as
        // drawing neither fill nor stroke.
        if (!drawsFill && !drawsStroke && !text.isEmpty() && !shape->imageFill())
            return listCellLocalized("Text") + QStringLiteral(": ") + text;
    }
    if (auto* subgraph = dynamic_cast<Subgraph*>(graphic))
        return withText(groupNoun(), plainTextOf(subgraph->backgroundGraphic()));
    return graphic->shortHumanReadableDescription();
}

QRectF KMListCell::contentFrame(const QRectF& cellFrame, const Graphic* graphic)
{
    if (!graphic || !showsGraphicIDs())
        return cellFrame;
    const QString identifier = QString::number(graphic->uniqueID());
    const qreal width = QFontMetricsF(identifierFont()).horizontalAdvance(identifier);
    // An identifier 30 wide gives a start of 37, one 10 wide the minimum of 25. With a start of
    // 37, a cell at x 20 and 200 wide becomes x 37 and 183 wide: the right edge stays at 220.
    const qreal start = std::max(kMinimumContentStart, width + 7);
    if (cellFrame.x() >= start)
        return cellFrame;
    return QRectF(start, cellFrame.y(), cellFrame.width() - (start - cellFrame.x()), cellFrame.height());
}

QRectF KMListCell::titleRect(const QRectF& cellFrame, KFObject* item)
{
    // A null item takes the layer indent as well. Past this test the item is known to be a
    // Graphic, which is what makes the static_cast below valid.
    if (!dynamic_cast<Graphic*>(item))
        return cellFrame.adjusted(kLayerTitleIndent, 0, 0, 0);
    QRectF frame = contentFrame(cellFrame, static_cast<Graphic*>(item)).adjusted(kGraphicTitleIndent, 0, 0, 0);
    if (showsGraphicIDs())
        frame.adjust(kIdentifierTitleShift, 0, 0, 0);
    return frame;
}

QSize KMListCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
}

void KMListCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    KFObject* item = m_view->itemForIndex(index);
    const QString title = titleForItem(item);
    const QRectF cell(option.rect);
    auto* graphic = dynamic_cast<Graphic*>(item);
    painter->save();
    if (graphic && showsGraphicIDs()) {
        painter->setFont(identifierFont());
        painter->setPen(Qt::darkGray);
        // The x of 3 is not taken from the cell, so identifiers line up at the left edge however
        // deep the row is indented.
        painter->drawText(QRectF(3, cell.y() + 5, cell.width(), cell.height()), Qt::AlignLeft | Qt::AlignTop,
                          QString::number(graphic->uniqueID()));
    }
    if (graphic) {
        const QRectF content = contentFrame(cell, graphic);
        const QImage picture = graphic->outlineImageChit();
        if (!picture.isNull()) {
            const QSizeF size = picture.deviceIndependentSize();
            // Rounding down keeps the offset whole: a picture 15 high in a row of 20 starts 2
            // below the top, not 2.5.
            painter->drawImage(QPointF(content.x(), content.y() + std::floor((content.height() - size.height()) / 2)), picture);
        }
    }
    if (!title.isEmpty()) {
        const bool shared = dynamic_cast<KMLayerClone*>(item) != nullptr;
        const bool layer = !graphic;
        KMModel* canvas = canvasOfItem(item);
        QColor colour = Qt::black;
        if (shared || (canvas && canvas->isMasterModel()))
            colour = KMLayerClone::masterLayerLabelColor();
        const QFont font = layer ? layerTitleFont() : graphicTitleFont();
        const QRectF frame = titleRect(cell, item);
        // For a row at y 40 and 20 high the text starts at 40 + 10 - 6 - 2 = 42. The text is
        // aligned to the top, so this y places it.
        const QRectF text(frame.x(), std::floor(frame.y() + frame.height() / 2 - 6) - 2, frame.width(), 20);
        painter->setFont(font);
        const QString shown = QFontMetricsF(font).elidedText(title, Qt::ElideRight, text.width());
        if (layer) {
            // The white copy goes first and one point lower, so the coloured title lies over its
            // own shadow.
            painter->setPen(Qt::white);
            painter->drawText(text.translated(0, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
        }
        painter->setPen(colour);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    }
    painter->restore();
}
