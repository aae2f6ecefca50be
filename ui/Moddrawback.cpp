#include "ui/Moddrawback.h"

#include "common/NameList.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModResource.h"
#include "ui/modGDIPlusResize.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>

#include <algorithm>
#include <vector>

namespace {
// The wallpaper box is made once and reused: status messages are frequent.
QPointer<QLabel> g_wallpaperBox;

QLabel *wallpaperBox(QWidget *owner)
{
    if (!g_wallpaperBox) {
        g_wallpaperBox = new QLabel(owner);
        g_wallpaperBox->setObjectName(QStringLiteral("DynamicPictureBox2"));
        g_wallpaperBox->hide();
    }
    return g_wallpaperBox;
}

// The picture a panel shows: exactly the area inside its frame, so that nothing of it is cut off.
QSize panelBoxSize(const QLabel *panel)
{
    return panel->contentsRect().size().expandedTo(QSize(1, 1));
}

// One line of text, centred vertically on the line's full height (ascent and descent), so that descenders and
// the lowest strokes of Chinese characters stay inside the box whenever the box is as tall as the line.
// A text wider than the box is cut inside the path or name it holds; answers whether it was cut.
bool printText(QPixmap &box, const QString &whole, uint32_t foreColour, int align, const QFont &font)
{
    QPainter p(&box);
    p.setFont(font);
    p.setPen(modGDIPlusResize::fromColorRef(foreColour));
    const QFontMetrics fm(font);
    const int room = box.width() - 6;
    const bool cut = fm.horizontalAdvance(whole) > room && room > 0;
    // Every name the line quotes is kept apart from its words (isolates draw nothing and take no room).
    const QString text = NameList::isolateNames(cut ? Moddrawback::fitMessage(whole, fm, room) : whole);
    const int tw = fm.horizontalAdvance(text), th = fm.height();
    const int top = (box.height() - th) / 2;
    int left;
    if (align == 3)
        left = 3;
    else if (align == 4)
        left = box.width() - tw - 4;
    else
        left = (box.width() - tw) / 2;
    // Drawn at its baseline: a rectangle of the line's height would clip glyphs of a fallback font (the Chinese
    // ones) that reach below the first font's descent. Only the box's own edges cut the text.
    p.drawText(QPoint(left, top + fm.ascent()), text);
    return cut;
}

// The picture, and the whole text as the panel's tip when the picture holds only part of it.
void showOnPanel(QLabel *panel, const QPixmap &box, const QString &text, bool cut)
{
    panel->setText(QString());
    panel->setPixmap(box);
    panel->setToolTip(cut ? text : QString());
}
} // namespace

namespace Moddrawback {
QString fitMessage(const QString &text, const QFontMetrics &metrics, int room)
{
    if (room <= 0 || metrics.horizontalAdvance(text) <= room)
        return text;
    // The text in pieces, each either the message's own words or a part it names, which may be cut.
    struct Piece
    {
        QString text;
        bool named;
    };
    std::vector<Piece> pieces;
    auto addWords = [&pieces](const QString &words) {
        if (!words.isEmpty())
            pieces.push_back({words, false});
    };
    const auto isPath = [](QStringView run) {
        return run.contains(QLatin1Char('/')) || run.contains(QLatin1Char('\\'));
    };
    qsizetype wordsFrom = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QStringView run = QStringView(text).mid(i, end - i);
        const qsizetype open = run.indexOf(QLatin1Char('<'));
        const qsizetype close = open >= 0 ? text.indexOf(QLatin1Char('>'), i + open + 1) : -1;
        if (close > i + open + 1) {
            // A name between brackets, spaces and all: the brackets stay, what is between them may be cut.
            addWords(text.mid(wordsFrom, i + open + 1 - wordsFrom));
            pieces.push_back({text.mid(i + open + 1, close - i - open - 1), true});
            wordsFrom = close;
            i = close;
            continue;
        }
        if (isPath(run)) {
            addWords(text.mid(wordsFrom, i - wordsFrom));
            pieces.push_back({run.toString(), true});
            wordsFrom = end;
        }
        i = end;
    }
    addWords(text.mid(wordsFrom));

