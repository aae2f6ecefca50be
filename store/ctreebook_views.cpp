#include "store/ctreebook.h"

#include "common/vbnum.h"
#include "platform/db/Error.h"
#include "platform/db/Snapshot.h"
#include "platform/db/oledate.h"

#include <algorithm>

namespace
{
const QString kPidIndex = QStringLiteral("pid");
const QString kFolderImage = QStringLiteral("path");
const QString kLibraryImage = QStringLiteral("blib");
const QString kTopTag = QStringLiteral("zlx");
const QString kCategoryTag = QStringLiteral("lx");
const QString kItemTag = QStringLiteral("nr");

// The id a node or row key stands for: the value of its leading digits ("12id" gives 12).
qint32 keyValue(const QString &key)
{
    const double v = vb::Val(key);
    if (!(v > 0) || v > 2147483647.0)
        return 0;
    return static_cast<qint32>(v);
}

QString trimSpaces(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// Year, month, day, hour and minute, none with a leading zero: 2006/3/5 9:7.
QString listDate(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return QStringLiteral("%1/%2/%3 %4:%5").arg(d.year()).arg(d.month()).arg(d.day()).arg(t.hour()).arg(t.minute());
}

const QString kCrLf = QStringLiteral("\r\n");
} // namespace

QString ctreebook::recordKey(qint32 id)
{
    return QString::number(id) + QStringLiteral("id");
}

QList<ctreebook::viewRow> ctreebook::viewRows(qint32 pid)
{
    QList<viewRow> rows;
    m_myRS.setIndex(kPidIndex);
    m_myRS.Seek(QStringLiteral("="), QVariantList{pid});
    if (m_myRS.NoMatch())
        return rows;
    while (!m_myRS.Eof()) {
        if (m_myRS.value(QStringLiteral("pid")).toInt() != pid)
            break;
        viewRow row;
        row.id = m_myRS.value(QStringLiteral("id")).toInt();
        row.path = m_myRS.value(QStringLiteral("path")).toBool();
        row.readed = m_myRS.value(QStringLiteral("readed")).toBool();
        row.size = m_myRS.value(QStringLiteral("size")).toInt();
        const QVariant dt = m_myRS.value(QStringLiteral("dt"));
        row.dt = dt.isNull() ? dao::zeroDate() : dt.toDateTime();
        row.bt = m_myRS.value(QStringLiteral("bt")).toString();
        rows.append(row);
        m_myRS.MoveNext();
    }
    return rows;
}

bool ctreebook::contentFacts(qint32 id, QString &gs, qint32 &size, bool &zed)
{
    gs.clear();
    size = 0;
    zed = false;
    if (!seekID(m_nrRS, id))
        return false;
    gs = trimSpaces(m_nrRS.value(QStringLiteral("gs")).toString()).toLower();
    size = m_nrRS.value(QStringLiteral("size")).toInt();
    zed = m_nrRS.value(QStringLiteral("zed")).toBool();
    return true;
}

bool ctreebook::book2TVWzlx(viewsinks::TreeSink &treeView, qint32 pid, qint32 backColour)
{
    try {
        treeView.clear();
        if (m_myRS.isNull())
            return false;
        const QList<viewRow> rows = viewRows(pid);
        for (const viewRow &row : rows) {
            viewsinks::TreeNode node;
            node.key = recordKey(row.id);
            node.text = row.bt;
            node.image = iconIndex(kLibraryImage, 0, QString());
            node.tag = !row.path ? kItemTag : (pid == 0 ? kTopTag : kCategoryTag);
            node.bold = true;
            node.backColour = backColour;
            node.foreColour = row.readed ? m_readedCOLOR : topUnreadColour;
            if (!treeView.addNode(QString(), node))
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool ctreebook::zlxTVW(viewsinks::TreeSink &treeView, qint32 pid, qint32 backColour)
{
    try {
        treeView.setTreeStyle();
    } catch (...) {
        return false;
    }
    book2TVWzlx(treeView, pid, backColour);
    return true;
}

bool ctreebook::book2TVWsub(viewsinks::TreeSink &treeView, const QString &parentKey, bool doFiles, qint32 backColour)
{
    try {
        if (m_myRS.isNull())
            return false;
        const qint32 p = keyValue(parentKey);
        // The rows are read first: adding a node reads the content table and may let the window run.
        const QList<viewRow> rows = viewRows(p);
        bool answer = false;
        for (const viewRow &row : rows) {
            if (row.path || doFiles)
                answer = addNode(treeView, row.id, row.path, parentKey, row.bt, row.readed, backColour);
        }
        return answer;
    } catch (...) {
        return false;
    }
}

bool ctreebook::addNode(viewsinks::TreeSink &treeView, qint32 id, bool isCategory, const QString &parentKey,
                        const QString &title, bool readed, qint32 backColour)
{
    try {
        const qint32 p = keyValue(parentKey);
        if (id <= 0 || p <= 0)
            return false;
        viewsinks::TreeNode node;
        node.key = recordKey(id);
        node.text = title;
        node.backColour = backColour;
        if (isCategory) {
            node.image = kFolderImage;
            node.tag = kCategoryTag;
            node.bold = true;
            node.foreColour = readed ? m_readedCOLOR : (p == 1 ? m_clzlxCOLOR : m_cllxCOLOR);
        } else {
            node.image = iconIndex(gsByid(id), 0, QString());
            node.tag = kItemTag;
            node.bold = false;
            node.foreColour = readed ? m_readedCOLOR : m_clnrCOLOR;
        }
        return treeView.addNode(parentKey, node);
    } catch (...) {
        return false;
    }
}

void ctreebook::gotoSelectedID(viewsinks::TreeSink &treeView, qint32 id)
{
    try {
        // Parent links come from the file: a chain that comes back to an id it passed is cut there.
        QList<qint32> chain;
        QSet<qint32> seen;
        qint32 current = id;
        while (current > 0 && !seen.contains(current)) {
            seen.insert(current);
            chain.append(current);
            current = pidByID(current);
        }
        for (qsizetype i = chain.size() - 1; i >= 0; --i) {
            QString key = recordKey(chain[i]);
            bool handled = false;
            emit changeSelectID(treeView.view(), key, handled);
        }
    } catch (...) {
    }
}

qint32 ctreebook::fillList(qint32 pid, viewsinks::ListSink &listView, bool keep, bool itemsOnly)
{
    if (!m_openOK)
        return 0;
    try {
        if (!itemsOnly)
            listView.setEnabled(false);
        if (!keep)
            listView.clear();
        const QList<viewRow> rows = viewRows(pid);
        qint32 added = 0;
        for (const viewRow &row : rows) {
            if (itemsOnly && row.path)
                continue;
            viewsinks::ListRow item;
            item.key = recordKey(row.id);
            item.text = row.bt;
            item.toolTip = row.bt;
            qint32 size = 0;
            QString gs;
            bool zed = false;
            if (row.path) {
                item.tag = kCategoryTag;
                size = row.size;
                if (size == 0) {
                    // A category's total is worked out once and kept; later lists show the stored value.
                    size = sizePid(row.id, true);
                    if (size != 0)
                        changeSize(row.id, size);
                }
                // A category has a content row only when it holds its password.
                QString ignoredGs;
                qint32 ignoredSize = 0;
                contentFacts(row.id, ignoredGs, ignoredSize, zed);
                gs = kFolderImage;
                item.smallIcon = kFolderImage;
                item.largeIcon = kFolderImage;
            } else {
                item.tag = kItemTag;
                contentFacts(row.id, gs, size, zed);
                item.smallIcon = iconIndex(gs, m_imgSmallSize, QString());
                item.largeIcon = iconIndex(gs, m_imgNormalSize, QString());
            }
            item.subItems << m_cFilePath.lenKstr(size, true) << gs << listDate(row.dt);
            if (!itemsOnly)
                item.subItems << (zed ? QStringLiteral("是") : QStringLiteral("否"));
            if (!listView.addRow(item)) {
                listView.setEnabled(true);
                return 0;
            }
            ++added;
        }
        listView.setTag(QString::number(pid));
        listView.setEnabled(true);
        return added;
    } catch (...) {
        try {
            listView.setEnabled(true);
        } catch (...) {
        }
        return 0;
    }
}

qint32 ctreebook::btToListView(qint32 pid, viewsinks::ListSink &listView, bool keep)
{
    return fillList(pid, listView, keep, false);
}

qint32 ctreebook::FilesToListView(qint32 pid, viewsinks::ListSink &listView, bool keep)
{
    return fillList(pid, listView, keep, true);
}

void ctreebook::listLXWalk(qint32 id, qint32 indent, QString &text, QSet<qint32> &seen)
{
    // A damaged file may link a category back to one of its ancestors: each block is written once.
    seen.insert(id);
    text += QString(std::max(indent, 0), QLatin1Char(' ')) + getBTByID(id) + kCrLf;
    const QList<viewRow> rows = viewRows(id);
    const QString childIndent(std::max(indent + 8, 0), QLatin1Char(' '));
    for (const viewRow &row : rows)
        text += childIndent + row.bt + kCrLf;
    for (const viewRow &row : rows) {
        if (row.path && !seen.contains(row.id))
            listLXWalk(row.id, indent + 8, text, seen);
    }
}

QString ctreebook::listLX(qint32 id, qint32 indent)
{
    QString text;
    try {
        if (m_myRS.isNull())
            return text;
        QSet<qint32> seen;
        listLXWalk(id, indent, text, seen);
    } catch (...) {
    }
    return text;
}

qint32 ctreebook::lxToCombo2(viewsinks::ComboSink &comboBox)
{
    if (!m_openOK)
        return 0;
    try {
        dao::Snapshot rs = m_myDB.OpenRecordset(QStringLiteral("SELECT [id], [bt] FROM %1 WHERE ([path]=True AND [pid]>=1)")
                                                    .arg(dao::Database::quoteName(m_myTabName)));
        if (rs.RecordCount() == 0)
            return 0;
        comboBox.clear();
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            comboBox.addItem(rs.value(1).toString(), static_cast<qint32>(rs.value(0).toLongLong()));
        comboBox.addItem(QStringLiteral("全部内容"), qint32(0));
        const qint32 n = comboBox.count();
        if (n > 0)
            comboBox.selectFirst();
        return n;
    } catch (...) {
        return 0;
    }
}

qint32 ctreebook::lxToCombo(qint32 pid, viewsinks::ComboSink &comboBox)
{
    if (!m_openOK)
        return 0;
    try {
        const QList<viewRow> rows = viewRows(pid);
        comboBox.clear();
        for (const viewRow &row : rows)
            comboBox.addItem(row.bt);
        const qint32 n = comboBox.count();
        if (n > 0)
            comboBox.selectFirst();
        return n;
    } catch (...) {
        return 0;
    }
}

bool ctreebook::showpic(qint32 id, viewsinks::PictureSink &pictureBox, qint32 backColour, qint32 stretchMode)
{
    try {
        QByteArray bytes;
        if (getNR(id, bytes) <= 0 || bytes.isEmpty())
            return false;
        const QSize inner = pictureBox.innerSize();
        switch (stretchMode) {
        case 1:
            pictureBox.setPicture(bytes, inner.width(), inner.height(), backColour, true);
            break;
        case 2:
            pictureBox.setPicture(bytes, inner.width(), inner.height(), backColour, false);
            break;
        case 3:
            pictureBox.setPicture(bytes, -1, -1, backColour, false);
            break;
        case 4:
            pictureBox.setPicture(bytes, -1, -1, backColour, true);
            break;
        default:
            break;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool ctreebook::loadImg(qint32 id, viewsinks::PictureSink &pictureBox)
{
    try {
        QByteArray bytes;
        if (getNR(id, bytes) <= 0 || bytes.isEmpty())
            return false;
        return pictureBox.loadImage(bytes);
    } catch (...) {
        return false;
    }
}
