/*
 * Puts an image into the fill of the selected graphics and edits how it is drawn: its sizing,
 * opacity, scale and offset. loadNib builds the controls in code and then connects them, since the
 * connections use the finished view as their context. update reads the unlocked solid graphics
 * into the controls, showing the first one's values and noting where the others differ. Edits go
 * back through changeImageFills, which touches only fills that hold an image, or through
 * _setImage, which brings in a new one from the file panel or the well. While code fills the
 * controls, m_updating is set so that their signals are not taken for edits.
 */
#include "inspectors/ImageInspector.h"

#include "inspectors/InspectorBatch.h"
#include "inspectors/KMTagMatrix.h"
#include "inspectors/KMTextField.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/SolidGraphic.h"
#include "images/FileReference.h"
#include "images/ImageFill.h"
#include "images/ImageReference.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/Workspace.h"
#include "Foundation/UndoManager.h"
#include "Graphics/Image.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoFoundation/KFCollectionAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <unordered_map>

namespace {

constexpr int kImageWellSide = 104;   // points
constexpr int kPercentFieldWidth = 48; // points
constexpr int kOpacitySteps = 100;     // the slider shows percent

QString imageLocalized(const char* text) { return QCoreApplication::translate("ImageInspector", text); }

// Holds the one panel function that every image pane shares. It starts out empty, and
// addImageAction then falls back to runDesktopOpenPanel. Being a static inside the function, it is
// constructed on first use, whichever of the setter and the action comes first.
ImageInspector::OpenPanel& openPanelSlot()
{
    static ImageInspector::OpenPanel panel;
    return panel;
}

// The types the image class reads: its bitmap formats and the vector documents it draws.
QStringList imageFileTypes()
{
    QStringList patterns;
    // Qt builds this list from the image plugins it finds at run time, so the filter can differ
    // between machines. A format "png" becomes the pattern "*.png".
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    for (const char* vector : {"pdf", "eps", "ps"})
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(vector));
    return patterns;
}

// Runs the file dialog modally with the accessory added below its own rows, and gives back nothing
// when the user cancels. The accessory is only lent to the dialog: the caller still owns it
// afterwards.
std::optional<ImageInspector::Choice> runDesktopOpenPanel(QWidget* parent, QWidget* accessory)
{
    QFileDialog panel(parent, imageLocalized("Set Image"));
    panel.setOption(QFileDialog::DontUseNativeDialog); // the accessory needs the dialog's own layout
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter(imageLocalized("Images") + QStringLiteral(" (") + imageFileTypes().join(QLatin1Char(' ')) + QLatin1Char(')'));
    // Qt's own dialog lays itself out in a grid, so the accessory goes into a new last row across
    // all columns. With any other layout the cast gives null and the dialog runs without the
    // accessory.
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    const int answer = panel.exec();
    // Adding the accessory to the layout made it a child of the dialog, which is destroyed when
    // this function returns and deletes its children. Taking it out first keeps the widget and the
    // radio button chosen in it.
    accessory->setParent(nullptr); // kept by the pane for the next time
    if (answer != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    // The link flag stays false here because the user's choice is in the accessory's radio
    // buttons, which addImageAction reads itself.
    return ImageInspector::Choice{panel.selectedFiles().first(), false};
}

// A graphic may have no image fill, or a fill without an image; both count as having none.
bool hasImage(const SolidGraphic* graphic)
{
    const ImageFill* fill = graphic->imageFill();
    return fill && fill->image();
}

} // namespace

ImageInspector::ImageInspector() = default;

ImageInspector::~ImageInspector()
{
    // Between dialogs the accessory has no parent, so no other widget would delete it. If it was
    // never made the pointer is null and the delete does nothing.
    delete m_placeImageRadioButtonsView.data();
}

void ImageInspector::registerInspectorClass()
{
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("ImageInspector"), [] { return Ref<KIInspector>(makeRef<ImageInspector>()); });
}

// Replaces the file panel for all image panes at once. Passing an empty function brings the
// desktop dialog back.
void ImageInspector::setOpenPanel(OpenPanel panel)
{
    openPanelSlot() = std::move(panel);
}

QString ImageInspector::label() const { return imageLocalized("Image"); }

QString ImageInspector::styleElementName() const { return FillElementName; }

// Turns away whatever is not a solid graphic, solids that are on no canvas, and the canvas
// background; the style pane's own test then decides on the rest. The canvas test matters because
// the edits here work through graphic->model().
bool ImageInspector::mayInspectObject(const KIInspectedObject& object) const
{
    const auto* graphic = dynamic_cast<const SolidGraphic*>(object.object.get());
    if (!graphic || !graphic->model() || isCanvasBackgroundGraphic(graphic))
        return false;
    return StylishInspectorPanel::mayInspectObject(object);
}

