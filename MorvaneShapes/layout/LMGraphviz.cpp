/*
 * Turns the run's graphics into DOT text, hands it to the engine program as a child process and
 * brings the answer back to the main thread. canStartLayout settles the engine and the program
 * path, customLayout builds the text and starts the task, and the task calls back into
 * completedReading, which has the output parsed on a pool thread before applyAnswer, or into
 * failedReading. m_layoutTask marks a live run: the callbacks return when it is empty, and
 * finishRun and cancelLayout empty it. Nodes and edges are named by unique ID, the key by which
 * the results are matched to graphics again.
 */
#include "layout/LMGraphviz.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "layout/GraphvizTask.h"
#include "layout/KMOutlineNode.h"
#include "layout/LayoutDisplay.h"
#include "layout/LayoutInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QtGlobal>

#include <charconv>
#include <exception>

namespace {

constexpr double kPointsPerInch = 72.0;
// How much of an unknown engine name an error message shows.
constexpr qsizetype kMaxShownEngineName = 64; // characters

QString& programDirectoryStorage()
{
    // One value for the whole process, built at first use and shared by the engines of every
    // canvas.
    static QString directory;
    return directory;
}

QString fixed(double value)
{
    // QString::number ignores the user's locale, so the decimal separator is the point that DOT
    // syntax needs: 0.5 becomes "0.500000".
    return QString::number(value, 'f', 6);
}

// Appends what fixed(value) gives without making a string of its own: a graph of a thousand
// shapes writes several thousand numbers while the user waits for the click.
void appendFixed(QString& dot, double value)
{
    // Six decimals, the point and a sign leave room for 56 digits before the point. A larger
    // double makes to_chars report an error, and the slower fixed() writes it instead.
    char digits[64];
    // Negative zero is written as zero, as fixed() writes it.
    const auto [end, failed] = std::to_chars(digits, digits + sizeof digits, value == 0 ? 0.0 : value, std::chars_format::fixed, 6);
    if (failed != std::errc()) {
        dot += fixed(value);
        return;
    }
    dot += QLatin1StringView(digits, end - digits);
}

void appendNodeName(QString& dot, const Graphic* graphic)
{
    // Graphviz treats a subgraph as a cluster only when its name begins with "cluster". A subgraph
    // with ID 12 is therefore "cluster12" and a shape with that ID "n12"; addSubgraph and addNodes
    // write the same names.
    dot += KMOutlineNode::isSubgraphClass(graphic) ? QLatin1StringView("cluster") : QLatin1StringView("n");
    dot += QString::number(graphic->uniqueID());
}

// A text as a quoted DOT string: quotes and backslashes escaped, line breaks dropped, so that no
// value can end the statement it stands in.
QString quotedDOT(const QString& text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

bool isLocked(const Graphic* graphic)
{
    // A locked layer locks what lies on it; a graphic without a layer goes by its own lock alone.
    const KMLayer* layer = graphic->layer();
    return graphic->isLocked() || (layer && layer->isLocked());
}

Graphic* endGraphic(Graphic* line, bool head)
{
    // Null for a graphic that has no line ends; callers also have to expect null for an end that
    // hangs on nothing.
    auto* ends = dynamic_cast<LinelikeConnectingGraphic*>(line);
    if (!ends)
        return nullptr;
    return head ? ends->headGraphic() : ends->tailGraphic();
}

} // namespace

LMGraphviz::LMGraphviz() = default;

LMGraphviz::~LMGraphviz()
{
    // The task's callbacks hold a bare pointer to this engine, so the task is deleted at once and
    // not with deleteLater. The watcher of a parse still under way is its child and goes too, so
    // its result is never delivered.
    if (m_layoutTask) {
        m_layoutTask->cancel();
        delete m_layoutTask.data();
    }
}

const QStringList& LMGraphviz::engineNames()
{
    // The names serve twice: as the allowed values of the canvas setting and as the file names of
    // the programs that canStartLayout looks up.
    static const QStringList names = {QStringLiteral("dot"), QStringLiteral("neato"), QStringLiteral("twopi"),
                                      QStringLiteral("circo"), QStringLiteral("fdp")};
    return names;
}

void LMGraphviz::setProgramDirectory(const QString& directory)
{
    // Takes effect at the next canStartLayout. An engine that has already found its program keeps
    // that path.
    programDirectoryStorage() = directory;
}

QString LMGraphviz::programDirectory()
{
    return programDirectoryStorage();
}

QString LMGraphviz::validatedEngineName(const QString& requested)
{
    // An empty setting stays empty so that canStartLayout can report it. The comparison is
    // case-sensitive, so "Dot" counts as unknown and gives "dot". canStartLayout refuses unknown
    // names before calling this; the fallback serves convertToGraph when it is called without that
    // check.
    if (requested.isEmpty())
        return QString();
    if (engineNames().contains(requested))
        return requested;
    qWarning("Unknown layout engine \"%s\"; laying out with dot instead.", qUtf8Printable(requested.left(64)));
    return QStringLiteral("dot");
}

QString LMGraphviz::engineName() const
{
    // The engine chosen by canStartLayout wins, so the text is written for the program that will
    // read it even if the setting changes in between. Without one, the canvas's setting is asked,
    // and the result may be empty; convertToGraph then writes no engine-specific attributes.
    if (!m_engine.isEmpty())
        return m_engine;
    return model() ? validatedEngineName(model()->layoutInfo()->layoutEngine()) : QStringLiteral("dot");
}

qint64 LMGraphviz::processId() const
{
    return m_layoutTask ? m_layoutTask->processId() : 0;
}

// ---- The DOT text ---------------------------------------------------------------------------

Graphic* LMGraphviz::ancestorForGraphic(Graphic* graphic) const
{
    // Finds the graphic that stands in the graph for the end of an edge, working from the
    // outermost group inwards. A graphic in no group stands for itself, and one inside a plain
    // group is represented by that group, since plain groups are written as single nodes.
    Graphic* group = graphic->group();
    if (!group)
        return graphic;
    Graphic* ancestor = ancestorForGraphic(group);
    if (!KMOutlineNode::isSubgraphClass(group))
        return ancestor;
    // A collapsed subgraph is written as its background shape alone, so an edge to a hidden member
    // must end there. If the recursion gave something other than the group itself, an outer group
    // already stands in for it and that answer is kept.
    if (Graphic* background = group->collapsedBackground())
        return ancestor == group ? background : ancestor;
    // Members of an open subgraph are nodes of their own. Its background is not the end of an edge
    // but stands for the whole subgraph, which appendNodeName writes as a cluster.
    return graphic == group->subgraphBackground() ? group : graphic;
}

void LMGraphviz::addNodes(const QList<Graphic*>& graphics, QString& dot) const
{
    const bool fdp = engineName() == QLatin1String("fdp");
    for (Graphic* g : graphics) {
        if (KMOutlineNode::isSubgraphClass(g)) {
            addSubgraph(g, dot);
            continue;
        }
        // A label that neither sits on a line nor has lines of its own is left out of the graph.
        if (g->isLineLabel() && g->connectedLines().isEmpty() && !g->labelConnectionLine())
            continue;
        // Sizes and centres go out in inches, and y is negated because Graphviz counts upwards. A
        // shape of 144 by 72 points at the origin gets width 2, height 1 and pos
        // "1.000000,-0.500000". fdp gets no pos.
        const QRectF b = g->bounds();
        const QString id = QString::number(g->uniqueID());
        dot += u'n';
        dot += id;
        dot += u" [width=";
        appendFixed(dot, b.width() / kPointsPerInch);
        dot += u",height=";
        appendFixed(dot, b.height() / kPointsPerInch);
        if (!fdp) {
            dot += u",pos = \"";
            appendFixed(dot, (b.x() + b.width() / 2) / kPointsPerInch);
            dot += u',';
            appendFixed(dot, (b.y() + b.height() / 2) / -kPointsPerInch);
            dot += u'"';
        }
        // "pin" asks the engine to hold the node at its given place. Locked members of a subgraph
        // do get here, because addSubgraph writes a group's members without filtering them.
        // Whatever the engine answers, isPinned in the results code leaves locked graphics where
        // they are.
        if (isLocked(g))
            dot += u",pin = true";
        dot += u"];\n";
        // A label on a line becomes a node between that line's ends, so that the engine keeps room
        // for it. Label 7 on a line from 3 to 5 adds "n3 -> n7;" and "n7 -> n5;". The line itself
        // is still written by addEdges.
        if (g->isLineLabel()) {
            Graphic* line = g->labelConnectionLine();
            Graphic* tail = line ? endGraphic(line, false) : nullptr;
            Graphic* head = line ? endGraphic(line, true) : nullptr;
            if (tail && head) {
                dot += u'n';
                dot += QString::number(tail->uniqueID());
                dot += u" -> n";
                dot += id;
                dot += u";\nn";
                dot += id;
                dot += u" -> n";
                dot += QString::number(head->uniqueID());
                dot += u";\n";
            }
        }
    }
}

void LMGraphviz::addSubgraph(Graphic* subgraph, QString& dot) const
{
    // Collapsed: the background is written as an ordinary node and the members stay out of the
    // graph.
    if (Graphic* background = subgraph->collapsedBackground()) {
        addNodes({background}, dot);
        return;
    }
    // A subgraph graphic that is no group gets an empty cluster block, as the three lists stay
    // empty.
    auto* group = subgraph->asGroup();
    QList<Graphic*> lines;
    QList<Graphic*> subgraphs;
    QList<Graphic*> others;
    if (group)
        for (const Ref<Graphic>& member : group->graphics()) {
            if (member->isConsideredALine())
                lines.append(member.get());
            else if (KMOutlineNode::isSubgraphClass(member.get()))
                subgraphs.append(member.get());
            else
                others.append(member.get());
        }
    // The member shapes and inner clusters are written before the lines, so that edges between
    // members name nodes already declared with their size.
    dot += QStringLiteral("subgraph cluster%1 {\n").arg(subgraph->uniqueID());
    addNodes(others, dot);
    for (Graphic* inner : subgraphs)
        addSubgraph(inner, dot);
    addEdges(lines, dot);
    dot += QStringLiteral("label = \"%1\";\n").arg(subgraph->uniqueID());
    dot += QStringLiteral("}\n");
}

void LMGraphviz::addEdges(const QList<Graphic*>& lines, QString& dot) const
{
    for (Graphic* line : lines) {
        // Ends on lines lead on through those lines' own ends; a cycle of lines leads nowhere.
        const auto resolve = [this, line](bool head) -> Graphic* {
            Graphic* end = endGraphic(line, head);
            // The list starts with the line itself, so a line that leads back to itself ends the
            // search as well. Heads follow heads and tails follow tails: if line A's head sits on
            // line B and B's head on shape C, A is written as an edge to C.
            QList<Graphic*> seen{line};
            while (end && end->isConsideredALine()) {
                if (seen.contains(end))
                    return nullptr;
                seen.append(end);
                end = endGraphic(end, head);
            }
            return end ? ancestorForGraphic(end) : nullptr;
        };
        Graphic* head = resolve(true);
        Graphic* tail = resolve(false);
        // A DOT edge needs a node on both sides, so a line with a loose end is left out.
        if (!head || !tail)
            continue;
        appendNodeName(dot, tail);
        dot += u" -> ";
        appendNodeName(dot, head);
        // The label carries the line's ID through the program. The plain format names an edge only
        // by its two nodes, so without the label two lines between the same shapes could not be
        // told apart in the answer.
        dot += u" [label = e";
        dot += QString::number(line->uniqueID());
        if (const QVariant weight = line->lineWeight(); weight.isValid()) {
            dot += u",weight = ";
            appendFixed(dot, weight.toDouble());
        }
        // Written only when the line has its own length; otherwise neato uses the default from the
        // "edge [len = …]" statement in convertToGraph.
        if (const QVariant length = line->lineLength(); length.isValid()) {
            dot += u",len = ";
            appendFixed(dot, length.toDouble());
        }
        dot += u"];\n";
    }
}

void LMGraphviz::addRankGroupsToString(QString& dot) const
{
    if (!model())
        return;
    const LayoutInfo* info = model()->layoutInfo();
    // The type codes are -2 for the minimum rank, -1 for the maximum and 0 for the same rank. The
    // first two make sense with a single member, whereas "same" needs at least two.
    addRankGroupToString(info->minRankGroup(), -2, dot);
    addRankGroupToString(info->maxRankGroup(), -1, dot);
    for (const QList<Ref<Graphic>>& group : info->rankGroups())
        if (group.size() > 1)
            addRankGroupToString(group, 0, dot);
}

void LMGraphviz::addRankGroupToString(const QList<Ref<Graphic>>& graphics, int type, QString& dot) const
{
    if (graphics.isEmpty())
        return;
    dot += type == 0 ? QStringLiteral("{ rank = same; ") : type == -2 ? QStringLiteral("{ rank = min; ") : QStringLiteral("{ rank = max; ");
    for (const Ref<Graphic>& graphic : graphics) {
        // Naming an undeclared node in DOT creates it. Graphics that lie on no layer, or on a
        // layer of another canvas, are therefore skipped and do not turn up as stray nodes.
        const KMLayer* layer = graphic->layer();
        if (layer && layer->model() == model())
            dot += QStringLiteral("n%1; ").arg(graphic->uniqueID());
    }
    dot += QStringLiteral("}\n");
}

// Besides returning the text, this settles what the run works on: it fills m_nodes and m_edges,
// from which the results code refits subgraphs and recognises shared lines. It must therefore run
// before an answer is applied.
QByteArray LMGraphviz::convertToGraph()
{
    const QString engine = engineName();
    const LayoutInfo* info = model() ? model()->layoutInfo() : nullptr;
    // Without a canvas the numbers are 0 and the flags true, so a text can still be built.
    const auto parameter = [info](const char* key) { return info ? info->valueForKey(QLatin1String(key)).toDouble() : 0.0; };
    const auto flag = [info](const char* key) { return info ? info->valueForKey(QLatin1String(key)).toBool() : true; };
    const auto overlap = [](bool allowed, QString& dot) {
        if (allowed) {
            dot += QStringLiteral("overlap = true;\n");
        } else {
            // Graphviz can route lines around nodes only when no nodes overlap, so splines are
            // asked for only here.
            dot += QStringLiteral("overlap = false;\n");
            dot += QStringLiteral("splines = true;\n");
        }
    };
    QString dot = QStringLiteral("digraph G {\n");
    if (engine == QLatin1String("neato")) {
        dot += QStringLiteral("sep = %1;\n").arg(fixed(parameter("neatoSeparation")));
        overlap(flag("neatoOverlap"), dot);
        dot += QStringLiteral("edge [len = %1];\n").arg(fixed(parameter("neatoLineLength")));
        // Set before unlockedShapes and unlockedLines are asked further down, as it bears on what
        // the run includes.
        setIncludeLockedGraphics(true);
        dot += QStringLiteral("model = %1;\n").arg(quotedDOT(info ? info->neatoModel() : QStringLiteral("shortpath")));
    } else if (engine == QLatin1String("dot")) {
        // The orientation is the index: 0 is left to right, 1 top to bottom, 2 right to left, 3
        // bottom to top. Other values write no rankdir, and dot then uses its own default, top to
        // bottom.
        static const char* const directions[] = {"LR", "TB", "RL", "BT"};
        const int orientation = info ? info->hierarchicalOrientation() : 1;
        if (orientation >= 0 && orientation <= 3)
            dot += QStringLiteral("rankdir = %1;\n").arg(QLatin1String(directions[orientation]));
        dot += QStringLiteral("splines = true;\n");
        dot += QStringLiteral("ranksep = %1;\n").arg(fixed(parameter("dotRankSep")));
        dot += QStringLiteral("nodesep = %1;\n").arg(fixed(parameter("dotNodeSep")));
        dot += QStringLiteral("compound = true;\n");
    } else if (engine == QLatin1String("twopi")) {
        dot += QStringLiteral("sep = %1;\n").arg(fixed(parameter("twopiSeparation")));
        overlap(flag("twopiOverlap"), dot);
        // This distance is converted from points to inches, so 144 is written as 2.000000. dot's
        // ranksep and nodesep above go out as they are stored.
        dot += QStringLiteral("ranksep = %1;\n").arg(fixed(parameter("twopiRankSep") / kPointsPerInch));
    } else if (engine == QLatin1String("circo")) {
        dot += QStringLiteral("sep = %1;\n").arg(fixed(parameter("circoSeparation")));
        overlap(flag("circoOverlap"), dot);
        dot += QStringLiteral("mindist = %1;\n").arg(fixed(parameter("circoMinDist") / kPointsPerInch));
    }
    // Node defaults apply only to nodes declared later, so this must precede addNodes. fixedsize
    // makes the program keep the written width and height and not grow a box around its label.
    dot += QStringLiteral("node [shape = box, fixedsize = true, label = \" \"];\n");

    QList<Graphic*> nodes = unlockedShapes(true);
    QList<Graphic*> edges = unlockedLines();
    // The canvas's stacking order is used only when none was set beforehand. The sorting matters
    // because dot's arrangement depends on the order of the statements.
    if (!backToFrontGraphics())
        setBackToFrontGraphics(model() ? model()->graphics() : graphics());
    sortByOrder(nodes);
    sortByOrder(edges);
    const int orientation = info ? info->hierarchicalOrientation() : 1;
    if (engine == QLatin1String("dot") && (orientation == 0 || orientation == 2)) {
        // In horizontal layouts, nodes that no line points to go to the front. Moving one shifts
        // only nodes already visited, so the loop misses none, but their order is reversed: from
        // a, b, c, d with b and d not pointed to comes d, b, a, c.
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            Graphic* node = nodes[i];
            bool pointedTo = false;
            for (Graphic* line : node->connectedLines())
                if (endGraphic(line, true) == node)
                    pointedTo = true;
            if (!pointedTo)
                nodes.move(i, 0);
        }
    }
    m_nodes.clear();
    for (Graphic* node : nodes)
        m_nodes.append(Ref<Graphic>(node));
    m_edges.clear();
    for (Graphic* edge : edges)
        m_edges.append(Ref<Graphic>(edge));
    // Rank groups and edges refer to nodes by name, so the nodes come first.
    addNodes(nodes, dot);
    addRankGroupsToString(dot);
    addEdges(edges, dot);
    dot += QStringLiteral("}\n");
    // Unique IDs and fixed-format numbers are ASCII; the only outside text (the distance model)
    // is quoted, so its UTF-8 bytes stay inside one DOT string.
    return dot.toUtf8();
}

