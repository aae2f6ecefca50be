#include "common/gui/FileTypeByName.h"

#include "common/clsFilePath.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QLocale>
#include <QMimeDatabase>
#include <QStyle>

namespace {
bool typeNameHasHan(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF))
            return true;
    }
    return false;
}

QMimeType typeByName(const QString &fileName)
{
    static const QMimeDatabase db;
    return db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
}

// The type's description in Simplified Chinese, "" when the database has none. The description follows the
// default locale, so that is switched for the look-up and put back; the answers are kept, one per type.
QString chineseTypeComment(const QMimeType &type)
{
    static QHash<QString, QString> cache;
    const auto found = cache.constFind(type.name());
    if (found != cache.constEnd())
        return *found;
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    QString comment = type.comment();
    QLocale::setDefault(saved);
    // Without a translation the look-up falls back to the English text or the type's name.
    if (!typeNameHasHan(comment))
        comment.clear();
    cache.insert(type.name(), comment);
    return comment;
}
} // namespace

QString FileTypeByName::describe(const QString &fileName, bool isFolder)
{
    if (isFolder)
        return QStringLiteral("文件夹");
    const QMimeType type = typeByName(fileName);
    if (type.isValid() && !type.isDefault()) {
        const QString comment = chineseTypeComment(type);
        if (!comment.isEmpty())
            return comment;
    }
    const QString ext = clsFilePath().getFileExtName(fileName);
    return ext.isEmpty() ? QStringLiteral("文件") : ext.toUpper() + QStringLiteral(" 文件");
}

FileTypeByName::FileTypeByName()
    : m_file(QApplication::style()->standardIcon(QStyle::SP_FileIcon)),
      m_folder(QApplication::style()->standardIcon(QStyle::SP_DirIcon))
{}

FileTypeByName &FileTypeByName::shared()
{
    static FileTypeByName provider;
    return provider;
}

QIcon FileTypeByName::icon(IconType type) const
{
    // The same icons as a listed file or folder gets: the base answers only from a desktop icon theme, which may
    // have none (a sidebar folder not looked at would be shown without one, and the sidebar greys a row without one).
    if (type == Folder)
        return m_folder;
    if (type == File)
        return m_file;
    return QAbstractFileIconProvider::icon(type);
}

QIcon FileTypeByName::icon(const QFileInfo &info) const
{
    // Asked on the dialog's gatherer thread too: only thread-safe look-ups here. isDir() asks the file system
    // for the entry, never opens the file.
    if (info.isDir())
        return m_folder;
    const QMimeType type = typeByName(info.fileName());
    if (type.isValid() && !type.isDefault()) {
        QIcon themed = QIcon::fromTheme(type.iconName());
        if (themed.isNull())
            themed = QIcon::fromTheme(type.genericIconName());
        if (!themed.isNull())
            return themed;
    }
    return m_file;
}

QString FileTypeByName::type(const QFileInfo &info) const
{
    // The dialog's gatherer thread asks this: the Chinese description, which switches the default locale, is
    // put in the dialog's column on the window thread (FileDialogColumns); this only has to read nothing.
    if (info.isDir())
        return QStringLiteral("文件夹");
    const QString ext = info.suffix();
    return ext.isEmpty() ? QStringLiteral("文件") : ext.toUpper() + QStringLiteral(" 文件");
}
