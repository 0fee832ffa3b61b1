#pragma once
// What a layout run asks of the window showing its canvas while it applies results: whether the
// canvas is on screen (to animate), an immediate redraw per animation step, and the final scroll
// to the selection and window update. The application installs a finder at start-up; without
// one a run is never animated.
class KMError;
class KMModel;
class QString;

class LayoutDisplay {
public:
    virtual ~LayoutDisplay() = default;
    // The view's window is visible and the view shows this canvas.
    virtual bool isShowingModel(const KMModel* model) const = 0;
    // Marks the visible rectangle for display and draws at once.
    virtual void displayNow() = 0;
    // The end of a run: scroll the selection into view, redisplay, update the window.
    virtual void layoutDidFinish() = 0;
    // The run's layout is complete but was cut short in a phase that ran out of time or steps:
    // the user is told so (the message says which phases).
    virtual void layoutWasCutShort(const QString& message) { (void)message; }
    // A run that had started could not be completed (the layout program failed, or its answer
    // could not be used): nothing moved, and the user is told why.
    virtual void layoutDidFail(const KMError& error) { (void)error; }

    // The display of the canvas's document window, null when it has none.
    using Finder = LayoutDisplay* (*)(KMModel* model);
    static void setFinder(Finder finder);
    static LayoutDisplay* displayForModel(KMModel* model);
};