// Gives the slider position as the base-4 logarithm of the scale, so equal distances mean equal
// factors: 1 gives 0, 4 gives 1, 0.25 gives -1 and 2 gives 0.5. Zero, negative and NaN scales have
// no logarithm and go to the slider's minimum. Large results are not cut off here; QSlider holds
// them to its range.
double ImageInspector::sliderValueForScale(float scale)
{
    return scale > 0 ? std::log(double(scale)) / std::log(4.0) : double(kScaleSliderMinimum);
}

// The inverse of sliderValueForScale: -1 gives 0.25, 0 gives 1 and 0.5 gives 2. Since a power of 4
// is above zero, the slider cannot ask for a scale of zero.
float ImageInspector::scaleForSliderValue(double value)
{
    return float(std::pow(4.0, value));
}

// QSlider holds whole numbers, so the logarithm is kept multiplied by kScaleStepsPerUnit and
// divided again here. Without a slider the answer is 0, which stands for a scale of 100 percent.
double ImageInspector::scaleSliderValue() const
{
    return m_imageScaleSlider ? double(m_imageScaleSlider->value()) / kScaleStepsPerUnit : 0.0;
}

// ---- The view -------------------------------------------------------------------------------

void ImageInspector::buildView()
{
    // The controls are made as children of this widget, so Qt deletes them together with it.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("Image"));

    m_imageButton = new QToolButton(view);
    m_imageButton->setText(imageLocalized("Image"));
    m_imageButton->setPopupMode(QToolButton::InstantPopup);
    m_imageMenu = new QMenu(m_imageButton);
    m_addImageMenuItem = m_imageMenu->addAction(imageLocalized("Set Image…"));
    m_removeImageMenuItem = m_imageMenu->addAction(imageLocalized("Remove Image"));
    m_aliasActionsMenuItemSeparator = m_imageMenu->addSeparator();
    m_openImageMenuItem = m_imageMenu->addAction(imageLocalized("Open"));
    m_revealImageMenuItem = m_imageMenu->addAction(imageLocalized("Reveal in File Manager"));
    m_embedImageMenuItem = m_imageMenu->addAction(imageLocalized("Embed Image"));
    m_imageButton->setMenu(m_imageMenu);

    m_offsetImageView = new KMOffsetImageView(view);
    m_offsetImageView->setFixedSize(kImageWellSide, kImageWellSide);
    m_offsetImageView->setTarget(this);
    m_offsetImageView->setToolTip(imageLocalized("Drop an image here; Control-drop links its file"));
    auto* xField = new KMTextField(view);
    auto* yField = new KMTextField(view);
    for (KMTextField* field : {xField, yField})
        field->setMaximumWidth(kPercentFieldWidth);
    m_offsetImageView->setFields(xField, yField);
    m_xOffsetButton = new QPushButton(QStringLiteral("↔"), view);
    m_yOffsetButton = new QPushButton(QStringLiteral("↕"), view);

    // The order of the columns matters. update selects a cell by its tag, but
    // imageSizingMatrixAction stores the number of the column, so ManualSize, Stretched and Tiled
    // have to equal their columns, 0, 1 and 2.
    m_imageSizingMatrix = new KMTagMatrix(1, 3,
                                          {{imageLocalized("Natural"), ManualSize},
                                           {imageLocalized("Stretch"), Stretched},
                                           {imageLocalized("Tile"), Tiled}},
                                          view);

    m_opacityTitleTextField = new QLabel(imageLocalized("Opacity:"), view);
    m_opacityTextField = new KMTextField(view);
    m_opacityTextField->setMaximumWidth(kPercentFieldWidth);
    m_opacityTextField->setMinimumValue(0);
    m_opacityTextField->setMaximumValue(kOpacitySteps);
    m_imageOpacitySlider = new QSlider(Qt::Horizontal, view);
    m_imageOpacitySlider->setRange(0, kOpacitySteps);
    m_opaqueButton = new QPushButton(QStringLiteral("●"), view);
    m_transparentButton = new QPushButton(QStringLiteral("○"), view);

    m_scaleTitleTextField = new QLabel(imageLocalized("Scale:"), view);
    m_scaleTextField = new KMTextField(view);
    m_scaleTextField->setMaximumWidth(kPercentFieldWidth);
    m_imageScaleSlider = new QSlider(Qt::Horizontal, view);
    m_imageScaleSlider->setRange(kScaleSliderMinimum * kScaleStepsPerUnit, kScaleSliderMaximum * kScaleStepsPerUnit);
    // Half a unit of the base-4 logarithm is a factor of 2, so paging the slider doubles or halves
    // the scale.
    m_imageScaleSlider->setPageStep(kScaleStepsPerUnit / 2);
    m_smallButton = new QPushButton(QStringLiteral("−"), view);
    m_largeButton = new QPushButton(QStringLiteral("+"), view);

    // Small symbol buttons keep the pane as narrow as the other style panes; tool tips name them.
    const struct {
        QPushButton* button;
        const char* tip;
    } symbols[] = {{m_xOffsetButton, "Center Horizontally"}, {m_yOffsetButton, "Center Vertically"},
                   {m_opaqueButton, "Opaque"},               {m_transparentButton, "Transparent"},
                   {m_smallButton, "Smaller"},               {m_largeButton, "Larger"}};
    for (const auto& symbol : symbols) {
        symbol.button->setToolTip(imageLocalized(symbol.tip));
        // Taking the width from the preferred height makes the buttons nearly square.
        symbol.button->setFixedWidth(symbol.button->sizeHint().height() + 4);
    }

    auto* layout = new QVBoxLayout(view);
    auto* top = new QHBoxLayout;
    top->addWidget(m_offsetImageView);
    auto* offsets = new QGridLayout;
    offsets->addWidget(new QLabel(QStringLiteral("x:"), view), 0, 0);
    offsets->addWidget(xField, 0, 1);
    offsets->addWidget(new QLabel(QStringLiteral("%"), view), 0, 2);
    offsets->addWidget(m_xOffsetButton, 0, 3);
    offsets->addWidget(new QLabel(QStringLiteral("y:"), view), 1, 0);
    offsets->addWidget(yField, 1, 1);
    offsets->addWidget(new QLabel(QStringLiteral("%"), view), 1, 2);
    offsets->addWidget(m_yOffsetButton, 1, 3);
    offsets->addWidget(m_imageButton, 2, 0, 1, 4);
    // The empty row below the button takes up spare height, so the offset rows stay together at
    // the top.
    offsets->setRowStretch(3, 1);
    top->addLayout(offsets);
    layout->addLayout(top);
    layout->addWidget(m_imageSizingMatrix);
    auto* opacity = new QHBoxLayout;
    opacity->addWidget(m_opacityTitleTextField);
    opacity->addWidget(m_transparentButton);
    opacity->addWidget(m_imageOpacitySlider, 1);
    opacity->addWidget(m_opaqueButton);
    opacity->addWidget(m_opacityTextField);
    layout->addLayout(opacity);
    auto* scale = new QHBoxLayout;
    scale->addWidget(m_scaleTitleTextField);
    scale->addWidget(m_smallButton);
    scale->addWidget(m_imageScaleSlider, 1);
    scale->addWidget(m_largeButton);
    scale->addWidget(m_scaleTextField);
    layout->addLayout(scale);
    layout->addStretch();
    // This has to happen before connectControls, which asks inspectionView() for the context
    // object of its connections.
    setInspectionView(view);
}

