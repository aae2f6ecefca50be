/*
 * Connects the windows to shared dialogs and placeholders. chooseFont copies a FontRecord into the
 * font dialog and the choice back, browseFolder configures a cBrowseForFolder and trims its
 * answer, and compactPath elides a path to a width given in twips. pickCategory forwards to a hook
 * that a higher layer installs through setPickCategoryHook, and it answers 0 until then. The two
 * document-caret helpers do nothing.
 */
#include "ui/Modtree3_dialogs.h"

#include "common/gui/CommonDialog.h"
#include "ui/ModPublicMain.h"
#include "ui/cBrowseForFolder.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include <cmath>

namespace Modtree3 {
bool chooseFont(QWidget *owner, ModPublic::FontRecord &record)
{
    QFont initial = owner ? owner->font() : QApplication::font();
    if (!record.Name.isEmpty()) {
        initial = QFont(record.Name);
        initial.setBold(record.Bold != 0);
        initial.setItalic(record.Italic != 0);
        if (record.Size != 0)
            initial.setPointSizeF(record.Size);
        initial.setUnderline(record.Underline != 0);
        initial.setStrikeOut(record.Strikethrough != 0);
    }
    const std::optional<QFont> chosen = CommonDialog::askFont(owner, QStringLiteral("设置字体"), initial);
    if (!chosen)
        return false;
    record.Name = chosen->family();
    // The dialog offers whole points: a size of 10.5 left as the dialog showed it stays 10.5.
    if (chosen->pointSizeF() != std::round(record.Size))
        record.Size = static_cast<float>(chosen->pointSizeF());
    // Flags are stored as -1 for true and 0 for false.
    record.Bold = chosen->bold() ? -1 : 0;
    if (record.Color == -999)
        record.Color = 0;
    record.Italic = chosen->italic() ? -1 : 0;
    record.Strikethrough = chosen->strikeOut() ? -1 : 0;
    record.Underline = chosen->underline() ? -1 : 0;
    return true;
}

QString browseFolder(QWidget *owner, const QString &title, const QString &initialDir)
{
    cBrowseForFolder b;
    b.setHwndOwner(owner);
    b.setInitialDir(initialDir);
    b.setTitle(title);
    b.setValidateEditBox(true);
    b.setStatusText(true);
    b.setEditBox(true);
    b.setUseNewUI(true);
    return b.BrowseForFolder().trimmed();
}

QString compactPath(const QString &path, int32_t widthTwips)
{
    // 15 twips to the pixel; one pixel of the window's drawing width is not available to the text.
    const int pixels = widthTwips / 15 - 1;
    if (pixels <= 0)
        return QString();
    const QWidget *main = ModPublic::mainForm();
    const QFontMetrics metrics(main ? main->font() : QApplication::font());
    return metrics.elidedText(path, Qt::ElideMiddle, pixels);
}

namespace {
std::function<int32_t(int32_t, ctreebook *)> &pickHook()
{
    // A function-local static, so the hook exists whenever setPickCategoryHook is first called,
    // whatever the order of start-up.
    static std::function<int32_t(int32_t, ctreebook *)> hook;
    return hook;
}
} // namespace

int32_t pickCategory(int32_t id, ctreebook *library)
{
    return pickHook() ? pickHook()(id, library) : 0;
}

void setPickCategoryHook(std::function<int32_t(int32_t, ctreebook *)> hook)
{
    pickHook() = std::move(hook);
}

void selectDocRange(QWidget *framer, int32_t position)
{
    (void)framer;
    (void)position;
}

int32_t getDocSelStart(QWidget *framer)
{
    (void)framer;
    return 0;
}
} // namespace Modtree3