// ---- The run --------------------------------------------------------------------------------

bool LMGraphviz::canStartLayout(KMError* error)
{
    // An unknown name is refused here with error 25 and not replaced by dot; error 21 means that
    // no engine is named and 22 that its program was not found. Without a canvas the engine is
    // dot.
    const QString requested = model() ? model()->layoutInfo()->layoutEngine() : QStringLiteral("dot");
    if (!requested.isEmpty() && !engineNames().contains(requested)) {
        // A name from a document is shown cut short and without control characters.
        QString shown = requested.left(kMaxShownEngineName);
        for (QChar& c : shown)
            if (!c.isPrint())
                c = QChar(0xFFFD);
        // Both texts go into one arg() call: with two calls, a "%2" inside the document's name
        // would be filled in as well.
        return setError(error, KMError(KMErrorDomain, 25, QStringLiteral("The layout could not be done."),
                                       QStringLiteral("The layout engine “%1” is unknown; choose one of %2.")
                                           .arg(shown, engineNames().join(QStringLiteral(", ")))));
    }
    m_engine = validatedEngineName(requested);
    if (m_engine.isEmpty())
        return setError(error, KMError(KMErrorDomain, 21, QStringLiteral("The layout could not be done."),
                                       QStringLiteral("The canvas's layout settings name no layout engine.")));
    // A set directory replaces the PATH search and does not add to it.
    const QString directory = programDirectory();
    m_programPath = directory.isEmpty() ? QStandardPaths::findExecutable(m_engine)
                                        : QStandardPaths::findExecutable(m_engine, {directory});
    if (m_programPath.isEmpty())
        return setError(error, KMError(KMErrorDomain, 22, QStringLiteral("The layout could not be done."),
                                       QStringLiteral("The layout program “%1” could not be found. Install Graphviz to lay out diagrams.").arg(m_engine)));
    return true;
}