// Connects each control to its action with the view as context, so Qt drops the connections when
// the view is destroyed. Controls whose value update sets from code are wrapped in unlessUpdating;
// button clicks and menu items come from the user and need no such guard.
void ImageInspector::connectControls()
{
    QObject* context = inspectionView();
    // This names the member itself and not a copy. The flag is false at this moment and only
    // changes later, during update and imageOpacityAction.
    const bool& updating = m_updating;
    QObject::connect(m_addImageMenuItem, &QAction::triggered, context, [this] { addImageAction(); });
    QObject::connect(m_removeImageMenuItem, &QAction::triggered, context, [this] { removeImageAction(); });
    QObject::connect(m_openImageMenuItem, &QAction::triggered, context, [this] { aliasOpen(); });
    QObject::connect(m_revealImageMenuItem, &QAction::triggered, context, [this] { aliasReveal(); });
    QObject::connect(m_embedImageMenuItem, &QAction::triggered, context, [this] { aliasEmbed(); });
    QObject::connect(m_imageMenu, &QMenu::aboutToShow, context, [this] { menuNeedsUpdate(); });
    QObject::connect(m_offsetImageView, &KMOffsetImageView::action, context, [this] { imageWellAction(); });
    QObject::connect(m_imageSizingMatrix, &KIMatrix::action, context, unlessUpdating(updating, [this] { imageSizingMatrixAction(); }));
    QObject::connect(m_imageOpacitySlider, &QSlider::valueChanged, context,
                     unlessUpdating(updating, [this] { imageOpacityAction(m_imageOpacitySlider); }));
    QObject::connect(m_opacityTextField, &KMAbstractTextField::action, context,
                     unlessUpdating(updating, [this] { imageOpacityAction(m_opacityTextField); }));
    QObject::connect(m_imageScaleSlider, &QSlider::valueChanged, context,
                     unlessUpdating(updating, [this] { imageScaleAction(m_imageScaleSlider); }));
    QObject::connect(m_scaleTextField, &KMAbstractTextField::action, context,
                     unlessUpdating(updating, [this] { imageScaleAction(m_scaleTextField); }));
    // The buttons step or reset one quantity through the same actions as the controls.
    QObject::connect(m_xOffsetButton, &QPushButton::clicked, context,
                     [this] { setImageOffset(QPointF(0, m_offsetImageView->imageOffset().y())); });
    QObject::connect(m_yOffsetButton, &QPushButton::clicked, context,
                     [this] { setImageOffset(QPointF(m_offsetImageView->imageOffset().x(), 0)); });
    // Moving the slider emits valueChanged, which runs imageOpacityAction, so the field and the
    // fills follow without code of their own.
    QObject::connect(m_opaqueButton, &QPushButton::clicked, context, [this] { m_imageOpacitySlider->setValue(kOpacitySteps); });
    QObject::connect(m_transparentButton, &QPushButton::clicked, context, [this] { m_imageOpacitySlider->setValue(0); });
    // On a logarithmic slider, multiplying the scale is the same as adding a fixed distance. A
    // factor of 2, for example, is 0.5 units, or half of kScaleStepsPerUnit in slider steps. The
    // reciprocal factor gives a negative step, so Smaller undoes Larger as long as the slider does
    // not reach an end.
    const auto stepScale = [this](float factor) {
        const int step = int(std::lround(sliderValueForScale(factor) * kScaleStepsPerUnit));
        m_imageScaleSlider->setValue(m_imageScaleSlider->value() + step);
    };
    QObject::connect(m_largeButton, &QPushButton::clicked, context, [stepScale] { stepScale(kScaleButtonFactor); });
    QObject::connect(m_smallButton, &QPushButton::clicked, context, [stepScale] { stepScale(1 / kScaleButtonFactor); });
}

