#pragma once
// The PDF rendering library behind a narrow interface: load, page boxes, and drawing a page as
// vector drawing commands into a QPainter. Its own headers clash with the object model's
// names, so they stay inside PDFDocument.cpp (built outside the unity batches).
#include <QByteArray>
#include <QPicture>
#include <QSizeF>
#include <QString>
#include <memory>
#include <mutex>

class QPainter;

class PDFDocument {
public:
    ~PDFDocument();

    // Null with *failureReason set when the data is damaged, encrypted or has no pages.
    static std::unique_ptr<PDFDocument> load(const QByteArray& data, QString* failureReason);

    int pageCount() const;
    // The page's crop box in points; empty for a missing page.
    QSizeF pageSize(int page) const;
    // Draws page at one painter unit per point, its top left at the painter's origin, under the
    // painter's whole transform.
    bool drawPage(int page, QPainter& painter) const;

private:
    struct Private;
    explicit PDFDocument(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
    // The library replaces the painter's transform with its own, so a page is recorded once as
    // drawing commands and played back, which composes with any transform (rotation included).
    mutable QPicture m_recording;
    mutable int m_recordedPage = -1;
    // The library's document, and a recording's playback, are not safe from two threads at once.
    mutable std::mutex m_mutex;
};
