#include "ui/LibraryPlaces.h"

#include "common/Settings.h"
#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "store/libraryProperties.h"
#include "store/libraryRecords.h"
#include "store/libraryViews.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublic_passwords.h"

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
    const double id = vb::Val(Settings::program().text(settings::keys::currentItem, librarySection(libraryPath)));
    return id >= 1 && id <= 2147483647.0 ? static_cast<int32_t>(id) : 0;
}

QString readingPlacePos(const QString &libraryPath)
{
    return Settings::program().text(settings::keys::itemPosition, librarySection(libraryPath)).trimmed();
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
    const qint32 n = libraryRecords(book).getParentIDs(id, ids);
    if (n <= 0)
        return nullptr;
    LibraryTreeSink *sink = LibraryTreeSink::of(tree);
    for (qint32 i = n; i >= 1; --i) {
        const QString key = libraryViews::recordKey(ids[static_cast<size_t>(i)]);
        QTreeWidgetItem *node = sink->itemByKey(key);
        if (node && node->childCount() == 0 && i > 1) {
            const QString title = node->text(0);
            const readResult<qint32> filled = libraryViews(book).book2TVWsub(*sink, key, true, backColour);
            if (filled.isFailed()) {
                unreadable = unreadableText(title, filled.reason());
                return nullptr;
            }
        }
        if ((node = sink->itemByKey(key)) && i > 1)
            node->setExpanded(true);
    }
    return sink->itemByKey(libraryViews::recordKey(id));
}
} // namespace ModPublic
