#include "common/gui/FileDialogColumns.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

namespace {
// The columns of the dialog's file model.
enum Column { Name = 0, Size = 1, Type = 2, Modified = 3 };

const QLocale &chinese()
{
    static const QLocale locale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    return locale;
}

bool fileDialogHasHan(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF))
            return true;
    }
    return false;
}

// The type's Chinese description, "" when the database has none. The description follows the default locale,
// so that is switched for the look-up and put back; the answers are kept, one per type.
QString chineseTypeComment(const QMimeType &type)
{
    static QHash<QString, QString> cache;
    const auto found = cache.constFind(type.name());
    if (found != cache.constEnd())
        return *found;
    const QLocale saved;
    QLocale::setDefault(chinese());
    QString comment = type.comment();
    QLocale::setDefault(saved);
    if (!fileDialogHasHan(comment))
        comment.clear();
    cache.insert(type.name(), comment);
    return comment;
}
// Every column in sight: the names give way first (a name is cut with an ellipsis, a date or a size would be lost
// at the edge), down to ten wide letters, and then the dialog grows as far as its screen lets it.
void fileDialogFitColumns(QTreeView &view)
{
    if (!view.isVisible())
        return;
    QHeaderView *header = view.header();
    int others = 0;
    for (int column : {Size, Type, Modified}) {
        if (!header->isSectionHidden(column))
            others += header->sectionSize(column);
    }
    const int room = view.viewport()->width();
    if (header->sectionSize(Name) + others <= room)
        return;
    const int fewest = view.fontMetrics().horizontalAdvance(QLatin1Char('M')) * 10;
    header->resizeSection(Name, qMax(fewest, room - others));
    const int over = header->sectionSize(Name) + others - room;
    if (over <= 0)
        return;
    QWidget *dialog = view.window();
    const QScreen *screen = dialog->screen();
    const int widest = screen ? screen->availableGeometry().width() : dialog->width() + over;
    dialog->resize(qMin(widest, dialog->width() + over + 2), dialog->height());
}

// The columns are fitted when the dialog is shown as well as when a folder is listed: the first listing may come
// before the dialog has its size.
class FileDialogFitOnShow : public QObject
{
public:
    explicit FileDialogFitOnShow(QTreeView *view) : QObject(view), m_view(view) { view->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Show)
            QTimer::singleShot(0, m_view, [view = m_view] { fileDialogFitColumns(*view); });
        return false;
    }

private:
    QTreeView *m_view;
};
} // namespace

FileDialogColumns::FileDialogColumns(QObject *parent) : QIdentityProxyModel(parent)
{}

QVariant FileDialogColumns::data(const QModelIndex &index, int role) const
{
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid() || index.column() == Name)
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QFileInfo info = files->fileInfo(source);
    switch (index.column()) {
    case Size:
        // Folders have no size, as before.
        return info.isDir() ? QIdentityProxyModel::data(index, role) : chinese().formattedDataSize(info.size());
    case Type: {
        const QString given = QIdentityProxyModel::data(index, role).toString();
        if (fileDialogHasHan(given))
            return given;
        // Qt's own word for a folder has no Chinese form in its translations.
        if (info.isDir())
            return QStringLiteral("文件夹");
        static const QMimeDatabase db;
        const QString comment = chineseTypeComment(db.mimeTypeForFile(info, QMimeDatabase::MatchExtension));
        return comment.isEmpty() ? given : comment;
    }
    case Modified: {
        const QDateTime when = files->lastModified(source);
        return when.isValid() ? chinese().toString(when, QLocale::ShortFormat) : QString();
    }
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

void FileDialogColumns::apply(QFileDialog &dialog)
{
    auto *columns = new FileDialogColumns(&dialog);
    dialog.setProxyModel(columns);
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *files = dialog.findChild<QFileSystemModel *>();
    if (!view || !files)
        return;
    // Each folder, once listed, gets columns as wide as its texts; the user may still drag them.
    QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view] {
        for (int column : {Size, Type, Modified})
            view->resizeColumnToContents(column);
        fileDialogFitColumns(*view);
    });
    new FileDialogFitOnShow(view);
}
