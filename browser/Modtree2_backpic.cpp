/*
 * Draws the picture behind the reading text from one of four sources and keeps what it needs
 * between draws in a single program-wide BackPicState. showBackWallpaper tells the source apart:
 * an existing file is either a picture, drawn at once, or a library opened through openLibrary,
 * whose password may be asked; the words rand and any pick a built-in picture; anything else is
 * listed once as a folder of .jpg files and stepped through by mode. The library stays open
 * between draws until dropBackPicLibrary, and the folder list until resetWallpaperList.
 */
#include "browser/Modtree2_backpic.h"

#include "common/ModPublic.h"
#include "common/clsFilePath.h"
#include "store/ctreebook.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace Modtree2 {
namespace {
// A function-local static, so setPasswordPrompt can set the hook before any other use; while it is
// empty, openLibrary asks through ModPublic::checkPassword.
std::function<bool(ctreebook &)> &promptHook()
{
    static std::function<bool(ctreebook &)> hook;
    return hook;
}
// True only while a prompt is open, so an openLibrary reached during it leaves the question
// waiting instead of asking a second time.
bool g_prompting = false;

// The lower-cased suffix is matched against the semicolon-separated list of fileTypeExts(2); a
// file with no suffix is never a picture and is then tried as a library.
bool isPictureFile(const QString &file)
{
    const QString ext = QFileInfo(file).suffix().toLower();
    return !ext.isEmpty() && ModPublic::fileTypeExts(2).split(QLatin1Char(';')).contains(ext);
}

// Packs the pane's base colour with red in the low byte: red 255, green 128, blue 0 gives
// 0x000080FF.
uint32_t backColourOf(QWidget *textControl)
{
    const QColor c = textControl->palette().color(QPalette::Base);
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

// The library is open and may be read: its password given (asked now when allowed) or none needed.
bool openLibrary(const QString &file, bool mayAsk)
{
    BackPicState &st = backPicState();
    // A library already open is reused as it is, with no second password check.
    if (st.backPicLibrary)
        return true;
    auto book = std::make_unique<ctreebook>();
    if (!book->openDB(file))
        return false;
    qint32 root = 1;
    // A mark that cannot be read opens nothing: the picture only decorates, and the plain background stays.
    const readResult<QString> mark = book->getPasswdResult(root);
    if (mark.isFailed()) {
        book->closeDB();
        return false;
    }
    // Any mark other than "ok" needs the password before the library may be read.
    if (mark.value() != QLatin1String("ok")) {
        // The question is put off, not refused: passwordWaiting is left set for a later try, and
        // the book is closed so nothing stays open meanwhile.
        if (!mayAsk || g_prompting) {
            st.passwordWaiting = true;
            book->closeDB();
            return false;
        }
        st.passwordWaiting = false;
        g_prompting = true;
        const ModPublic::PasswordStep step =
            promptHook() ? (promptHook()(*book) ? ModPublic::PasswordStep::open() : ModPublic::PasswordStep{})
                         : ModPublic::checkPassword(*book, 1, QString());
        g_prompting = false;
        // A refusal keeps its status text for the asking window and marks the source as not
        // rotating.
        if (!step) {
            st.passwordRefusal = step.statusText();
            book->closeDB();
            st.backPicRotates = false;
            return false;
        }
        book->setPasswdCheckOK(1);
    }
    // The state takes ownership; the book stays open until dropBackPicLibrary closes it.
    st.backPicLibrary = std::move(book);
    return true;
}
} // namespace

BackPicState &backPicState()
{
    static BackPicState state;
    return state;
}

void setPasswordPrompt(std::function<bool(ctreebook &)> prompt)
{
    promptHook() = std::move(prompt);
}

int32_t scrollBarReduction()
{
    // With a scroll bar extent of 17 pixels the reduction is 13.
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 4;
}

QString normalizedSource(const QString &text)
{
    const QString word = text.trimmed().toLower();
    // "  RAND " gives "rand", while " /Pics/ " gives "/Pics/", its case kept.
    return word == QLatin1String("rand") || word == QLatin1String("any") ? word : text.trimmed();
}

void resetWallpaperList()
{
    BackPicState &st = backPicState();
    // backPicIndex is left as it is, so a new listing goes on from the same position.
    st.backPicCount = 0;
    st.backPicFiles.clear();
}

void dropBackPicLibrary()
{
    BackPicState &st = backPicState();
    if (st.backPicLibrary)
        st.backPicLibrary->closeDB();
    st.backPicLibrary.reset();
}

bool showBackWallpaper(QWidget *textControl, QWidget *pictureBox, QString &source, int16_t mode, bool mayAsk,
                       bool keepAspect)
{
    if (!textControl || !pictureBox)
        return false;
    BackPicState &st = backPicState();
    // "/pics//" becomes "/pics", while "/" stays "/".
    while (source.size() > 1 && source.endsWith(QLatin1Char('/')))
        source.chop(1);
    const int32_t reduction = scrollBarReduction();
    const uint32_t colour = backColourOf(textControl);
    const QFileInfo info(source);
    // A file is tried first, so a file named rand or any is used as a file, not as the word.
    if (info.isFile()) {
        if (isPictureFile(source)) {
            st.backPicRotates = false;
            return ModPublic::drawWallpaperFile(textControl, pictureBox, source, reduction, colour, keepAspect);
        }
        if (!openLibrary(source, mayAsk))
            return false;
        // Set before the draw, so a library source counts as rotating even when this draw misses.
        st.backPicRotates = true;
        ctreebook &book = *st.backPicLibrary;
        // Items below a protected category not opened in this run are not shown: such a draw is a miss, as is
        // one whose way up cannot be read (the picture only decorates; the next rotation draws again).
        const readResult<qint32> drawn = book.randomIdx(QStringLiteral("jpg"), [&book](qint32 item) {
            const readResult<bool> locked = book.isBelowLockedCategory(item);
            return !locked.isFailed() && !locked.value();
        });
        // A picture that cannot be drawn from the library leaves the plain background: it only decorates, and
        // the next rotation draws again.
        if (drawn.isFailed() || drawn.value() == 0)
            return false;
        const qint32 id = drawn.value();
        QByteArray bytes;
        if (!book.getNRResult(id, bytes).ok() || bytes.isEmpty())
            return false;
        return ModPublic::drawWallpaperBytes(textControl, pictureBox, bytes, reduction, colour);
    }
    const QString word = source.toLower();
    // The words match in any case, as normalizedSource keeps them.
    if (word == QLatin1String("rand") || word == QLatin1String("any")) {
        st.backPicRotates = true;
        return ModPublic::drawResourcePicture(textControl, pictureBox, ModPublic::randomWallpaperId());
    }
    // Listed only when the count is 0: a folder with no .jpg files, or no folder at all, is listed
    // again on every call.
    if (st.backPicCount == 0) {
        QDir dir(source);
        QStringList names = dir.entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden);
        // Sorted on the upper-case names, so "b.jpg" comes after "A.jpg".
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return a.toUpper() < b.toUpper(); });
        st.backPicFiles.clear();
        for (const QString &name : names)
            st.backPicFiles << dir.filePath(name);
        st.backPicCount = int32_t(st.backPicFiles.size());
    }
    if (st.backPicCount <= 0)
        return false;
    st.backPicRotates = true;
    // nextIndex steps the 1-based backPicIndex within 1..backPicCount by mode; the -1 turns it
    // into a list position.
    ModPublic::nextIndex(mode, st.backPicIndex, 1, st.backPicCount);
    return ModPublic::drawWallpaperFile(textControl, pictureBox, st.backPicFiles.value(st.backPicIndex - 1), reduction,
                                        colour, keepAspect);
}
} // namespace Modtree2
