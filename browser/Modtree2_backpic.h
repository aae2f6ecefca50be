#pragma once
// The picture behind the reading text: its source is a picture file, a library (a random "jpg" item of it), a
// folder of .jpg files, or "rand"/"any" (a random built-in picture). One state for the program.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class ctreebook;

namespace Modtree2 {
struct BackPicState
{
    bool backPicRotates = false;               // the source gives a changing picture
    std::unique_ptr<ctreebook> backPicLibrary; // the library of a library source, open between pictures
    QStringList backPicFiles;                  // the .jpg files of a folder source, listed once
    int32_t backPicCount = 0;                  // 0: not listed yet
    int32_t backPicIndex = 0;                  // 1-based index of the folder picture last shown
    bool passwordWaiting = false;              // a library's password is to be asked at the next timer tick
    QString passwordRefusal; // what the window that asked says after a refused password; "" when none was refused
};
BackPicState &backPicState();

// Picks the picture for the source and draws it into pictureBox behind textControl. Trailing "/" are removed
// from source (never the root's own). mode for a folder: 1 next, -1 previous, other random. A library whose
// password must be typed is asked only when mayAsk (never inside a resize, never while a prompt is open);
// otherwise the question is left waiting (passwordWaiting). True when a picture was handed to the drawing.
bool showBackWallpaper(QWidget *textControl, QWidget *pictureBox, QString &source, int16_t mode, bool mayAsk,
                       bool keepAspect);
// A source as kept: the words "rand" and "any" in lower case, a path as typed (the file system tells case).
QString normalizedSource(const QString &text);
// Forgets the folder list (the index stays).
void resetWallpaperList();
// Closes and forgets the library of a library source.
void dropBackPicLibrary();
// The width the vertical scroll bar takes less 4 pixels: the part of the pane the picture leaves out.
int32_t scrollBarReduction();
// Tests: answers the library password prompt instead of showing it (true: accepted); null restores it.
void setPasswordPrompt(std::function<bool(ctreebook &)> prompt);
} // namespace Modtree2
