#pragma once
// The image pane: puts an image into the selected solid graphics (stored in the document or
// linked to its file) and sets how it is drawn: at its own size times a scale and placed by an
// offset, stretched to the graphic, or tiled; its opacity; and for a linked image, opening,
// revealing or embedding the file. Every edit is one named undo step, announced once per canvas.
#include "inspectors/KMOffsetImageView.h"
#include "inspectors/StylishInspectorPanel.h"

#include "KytoFoundation/Ref.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "inspectors/KMTagMatrix.h"
#include "inspectors/KMTextField.h"

#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

class Image;
class SolidGraphic;

class ImageInspector : public StylishInspectorPanel, public KMOffsetImageViewTarget {
public:
    enum Sizing : int { ManualSize = 0, Stretched = 1, Tiled = 2 };
    static constexpr float kMinimumScalePercent = 0.1f;
    // The scale slider holds log₄ of the scale, in steps of this many per unit.
    static constexpr int kScaleStepsPerUnit = 100;
    static constexpr int kScaleSliderMinimum = -3; // 1/64
    static constexpr int kScaleSliderMaximum = 3;  // 64 times
    // Later graphics whose sizes differ from the first's by this much give the well no sizes.
    static constexpr qreal kSizeTolerance = 0.001; // points
    static constexpr qreal kSizeToleranceSlack = 1e-9; // points: the binary error of a decimal size
    // The step of the larger and smaller buttons.
    static constexpr float kScaleButtonFactor = 2.0f;

    // What the open panel answers: the file chosen and whether to link it.
    struct Choice {
        QString path;
        bool link = false;
    };
    // Runs the open panel with accessory (the stored-or-linked choice) below its file list; none
    // when cancelled. Tests and headless runs replace it.
    using OpenPanel = std::function<std::optional<Choice>(QWidget* parent, QWidget* accessory)>;

    ImageInspector();
    ~ImageInspector() override;

    // Makes the pane's class known to the inspector registry under "ImageInspector".
    static void registerInspectorClass();
    // Null restores the panel of the desktop.
    static void setOpenPanel(OpenPanel panel);

    QString nibName() const override { return QStringLiteral("Image"); }
    QString label() const override;
    QString styleElementName() const override;
    bool mayInspectObject(const KIInspectedObject& object) const override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;

    // The slider's value (in units) for a scale, and the scale of a slider value.
    static double sliderValueForScale(float scale);
    static float scaleForSliderValue(double value);

    // ---- Actions ----
    void addImageAction();
    void removeImageAction();
    void imageSizingMatrixAction();
    void imageWellAction();
    // sender: the slider or the field.
    void imageOpacityAction(QWidget* sender);
    void imageScaleAction(QWidget* sender);
    void setImageOffset(QPointF offset) override;
    void aliasOpen();
    void aliasReveal();
    void aliasEmbed();
    // Puts image into the unlocked inspected solid graphics: one image reference per document.
    void _setImage(const Ref<Image>& image, const QString& path, bool link);

    // Menu validation of the image button's items, by the action the item stands for; the open
    // item's title becomes "Open in <application>".
    enum class MenuAction { AddImage, RemoveImage, AliasOpen, AliasReveal, AliasEmbed, Other };
    bool validateMenuItem(MenuAction action, QAction* item = nullptr) const;
    // Shows the linked-file part of the image button's menu only when it applies.
    void menuNeedsUpdate();

    // ---- The pane's controls (made with the view) ----
    KMTagMatrix* imageSizingMatrix() const { return m_imageSizingMatrix; }
    KMOffsetImageView* offsetImageView() const { return m_offsetImageView; }
    QLabel* opacityTitleTextField() const { return m_opacityTitleTextField; }
    KMTextField* opacityTextField() const { return m_opacityTextField; }
    QSlider* imageOpacitySlider() const { return m_imageOpacitySlider; }
    QLabel* scaleTitleTextField() const { return m_scaleTitleTextField; }
    KMTextField* scaleTextField() const { return m_scaleTextField; }
    QSlider* imageScaleSlider() const { return m_imageScaleSlider; }
    QToolButton* imageButton() const { return m_imageButton; }
    QMenu* imageMenu() const { return m_imageMenu; }
    QAction* openImageMenuItem() const { return m_openImageMenuItem; }
    QAction* revealImageMenuItem() const { return m_revealImageMenuItem; }
    QAction* embedImageMenuItem() const { return m_embedImageMenuItem; }
    QAction* aliasActionsMenuItemSeparator() const { return m_aliasActionsMenuItemSeparator; }
    QPushButton* xOffsetButton() const { return m_xOffsetButton; }
    QPushButton* yOffsetButton() const { return m_yOffsetButton; }
    QPushButton* largeButton() const { return m_largeButton; }
    QPushButton* smallButton() const { return m_smallButton; }
    QPushButton* opaqueButton() const { return m_opaqueButton; }
    QPushButton* transparentButton() const { return m_transparentButton; }
    // The slider's value in units (log₄ of the scale).
    double scaleSliderValue() const;

private:
    // The inspected graphics that are solid, unlocked and on a canvas.
    QList<SolidGraphic*> solidGraphics() const;
    // The canvases of the selected graphics.
    QList<KMModel*> selectedCanvases() const;
    // Sets value on every editable image fill whose current value differs, in one batch per
    // canvas; names the undo step only when something changed.
    template <typename Value, typename Getter, typename Setter>
    int changeImageFills(const QString& undoKey, Value value, Getter get, Setter set);
    // The first unlocked solid graphic on a canvas whose image is linked to a file.
    SolidGraphic* firstLinkedGraphic(bool requireFileReference) const;
    // Whether the user is typing in field now (a slider's action then leaves the typing alone).
    static bool isEditing(const QWidget* field);
    QWidget* placeImageAccessory();
    void buildView();
    void connectControls();

    QPointer<KMTagMatrix> m_imageSizingMatrix;
    QPointer<KMOffsetImageView> m_offsetImageView;
    QPointer<QLabel> m_opacityTitleTextField;
    QPointer<KMTextField> m_opacityTextField;
    QPointer<QSlider> m_imageOpacitySlider;
    QPointer<QLabel> m_scaleTitleTextField;
    QPointer<KMTextField> m_scaleTextField;
    QPointer<QSlider> m_imageScaleSlider;
    QPointer<QToolButton> m_imageButton;
    QPointer<QMenu> m_imageMenu;
    QPointer<QAction> m_addImageMenuItem;
    QPointer<QAction> m_removeImageMenuItem;
    QPointer<QAction> m_aliasActionsMenuItemSeparator;
    QPointer<QAction> m_openImageMenuItem;
    QPointer<QAction> m_revealImageMenuItem;
    QPointer<QAction> m_embedImageMenuItem;
    QPointer<QPushButton> m_xOffsetButton;
    QPointer<QPushButton> m_yOffsetButton;
    QPointer<QPushButton> m_largeButton;
    QPointer<QPushButton> m_smallButton;
    QPointer<QPushButton> m_opaqueButton;
    QPointer<QPushButton> m_transparentButton;
    // The stored-or-linked choice shown in the open panel, made on first use.
    QPointer<QWidget> m_placeImageRadioButtonsView;
    QPointer<QButtonGroup> m_placeImageRadioButtons;
    bool m_updating = false; // controls set by update send no actions
};