// Ignores the name because the view is made in code. The order is fixed: connectControls uses the
// controls and the view that buildView leaves behind.
bool ImageInspector::loadNib(const QString&)
{
    buildView();
    connectControls();
    return true;
}

void ImageInspector::awakeFromNib()
{
    StylishInspectorPanel::awakeFromNib();
    // Needs the field made by loadNib. The lower bound keeps the typed scale in a usable range; no
    // upper bound is set here.
    m_scaleTextField->setMinimumValue(kMinimumScalePercent);
}

// Makes the accessory on first use and hands out the same one afterwards, so the last choice
// between copying and linking is still set the next time the dialog opens.
QWidget* ImageInspector::placeImageAccessory()
{
    if (!m_placeImageRadioButtons) {
        auto* accessory = new QWidget;
        accessory->setObjectName(QStringLiteral("PlaceImage"));
        auto* layout = new QHBoxLayout(accessory);
        m_placeImageRadioButtons = new QButtonGroup(accessory);
        auto* store = new QRadioButton(imageLocalized("Copy into document"), accessory);
        auto* link = new QRadioButton(imageLocalized("Link to file"), accessory);
        store->setChecked(true);
        // The ids carry the meaning: addImageAction takes 0 as copying and any other id as
        // linking.
        m_placeImageRadioButtons->addButton(store, 0);
        m_placeImageRadioButtons->addButton(link, 1);
        layout->addWidget(store);
        layout->addWidget(link);
        layout->addStretch();
        m_placeImageRadioButtonsView = accessory;
    }
    return m_placeImageRadioButtonsView;
}

// ---- Selection helpers ----------------------------------------------------------------------

QList<SolidGraphic*> ImageInspector::solidGraphics() const
{
    QList<SolidGraphic*> solids;
    for (Graphic* graphic : selectedGraphics())
        if (auto* solid = dynamic_cast<SolidGraphic*>(graphic); solid && !solid->isLocked() && solid->model())
            solids.append(solid);
    return solids;
}

