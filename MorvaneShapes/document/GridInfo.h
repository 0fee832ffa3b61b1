#pragma once
// The drawing grid of one canvas: minor spacing and colour, the major-line step and colour, and
// whether the grid is shown, drawn in front, printed and snapped to. Its setters record undo and
// carry a change on to the canvases that use the owning canvas as their master and still hold
// the old value. Defaults have one source each: the class's default... operations.
#include "AppKit/Color.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>

class KMModel;
class QPainter;

class GridInfo {
public:
    static constexpr float kMinimumGridSpacing = 0.1f; // points
    // The archive format version whose grids were shown and snapped by default.
    static constexpr int kLastVersionWithGridOnByDefault = 2;

    explicit GridInfo(KMModel* model); // not retained: the canvas owns its grid
    GridInfo(const GridInfo&) = delete;
    GridInfo& operator=(const GridInfo&) = delete;

    static float defaultGridSpacing() { return 9.0f; }
    static Color defaultGridColor() { return Color::colorWithCalibratedWhite(0.75, 0.3); }
    static Color defaultMajorGridColor() { return Color::colorWithCalibratedWhite(0.5, 0.3); }
    static bool defaultShowsGrid() { return false; }
    static bool defaultGridInFront() { return false; }
    static bool defaultDrawMajorGrid() { return true; }
    static bool defaultSnapsToGrid() { return false; }
    static int defaultMajorGridSpacing() { return 8; }
    static bool defaultPrintsGrid() { return false; }

    KMModel* model() const { return m_model; }
    float gridSpacing() const { return m_gridSpacing; }
    const Color& gridColor() const { return m_gridColor; }
    int majorGridSpacing() const { return m_majorGridSpacing; }
    const Color& majorGridColor() const { return m_majorGridColor; }
    bool drawMajorGrid() const { return m_drawMajorGrid; }
    bool snapsToGrid() const { return m_snapsToGrid; }
    bool showsGrid() const { return m_showsGrid; }
    bool gridInFront() const { return m_gridInFront; }
    bool printsGrid() const { return m_printsGrid; }

    // A spacing below kMinimumGridSpacing is raised to it.
    void setGridSpacing(float spacing);
    void setGridColor(const Color& color);
    void setMajorGridColor(const Color& color);
    void setMajorGridSpacing(int steps);
    void setDrawMajorGrid(bool draw);
    void setSnapsToGrid(bool snaps);
    void setShowsGrid(bool shows);
    void setGridInFront(bool inFront);
    void setPrintsGrid(bool prints);

    // forceGridPoint while snapping is on, else the point.
    QPointF gridPoint(QPointF point, QPointF origin) const;
    // The nearest grid intersection (halfway rounds up), whatever snapping says.
    QPointF forceGridPoint(QPointF point, QPointF origin) const;

    // Only the settings that differ from the defaults.
    QVariantMap propertyListRepresentation() const;
    // loadingVersion: the format version of the archive read (older ones default differently).
    void loadPropertyListRepresentation(const QVariantMap& dictionary, int loadingVersion);

private:
    // The setters' common steps: propagation to dependents holding the old value, the display
    // hook, undo with the old value, the store, the action name, and the canvas notice.
    template <typename T, typename Setter, typename Same>
    void change(T GridInfo::*field, const T& value, Setter setter, Same same, const char* actionName);

    KMModel* m_model;
    bool m_snapsToGrid;
    bool m_showsGrid;
    float m_gridSpacing;
    Color m_gridColor;
    bool m_gridInFront;
    Color m_majorGridColor;
    bool m_drawMajorGrid;
    int m_majorGridSpacing;
    bool m_printsGrid;
};

// Fills one set of grid lines (vertical ones, then horizontal ones) covering rect, anchored at
// origin, each lineWidth thick and aligned to the device-pixel raster of pixelSize (canvas
// units). Minor lines closer than kMinimumGridLineGap device pixels are not drawn, so a
// zoomed-out view never draws more lines than it has pixels. Spacing 0 draws nothing.
constexpr qreal kMinimumGridLineGap = 3; // device pixels
void DrawGridWithSettingsInRect(QPainter& painter, float spacing, const Color& color, const QRectF& rect,
                                QPointF origin, float lineWidth, float pixelSize);
// The line rectangles DrawGridWithSettingsInRect fills, vertical ones first.
QList<QRectF> gridLineRectangles(float spacing, const QRectF& rect, QPointF origin, float lineWidth, float pixelSize);