bool LMGraphviz::customLayout(KMError* error)
{
    // A path found by an earlier canStartLayout is used again; otherwise the check is made now.
    if (m_programPath.isEmpty() && !canStartLayout(error))
        return false;
    const QByteArray input = convertToGraph();
    auto* task = new GraphvizTask([this](const QByteArray& output) { completedReading(output); },
                                  [this](const KMError& failure) { failedReading(failure); });
    task->setParent(QCoreApplication::instance());
    if (!task->start(m_programPath, {QStringLiteral("-Tplain")}, input, kLayoutTimeoutMs, GraphvizPlainOutput::kMaxBytes,
                     kMaxErrorBytes, error)) {
        // m_layoutTask is set only after a successful start, so a task that did not start never
        // counts as the running one.
        delete task;
        return false;
    }
    m_layoutTask = task;
    // Undone by finishRun or cancelLayout, whichever ends the run.
    addActiveLayoutManager(this);
    return true;
}

void LMGraphviz::finishRun()
{
    if (GraphvizTask* task = m_layoutTask.data()) {
        // Cleared first, so that a later callback of the same run returns at its opening check.
        m_layoutTask = nullptr;
        task->deleteLater();
    }
    removeActiveLayoutManager(this);
}

void LMGraphviz::completedReading(const QByteArray& output)
{
    GraphvizTask* task = m_layoutTask.data();
    if (!task)
        return;
    // Kept because processReadResults looks at it: an empty answer counts as nothing to apply, not
    // as an error.
    m_resultData = output;
    // The answer of a large graph takes longer to read than a frame lasts: it is read on a pool
    // thread while the window goes on handling events. The watcher goes with the task, so a run
    // cancelled meanwhile never applies what was read.
    struct Read {
        std::optional<GraphvizPlainOutput> output;
        QString reason;
    };
    auto* reading = new QFutureWatcher<Read>(task);
    QObject::connect(reading, &QFutureWatcherBase::finished, task, [this, reading] {
        const Read read = reading->result();
        applyAnswer(read.output, read.reason);
    });
    // Set after connecting, so that a quick parse cannot finish unnoticed. The worker has its own
    // handle on the bytes and touches no member of the engine.
    reading->setFuture(QtConcurrent::run([output] {
        Read read;
        read.output = GraphvizPlainOutput::parse(output, &read.reason);
        return read;
    }));
}