// Gives one entry for each selected graphic, so a canvas appears as often as it has graphics in
// the selection. Locked graphics are included, unlike in solidGraphics.
QList<KMModel*> ImageInspector::selectedCanvases() const
{
    QList<KMModel*> canvases;
    for (Graphic* graphic : selectedGraphics())
        canvases.append(graphic->model());
    return canvases;
}

bool ImageInspector::isEditing(const QWidget* field)
{
    return field && field->hasFocus();
}

// Sets one property on the image fills of the selection through a getter and setter given as
// member pointers. Fills without an image and those that already have the value are passed over,
// so the batch counts real changes only: with opacities 0.5, 0.5 and 1 and a new value of 0.5, one
// fill is set and the count is 1. An empty selection returns 0 before any batch starts.
template <typename Value, typename Getter, typename Setter>
int ImageInspector::changeImageFills(const QString& undoKey, Value value, Getter get, Setter set)
{
    if (selectedGraphics().isEmpty())
        return 0;
    return changeInBatches(selectedCanvases(), undoKey, false, [&] {
        int changed = 0;
        for (SolidGraphic* graphic : solidGraphics()) {
            ImageFill* fill = graphic->imageFill();
            if (!fill || !fill->image() || (fill->*get)() == value)
                continue;
            (fill->*set)(value);
            ++changed;
        }
        return changed;
    });
}

// ---- Actions --------------------------------------------------------------------------------

void ImageInspector::removeImageAction()
{
    if (selectedGraphics().isEmpty())
        return;
    changeInBatches(selectedCanvases(), QStringLiteral("Clear Image"), false, [&] {
        int changed = 0;
        for (SolidGraphic* graphic : solidGraphics()) {
            if (!graphic->image())
                continue;
            // An empty reference takes the image out. Graphics that had none were skipped above,
            // so they do not add to the count.
            graphic->setImageReference({});
            ++changed;
        }
        return changed;
    });
}

void ImageInspector::imageSizingMatrixAction()
{
    updateKeyWindowAndFirstResponder(m_imageSizingMatrix);
    const int column = m_imageSizingMatrix->selectedColumn();
    // A negative column means that no cell is selected, as update leaves it for mixed sizings, and
    // there is nothing to apply.
    if (column < 0)
        return;
    changeImageFills(QStringLiteral("Image Drawing Change"), qint32(column), &ImageFill::imageSizing, &ImageFill::setImageSizing);
}

void ImageInspector::imageOpacityAction(QWidget* sender)
{
    const bool fromSlider = sender == m_imageOpacitySlider;
    // While the user is typing in the opacity field, moving the slider leaves the focus where it
    // is.
    if (fromSlider && !isEditing(m_opacityTextField))
        updateKeyWindowAndFirstResponder(sender);
    const double percent = fromSlider ? double(m_imageOpacitySlider->value()) : m_opacityTextField->doubleValue();
    if (!std::isfinite(percent))
        return;
    {
        // The other control shows the value at once, without sending its own action.
        QScopedValueRollback<bool> showing(m_updating, true);
        if (fromSlider)
            m_opacityTextField->setDoubleValue(percent);
        else
            m_imageOpacitySlider->setValue(int(std::lround(percent)));
    }
    changeImageFills(QStringLiteral("Opacity"), float(percent * 0.01), &ImageFill::imageOpacity, &ImageFill::setImageOpacity);
}

void ImageInspector::imageScaleAction(QWidget* sender)
{
    const bool fromSlider = sender == m_imageScaleSlider;
    if (fromSlider && !isEditing(m_scaleTextField))
        updateKeyWindowAndFirstResponder(sender);
    // The two controls use different units. The slider's position goes through the power of 4,
    // while the field holds plain percent, so 50 becomes 0.5.
    const float scale = fromSlider ? scaleForSliderValue(scaleSliderValue()) : float(m_scaleTextField->doubleValue() * 0.01);
    // The field can yield zero or less, which has no place on the logarithmic slider, so such
    // values leave the fills as they are.
    if (!std::isfinite(scale) || scale <= 0)
        return;
    changeImageFills(QStringLiteral("Image Scale"), scale, &ImageFill::imageScale, &ImageFill::setImageScale);
}

// Gives all the image fills the same offset. QPointF compares approximately in Qt, so an offset
// that differs only by rounding counts as unchanged.
void ImageInspector::setImageOffset(QPointF offset)
{
    changeImageFills(QStringLiteral("Image Offset"), offset, &ImageFill::imageOffset, &ImageFill::setImageOffset);
}

