#pragma once
// Small dialogs the windows share: the font dialog over a font record and the folder dialog; and the
// helpers that need the main window, the item picker or a Word document, which answer their neutral value
// until those exist.
#include <QString>

#include <cstdint>
#include <functional>

#include "ui/ModPublicLists.h"

class QWidget;

class ctreebook;

namespace Modtree3 {
// Shows the font dialog titled "设置字体", preset from the record when its name is not empty (its size only
// when not 0); True when confirmed, and then the record holds the chosen font. The dialog chooses no colour:
// a record's colour stays, and "not set" (-999) becomes black (0). False when cancelled, the record unchanged.
bool chooseFont(QWidget *owner, ModPublic::FontRecord &record);
// The folder dialog with an edit box, status line and validation; the chosen folder, trimmed, or "".
QString browseFolder(QWidget *owner, const QString &title, const QString &initialDir);
// The path shortened with an ellipsis in its middle so that it fits the width (twips, less one pixel) drawn
// in the main window's font (the application's font before there is one); "" for a width under two pixels.
QString compactPath(const QString &path, int32_t widthTwips);
// The item picker over the library (the main window's when null), with id preselected: the id chosen there
// (the starting place when nothing else was clicked); 0 while no picker is installed or no library is open.
int32_t pickCategory(int32_t id, ctreebook *library = nullptr);
// The picker lives above this folder: it installs itself here at start-up.
void setPickCategoryHook(std::function<int32_t(int32_t, ctreebook *)> hook);
// The caret of the Word document shown in the document framer: nothing and 0 for now.
void selectDocRange(QWidget *framer, int32_t position);
int32_t getDocSelStart(QWidget *framer);
} // namespace Modtree3