    const auto joined = [&pieces] {
        QString all;
        for (const Piece &p : pieces)
            all += p.text;
        return all;
    };
    const QString ellipsis(QChar(0x2026));
    // The longest named part gives up what is too much first; widths add up only nearly, so it is measured again.
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<Piece *> named;
        for (Piece &p : pieces)
            if (p.named && p.text != ellipsis)
                named.push_back(&p);
        if (named.empty())
            break;
        std::sort(named.begin(), named.end(), [&metrics](const Piece *a, const Piece *b) {
            return metrics.horizontalAdvance(a->text) > metrics.horizontalAdvance(b->text);
        });
        for (Piece *p : named) {
            const int excess = metrics.horizontalAdvance(joined()) - room;
            if (excess <= 0)
                return joined();
            const int target = metrics.horizontalAdvance(p->text) - excess;
            const QString cut = metrics.elidedText(p->text, Qt::ElideMiddle, qMax(0, target));
            p->text = cut.isEmpty() ? ellipsis : cut;
        }
    }
    const QString fitted = joined();
    if (metrics.horizontalAdvance(fitted) <= room)
        return fitted;
    // Its words alone are too wide for the room: the end goes, the start of the message stays readable.
    return metrics.elidedText(fitted, Qt::ElideRight, room);
}

QLabel *statusPanel(QStatusBar *statusBar, int panel)
{
    if (!statusBar || panel < 1)
        return nullptr;
    if (auto *named = statusBar->findChild<QLabel *>(QStringLiteral("panel%1").arg(panel)))
        return named;
    const QList<QLabel *> labels = statusBar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    QList<QLabel *> shown;
    for (QLabel *l : labels)
        if (l != g_wallpaperBox)
            shown.append(l);
    return panel <= shown.size() ? shown.at(panel - 1) : nullptr;
}

bool drawPanelText(QStatusBar *statusBar, int panel, const QString &text, uint32_t backColour, uint32_t foreColour,
                   int align, const QFont *font)
{
    QLabel *label = statusPanel(statusBar, panel);
    if (!label)
        return false;
    label->setPixmap(QPixmap());
    QPixmap box(panelBoxSize(label));
    box.fill(modGDIPlusResize::fromColorRef(backColour));
    const bool cut = printText(box, text, foreColour, align, font ? *font : statusBar->font());
    showOnPanel(label, box, text, cut);
    return true;
}

bool drawPanelTextOnWallpaper(QStatusBar *statusBar, int panel, const QString &text, uint32_t backColour,
                              uint32_t foreColour, int align, int32_t wallpaperId, const QFont *font)
{
    QLabel *label = statusPanel(statusBar, panel);
    if (!label)
        return false;
    QLabel *boxLabel = wallpaperBox(statusBar->window());
    const QSize size = panelBoxSize(label);
    const int w = size.width(), h = size.height();
    boxLabel->resize(w, h);
    ModPublic::setControlWallpaper(boxLabel, wallpaperId, w, h);
    label->setPixmap(QPixmap());
    // The background colour shows only where the picture does not cover the box.
    QPixmap box(w, h);
    box.fill(modGDIPlusResize::fromColorRef(backColour));
    {
        QPainter p(&box);
        p.drawPixmap(0, 0, ModPublic::picture(boxLabel));
    }
    const bool cut = printText(box, text, foreColour, align, font ? *font : statusBar->font());
    showOnPanel(label, box, text, cut);
    return true;
}

QBrush wallpaperBrush(int32_t id)
{
    if (id < 201)
        id = ModPublic::randomWallpaperId();
    const QByteArray bytes = ModResource::customResource(id);
    if (bytes.isEmpty())
        return QBrush();
    int32_t w = -1, h = -1;
    const QImage bitmap = modGDIPlusResize::resizeBitmapFromBytes(bytes, w, h, 1);
    if (bitmap.isNull())
        return QBrush();
    return QBrush(bitmap);
}

void setMenuBackground(QWidget *form, int32_t colourOrId, int16_t solid)
{
    if (!form)
        return;
    QMenuBar *bar = nullptr;
    if (auto *main = qobject_cast<QMainWindow *>(form))
        bar = main->menuWidget() ? qobject_cast<QMenuBar *>(main->menuWidget()) : nullptr;
    if (!bar)
        bar = form->findChild<QMenuBar *>();
    if (!bar)
        return;
    const QBrush brush =
        solid != 0 ? QBrush(modGDIPlusResize::fromColorRef(uint32_t(colourOrId))) : wallpaperBrush(colourOrId);
    QList<QWidget *> targets{bar};
    for (QMenu *menu : form->findChildren<QMenu *>())
        targets.append(menu);
    // Without a brush the menus go back to the standard background.
    const bool standard = brush.style() == Qt::NoBrush;
    for (QWidget *w : targets) {
        QPalette pal = w->palette();
        const QPalette app = QApplication::palette(w);
        pal.setBrush(QPalette::Window, standard ? app.brush(QPalette::Window) : brush);
        pal.setBrush(QPalette::Button, standard ? app.brush(QPalette::Button) : brush);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    bar->update();
}
} // namespace Moddrawback
