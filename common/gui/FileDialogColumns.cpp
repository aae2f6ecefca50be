#include "common/gui/FileDialogColumns.h"

#include "common/gui/FileDialogTypedPath.h"
#include "common/gui/FileTypeByName.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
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
    case Type:
        // Qt's own word for a folder has no Chinese form in its translations.
        return FileTypeByName::describe(info.fileName(), info.isDir());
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
    // Qt's widget dialog, never the desktop's: that one guesses types by reading the files' first bytes. The
    // icons and types come from the names alone (FileTypeByName), for the same reason.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog only names a file: its own 重命名, 删除 and 新建文件夹 would act on the disk past every check the
    // programs make (an open library deleted or moved away, a folder made at its journal's name).
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setIconProvider(&FileTypeByName::shared());
    auto *columns = new FileDialogColumns(&dialog);
    dialog.setProxyModel(columns);
    // A typed name reaches the dialog's own look-ups only once the disk has answered for it.
    FileDialogTypedPath::install(dialog);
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
