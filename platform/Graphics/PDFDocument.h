#pragma once
// The PDF library behind a narrow interface: load and page boxes. Pages are never drawn in
// this process (PageRenderer draws them in a helper). Its own headers clash with the object
// model's names, so they stay inside PDFDocument.cpp (built outside the unity batches).
#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <memory>
#include <mutex>

class PDFDocument {
public:
    ~PDFDocument();

    // Null with *failureReason set when the data is damaged, encrypted or has no pages.
    static std::unique_ptr<PDFDocument> load(const QByteArray& data, QString* failureReason);

    int pageCount() const;
    // The page's crop box in points; empty for a missing page.
    QSizeF pageSize(int page) const;

private:
    struct Private;
    explicit PDFDocument(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
    // The library's document is not safe from two threads at once.
    mutable std::mutex m_mutex;
};