// Puts the image into each editable graphic, and may span several canvases and documents. An empty
// path with link false means image data that has no file behind it. Changes on a canvas are
// gathered between accumulateGraphicChanges and flushGraphicChanges, and the undo action is named
// last, only if some graphic took the image.
void ImageInspector::_setImage(const Ref<Image>& image, const QString& path, bool link)
{
    if (!image || selectedGraphics().isEmpty())
        return;
    // One reference per document however many of its graphics take the image.
    std::unordered_map<GraphDocument*, Ref<ImageReference>> references;
    QList<KMModel*> canvases;
    int changed = 0;
    for (SolidGraphic* graphic : solidGraphics()) {
        KMModel* canvas = graphic->model();
        GraphDocument* document = canvas->document();
        auto found = references.find(document);
        if (found == references.end()) {
            // A null result is stored as well, so a document that gives no reference is asked once
            // and its graphics are skipped. With three graphics in one document, addImage runs
            // once and the reference is set three times.
            Ref<ImageReference> reference = document ? document->addImage(image, path, link) : Ref<ImageReference>();
            found = references.emplace(document, reference).first;
        }
        if (!found->second)
            continue;
        // Accumulating has to begin before the canvas's first change, and just once. Only canvases
        // that really get a change enter the list, so each one is flushed exactly once below.
        if (!canvases.contains(canvas)) {
            canvas->accumulateGraphicChanges();
            canvases.append(canvas);
        }
        graphic->setImageReference(found->second);
        ++changed;
    }
    for (KMModel* canvas : canvases)
        canvas->flushGraphicChanges();
    if (!changed)
        return;
    const QString undoName = MorvaneUndoActionName(QStringLiteral("Set Image"));
    for (UndoManager* undo : setByPerformingSelector(canvases, [](KMModel* canvas) { return canvas->undoManager(); }))
        undo->setActionName(undoName);
}

void ImageInspector::addImageAction()
{
    if (selectedGraphics().isEmpty())
        return;
    QWidget* accessory = placeImageAccessory();
    const OpenPanel& panel = openPanelSlot();
    // A panel that was set receives the same view and accessory as the desktop dialog, so its user
    // can choose copying or linking there too.
    const std::optional<Choice> choice = panel ? panel(inspectionView(), accessory) : runDesktopOpenPanel(inspectionView(), accessory);
    if (!choice || choice->path.isEmpty())
        return;
    // A panel can ask for a link in its answer; otherwise the radio buttons decide. The desktop
    // dialog leaves the flag false, so there the buttons alone count.
    const bool link = choice->link || m_placeImageRadioButtons->checkedId() != 0;
    Ref<Image> image = Image::imageWithContentsOfFile(choice->path);
    if (!image || !image->isValid()) {
        Workspace::sharedWorkspace().beep();
        return;
    }
    _setImage(image, choice->path, link);
}

// Tells two kinds of drop apart by the well's file name. A name means the file is to be linked,
// and the image is read from it here; without a name the well's own image is copied into the
// document. If the well is empty, _setImage returns without a change.
void ImageInspector::imageWellAction()
{
    const QString filename = m_offsetImageView->imageFilename();
    if (!filename.isEmpty()) {
        Ref<Image> image = Image::imageWithContentsOfFile(filename);
        if (!image || !image->isValid()) {
            // A linked file that is no image puts nothing in, and the well shows what is there.
            Workspace::sharedWorkspace().beep();
            setNeedsUpdate();
            return;
        }
        _setImage(image, filename, true);
        return;
    }
    _setImage(m_offsetImageView->image(), QString(), false);
}

// Finds the first editable graphic whose image is linked. The strict form asks for an actual file
// reference, which opening and revealing need; the loose form is content with the image being an
// alias and serves the menu's validation.
SolidGraphic* ImageInspector::firstLinkedGraphic(bool requireFileReference) const
{
    for (SolidGraphic* graphic : solidGraphics()) {
        const ImageFill* fill = graphic->imageFill();
        const ImageReference* reference = fill ? fill->imageReference() : nullptr;
        if (!reference)
            continue;
        if (requireFileReference ? reference->aliasFileReference() != nullptr : reference->isAlias())
            return graphic;
    }
    return nullptr;
}

void ImageInspector::aliasOpen()
{
    // Only the first linked image opens: the path goes to the desktop as it stands.
    if (SolidGraphic* graphic = firstLinkedGraphic(true))
        graphic->contextAliasOpen();
}

void ImageInspector::aliasReveal()
{
    if (SolidGraphic* graphic = firstLinkedGraphic(true))
        graphic->contextAliasReveal();
}

void ImageInspector::aliasEmbed()
{
    for (SolidGraphic* graphic : solidGraphics())
        graphic->contextAliasEmbed();
}

