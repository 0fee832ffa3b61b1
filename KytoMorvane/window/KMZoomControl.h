#pragma once
// The zoom control of a document window's status bar: shows the zoom of the shown canvas's scroll
// view and sets it, from a list of zoom factors (with the last zooms typed in), "Fit in Window",
// or a percentage typed in. Option-click goes to the typed zoom, Command-click back to the
// canvas's previous zoom.
#include <QComboBox>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class ZoomScrollView;

class KMZoomControl : public QComboBox {
public:
    explicit KMZoomControl(QWidget* parent = nullptr);

    // The scroll view whose zoom the control shows and sets; the window controller hands it the
    // shown canvas's scroll view on every canvas switch.
    void setDelegate(ZoomScrollView* scrollView);
    ZoomScrollView* delegate() const { return m_delegate; }
    // What Command-click asks for: the window's return to the previous zoom.
    void setPreviousZoomAction(std::function<void()> action) { m_previousZoom = std::move(action); }
    // Shows the delegate's current zoom (its item is selected, made when not in the list).
    void updateZoomValue();

    // The title of a zoom: whole percentages (within 1/64) without decimals, others with one.
    static QString stringForZoom(double zoom);
    // The zoom a typed title asks for ("150", "150 %", "37.5%"); none when it is not a positive
    // number.
    static std::optional<double> zoomForString(const QString& text);

    // The zooms typed in lately ("CustomZooms", oldest first, at most three), offered in the list.
    static QList<double> recentZooms();
    // Makes zoom the newest recent zoom; unless add, only a zoom already listed moves.
    static void recentZoom(double zoom, bool add);

    // The item titles, in order (a separator reads as an empty title).
    QStringList itemTitles() const;
    // The typed-zoom field is showing, with its text selected but for the percent sign.
    void beginTypedZoom();
    void cancelEditing();

protected:
    void showPopup() override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Rebuilds the factor items around zoom and returns the index of zoom's item.
    int buildItemsWithExtraZoom(double zoom);
    void itemChosen(int index);
    void typedZoomEntered();
    // A press with Option or Command is the control's own; true when it took it.
    bool modifiedClick(Qt::KeyboardModifiers modifiers);

    // What the items were last built from.
    struct BuiltItems {
        QList<double> zooms;
        bool fitting = false;
    };

    QPointer<ZoomScrollView> m_delegate;
    std::function<void()> m_previousZoom;
    std::optional<BuiltItems> m_builtItems;
    bool m_updating = false; // the control is being filled, not used
};
