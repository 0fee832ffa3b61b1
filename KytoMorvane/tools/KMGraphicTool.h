#pragma once
// The creation tools' common base (shape, line, text, pen): a list of prototype graphics, the
// tool's styles, kept in the user defaults (index 0 the working style, 1 and up the favourite
// styles), with the pictures of image-filled prototypes stored as files; the tool's pop-up menu
// of styles, its button image, the write-back of inspector edits, and the creation of a graphic
// from the selected prototype by a mouse-down on the canvas.
#include "tools/KMTool.h"

#include "KytoFoundation/Ref.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

class ImageReference;
class KMCanvasStyleItems;
class QAction;
class QObject;
class KMModeController;
class KMImportContext;
struct Notification;

class KMGraphicTool : public KMTool {
public:
    KMGraphicTool();
    ~KMGraphicTool() override;

    // Loads the prototypes; the tool manager calls it once the tool is made.
    void toolWasMade() override;

    bool isInspectable() const override { return true; }
    bool hasPopup() const override { return true; }
    bool isGraphicTool() const override { return true; }

    // The factory prototype of the tool.
    virtual Ref<Graphic> defaultPrototype() const = 0;
    // A prototype copied from any graphic (through an archive), unlocked.
    Ref<Graphic> loadPrototypeFromGraphic(Graphic* graphic) const;
    // A prototype of the tool's kind rebuilt from a stored archive.
    virtual Ref<Graphic> loadPrototypeUsingPropertyList(const QVariantMap& dictionary, KMImportContext* context) const = 0;
    // The title of a style in the menu.
    virtual QString descriptionForPrototype(const Graphic* prototype) const;

    // Reads the prototypes and their pictures from the defaults and the picture folder.
    void loadTool();
    // Exactly the selected prototype (or nothing).
    QList<Graphic*> graphics() const;
    const QList<Ref<Graphic>>& prototypes() const { return m_prototypes; }
    quint32 selectedPrototypeIndex() const { return m_selectedPrototypeIndex; }
    const QList<Ref<ImageReference>>& prototypeImageReferences() const { return m_prototypeImageReferences; }
    // The given graphics whose style no favourite has, one per distinct style.
    QList<Graphic*> uniqueGraphicsUnrepresentedByFavorites(const QList<Graphic*>& graphics) const;
    // "Restore Defaults": forgets the stored prototypes (the picture files stay).
    void resetStyle();
    QList<Graphic*> inspectableGraphics() const override;
    Graphic* prototype() const;
    void resetDefaults() override;
    QImage image() override;
    Cursor cursorForGraphicView(GraphicView* view) override;
    // Writes one edited prototype back (the inspectors edit the selected one).
    virtual void graphicChanged(Graphic* prototype);
    void graphicsChanged(const Notification& notification);

    bool allowsDuplicateStyle() const override { return true; }
    bool allowsRemoveStyle() const override;
    void duplicateStyle() override;
    // A new favourite from a copy of the graphic, selected at once.
    void newStyleUsingGraphic(Graphic* graphic);
    void removeStyle() override;
    // Appends a copy of each graphic whose style is not a favourite yet and selects the last.
    void addGraphicsToFavoriteStyles(const QList<Graphic*>& graphics);
    bool canApplyStyle(const QVariantMap& style) const override;
    void applyStyle(const QVariantMap& style) override;
    // Whether a canvas graphic counts as one of this tool's styles.
    virtual bool graphicAppliesToTool(const Graphic* graphic) const;
    virtual bool graphicPrototypeIsEquivalentToPrototype(const Graphic* graphic, const Graphic* prototype) const;

    // Fills a style menu: the prototypes (the favourites under their header, the selected one
    // checked), the distinct styles of the given canvas graphics that belong to this tool, and
    // the style commands.
    void fillStyleMenu(QMenu* menu, const QList<Graphic*>& canvasGraphics);
    // The button's pop-up: the style menu with the graphics of the view's canvas, whose items
    // are kept until the canvas changes.
    void popupMenu(QMenu* menu, GraphicView* view) override;
    const KMCanvasStyleItems& canvasStyleItems() const { return *m_canvasStyleItems; }

    // --- Making graphics on the canvas.
    // A mouse-down on the canvas: a copy of the selected prototype follows the creating drag
    // and, when the drag gave it a size, the view inserts it as one "Create" undo step.
    void mouseDown(const Event& event, GraphicView* view) override;
    // Hands the creating drag to the new graphic; true keeps it.
    virtual bool createGraphic(Graphic* graphic, const Event& event, GraphicView* view);
    // Runs after a graphic was made and inserted.
    virtual void editCreatedGraphic(Graphic* graphic, GraphicView* view);

    // The graphics of the main window's selection that this tool makes (or, while the tool is
    // inspected, its prototype).
    QList<Graphic*> selectedGraphicsCorrespondingToTool() const;
    bool allowsAddCurrentSelectionToFavoriteStyles() const;
    void addCurrentSelectionToFavoriteStyles();
    // Where the main window's selection comes from, with the mode controller that maps its
    // graphics to tools (installed by the document windows).
    struct MainWindowSelection {
        QList<Graphic*> selectedGraphics;
        const KMModeController* modeController = nullptr;
    };
    using MainWindowSelectionHook = std::function<std::optional<MainWindowSelection>()>;
    static void setMainWindowSelectionHook(MainWindowSelectionHook hook);

    // Chooses a style: a prototype of the list, or a graphic that becomes the working style.
    void popupSelectionMade(Graphic* prototype, bool optionHeld);
    QString selectionKeyInDefaults() const;
    QString prototypesKeyInDefaults() const;
    // $XDG_DATA_HOME/Morvane/Favorite Styles/<label>: the pictures of the prototypes.
    QString pictureFolder() const;
    // Writes the whole list: new pictures to files, unused pictures removed, each prototype
    // stored as its difference from the factory prototype. False when the picture folder could
    // not be made (nothing is written then).
    bool writePrototypesArray();

protected:
    // The style parts compared when deciding whether a favourite already has a style.
    virtual quint32 favoriteStyleMask() const { return 0xFFFFFF; }
    // Whether a picture file name's extension is safe to use as one (letters and digits only).
    static bool isSafePictureExtension(const QString& extension);

private:
    void resetGraphicsToSelectedPrototypeIndex();
    bool styleOfGraphicIsRepresentedByGraphics(const Graphic* graphic, const QList<Graphic*>& graphics) const;
    QVariantMap archiveOfPrototype(const Graphic* prototype) const;
    void storeSelectionIndex();
    QAction* makeStyleItem(Graphic* prototype, QObject* owner, bool checked);
    // The header and one item per distinct style of the graphics that belongs to this tool.
    QList<QAction*> makeCanvasStyleItems(const QList<Graphic*>& canvasGraphics, QObject* owner);
    void fillStyleMenuWithCanvasItems(QMenu* menu, const QList<QAction*>& canvasItems);
    void prototypesChanged();

    QList<Ref<Graphic>> m_prototypes;
    QList<Ref<Graphic>> m_graphics;
    QList<Ref<ImageReference>> m_prototypeImageReferences;
    // The canvas styles of the pop-up, kept between openings.
    std::unique_ptr<KMCanvasStyleItems> m_canvasStyleItems;
    const std::type_info* m_canvasStylesKind = nullptr; // the prototype kind they were made for
    bool m_imageIsNoLongerValid = true;
    quint32 m_selectedPrototypeIndex = 0;
};
