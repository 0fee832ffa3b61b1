#pragma once
// The picture of the stencil chosen in the stencil browser's compact source list. Dragging it out
// gives the stencil's file, or for a folder of the library a folder holding copies of its stencil
// files (sub-folders as sub-folders), made in a private temporary folder when the drag starts.
#include "AppKit/Event.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"
#include "stencils/KMResourceItem.h"

#include <QImage>
#include <QWidget>

#include <memory>

class EventSource;
class QTemporaryDir;

class KMStencilImageView : public QWidget {
public:
    explicit KMStencilImageView(QWidget* parent = nullptr);
    ~KMStencilImageView() override;

    // A stencil reference, a library folder, or nothing.
    KFObject* stencilObject() const { return m_stencilObject.get(); }
    void setStencilObject(const Ref<KFObject>& object);
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);

    // No object, or a stencil whose file is gone.
    bool isMissing() const;
    // The picture's size centred in the view.
    QRectF dragRect() const;

    EventSource* eventSource() const { return m_eventSource; }
    void setEventSource(EventSource* source) { m_eventSource = source; }
    void mouseDown(const Event& event);
    // Drags the stencil's file, or a copy of the folder; false when the button came up first or
    // there is nothing to drag.
    bool dragFromEvent(const Event& mouseDown);

    // A folder title as one file name that cannot leave the folder it is made in: separators
    // become "-", leading dots go, and what is left empty becomes "Stencils".
    static QString safeFileName(const QString& title);
    // Makes folder (and the folders above it) and copies into it the stencil files of items;
    // a sub-folder becomes a sub-folder. Failures are logged and the rest goes on.
    static void createObjects(const KMResourceItemList& items, const QString& folder);
    // The folder a dragged library folder becomes, inside destination: its path.
    static QString createDirAtDestination(const KMStencilCategory* category, const QString& destination);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    static void createObjects(const KMResourceItemList& items, const QString& folder, int depth);

    Ref<KFObject> m_stencilObject;
    QImage m_image;
    EventSource* m_eventSource = nullptr;
    // Where the copies of the last dragged folder were made; kept until the next drag.
    std::unique_ptr<QTemporaryDir> m_dragFolder;
};
