// Place Image: image files chosen in an open panel are pasted side by side through the paste
// cascade, each copied into the document or linked to its file as the panel's choice says.
#include "canvas/GraphicView.h"

#include "shell/KytoMorvaneBundle.h"

#include "Graphics/ImageRep.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>

namespace GraphicViewPlaceImageDetail {

// The radio buttons' tags, as the choice stores them.
constexpr int kCopyTag = 0;
constexpr int kAliasTag = 1;

GraphicView::PlaceImagePanelRunner& placeImagePanelRunner()
{
    static GraphicView::PlaceImagePanelRunner runner;
    return runner;
}

// Qt's own file dialog (as Open uses), window-modal on the canvas's window, with the copy-or-link
// buttons below the file list.
std::optional<GraphicView::PlaceImageChoice> runPlaceImagePanel(QWidget* parent, const QStringList& extensions)
{
    QFileDialog dialog(parent ? parent->window() : nullptr, KMLocalizedString(QStringLiteral("Place Image")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setWindowModality(Qt::WindowModal);
    QStringList patterns;
    // The image kinds name their file types by extension, canonical name and MIME type: the
    // filter takes the extensions.
    for (const QString& extension : extensions)
        if (!extension.contains(QLatin1Char('/')) && !extension.contains(QLatin1Char('.')))
            patterns.append(QStringLiteral("*.") + extension);
    patterns.removeDuplicates();
    dialog.setNameFilters({KMLocalizedString(QStringLiteral("Images (%1)")).arg(patterns.join(QLatin1Char(' '))),
                           KMLocalizedString(QStringLiteral("All Files (*)"))});

    auto* accessory = new QWidget(&dialog);
    auto* row = new QHBoxLayout(accessory);
    row->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QButtonGroup(accessory);
    auto* copyButton = new QRadioButton(KMLocalizedString(QStringLiteral("Copy image into document")), accessory);
    auto* aliasButton = new QRadioButton(KMLocalizedString(QStringLiteral("Link to image file")), accessory);
    buttons->addButton(copyButton, kCopyTag);
    buttons->addButton(aliasButton, kAliasTag);
    copyButton->setChecked(true);
    row->addWidget(copyButton);
    row->addWidget(aliasButton);
    row->addStretch();
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return GraphicView::PlaceImageChoice{dialog.selectedFiles(), buttons->checkedId() == kAliasTag};
}

} // namespace GraphicViewPlaceImageDetail

void GraphicView::setPlaceImagePanelRunner(PlaceImagePanelRunner runner)
{
    GraphicViewPlaceImageDetail::placeImagePanelRunner() = std::move(runner);
}

void GraphicView::placeImage()
{
    using namespace GraphicViewPlaceImageDetail;
    const QStringList extensions = ImageRep::imageFileTypes();
    const PlaceImagePanelRunner& runner = placeImagePanelRunner();
    const std::optional<PlaceImageChoice> choice = runner ? runner(this, extensions) : runPlaceImagePanel(this, extensions);
    if (choice && !choice->paths.isEmpty())
        placeImageDidEnd(*choice);
}

void GraphicView::placeImageDidEnd(const PlaceImageChoice& choice)
{
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard.declareTypes({Pasteboard::FilenamesType});
    pasteboard.setFilenames(choice.paths);
    m_pasteImagesAsAliases = choice.asAliases;
    pasteFromPasteboard(pasteboard, true);
    m_pasteImagesAsAliases = false;
}
