#pragma once
// LMGraphviz: the layout engine every layout run uses. It writes the run's graphics as a DOT
// graph, runs the Graphviz program of the canvas's engine as a child process (no shell; the
// engine is one of five known names), reads its "plain" answer without blocking the interface
// and applies it on the main thread: shapes move (animated when the canvas is on screen), lines
// take the computed splines by their line type, subgraphs fit their members.
#include "layout/GraphvizPlainOutput.h"
#include "layout/GraphvizTask.h"
#include "layout/LMHierarchical.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QStringList>

class Connection;
class GraphvizTask;
class LineGraphic;

class LMGraphviz : public LMHierarchical {
public:
    // The engines a canvas may name; anything else runs "dot".
    static const QStringList& engineNames();
    // How long a layout program may run before the run is cancelled with an error: a safety net
    // against a program that hangs; dot and circo take minutes on canvases of a thousand shapes,
    // and a user ends a run sooner by starting another or closing the window.
    static constexpr int kLayoutTimeoutMs = 600000;
    // Runs of this many graphics or more are not animated.
    static constexpr int kAnimationGraphicLimit = 500;
    // The animation's length (seconds of stepping).
    static constexpr double kAnimationSeconds = 0.375;
    // Limit on what is kept of the program's standard error.
    static constexpr qsizetype kMaxErrorBytes = 64 * 1024;

    LMGraphviz();
    ~LMGraphviz() override;

    // Where the engine programs are looked up; empty (the default) searches PATH.
    static void setProgramDirectory(const QString& directory);
    static QString programDirectory();
    // The engine name that reaches the command line for the canvas's setting, empty when the
    // setting names none.
    static QString validatedEngineName(const QString& requested);

    // The DOT text of the run.
    QByteArray convertToGraph();

    bool canStartLayout(KMError* error) override;
    bool customLayout(KMError* error) override;
    void cancelLayout() override;
    bool isRunning() const override { return !m_layoutTask.isNull(); }
    bool recordsUndoWithResults() const override { return true; }
    // The running program's process ID, 0 when none runs.
    qint64 processId() const;
    // Called with the program's whole output when it ended normally: the output is read on a
    // pool thread and applied on the main thread once read; the run goes on until then.
    void completedReading(const QByteArray& output);
    // The program failed (could not run, crashed, ran too long, answered with an error).
    void failedReading(const KMError& error);

    // --- Applying the answer (LMGraphvizResults.cpp) ---
    // Applies the stored output; a malformed answer changes nothing and is reported.
    bool processResults(KMError* error);
    // Applies an answer read from the stored output (null with the reason when it could not be
    // read) as processResults does.
    bool processReadResults(const std::optional<GraphvizPlainOutput>& output, const QString& reason, KMError* error);
    void applyResults(const GraphvizPlainOutput& output);
    void convertFromPlainData(const GraphvizPlainOutput& output, double amount, double lastAmount);
    void convertFromPlainData(const GraphvizPlainOutput& output);
    void convertPointConnections();
    void fixPointConnections();
    bool isSharedLine(LineGraphic* line) const;
    // isSharedLine through the end graphics of the run's lines, read once: only a head that a
    // line outside the run hangs on is asked for its lines.
    bool isSharedLineOfRun(LineGraphic* line) const;
    void forceSubgraphs(const QList<Graphic*>& graphics);
    const QByteArray& resultData() const { return m_resultData; }
    void setResultData(const QByteArray& data) { m_resultData = data; }

private:
    // Tells the canvas's window why a started run came to nothing.
    void reportFailure();
    QString engineName() const;
    void addNodes(const QList<Graphic*>& graphics, QString& dot) const;
    void addSubgraph(Graphic* subgraph, QString& dot) const;
    void addEdges(const QList<Graphic*>& lines, QString& dot) const;
    void addRankGroupsToString(QString& dot) const;
    void addRankGroupToString(const QList<Ref<Graphic>>& graphics, int type, QString& dot) const;
    Graphic* ancestorForGraphic(Graphic* graphic) const;
    void reshapeLine(LineGraphic* line, const QList<QPointF>& spline);
    void readRunLineEnds();
    void finishRun();
    // Applies the answer read from the output, reports what failed and ends the run.
    void applyAnswer(const std::optional<GraphvizPlainOutput>& output, const QString& reason);

    QList<Ref<Graphic>> m_nodes;
    QList<Ref<Graphic>> m_edges;
    QList<Ref<Connection>> m_pointConnections;
    QByteArray m_resultData;
    QString m_programPath;
    QString m_engine;
    // Parented to the application and let go with deleteLater: a run ends inside the task's own
    // signals.
    QPointer<GraphvizTask> m_layoutTask;
    // The answer's height in points, for the flip of program points.
    double m_height72 = 0;
    // While the answer's lines are reshaped: each line of the run with the pair of graphics its
    // ends hang on (the lower address first).
    QHash<const Graphic*, QPair<const Graphic*, const Graphic*>> m_runLineEnds;
};
