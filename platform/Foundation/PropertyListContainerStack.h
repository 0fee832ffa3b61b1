#pragma once
// The dictionaries and arrays a property-list reader has opened and not yet closed, innermost last,
// with what each has gathered so far. Built for reading large lists: a dictionary gathers into a
// plain map that becomes the QVariantMap when it closes (no copy-on-write check or value copy at
// every entry, and only one key comparison for the sorted keys that writers produce), and an
// array gathers into a vector that keeps its capacity for the next array at the same depth, so
// the QVariantList it closes into is allocated once, at its final size.
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

class PropertyListContainerStack {
public:
    struct Frame {
        bool isDict = false;
        bool hasKey = false; // a dictionary's key waits for its value
        QString key;
        std::map<QString, QVariant> dict;
        std::vector<QVariant> array;
    };

    bool empty() const { return m_depth == 0; }
    size_t depth() const { return m_depth; }
    Frame& top() { return m_frames[m_depth - 1]; }
    const Frame& outermost() const { return m_frames.front(); }

    void push(bool isDict)
    {
        if (m_depth == m_frames.size())
            m_frames.emplace_back();
        Frame& frame = m_frames[m_depth++];
        frame.isDict = isDict;
        frame.hasKey = false;
    }

    // Closes the innermost container and gives its value. An empty dictionary stays the map with
    // no data, as a default-made one is.
    QVariant pop()
    {
        Frame& frame = m_frames[--m_depth];
        if (frame.isDict) {
            if (frame.dict.empty())
                return QVariant(QVariantMap());
            return QVariant(QVariantMap(std::exchange(frame.dict, {})));
        }
        QVariant list(QVariantList(std::make_move_iterator(frame.array.begin()), std::make_move_iterator(frame.array.end())));
        frame.array.clear();
        return list;
    }

    // Adds value under the key the innermost dictionary holds, replacing an earlier value of the
    // same key, as QVariantMap::insert does.
    void insertUnderKey(QVariant&& value)
    {
        Frame& frame = top();
        frame.hasKey = false;
        if (frame.dict.empty() || follows(frame.key, frame.dict.crbegin()->first))
            frame.dict.emplace_hint(frame.dict.cend(), std::move(frame.key), std::move(value));
        else
            frame.dict.insert_or_assign(frame.key, std::move(value));
    }

    void append(QVariant&& value) { top().array.push_back(std::move(value)); }

    void clear()
    {
        for (size_t i = 0; i < m_depth; ++i) {
            m_frames[i].key.clear();
            m_frames[i].dict.clear();
            m_frames[i].array.clear();
        }
        m_depth = 0;
    }

private:
    // Whether a sorts after b as QString's operator< sorts them (by UTF-16 code units), answered
    // inline: keys mostly differ in their first units.
    static bool follows(const QString& a, const QString& b)
    {
        const qsizetype common = std::min(a.size(), b.size());
        const QChar* p = a.constData();
        const QChar* q = b.constData();
        for (qsizetype i = 0; i < common; ++i) {
            if (p[i] != q[i])
                return p[i].unicode() > q[i].unicode();
        }
        return a.size() > b.size();
    }

    std::vector<Frame> m_frames; // frames past m_depth are kept for their arrays' capacity
    size_t m_depth = 0;
};
