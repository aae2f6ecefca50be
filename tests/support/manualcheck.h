#pragma once
// The made user manuals: where the committed files are, what their source says, and the menu captions a
// main window offers, so a test can check that the manual names every command the window has.
#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace manualcheck {
inline QString manualFolder()
{
    return QStringLiteral(ZELVANE_FIXTURES "/../../resources/manual/");
}

// The text of a flat-XML manual source, its markup removed.
inline QString sourceText(const QString &fodt)
{
    QFile f(manualFolder() + fodt);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text;
}

inline QByteArray head(const QString &file, int n)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// A Word 97 document is an OLE compound file.
inline bool isWord97(const QString &file)
{
    return head(file, 8) == QByteArray::fromHex("D0CF11E0A1B11AE1");
}

inline bool isPdf(const QString &file)
{
    return head(file, 5) == QByteArray("%PDF-");
}

// Every caption of the window's menus that a user can reach (hidden entries left out; skip names whole
// submenus whose entries are data, such as the recent files).
inline QStringList menuCaptions(QMainWindow &w, const QStringList &skip = {})
{
    QStringList captions;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible() || a->text().isEmpty())
                continue;
            QString caption = a->text();
            caption.remove(QLatin1Char('&'));
            captions << caption;
            if (a->menu() && !skip.contains(caption))
                walk(a->menu());
        }
    };
    for (QAction *a : w.menuBar()->actions()) {
        if (!a->menu())
            continue;
        QString caption = a->text();
        caption.remove(QLatin1Char('&'));
        captions << caption;
        walk(a->menu());
    }
    return captions;
}
} // namespace manualcheck
