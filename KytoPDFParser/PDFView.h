#pragma once
// Shows one page of an opened PDF at a zoom factor and in the page's rotation, from an
// off-screen cache, and lets the user select the page's text with the mouse and copy it as RTF
// and plain text. It keeps the page's resources for the interpreter by resource name.
#include "KytoAppKit/KAZoomableView.h"

#include "PDFResource.h"

#include "Foundation/KMError.h"
#include "Foundation/NSRange.h"
#include "KytoFoundation/Ref.h"

#include <QPixmap>
#include <QWidget>

struct Event;
class EventSource;
class Pasteboard;
class PDFColorSpace;
class PDFDictionary;
class PDFDisplay;
class PDFFont;
class PDFPage;
class PDFPageLays;
class PDFStorage;
class PDFXObject;

extern const QString PDFViewBecameFirstResponderNotification;
extern const QString PDFViewResignedFirstResponderNotification;

class PDFView : public QWidget, public KAZoomableView {
public:
    // A view with no page for its owner (not retained).
    explicit PDFView(PDFDisplay* display, QWidget* parent = nullptr);
    ~PDFView() override;

    PDFDisplay* pdfDisplay() const { return m_nonretainedPDFDisplay; }
    PDFStorage* pdfStorage() const;
    PDFPage* page() const { return m_page; }

    // Shows a page; the page shown already changes nothing.
    void drawPage(PDFPage* page);
    void zoomTo(float zoomFactor) override;
    float zoomFactor() const { return m_zoomFactor; }
    // The page's area as the view shows it: its size in page units, the rotation of page space
    // within the view (counter-clockwise degrees) and the page point at the view's origin.
    QSizeF boundsSize() const { return m_boundsSize; }
    int boundsRotation() const { return m_boundsRotation; }
    QPointF boundsOrigin() const { return m_boundsOrigin; }
    // Page space to the widget's pixels, at the zoom and rotation.
    QTransform pageTransform() const;
    bool cacheIsValid() const { return m_cacheIsValid; }
    // Renders the page into the cache.
    void refreshCache();
    // The failure of the page's last drawing; null when its content ran to its end.
    const KMError& drawingError() const { return m_drawingError; }

    // Loads a page's colour spaces, fonts and external objects, in that order, into the page's
    // tables; resources stored by reference are shared with the pages shown before.
    void loadResourceDictionary(PDFDictionary* resources);
    // The shown page's resource of that name; null when it has none.
    PDFColorSpace* colorSpaceForResourceName(const QString& name) const;
    PDFFont* fontForResourceName(const QString& name) const;
    PDFXObject* xObjectForResourceName(const QString& name) const;
    // Empties the resource cache shared between pages.
    void destroyPDFContext() { m_xrefToContextResourceDictionary.clear(); }
    qsizetype cachedResourceCount() const { return m_xrefToContextResourceDictionary.size(); }

    // The page's lays, read when the page has none.
    PDFPageLays* readLaysForPage(PDFPage* page);

    void setShouldConstrainWindow(bool constrain) { m_shouldConstrainWindow = constrain; }
    void setCanDraw(bool canDraw);
    bool canDraw() const { return m_canDraw; }
    bool drawLinks() const { return m_drawLinks; }
    QSize maximumWindowSize() const;
    void constrainWindow();

    // The cursor over a point of the view: the I-beam over a line of text, else the arrow.
    Qt::CursorShape cursorShapeAt(const QPointF& location) const;
    // Selection by the mouse, from a left-button press through the drags to the release, as
    // the view's event source delivers them.
    void mouseDown(const Event& event);
    void setEventSource(EventSource* source) { m_eventSource = source; }

    void selectAll();
    QString selectedString() const;
    // The selection as RTF and plain text; false, writing nothing, when it is empty.
    bool writeSelectionToPasteboard(Pasteboard& pasteboard) const;
    bool copy() const;
    bool cut() const { return copy(); }
    // The view itself when it can send the selection as text, else none.
    PDFView* validRequestorForSendType(const QString& sendType, const QString& returnType);
    void saveAsRTF();
    void saveAsASCII();
    // Scrolls the frame of the selected lines into view.
    void jumpToSelection();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QRectF widgetRectOfPageRect(const QRectF& rect) const;
    void invalidateCache() { m_cacheIsValid = false; }
    // Runs the selection for a press, counted in its series of clicks.
    void trackPress(QMouseEvent* event);

    PDFDisplay* m_nonretainedPDFDisplay;
    PDFResourceTable m_xrefToContextResourceDictionary; // by object number, over the pages shown
    PDFPage* m_page = nullptr; // not retained: the display's storage keeps its pages
    PDFResourceTable m_pageColorSpaceDictionary;
    PDFResourceTable m_pageFontDictionary;
    PDFResourceTable m_pageXObjectDictionary;
    QRectF m_displayBox;
    int m_rotation = 0;
    QPixmap m_cache;
    bool m_cacheIsValid = false;
    float m_zoomFactor = 1.0f;
    bool m_shouldConstrainWindow = true;
    bool m_canDraw = true;
    bool m_drawLinks = false;
    QSizeF m_boundsSize;
    int m_boundsRotation = 0;
    QPointF m_boundsOrigin;
    KMError m_drawingError;
    EventSource* m_eventSource = nullptr;
    // The last press, so that a press soon after it and near it continues its series of clicks.
    quint64 m_lastPressTime = 0;
    QPointF m_lastPressLocation;
    int m_clickCount = 0;
};
