/*
 * Maps keys to indexes in one process-wide icon registry and draws or renders those icons.
 * ItemIndex passes a numeric key through unchanged. A name becomes a folder icon or a MIME-derived
 * file icon, looked up first in the desktop theme and then in the program's own icon groups. Each
 * icon found is stored once under a prefixed name and keeps its index. The small and large lists
 * are only handles sharing that registry: the held handle set by Create gates iconAt and imgCount,
 * while draw sizes come from the icon size or externalList. Colours arrive as COLORREF-style
 * values and pass through TranslateColor first.
 */
#include "ui/cSysImageList.h"

#include "common/vbnum.h"
#include "ui/ModResource.h"
#include "ui/iconExtTable.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QPalette>

#include <initializer_list>

namespace {
// The icon group of our own that stands in for a folder where the desktop theme has none.
constexpr int kFallbackFolderGroup = 1072;

// The process-wide list: every icon found keeps its index for the whole run.
struct Registry
{
    QList<QIcon> icons;
    QHash<QString, int> byName;

    // A known name returns its stored index without looking at the icon given. A null icon is not
    // stored and returns -1, leaving no entry, so a later call can try again.
    int indexOf(const QString &name, const QIcon &icon)
    {
        const auto it = byName.constFind(name);
        if (it != byName.constEnd())
            return *it;
        if (icon.isNull())
            return -1;
        icons.append(icon);
        byName.insert(name, int(icons.size()) - 1);
        return int(icons.size()) - 1;
    }
};

Registry &imageRegistry()
{
    // Created on first use and shared by every cSysImageList, so indexes and imgCount span all
    // instances.
    static Registry r;
    return r;
}

bool isNumericKey(const QString &key, int32_t &value)
{
    if (!vb::IsNumeric(key))
        return false;
    const auto v = vb::CLng(key);
    // When CLng gives no value the key is handled as a name instead.
    if (!v)
        return false;
    value = *v;
    return true;
}

bool looksLikeFolder(const QString &key)
{
    return key.endsWith('/') || key.endsWith('\\');
}

// The first icon the theme knows among names, else our own.
int themedIndex(const QStringList &names, int fallbackGroup)
{
    // The "theme:" and "own:" prefixes keep theme names and own group ids apart in the registry.
    for (const QString &n : names)
        if (!n.isEmpty() && QIcon::hasThemeIcon(n))
            return imageRegistry().indexOf(QStringLiteral("theme:") + n, QIcon::fromTheme(n));
    return imageRegistry().indexOf(QStringLiteral("own:%1").arg(fallbackGroup), ModResource::iconGroup(fallbackGroup));
}

int folderIndex(bool open)
{
    QStringList names;
    // An open folder tries "folder-open" first, then the plain "folder".
    if (open)
        names << QStringLiteral("folder-open");
    names << QStringLiteral("folder");
    return themedIndex(names, kFallbackFolderGroup);
}

// The class whose icon of our own a type gets. Office documents come before archives (a .docx is a zip file),
// web pages and rich text before plain text (both are text files).
iconExtTable::FileClass classOf(const QMimeType &mime)
{
    using C = iconExtTable::FileClass;
    // The default type (application/octet-stream) falls to the other class like an invalid one.
    if (!mime.isValid() || mime.isDefault())
        return C::other;
    const QString name = mime.name();
    const QString generic = mime.genericIconName();
    // inherits() also matches subclasses, so a type declared as a subclass of text/plain counts as
    // text unless an earlier test caught it.
    const auto any = [&mime](std::initializer_list<const char *> types) {
        for (const char *t : types)
            if (mime.inherits(QString::fromLatin1(t)))
                return true;
        return false;
    };
    if (any({"application/pdf"}))
        return C::pdf;
    if (any({"text/html", "application/xhtml+xml", "application/x-mimearchive", "multipart/related"}))
        return C::webPage;
    if (generic.startsWith(QLatin1String("x-office-")) || any({"application/rtf", "application/msword"}) ||
        name.contains(QLatin1String("ms-excel")) || name.contains(QLatin1String("ms-powerpoint")) ||
        name.contains(QLatin1String("officedocument")) || name.contains(QLatin1String("opendocument")))
        return C::office;
    if (name.startsWith(QLatin1String("image/")))
        return C::picture;
    if (name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")) ||
        any({"application/vnd.rn-realmedia", "application/x-shockwave-flash"}))
        return C::media;
    if (generic == QLatin1String("package-x-generic") ||
        any({"application/zip", "application/x-7z-compressed", "application/vnd.rar", "application/x-tar",
             "application/gzip", "application/x-bzip", "application/x-xz", "application/x-cd-image"}))
        return C::archive;
    if (generic == QLatin1String("application-x-executable") ||
        any({"application/x-executable", "application/x-sharedlib", "application/x-msdownload",
             "application/x-ms-dos-executable", "application/x-shellscript", "application/x-desktop",
             "application/x-msi"}))
        return C::program;
    if (generic == QLatin1String("text-x-generic") || any({"text/plain"}))
        return C::text;
    return C::other;
}

// By the name only, also for a file on disk: reading its first bytes would open and close it, and a close of
// a library file drops the engine's locks on it (see platform/db/HeldFiles.h).
int fileIndex(const QString &name)
{
    static const QMimeDatabase db;
    // An unmatched extension yields the default type, whose icon names are still tried before the
    // other class group.
    const QMimeType mime = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QStringList names;
    if (mime.isValid())
        names << mime.iconName() << mime.genericIconName();
    return themedIndex(names, iconExtTable::classGroupId(classOf(mime)));
}

QColor imageListColorOf(int32_t colorRef)
{
    // The low byte is red: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}
} // namespace

int32_t cSysImageList::GetSystemImagelist(uint32_t flags) const
{
    return (flags & SHGFI_SMALLICON) ? smallList : largeList;
}

int32_t cSysImageList::imgCount() const
{
    return m_himl > 0 ? int32_t(imageRegistry().icons.size()) : 0;
}

bool cSysImageList::Create()
{
    Destroy();
    // A size of 24 takes the small handle; 32 or 48 takes the large one.
    m_himl = m_sizeX >= 32 ? largeList : smallList;
    return m_himl > 0;
}

void cSysImageList::Destroy()
{
    m_himl = 0;
}

int32_t cSysImageList::ItemIndex(const QString &key, bool forceLoadFromDisk) const
{
    int32_t number = 0;
    // A numeric key returns the number unchecked; iconAt later yields a null icon when it is
    // beyond the registry.
    if (isNumericKey(key, number))
        return number;
    if (key.isEmpty())
        return -1;
    if (forceLoadFromDisk) {
        const QFileInfo info(key);
        if (!info.exists())
            return -1;
        return info.isDir() ? folderIndex(false) : fileIndex(key);
    }
    // Without the disk check, a trailing slash or backslash alone marks a folder, and anything
    // else goes by its extension.
    if (looksLikeFolder(key))
        return folderIndex(false);
    return fileIndex(key);
}

int32_t cSysImageList::ItemOpenIndex(const QString &key, bool) const
{
    int32_t number = 0;
    if (isNumericKey(key, number))
        return number;
    const QFileInfo info(key);
    // Unlike ItemIndex, the open index always needs an existing path.
    if (key.isEmpty() || !info.exists())
        return -1;
    return info.isDir() ? folderIndex(true) : fileIndex(key);
}

QIcon cSysImageList::iconAt(int32_t index) const
{
    const Registry &r = imageRegistry();
    // Nothing is returned while no list is held, even for a valid index.
    if (m_himl <= 0 || index < 0 || index >= r.icons.size())
        return QIcon();
    return r.icons.at(index);
}

QPixmap cSysImageList::ItemPicture(const QString &key) const
{
    const QIcon icon = ItemCopyOfIcon(key);
    if (icon.isNull())
        return QPixmap();
    QPixmap pixmap = icon.pixmap(QSize(m_sizeX, m_sizeY));
    // KeepAspectRatio can leave one side short: a 32×16 pixmap asked for at 16×16 becomes 16×8.
    if (!pixmap.isNull() && pixmap.size() != QSize(m_sizeX, m_sizeY))
        pixmap = pixmap.scaled(m_sizeX, m_sizeY, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}

QIcon cSysImageList::ItemCopyOfIcon(const QString &key) const
{
    const int32_t index = ItemIndex(key, false);
    return index < 0 ? QIcon() : iconAt(index);
}

void cSysImageList::DrawImage(const QString &key, QPainter &dc, int x, int y, bool selected, bool cut, bool disabled,
                              int32_t cutDitherColour, int32_t externalList)
{
    const int32_t index = ItemIndex(key, false);
    if (index < 0)
        return;
    const QSize size(m_sizeX, m_sizeY);
    // Both lists hold the same icons; an external list only decides the size drawn.
    const QSize drawSize = externalList == largeList ? QSize(32, 32) : externalList == smallList ? QSize(16, 16) : size;
    if (cut) {
        const QIcon icon = iconAt(index);
        if (icon.isNull())
            return;
        int32_t colour = TranslateColor(cutDitherColour, 0);
        // An unknown dither colour falls back to system colour 5, which TranslateColor maps to the
        // palette's Base.
        if (colour == -1)
            colour = TranslateColor(int32_t(0x80000005u), 0);
        QPixmap pm = icon.pixmap(drawSize, QIcon::Selected);
        QPainter p(&pm);
        // SourceAtop tints only where the icon already has pixels, at half opacity, so transparent
        // areas stay clear.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QColor c = imageListColorOf(colour);
        c.setAlpha(128);
        p.fillRect(pm.rect(), c);
        p.end();
        dc.drawPixmap(x, y, pm);
        return;
    }
    if (disabled) {
        // Disabled icons are drawn at the list's own size, ignoring externalList.
        const QIcon icon = iconAt(index);
        if (!icon.isNull())
            dc.drawPixmap(x, y, icon.pixmap(size, QIcon::Disabled));
        return;
    }
    const QIcon icon = iconAt(index);
    if (!icon.isNull())
        dc.drawPixmap(x, y, icon.pixmap(drawSize, selected ? QIcon::Selected : QIcon::Normal));
}

QPixmap cSysImageList::ImagePictureStrip(const QStringList &keys, int32_t backColour, bool forceLoadFromDisk) const
{
    if (m_himl <= 0 || keys.isEmpty() || m_sizeX < 1 || m_sizeY < 1)
        return QPixmap();
    // Three keys at 16×16 give a 48×16 strip, with key k at x = 16k.
    QPixmap strip(int(keys.size()) * m_sizeX, m_sizeY);
    const int32_t colour = TranslateColor(backColour, 0);
    // An unknown background colour becomes black.
    strip.fill(imageListColorOf(colour == -1 ? 0 : colour));
    QPainter p(&strip);
    for (int k = 0; k < keys.size(); ++k) {
        // Keys without an icon leave their cell in the background colour.
        const QIcon icon = iconAt(ItemIndex(keys.at(k), forceLoadFromDisk));
        if (!icon.isNull())
            p.drawPixmap(k * m_sizeX, 0, icon.pixmap(QSize(m_sizeX, m_sizeY)));
    }
    p.end();
    return strip;
}

QPixmap cSysImageList::IconToPicture(const QIcon &icon, int size)
{
    if (icon.isNull())
        return QPixmap();
    return icon.pixmap(QSize(size, size));
}

QPixmap cSysImageList::BitmapToPicture(const QImage &bitmap)
{
    return bitmap.isNull() ? QPixmap() : QPixmap::fromImage(bitmap);
}

int32_t cSysImageList::TranslateColor(int32_t colour, int32_t)
{
    const uint32_t c = uint32_t(colour);
    // The high byte selects the form: 0x00 plain RGB, 0x02 palette-relative, 0x80 system colour;
    // any other gives -1.
    switch (c >> 24) {
    case 0x00:
        return colour;
    case 0x02: // a palette-relative colour names its RGB value directly
        return int32_t(c & 0x00FFFFFFu);
    case 0x80: {
        const QPalette pal = QGuiApplication::palette();
        QPalette::ColorRole role;
        switch (c & 0xFFFFFFu) {
        case 4:
            role = QPalette::Window;
            break; // menu
        case 5:
            role = QPalette::Base;
            break; // window
        case 6:
            role = QPalette::Dark;
            break; // window frame
        case 7:
            role = QPalette::WindowText;
            break; // menu text
        case 8:
            role = QPalette::Text;
            break; // window text
        case 13:
            role = QPalette::Highlight;
            break; // highlight
        case 14:
            role = QPalette::HighlightedText;
            break;
        case 15:
            role = QPalette::Button;
            break; // button face
        case 16:
            role = QPalette::Dark;
            break; // button shadow
        case 18:
            role = QPalette::ButtonText;
            break;
        case 20:
            role = QPalette::Light;
            break; // button highlight
        case 21:
            role = QPalette::Shadow;
            break;
        case 22:
            role = QPalette::Midlight;
            break;
        case 23:
            role = QPalette::ToolTipBase;
            break;
        case 24:
            role = QPalette::ToolTipText;
            break;
        // System colour indexes without a mapped palette role give -1.
        default:
            return -1;
        }
        const QColor q = pal.color(role);
        // Packs the palette colour in COLORREF order: pure red (255, 0, 0) becomes 0x0000FF.
        return q.red() | (q.green() << 8) | (q.blue() << 16);
    }
    default:
        return -1;
    }
}
