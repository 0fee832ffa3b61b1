#pragma once
// The zoom control of a document window's status bar: shows the zoom of the shown canvas's scroll
// view and sets it, from a list of zoom factors, "Fit in Window", or a percentage typed in.
#include <QComboBox>
#include <QList>
#include <QPointer>

#include <optional>

class ZoomScrollView;

class KMZoomControl : public QComboBox {
public:
    explicit KMZoomControl(QWidget* parent = nullptr);

    // The scroll view whose zoom the control shows and sets; the window controller hands it the
    // shown canvas's scroll view on every canvas switch.
    void setDelegate(ZoomScrollView* scrollView);
    ZoomScrollView* delegate() const { return m_delegate; }
    // Shows the delegate's current zoom (its item is selected, made when not in the list).
    void updateZoomValue();

    // The title of a zoom: whole percentages without decimals, others with one.
    static QString stringForZoom(double zoom);
    // The zoom a typed title asks for ("150", "150 %", "37.5%"); none when it is not a number.
    static std::optional<double> zoomForString(const QString& text);

private:
    // Rebuilds the factor items around zoom and returns the index of zoom's item.
    int buildItemsWithExtraZoom(double zoom);
    void itemChosen(int index);
    void typedZoomEntered();

    // What the items were last built from.
    struct BuiltItems {
        QList<double> zooms;
        bool fitting = false;
    };

    QPointer<ZoomScrollView> m_delegate;
    std::optional<BuiltItems> m_builtItems;
    bool m_updating = false; // the control is being filled, not used
};