void LMGraphviz::applyAnswer(const std::optional<GraphvizPlainOutput>& output, const QString& reason)
{
    if (!m_layoutTask)
        return;
    // Leaving the running list may drop the last reference to this engine, while reportFailure
    // still needs its members.
    const Ref<LMGraphviz> keep(this);
    // Whatever applying the answer throws, the run ends: it leaves the running list and its
    // end is announced (the change batch and undo were closed on the way out).
    try {
        KMError error;
        if (!processReadResults(output, reason, &error))
            setLastError(error);
    } catch (const std::exception& e) {
        setLastError(KMError(KMErrorDomain, 23, QStringLiteral("The layout could not be done."), QString::fromUtf8(e.what())));
    }
    // The run is ended before the failure is shown, so isRunning() is already false when the
    // display hears of it.
    finishRun();
    reportFailure();
}

void LMGraphviz::failedReading(const KMError& error)
{
    if (!m_layoutTask)
        return;
    const Ref<LMGraphviz> keep(this);
    setLastError(error);
    finishRun();
    reportFailure();
}

void LMGraphviz::reportFailure()
{
    if (lastError().isNull())
        return;
    // On a canvas without a display the failure is kept only in lastError().
    if (LayoutDisplay* display = model() ? LayoutDisplay::displayForModel(model()) : nullptr)
        display->layoutDidFail(lastError());
}

void LMGraphviz::cancelLayout()
{
    GraphvizTask* task = m_layoutTask.data();
    if (!task)
        return;
    const Ref<LMGraphviz> keep(this);
    // Emptied before cancel(), so that a failure callback set off by the cancelling finds no run
    // and a cancelled layout reports nothing.
    m_layoutTask = nullptr;
    task->cancel();
    task->deleteLater();
    removeActiveLayoutManager(this);
}