// Decides whether a menu command applies to the current selection. For Open it also writes the
// name of the application into the item, if one was passed, so calling it is not free of side
// effects.
bool ImageInspector::validateMenuItem(MenuAction action, QAction* item) const
{
    switch (action) {
    case MenuAction::AliasOpen:
    case MenuAction::AliasReveal:
    case MenuAction::AliasEmbed: {
        SolidGraphic* graphic = firstLinkedGraphic(false);
        if (!graphic)
            return false;
        if (action != MenuAction::AliasOpen)
            return true;
        // Neither pointer can be null here, since firstLinkedGraphic returns a graphic only after
        // finding both its fill and its reference. The file reference itself may still be missing;
        // the application name is then empty and Open is refused.
        FileReference* file = graphic->imageFill()->imageReference()->aliasFileReference();
        const QString application = file ? Workspace::sharedWorkspace().applicationForFile(file->fullPath()) : QString();
        if (application.isEmpty())
            return false;
        if (item)
            item->setText(imageLocalized("Open in %1").arg(QFileInfo(application).completeBaseName()));
        return true;
    }
    case MenuAction::AddImage:
        return !solidGraphics().isEmpty();
    case MenuAction::RemoveImage: {
        const QList<SolidGraphic*> solids = solidGraphics();
        return std::any_of(solids.begin(), solids.end(), [](SolidGraphic* graphic) { return hasImage(graphic); });
    }
    case MenuAction::Other:
        break;
    }
    return false;
}

// Runs each time the menu is about to open, so the items match the selection of that moment. The
// answer for Open settles the separator and the three link commands together, and the same call
// updates the title of Open.
void ImageInspector::menuNeedsUpdate()
{
    if (!m_imageMenu)
        return;
    const bool linked = validateMenuItem(MenuAction::AliasOpen, m_openImageMenuItem);
    for (QAction* item : {m_aliasActionsMenuItemSeparator.data(), m_openImageMenuItem.data(), m_revealImageMenuItem.data(),
                          m_embedImageMenuItem.data()})
        item->setVisible(linked);
    m_addImageMenuItem->setEnabled(validateMenuItem(MenuAction::AddImage));
    m_removeImageMenuItem->setEnabled(validateMenuItem(MenuAction::RemoveImage));
}

// ---- Refresh --------------------------------------------------------------------------------

