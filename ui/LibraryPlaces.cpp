/*
 * Stores a library's last reading place in the program settings under a section named by the
 * library file's title, turns a record's broken parent chain into a message, and passes access
 * checks on to the library properties. It also opens a tree level by level down to a record,
 * filling unopened categories through the tree's sink.
 */
#include "ui/LibraryPlaces.h"

#include "common/Settings.h"
#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "store/libraryProperties.h"
#include "store/libraryRecords.h"
#include "store/libraryViews.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublic_passwords.h"

#include <QSet>
#include <QTreeWidget>

#include <vector>

namespace ModPublic {
QString librarySection(const QString &libraryPath)
{
    return clsFilePath().getFileTitleName(libraryPath, false);
}

void saveReadingPlace(const QString &libraryPath, const QString &nodeKey, int32_t pos)
{
    const QString section = librarySection(libraryPath);
    Settings::program().setText(settings::keys::currentItem, nodeKey, section);
    Settings::program().setNumber(settings::keys::itemPosition, pos, section);
}

int32_t readingPlaceId(const QString &libraryPath)
{
    // vb::Val takes the key's leading number, so "123id" gives 123; a missing key or anything
    // outside 1 through the int32 maximum gives 0.
    const double id = vb::Val(Settings::program().text(settings::keys::currentItem, librarySection(libraryPath)));
    return id >= 1 && id <= 2147483647.0 ? static_cast<int32_t>(id) : 0;
}

QString readingPlacePos(const QString &libraryPath)
{
    return Settings::program().text(settings::keys::itemPosition, librarySection(libraryPath)).trimmed();
}

QString unreachableText(ctreebook &book, int32_t id, const QString &title)
{
    const auto unreachable = [&title](const QString &why) {
        return QStringLiteral("不能定位<") + title + QStringLiteral(">: ") + why;
    };
    QSet<int32_t> seen;
    // Walks up from the record to the root (id 1); the seen set stops a chain that loops, such as
    // 5→7→5, which would otherwise never end.
    for (int32_t current = id; current != 1;) {
        if (current <= 0)
            return unreachable(QStringLiteral("它的上级书类已不存在"));
        if (seen.contains(current))
            return unreachable(QStringLiteral("它的上级书类首尾相连成环，书库的目录已损坏"));
        seen.insert(current);
        const readResult<qint32> parent = libraryRecords(book).pidByIDResult(current);
        if (parent.isFailed())
            return unreachable(parent.reason());
        // A missing first record means the record itself is gone; a missing later one means an
        // ancestor is.
        if (parent.isNotThere())
            return unreachable(current == id ? QStringLiteral("它已不在书库中")
                                             : QStringLiteral("它的上级书类已不存在"));
        current = parent.value();
    }
    // The chain reaches the root: the tree could not be loaded down to the record.
    return unreachable(QStringLiteral("目录树没有装入到它"));
}

QString libraryAccessRefusal(const QString &path)
{
    return libraryProperties::accessRefusalOf(path);
}

QString libraryLockRefusal(const QString &path)
{
    return libraryProperties::lockRefusalOf(path);
}

bool isReadOnlyLibrary(const QString &path)
{
    return libraryProperties::isReadOnlyLibraryFile(path);
}

QTreeWidgetItem *expandTreeTo(ctreebook &book, QTreeWidget *tree, int32_t id, int32_t backColour, QString &unreadable)
{
    unreadable.clear();
    std::vector<qint32> ids;
    const readResult<qint32> chain = libraryRecords(book).getParentIDsResult(id, ids);
    if (chain.isFailed()) {
        // The way up is not known: nothing is opened on a part of it, and the user is told why.
        unreadable = unreadableText(shownTitle(book, id), chain.reason());
        return nullptr;
    }
    const qint32 n = chain.value();
    // A count of zero or less opens nothing and answers null.
    if (n <= 0)
        return nullptr;
    LibraryTreeSink *sink = LibraryTreeSink::of(tree);
    // Goes from ids[n] down to ids[1], filling and expanding each level but the last, so each
    // filled level can add the node that the next key names.
    for (qint32 i = n; i >= 1; --i) {
        const QString key = libraryViews::recordKey(ids[static_cast<size_t>(i)]);
        QTreeWidgetItem *node = sink->itemByKey(key);
        // Only a node with no children yet is filled, so an opened category is not loaded twice.
        if (node && node->childCount() == 0 && i > 1) {
            const QString title = node->text(0);
            const readResult<qint32> filled = libraryViews(book).book2TVWsub(*sink, key, true, backColour);
            if (filled.isFailed()) {
                unreadable = unreadableText(title, filled.reason());
                return nullptr;
            }
        }
        // The key is looked up again after filling, since book2TVWsub adds nodes through the sink
        // and the earlier lookup may have found nothing.
        if ((node = sink->itemByKey(key)) && i > 1)
            node->setExpanded(true);
    }
    return sink->itemByKey(libraryViews::recordKey(id));
}
} // namespace ModPublic
