#pragma once
// The action pane: what a click on the selected graphics does with the browse tool or in a
// presentation. It shows the shared action of the selected graphics (actions are compared by
// identity: graphics given an action together share it) and stores a new one on every unlocked
// selected graphic as one named undo step: no action, an address, a file, a script (checked and
// run through the installed script engine), a jump elsewhere in the document, or showing and
// hiding layers. Showing a selection never changes the document: only the user's edits do.
#include "inspectors/InspectorPanel.h"
#include "inspectors/KMActionInspectorDropView.h"
#include "inspectors/KMActionTextView.h"
#include "window/CanvasSelectionView.h"

#include "AppKit/TextStorage.h"
#include "KytoFoundation/KFWeakRef.h"

#include "inspectors/KMAbstractTextField.h"
#include "inspectors/KMPopUpButton.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QPointF>
#include <QRectF>

class KMLayer;
class LayerActionItem;
class LayersActionLink;
class LinkWindowController;
class Link;

class ActionInspector : public InspectorPanel,
                        public KMActionTextViewTarget,
                        public KMActionInspectorDropDelegate,
                        public TextStorageDelegate,
                        public CanvasSelectionViewDelegate {
public:
    // The action-type pop-up's tags.
    enum ActionTag { NoActionTag = 0, URLTag = 1, ScriptTag = 2, JumpTag = 3, LayersTag = 4, FileTag = 5 };
    // The pages of the tab view; URL and file share one.
    enum Page { NoActionPage = 0, URLPage = 1, ScriptPage = 2, JumpPage = 3, LayersPage = 4, MixedPage = 5 };
    // The drag operation the pane offers for a file or an address.
    static constexpr int kDragOperationLink = 2;

    ActionInspector();
    ~ActionInspector() override;

    // Makes the pane's class known to the inspector registry under "ActionInspector".
    static void registerInspectorClass();
    // What stands in the address field and the script view while the selection's actions differ.
    static QString multipleText() { return QStringLiteral("(*multiple*)"); }

    QString nibName() const override { return QStringLiteral("Action"); }
    QString label() const override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    bool mayInspectObject(const KIInspectedObject& object) const override;
    std::optional<bool> shouldBeDimmed() const override;
    void update() override;

    // The first unlocked selected graphic with an action; null when there is none.
    Graphic* existingLinkGraphic() const;
    // The items the layers table shows.
    QList<LayerActionItem*> layerActionItems() const;
    LayersActionLink* layersLink() const { return m_layersLink.get(); }

    // ---- Actions ----
    void selectLinkType();
    void urlTextFieldAction();
    void followLink();
    void chooseFile();
    void runScript();
    void checkScript(QObject* sender) override;
    void selectModel();
    void setJumpType();
    void selectLayerActionItemType(int row, int type);
    // The user picked a jump target on the miniature canvas.
    void canvasSelectionDidChange(CanvasSelectionView* view) override;
    // The zoom slider: a negative percentage, -100 showing the canvas at the scroll view's size.
    void changeZoom();
    // A script error dictionary of the engine, shown on a sheet of the pane's window.
    void displayError(const QVariantMap& error);
    // Whether the address field may stop editing; the normalised text replaces what was typed.
    bool urlFieldShouldEndEditing();

    // ---- Drops over the pane ----
    QStringList dragTypesAccepted() const override;
    int draggingEntered(const Pasteboard& pasteboard) override;
    void draggingExited() override;
    bool performDragOperation(const Pasteboard& pasteboard) override;

    // The window controller that carries actions out: the first among the other inspected
    // objects that can.
    LinkWindowController* linkController() const;

    // ---- The miniature canvas's pick ----
    KMModel* jumpModel() const;
    void setJumpModel(KMModel* model);
    void setSelectedPoint(QPointF point);
    void setSelectedRect(const QRectF& rect);
    void setSelectedGraphic(Graphic* graphic);
    QPointF selectedPoint() const;
    QRectF selectedRect() const;
    Graphic* selectedGraphic() const;

    // ---- The pane's controls (made with the view) ----
    QLabel* clickOnTextField() const { return m_clickOnTextField; }
    QLabel* pageTextField() const { return m_pageTextField; }
    QStackedWidget* tabView() const { return m_tabView; }
    KMPopUpButton* actionTypePopup() const { return m_actionTypePopup; }
    KMAbstractTextField* urlTextField() const { return m_urlTextField; }
    QPushButton* followLinkButton() const { return m_followLinkButton; }
    QPushButton* chooseFileButton() const { return m_chooseFileButton; }
    KMActionTextView* sourceTextView() const { return m_sourceTextView; }
    QPushButton* scriptRunButton() const { return m_scriptRunButton; }
    QPushButton* scriptCheckButton() const { return m_scriptCheckButton; }
    KMPopUpButton* modelPopUp() const { return m_modelPopUp; }
    KMPopUpButton* jumpTypePopUp() const { return m_jumpTypePopUp; }
    QTableWidget* layersTable() const { return m_layersTable; }
    CanvasSelectionView* canvasSelectionView() const { return m_canvasSelectionView; }
    QScrollArea* miniatureScrollView() const { return m_miniatureScrollView; }
    QSlider* zoomSlider() const { return m_zoomSlider; }
    KMActionInspectorDropView* dropView() const { return m_dropView; }
    QMessageBox* errorSheet() const { return m_errorSheet; }
    // The tag the pop-up shows; -1 when it shows none.
    static int selectedTag(const KMPopUpButton* popUp);
    static void selectTag(KMPopUpButton* popUp, int tag);

    // The folder the file panel opens in next.
    static QString filePanelFolder();

    void textStorageWillProcessEditing(TextStorage* storage) override;

private:
    void buildView();
    // The one write path: the same action (null: none) on every unlocked selected graphic, the
    // undo step named on each distinct undo manager; false when no graphic was changed.
    bool setLink(const Ref<Link>& link, const QString& undoName);
    void setURLLink();
    void setFileLink();
    void setScriptLink();
    void setDocumentJumpLink();
    void setLayersLink();
    void setFile(const QString& path);
    void setModelPopupForModel(KMModel* model);
    QList<Ref<KMLayer>> layersForSelectedModel() const;
    void setLayersActionLink(const Ref<LayersActionLink>& link);
    void reloadLayersTable();
    void scriptTextDidChange();
    void scriptTextDidEndEditing();
    void showMixed();
    void showNothingSelected();
    void showPage(int page, int tag);
    QList<Graphic*> unlockedSelectedGraphics() const;
    KMModel* lastSelectedGraphicModel() const;
    void setURLFieldEnabled(bool enabled);

    QPointer<KMActionInspectorDropView> m_dropView;
    QPointer<QLabel> m_clickOnTextField;
    QPointer<QLabel> m_pageTextField;
    QPointer<QStackedWidget> m_tabView;
    QPointer<KMPopUpButton> m_actionTypePopup;
    QPointer<KMAbstractTextField> m_urlTextField;
    QPointer<QPushButton> m_followLinkButton;
    QPointer<QPushButton> m_chooseFileButton;
    QPointer<KMActionTextView> m_sourceTextView;
    QPointer<QPushButton> m_scriptRunButton;
    QPointer<QPushButton> m_scriptCheckButton;
    QPointer<KMPopUpButton> m_modelPopUp;
    QPointer<KMPopUpButton> m_jumpTypePopUp;
    QPointer<QTableWidget> m_layersTable;
    QPointer<CanvasSelectionView> m_canvasSelectionView;
    QPointer<QScrollArea> m_miniatureScrollView;
    QPointer<QSlider> m_zoomSlider;
    QPointer<QMessageBox> m_errorSheet;
    Ref<LayersActionLink> m_layersLink;
    bool m_currentlyInsertingCompiledText = false;
    bool m_currentlySwappingTabs = false;
};
