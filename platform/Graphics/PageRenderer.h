#pragma once
// Draws PDF pages in the page renderer, a helper program of our own, so that a page that
// crashes the PDF library, runs away or eats memory costs only that page: it runs under the
// time and memory limits of the user defaults and its answer is checked before use. Blocks
// the calling thread while the helper runs; PageRendering puts that in the background.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QImage>
#include <QPicture>
#include <QSize>
#include <atomic>
#include <optional>

class PageRenderer {
public:
    // Recorded drawing commands (and the bytes they came in) beyond this are refused.
    static constexpr qint64 kMaxRecordingBytes = qint64(256) * 1024 * 1024;
    // Pixels of a page drawn by the raster renderer, at most.
    static constexpr qint64 kMaxRasterPixels = qint64(16) * 1024 * 1024;

    // The page's drawing commands at one unit per point, for playback into any painter (and
    // so vector in a PDF written around it). With *crashed set when the helper crashed.
    static std::optional<QPicture> recordPage(const QByteArray& pdf, int page, const std::atomic<bool>* cancelled,
                                              KMError* error, bool* crashed = nullptr);
    // The page drawn into pixels (premultiplied ARGB, transparent ground) by the raster
    // renderer, which survives some files the recording cannot.
    static QImage rasterPage(const QByteArray& pdf, int page, const QSize& pixels, const std::atomic<bool>* cancelled,
                             KMError* error);

    // The helper program: installed beside the library, else where the build put it.
    static QString helperPath();
};