void ImageInspector::update()
{
    if (!m_offsetImageView)
        return;
    // Stays set until the function returns, by the early return too, so that filling the sliders
    // and fields below does not run their actions and write rounded values into the fills.
    QScopedValueRollback<bool> updating(m_updating, true);
    // The well follows the pointer for its hand cursor.
    if (QWidget* window = inspectionView()->window())
        window->setMouseTracking(true);

    QPointF offset;
    QSizeF shapeSize, imageSize;
    // These defaults stand when the first graphic has no fill.
    qint32 sizing = Stretched;
    float opacity = 1, scale = 1;
    bool imageMixed = false, sizingMixed = false, offsetMixed = false, sizesDiffer = false;
    Ref<Image> firstImage;
    int considered = 0, withImage = 0;
    for (SolidGraphic* graphic : solidGraphics()) {
        const ImageFill* fill = graphic->imageFill();
        const Ref<Image> image = fill ? fill->image() : Ref<Image>();
        if (considered == 0) {
            if (fill) {
                firstImage = image;
                sizing = fill->imageSizing();
                opacity = fill->imageOpacity();
                scale = fill->imageScale();
                offset = fill->imageOffset();
                shapeSize = graphic->bounds().size();
                // The size as drawn: an image of 200 by 100 at scale 0.5 counts as 100 by 50.
                if (image)
                    imageSize = QSizeF(image->size().width() * scale, image->size().height() * scale);
            }
        } else {
            // Only the presence of an image is compared. Two graphics with different images are
            // not mixed, and the well shows the first one's.
            imageMixed |= bool(firstImage) != bool(image);
            if (fill) {
                sizingMixed |= fill->imageSizing() != sizing;
                offsetMixed |= fill->imageOffset() != offset;
                const QSizeF bounds = graphic->bounds().size();
                // A default QSizeF is -1 by -1, so a fill without an image never matches a scaled
                // image size, while two fills without images agree.
                const QSizeF scaled = image ? image->size() * fill->imageScale() : QSizeF();
                // The tolerance is a decimal fraction: a difference written as 0.001 counts.
                const auto differs = [](qreal a, qreal b) { return std::abs(a - b) >= kSizeTolerance - kSizeToleranceSlack; };
                sizesDiffer |= differs(bounds.width(), shapeSize.width()) || differs(bounds.height(), shapeSize.height()) ||
                               differs(scaled.width(), imageSize.width()) || differs(scaled.height(), imageSize.height());
            }
        }
        if (image)
            ++withImage;
        ++considered;
    }

    const QList<QWidget*> stepButtons{m_largeButton, m_smallButton, m_xOffsetButton, m_yOffsetButton, m_opaqueButton, m_transparentButton};
    // With no image in the selection there is nothing to adjust, so the drawing controls go off
    // and the fields are emptied. The well and the image button stay on as long as there is an
    // editable graphic, because they are how an image gets in.
    if (considered == 0 || withImage == 0) {
        m_imageButton->setEnabled(considered > 0);
        m_offsetImageView->setImage({});
        m_offsetImageView->setEnabled(considered > 0);
        m_offsetImageView->setOffsetEnabled(false);
        m_offsetImageView->setScaleEnabled(false);
        m_imageSizingMatrix->deselectAllCells();
        m_imageSizingMatrix->setEnabled(false);
        changeColorAsIfEnabledStateWas(m_opacityTitleTextField, false);
        m_opacityTextField->setStringValue(QString());
        m_opacityTextField->setEnabled(false);
        m_imageOpacitySlider->setEnabled(false);
        changeColorAsIfEnabledStateWas(m_scaleTitleTextField, false);
        m_scaleTextField->setEnabled(false);
        m_scaleTextField->setStringValue(QString());
        m_imageScaleSlider->setEnabled(false);
        for (QWidget* button : stepButtons)
            button->setEnabled(false);
        return;
    }

    m_imageButton->setEnabled(true);
    m_offsetImageView->setImage(imageMixed ? Ref<Image>() : firstImage);
    m_offsetImageView->setEnabled(true);
    m_offsetImageView->setImageOffset(offset);
    // When shapes or scaled images differ, no single size fits the selection, so the well gets
    // zero sizes and not those of the first graphic.
    if (sizesDiffer)
        m_offsetImageView->setImageSize(QSizeF(0, 0), QSizeF(0, 0));
    else
        m_offsetImageView->setImageSize(imageSize, shapeSize);
    m_offsetImageView->setIsMultiple(offsetMixed);
    // An offset is offered only when all the fills share ManualSize. Mixed sizings switch it off,
    // even if the first graphic would allow it.
    const bool offsetEnabled = !sizingMixed && sizing == ManualSize;
    m_offsetImageView->setOffsetEnabled(offsetEnabled);
    m_xOffsetButton->setEnabled(offsetEnabled);
    m_yOffsetButton->setEnabled(offsetEnabled);
    m_offsetImageView->setScaleEnabled(!sizingMixed && sizing != Stretched);

    m_imageSizingMatrix->setEnabled(true);
    if (sizingMixed)
        m_imageSizingMatrix->deselectAllCells();
    else
        m_imageSizingMatrix->selectCellWithTag(sizing);

    changeColorAsIfEnabledStateWas(m_opacityTitleTextField, true);
    m_opacityTextField->setDoubleValue(double(opacity) * 100);
    m_opacityTextField->setEnabled(true);
    // An opacity of 0.375 shows as 37.5 in the field and as 38 on the slider.
    m_imageOpacitySlider->setValue(int(std::lround(double(opacity) * 100)));
    m_imageOpacitySlider->setEnabled(true);
    m_opaqueButton->setEnabled(true);
    m_transparentButton->setEnabled(true);

    // Less strict than the well's own scaling above: with mixed sizings the field, slider and
    // buttons stay on and show the first graphic's scale. Only a selection that is stretched
    // throughout turns them off, and they then keep their last values.
    const bool scaleApplies = sizingMixed || sizing != Stretched;
    changeColorAsIfEnabledStateWas(m_scaleTitleTextField, scaleApplies);
    m_scaleTextField->setEnabled(scaleApplies);
    m_imageScaleSlider->setEnabled(scaleApplies);
    m_largeButton->setEnabled(scaleApplies);
    m_smallButton->setEnabled(scaleApplies);
    if (scaleApplies) {
        m_scaleTextField->setDoubleValue(double(scale) * 100);
        // Reverses scaleSliderValue: a scale of 2 is 0.5 units, so the slider goes to half of
        // kScaleStepsPerUnit.
        m_imageScaleSlider->setValue(int(std::lround(sliderValueForScale(scale) * kScaleStepsPerUnit)));
    }
}
